/*
 * Converts file attributes between the system's struct stat, the Attrib record and the bytes of
 * the SFTP protocol, and writes them out as a long listing line. The flags word steers the
 * conversions: it comes first in the bytes, and size, owner and group, permissions and times
 * follow in that order, each only when its bit is set. Encoding and decoding must keep the same
 * order, as nothing in the bytes names a field. LsFile builds on StrMode and the name look-ups,
 * and no state is kept between calls.
 */
#include "protocols/sftp/SftpAttrib.h"

#include <grp.h>
#include <pwd.h>

#include <cstdio>
#include <ctime>

namespace sftp {

namespace {

constexpr int kOwnerWidth = 8;

// The name comes from this machine's user database; an unknown id, a failed look-up or an entry
// too big for the scratch space gives the number in decimal instead.
std::string OwnerName(uid_t uid, bool numeric) {
    if (!numeric) {
        passwd entry{};
        passwd* found = nullptr;
        char scratch[1024];
        if (getpwuid_r(uid, &entry, scratch, sizeof scratch, &found) == 0 && found) return found->pw_name;
    }
    return std::to_string(uid);
}

std::string GroupName(gid_t gid, bool numeric) {
    if (!numeric) {
        group entry{};
        group* found = nullptr;
        char scratch[1024];
        if (getgrgid_r(gid, &entry, scratch, sizeof scratch, &found) == 0 && found) return found->gr_name;
    }
    return std::to_string(gid);
}

// A mode without type bits, such as one left at 0 because no permissions came, counts as a plain
// file.
char TypeLetter(std::uint32_t mode) {
    switch (mode & S_IFMT) {
        case S_IFDIR: return 'd';
        case S_IFLNK: return 'l';
        case S_IFCHR: return 'c';
        case S_IFBLK: return 'b';
        case S_IFIFO: return 'p';
        case S_IFSOCK: return 's';
        default: return '-';
    }
}

}  // namespace

void AttribClear(Attrib* a) { *a = Attrib{}; }

void StatToAttrib(const struct stat& st, Attrib* a) {
    AttribClear(a);
    a->flags = kAttrSize | kAttrUidGid | kAttrPermissions | kAttrTimes;
    a->size = static_cast<std::uint64_t>(st.st_size);
    a->uid = st.st_uid;
    a->gid = st.st_gid;
    // The whole mode is taken, type bits included, so that StrMode can still tell a folder from a
    // file later.
    a->perm = st.st_mode;
    a->atime = static_cast<std::uint32_t>(st.st_atime);
    a->mtime = static_cast<std::uint32_t>(st.st_mtime);
}

void AttribToStat(const Attrib& a, struct stat* st) {
    *st = {};
    // A field whose flag is missing stays 0, so in the result an unknown size looks the same as an
    // empty file.
    if (a.flags & kAttrSize) st->st_size = static_cast<off_t>(a.size);
    if (a.flags & kAttrUidGid) {
        st->st_uid = a.uid;
        st->st_gid = a.gid;
    }
    if (a.flags & kAttrPermissions) st->st_mode = a.perm;
    // The protocol carries no link count.
    st->st_nlink = 1;
    if (a.flags & kAttrTimes) {
        st->st_atime = a.atime;
        st->st_mtime = a.mtime;
    }
}

void EncodeAttrib(Buffer& b, const Attrib& a) {
    // No extended pairs are written, so their flag must go too: a receiver would otherwise read
    // the bytes that follow as a pair count.
    const std::uint32_t flags = a.flags & ~kAttrExtended;
    b.PutInt(flags);
    if (flags & kAttrSize) b.PutInt64(a.size);
    if (flags & kAttrUidGid) {
        b.PutInt(a.uid);
        b.PutInt(a.gid);
    }
    if (flags & kAttrPermissions) b.PutInt(a.perm);
    if (flags & kAttrTimes) {
        b.PutInt(a.atime);
        b.PutInt(a.mtime);
    }
}

Attrib DecodeAttrib(Buffer& b) {
    Attrib a;
    a.flags = b.GetInt();
    if (a.flags & kAttrSize) a.size = b.GetInt64();
    if (a.flags & kAttrUidGid) {
        a.uid = b.GetInt();
        a.gid = b.GetInt();
    }
    if (a.flags & kAttrPermissions) a.perm = b.GetInt();
    if (a.flags & kAttrTimes) {
        a.atime = b.GetInt();
        a.mtime = b.GetInt();
    }
    // Extended pairs are read past and dropped, which leaves the buffer at whatever follows the
    // attributes. The count comes from the other side, so the loop ends at the first string that
    // cannot be read.
    if (a.flags & kAttrExtended) {
        const std::uint32_t count = b.GetInt();
        for (std::uint32_t i = 0; i < count; ++i) {
            if (!b.GetString(nullptr) || !b.GetString(nullptr)) break;
        }
    }
    return a;
}

const char* Fx2Txt(std::uint32_t status) {
    switch (status) {
        case kFxOk: return "No error";
        case kFxEof: return "End of file";
        case kFxNoSuchFile: return "No such file or directory";
        case kFxPermissionDenied: return "Permission denied";
        case kFxFailure: return "Failure";
        case kFxBadMessage: return "Bad message";
        case kFxNoConnection: return "No connection";
        case kFxConnectionLost: return "Connection lost";
        case kFxOpUnsupported: return "Operation unsupported";
        default: return "Unknown status";
    }
}

std::string StrMode(std::uint32_t mode) {
    std::string text(11, '-');
    text[0] = TypeLetter(mode);
    const char letters[] = "rwxrwxrwx";
    // The mask moves from owner read (0400, i = 0) down to execute for others (0001, i = 8), so
    // 0644 gives "rw-r--r--".
    for (int i = 0; i < 9; ++i)
        if (mode & (0400u >> i)) text[1 + i] = letters[i];
    // These bits share the execute columns and so must come after the loop: 04755 gives
    // "rwsr-xr-x", while 04644, without owner execute, gives "rwSr--r--".
    if (mode & S_ISUID) text[3] = (mode & S_IXUSR) ? 's' : 'S';
    if (mode & S_ISGID) text[6] = (mode & S_IXGRP) ? 's' : 'S';
    if (mode & S_ISVTX) text[9] = (mode & S_IXOTH) ? 't' : 'T';
    text[10] = ' ';
    return text;
}

std::string LsFile(const char* name, const struct stat& st, bool numeric, time_t now) {
    const std::string owner = OwnerName(st.st_uid, numeric);
    const std::string group = GroupName(st.st_gid, numeric);
    // The full date and time to the second, whatever the file's age: the listing parser reads
    // it as it stands, so a file older than half a year keeps its time of day, and no month
    // name depends on the user's language.
    char date[64] = "";
    const time_t when = st.st_mtime;
    tm parts{};
    // The time is shown in the local zone; one that cannot be converted leaves the date empty.
    if (localtime_r(&when, &parts))
        std::snprintf(date, sizeof date, "%04d-%02d-%02d %02d:%02d:%02d", parts.tm_year + 1900, parts.tm_mon + 1,
                      parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    std::string mode = StrMode(st.st_mode);
    mode.pop_back();  // the blank is the format's own separator
    char line[2048];
    // The widths are minimums: an owner longer than 8 characters pushes the later columns right
    // instead of being cut.
    std::snprintf(line, sizeof line, "%s %3u %-*s %-*s %8llu %s %s", mode.c_str(),
                  static_cast<unsigned>(st.st_nlink), kOwnerWidth, owner.c_str(), kOwnerWidth, group.c_str(),
                  static_cast<unsigned long long>(st.st_size), date, name);
    return line;
}

}  // namespace sftp
