// File attributes of the protocol: their wire form, their conversion from and
// to a file status, the status texts and the long listing line.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "protocols/sftp/SftpBuffer.h"

namespace sftp {

enum EAttrFlags : std::uint32_t {
    kAttrSize = 0x1,
    kAttrUidGid = 0x2,
    kAttrPermissions = 0x4,
    kAttrTimes = 0x8,
    kAttrExtended = 0x80000000,
};

struct Attrib {
    std::uint32_t flags = 0;
    std::uint64_t size = 0;
    std::uint32_t uid = 0;
    std::uint32_t gid = 0;
    std::uint32_t perm = 0;
    std::uint32_t atime = 0;
    std::uint32_t mtime = 0;
};

// The status codes the protocol defines.
enum EStatus : std::uint32_t {
    kFxOk = 0,
    kFxEof = 1,
    kFxNoSuchFile = 2,
    kFxPermissionDenied = 3,
    kFxFailure = 4,
    kFxBadMessage = 5,
    kFxNoConnection = 6,
    kFxConnectionLost = 7,
    kFxOpUnsupported = 8,
};

void AttribClear(Attrib* a);
// Size, owner and group, permissions and times (flags 15).
void StatToAttrib(const struct stat& st, Attrib* a);
void AttribToStat(const Attrib& a, struct stat* st);
void EncodeAttrib(Buffer& b, const Attrib& a);
// Reads the attributes; extended pairs are read and dropped.
Attrib DecodeAttrib(Buffer& b);
// "No error", "End of file", ... "Unknown status".
const char* Fx2Txt(std::uint32_t status);
// "drwxr-xr-x " style mode text (ten characters and a blank).
std::string StrMode(std::uint32_t mode);
// "%s %3u %-*s %-*s %8llu %s %s": mode, links, owner, group, size, date, name,
// the date as "YYYY-MM-DD HH:MM:SS" in local time. Owner and group as numbers
// when `numeric` (or unknown). `now` is no longer read.
std::string LsFile(const char* name, const struct stat& st, bool numeric, time_t now);

}  // namespace sftp
