// The folder operations the client runs: relative names are made absolute
// against the client's current folder; deletes and permission changes act on
// every match of a pattern.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "protocols/sftp/SftpGlob.h"
#include "protocols/sftp/SftpProtocol.h"

namespace sftp {

namespace {

// Runs folder and file operations over one SftpConn, mostly by resolving a name against the
// caller's current folder, sending the request and waiting for its answer. A listing takes a fixed
// order of calls: KwelLs opens the folder and yields a handle, KwelLsStep fetches one batch of
// entries, and GetStringFromBuffer then decodes that batch entry by entry from the same buffer.
// The current folder belongs to the caller and is changed here only by KwelPwd and KwelCwd. The
// functions that open a file hand back the remote handle with a size, and the data itself moves
// elsewhere.
constexpr std::uint32_t kNewFolderMode = 0777;
// Keeps the nine rwx bits plus setuid, setgid and sticky, and drops the file type bits.
constexpr std::uint32_t kPermissionBits = 07777;
constexpr int kOctal = 8;

// The type is a field of several bits, so it is masked and compared whole; testing the S_IFDIR bit
// alone would also accept a block device. The perm value means something only when
// kAttrPermissions is set, which callers test first.
bool IsFolder(const Attrib& a) { return (a.perm & S_IFMT) == S_IFDIR; }

// "-rw-r--r--    2 user group ...": the second word, when it is a number.
std::optional<unsigned> LinkCountOfLongName(const std::string& longname) {
    // Nine digits give at most 999999999, which fits a 32-bit unsigned, so the sum below cannot
    // overflow.
    constexpr std::size_t kMostDigits = 9;
    const std::size_t mode = longname.find_first_not_of(' ');
    // A position of npos is carried along, so an empty, blank or one-word line ends at the single
    // test of start.
    const std::size_t gap = mode == std::string::npos ? mode : longname.find(' ', mode);
    const std::size_t start = gap == std::string::npos ? gap : longname.find_first_not_of(' ', gap);
    if (start == std::string::npos) return std::nullopt;
    // When the second word runs to the end of the line, find gives npos and min turns that into
    // the length. For "-rw-r--r--    2 user" the gap is at 10, start is 14 and end is 15.
    const std::size_t end = std::min(longname.find(' ', start), longname.size());
    if (end - start > kMostDigits) return std::nullopt;
    unsigned links = 0;
    for (std::size_t i = start; i < end; ++i) {
        if (longname[i] < '0' || longname[i] > '9') return std::nullopt;
        links = links * 10 + unsigned(longname[i] - '0');
    }
    return links > 0 ? std::optional<unsigned>(links) : std::nullopt;
}

}  // namespace

// The handle returned stays open on the server: the caller reads it with KwelLsStep and closes it
// when done.
std::optional<std::string> KwelLs(SftpConn& conn, const std::string& path) {
    const std::optional<std::string> real = DoRealpath(conn, path);
    if (!real) return std::nullopt;
    const std::optional<Attrib> a = DoStat(conn, *real, false);
    if (!a) return std::nullopt;
    if (!(a->flags & kAttrPermissions)) {
        Log(conn.sink, kLogError, "Can't change directory: Can't check target");
        return std::nullopt;
    }
    if (!IsFolder(*a)) {
        Log(conn.sink, kLogError, "Can't ls: \"%s\" is not a directory", real->c_str());
        return std::nullopt;
    }
    Buffer& packet = OutgoingPacket(conn);
    // The id ties the answer to this request; GetHandle gets the same value to match against.
    const std::uint32_t id = conn.msgId++;
    packet.PutChar(kFxpOpendir);
    packet.PutInt(id);
    packet.PutString(real->data(), static_cast<std::uint32_t>(real->size()));
    if (!SendMsg(conn, packet)) return std::nullopt;
    return GetHandle(conn, id);
}

// Returns the number of entries in this batch, 0 at the end of the folder and -1 on failure. A
// positive count leaves reply positioned at the first entry, so all entries must be decoded before
// the next step reuses the buffer.
int KwelLsStep(SftpConn& conn, Buffer& reply, const std::string& handle) {
    Buffer& packet = OutgoingPacket(conn);
    const std::uint32_t id = conn.msgId++;
    packet.PutChar(kFxpReaddir);
    packet.PutInt(id);
    packet.PutString(handle.data(), static_cast<std::uint32_t>(handle.size()));
    if (!SendMsg(conn, packet) || !GetMsg(conn, reply)) return -1;
    const int type = reply.GetChar();
    const std::uint32_t got = reply.GetInt();
    if (got != id) {
        Log(conn.sink, kLogError, "ID mismatch (%u != %u)", got, id);
        return -1;
    }
    if (type == kFxpStatus) {
        const std::uint32_t status = reply.GetInt();
        // The end of a folder arrives as a status and is no error; the handle is still open for
        // the caller to close.
        if (status == kFxEof) return 0;
        Log(conn.sink, kLogError, "Couldn't read directory: %s", Fx2Txt(status));
        (void)DoClose(conn, handle);
        return -1;
    }
    if (type != kFxpName) {
        Log(conn.sink, kLogError, "Expected SSH2_FXP_NAME(%u) packet, got %u", kFxpName, static_cast<unsigned>(type));
        (void)DoClose(conn, handle);
        return -1;
    }
    return static_cast<int>(reply.GetInt());
}

// Reads fields in wire order, so a call must follow the one for the entry before it. After false
// the read position is no longer at an entry boundary, and the rest of the batch cannot be used.
bool GetStringFromBuffer(Buffer& reply, std::string* line, std::string* name, time_t now) {
    std::string filename, longname;
    if (!reply.GetString(&filename) || !reply.GetString(&longname)) return false;
    const Attrib a = DecodeAttrib(reply);
    // Starts zeroed, so a field the attributes do not fill is 0 and not stray memory.
    struct stat st {};
    AttribToStat(a, &st);
    // The attributes of version 3 carry no link count and no file number; the long name, a
    // line as "ls -l" writes it, has the count as its second word where the server says it.
    if (const std::optional<unsigned> links = LinkCountOfLongName(longname)) st.st_nlink = *links;
    *line = LsFile(filename.c_str(), st, true, now);
    if (name) *name = filename;
    return true;
}

bool KwelPwd(SftpConn& conn, std::string& folder) {
    // "." stands for a folder not yet resolved. Once it holds a real path, no request is sent.
    if (folder != ".") return true;
    const std::optional<std::string> real = DoRealpath(conn, ".");
    if (!real) return false;
    folder = *real;
    return true;
}

bool KwelCwd(SftpConn& conn, const std::string& path, std::string& folder) {
    const std::optional<std::string> real = DoRealpath(conn, MakeAbsolute(path, folder));
    if (!real) return false;
    const std::optional<Attrib> a = DoStat(conn, *real, false);
    if (!a) return false;
    if (!(a->flags & kAttrPermissions)) {
        Log(conn.sink, kLogError, "Can't change directory: Can't check target");
        return false;
    }
    if (!IsFolder(*a)) {
        Log(conn.sink, kLogError, "Can't change directory: \"%s\" is not a directory", real->c_str());
        return false;
    }
    // Assigned only after every check has passed, so a failed change leaves the current folder as
    // it was.
    folder = *real;
    return true;
}

bool KwelMkdir(SftpConn& conn, const std::string& name, const std::string& folder) {
    Attrib a;
    // The flag marks perm as the one attribute that is set.
    a.flags = kAttrPermissions;
    a.perm = kNewFolderMode;
    return DoMkdir(conn, MakeAbsolute(name, folder), a) == kFxOk;
}

bool KwelRename(SftpConn& conn, const std::string& oldName, const std::string& newName,
                const std::string& folder) {
    return DoRename(conn, MakeAbsolute(oldName, folder), MakeAbsolute(newName, folder)) == kFxOk;
}

bool KwelRmd(SftpConn& conn, const std::string& name, const std::string& folder) {
    return DoRmdir(conn, MakeAbsolute(name, folder)) == kFxOk;
}

// The folder is part of the text that gets expanded, so a caller that means one literal item must
// quote both pattern and folder. With GLOB_NOCHECK a pattern without a match comes back as itself,
// so the removal is still sent and the server gives the error.
bool KwelDele(SftpConn& conn, const std::string& pattern, const std::string& folder) {
    std::vector<std::string> matches;
    if (RemoteGlob(conn, MakeAbsolute(pattern, folder), GLOB_NOCHECK, &matches) != 0) return false;
    bool removed = false;
    for (const std::string& path : matches) removed = DoRm(conn, path) == kFxOk;
    return removed;
}

// Takes an octal mode, one blank and a pattern. "644 my file" has its blank at 3, gives mode 0644
// and leaves "my file" as the pattern, since later blanks belong to the name.
bool KwelChmod(SftpConn& conn, const std::string& text, const std::string& folder) {
    const std::size_t blank = text.find(' ');
    if (blank == std::string::npos) return false;
    char* end = nullptr;
    const unsigned long mode = std::strtoul(text.c_str(), &end, kOctal);
    // The number must end exactly at the blank: "689 a" stops at the 8, which is not octal, and is
    // refused before any request goes out.
    if (end != text.c_str() + blank) return false;
    std::vector<std::string> matches;
    if (RemoteGlob(conn, MakeAbsolute(text.substr(blank + 1), folder), GLOB_NOCHECK, &matches) != 0) return false;
    Attrib a;
    a.flags = kAttrPermissions;
    a.perm = static_cast<std::uint32_t>(mode) & kPermissionBits;
    bool changed = false;
    for (const std::string& path : matches) changed = DoSetstat(conn, path, a) == kFxOk;
    return changed;
}

// Negative results are codes: -1 for no match or a failed stat, -2 for several matches. 0 can mean
// an empty file or a server that sent no size.
long long KwelSize(SftpConn& conn, const std::string& pattern, const std::string& folder) {
    std::vector<std::string> matches;
    const std::string absolute = MakeAbsolute(pattern, folder);
    // Without GLOB_NOCHECK a pattern that matches nothing is not handed back as a name, so it ends
    // here.
    if (RemoteGlob(conn, absolute, 0, &matches) != 0 || matches.empty()) {
        Log(conn.sink, kLogError, "File \"%s\" not found.", absolute.c_str());
        return -1;
    }
    if (matches.size() > 1) return -2;
    const std::optional<Attrib> a = DoStat(conn, matches[0], false);
    if (!a) return -1;
    return (a->flags & kAttrSize) ? static_cast<long long>(a->size) : 0;
}

std::optional<SFileOpen> KwelGet(SftpConn& conn, const std::string& pattern, const std::string& folder) {
    std::vector<std::string> matches;
    const std::string absolute = MakeAbsolute(pattern, folder);
    if (RemoteGlob(conn, absolute, 0, &matches) != 0 || matches.empty()) {
        Log(conn.sink, kLogError, "File \"%s\" not found.", absolute.c_str());
        return std::nullopt;
    }
    if (matches.size() > 1) {
        Log(conn.sink, kLogError, "Multiple files match \"%s\".", absolute.c_str());
        return std::nullopt;
    }
    const std::optional<Attrib> a = DoStat(conn, matches[0], false);
    if (!a) return std::nullopt;
    // When the server sends no permissions the type is unknown, and the open below decides.
    if ((a->flags & kAttrPermissions) && IsFolder(*a)) {
        Log(conn.sink, kLogError, "Cannot download a directory: %s", matches[0].c_str());
        return std::nullopt;
    }
    const std::optional<std::string> handle = DoOpen(conn, matches[0], kOpenRead, Attrib{});
    if (!handle) return std::nullopt;
    return SFileOpen{*handle, (a->flags & kAttrSize) ? a->size : 0};
}

// The local file is opened only to prove it readable and to take its mode, times and size; it is
// closed again before the remote open.
std::optional<SFileOpen> KwelPut(SftpConn& conn, const std::string& name, const std::string& folder,
                                 const char* localPath, bool keepTimes, bool keepContent) {
    const int fd = open(localPath, O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) {
        // Logged before close, which could overwrite the errno left by open or fstat.
        Log(conn.sink, kLogError, "Couldn't open local file \"%s\" for reading: %s", localPath, std::strerror(errno));
        if (fd >= 0) close(fd);
        return std::nullopt;
    }
    close(fd);
    Attrib a;
    StatToAttrib(st, &a);
    // The ids number users of this machine and need not mean the same ones on the server.
    a.flags &= ~(kAttrSize | kAttrUidGid);
    // Strips the type and special bits: 0104755 becomes 0755.
    a.perm &= 0777;
    if (!keepTimes) a.flags &= ~kAttrTimes;
    const std::optional<std::string> handle =
        DoOpen(conn, MakeAbsolute(name, folder), keepContent ? kOpenToContinue : kOpenForUpload, a);
    if (!handle) return std::nullopt;
    return SFileOpen{*handle, static_cast<std::uint64_t>(st.st_size)};
}

// For an upload without a local file to measure: size is the caller's figure and is passed on
// unchanged.
std::optional<SFileOpen> KwelCreate(SftpConn& conn, const std::string& name, const std::string& folder,
                                    std::uint64_t size) {
    const std::optional<std::string> handle = DoOpen(conn, MakeAbsolute(name, folder), kOpenForUpload, Attrib());
    if (!handle) return std::nullopt;
    return SFileOpen{*handle, size};
}

std::optional<SFileOpen> KwelContinue(SftpConn& conn, const std::string& name, const std::string& folder) {
    const std::optional<std::string> handle = DoOpen(conn, MakeAbsolute(name, folder), kOpenToContinue, Attrib());
    if (!handle) return std::nullopt;
    // The whole size is not known here: the last WRITE is not held for the CLOSE.
    return SFileOpen{*handle, 0};
}

}  // namespace sftp
