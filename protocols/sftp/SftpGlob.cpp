/*
 * Lets the C library's glob walk folders on the server. Its callbacks receive no connection, so
 * RemoteGlob parks one in a thread-local for the length of the call, and OpenDir and the stat
 * callbacks pick it up there. A pattern without an unquoted wildcard bypasses glob and costs at
 * most one LSTAT.
 */
#include "protocols/sftp/SftpGlob.h"

#include <dirent.h>

#include <cstring>
#include <memory>

namespace sftp {

namespace {

// The connection of the glob running on this thread.
thread_local SftpConn* tGlobConn = nullptr;

struct RemoteDir {
    std::vector<Dirent> entries;
    std::size_t next = 0;
    dirent current{};
};

// Fetches the whole listing at once, so ReadDir sends no requests. On failure the unique_ptr frees
// the partial listing; on success glob owns the handle until it passes it to CloseDir.
void* OpenDir(const char* path) {
    auto dir = std::make_unique<RemoteDir>();
    if (!tGlobConn || !DoReaddir(*tGlobConn, path, &dir->entries)) return nullptr;
    return dir.release();
}

dirent* ReadDir(void* handle) {
    auto* dir = static_cast<RemoteDir*>(handle);
    while (dir->next < dir->entries.size()) {
        const Dirent& entry = dir->entries[dir->next++];
        // A name that cannot be a local directory entry is never a match.
        if (entry.filename.size() >= sizeof dir->current.d_name) continue;
        // Clears the previous entry, since every call returns the same `current`. The size check
        // above leaves room for the terminator copied next.
        dir->current = dirent{};
        std::memcpy(dir->current.d_name, entry.filename.c_str(), entry.filename.size() + 1);
        dir->current.d_type = DT_UNKNOWN;
        // The file type bits become a d_type: S_IFDIR (0040000) shifted right by 12 gives 4,
        // DT_DIR. Without permissions the type stays unknown and glob has to ask through the stat
        // callbacks.
        if (entry.a.flags & kAttrPermissions) dir->current.d_type = IFTODT(entry.a.perm & S_IFMT);
        return &dir->current;
    }
    return nullptr;
}

void CloseDir(void* handle) { delete static_cast<RemoteDir*>(handle); }

int StatThrough(const char* path, struct stat* st, bool link) {
    if (!tGlobConn) return -1;
    const std::optional<Attrib> a = link ? DoLstat(*tGlobConn, path, true) : DoStat(*tGlobConn, path, true);
    if (!a) {
        // Any failed request counts as a missing item, whatever the server's reason.
        errno = ENOENT;
        return -1;
    }
    AttribToStat(*a, st);
    return 0;
}

int LStat(const char* path, struct stat* st) { return StatThrough(path, st, true); }
int Stat(const char* path, struct stat* st) { return StatThrough(path, st, false); }

// Turns `a\*b` into `a*b` and a doubled backslash into one; a lone backslash at the end is kept.
std::string WithoutBackslashes(const std::string& pattern) {
    std::string plain;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '\\' && i + 1 < pattern.size()) ++i;
        plain += pattern[i];
    }
    return plain;
}

// Holds the connection for one call and puts back what was there (a nested call).
class CGlobScope {
public:
    explicit CGlobScope(SftpConn& conn) : fSaved(tGlobConn) { tGlobConn = &conn; }
    ~CGlobScope() { tGlobConn = fSaved; }
    CGlobScope(const CGlobScope&) = delete;
    CGlobScope& operator=(const CGlobScope&) = delete;

private:
    SftpConn* fSaved;
};

// True when a character the match treats specially ("*", "?", "[") stands without a backslash.
bool HasUnquotedWildcard(const std::string& pattern) {
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '\\') {
            ++i;
            continue;
        }
        if (pattern[i] == '*' || pattern[i] == '?' || pattern[i] == '[') return true;
    }
    return false;
}

}  // namespace

int RemoteGlob(SftpConn& conn, const std::string& pattern, int flags, std::vector<std::string>* matches) {
    // A pattern without wildcards names one item: no folder needs to be read for it.
    if (!HasUnquotedWildcard(pattern)) {
        const std::string name = WithoutBackslashes(pattern);
        // With GLOB_NOCHECK the name is accepted without asking the server.
        if ((flags & GLOB_NOCHECK) || DoLstat(conn, name, true)) {
            matches->push_back(name);
            return 0;
        }
        return kGlobNoMatch;
    }
    CGlobScope scope(conn);
    glob_t g{};
    g.gl_opendir = OpenDir;
    g.gl_readdir = reinterpret_cast<decltype(g.gl_readdir)>(ReadDir);
    g.gl_closedir = CloseDir;
    g.gl_lstat = LStat;
    g.gl_stat = Stat;
    // GLOB_NOCHECK is withheld because glob would return the pattern with its backslashes; the
    // no-match case is handled below instead.
    const int result = glob(pattern.c_str(), (flags & ~GLOB_NOCHECK) | GLOB_ALTDIRFUNC, nullptr, &g);
    if (result == 0) {
        for (std::size_t i = 0; i < g.gl_pathc; ++i) matches->emplace_back(g.gl_pathv[i]);
    }
    // Needed after a failure too, as glob may leave partial results; the matches were copied out
    // above.
    globfree(&g);
    if (result == GLOB_NOMATCH && (flags & GLOB_NOCHECK)) {
        matches->push_back(WithoutBackslashes(pattern));
        return 0;
    }
    return -result;
}

}  // namespace sftp
