// The names of the icons the address book shows, by protocol and by group
// role. The views turn the names into pictures.
#pragma once

#include <cstdint>

// 0 "ftp", 1 "sftp", 2 "ssl", 4 "StdWebDavIcn", 10 "StdiDiskIcn",
// 11 "StdAmazonS3Icn", 12 "StdYouTubeIcn", 20 "PABServer", else "StdSrvIcn".
const char* IconForProtocol(std::int64_t protocol);
// 10 "ablan", 20 "abbonjour", 30 "abrecent", 33 "abquick", else "StdSrvIcn";
// user groups show the folder icon "ftp_folder" instead.
const char* IconForGroup(std::int64_t sortIndex);
inline constexpr const char* kUserGroupIcon = "ftp_folder";
