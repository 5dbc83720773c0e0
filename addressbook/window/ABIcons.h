// The names of the icons the address book shows, by protocol and by group
// role. The views turn the names into pictures.
#pragma once

#include <cstdint>

// The protocol's own icon (its row of the protocol table), "PABServer" for a published
// book's host (20), else the plain server icon "StdSrvIcn".
const char* IconForProtocol(std::int64_t protocol);
// 10 "ablan", 20 "abbonjour", 30 "abrecent", 33 "abquick", else "StdSrvIcn";
// user groups show the folder icon "ftp_folder" instead.
const char* IconForGroup(std::int64_t sortIndex);
inline constexpr const char* kUserGroupIcon = "ftp_folder";
inline constexpr const char* kPublishedBookHostIcon = "PABServer";
inline constexpr const char* kServerIcon = "StdSrvIcn";
