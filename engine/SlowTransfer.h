// The low-speed limit of the HTTP protocols (WebDAV, S3). The inactivity
// limits end a transfer in which nothing moves; a body that trickles (a byte
// now and then) keeps them quiet for ever. A transfer in which bytes moved,
// but fewer than kLowSpeedBytesPerSecond a second over kLowSpeedLimit seconds
// of waiting on the network, is ended as well. Silence is left to the
// inactivity limits.
#pragma once

inline constexpr double kLowSpeedLimit = 60.0;            // seconds of waiting measured at a time
inline constexpr double kLowSpeedBytesPerSecond = 1024.0;  // the slowest pace a transfer may keep
