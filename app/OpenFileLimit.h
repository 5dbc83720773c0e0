// The open-file limit: transfers, their data connections and the databases
// need more descriptors than some systems give by default.
#pragma once

#include <sys/resource.h>

inline constexpr rlim_t kWantedOpenFiles = 1024;

// The soft limit to set: `wanted` when the current one is lower, never above
// the hard limit, never lower than it was.
rlim_t RaisedSoftLimit(rlim_t soft, rlim_t hard, rlim_t wanted);
// Raises the process's soft limit; the hard limit stays. False when it failed.
bool RaiseOpenFileLimit(rlim_t wanted = kWantedOpenFiles);
