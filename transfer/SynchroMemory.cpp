/*
 * Keeps the sizes and dates of file pairs in one SQLite table, keyed by account, remote path and
 * local path. Open must succeed first: until then lookups find nothing and writes are dropped
 * without an error. A finished transfer takes the local file's state from LocalStateOf and hands
 * it to Remember, Find reads such a row back, and the deletion steps clear an item's rows through
 * ForgetBelow. All of them share the one connection, fDb.
 */
#include "transfer/SynchroMemory.h"

#include <sys/stat.h>

#include "transfer/ResumeTable.h"

namespace {

// The inserts below name no columns, so their values must follow this column order. The three-part
// key makes "insert or replace" overwrite a pair's old row instead of adding a second one.
const char* const kCreatePairs =
    "CREATE TABLE IF NOT EXISTS PAIRS(server TEXT, remote TEXT, local TEXT, localsize INTEGER, "
    "localdate INTEGER, remsize INTEGER, remdate INTEGER, PRIMARY KEY(server, remote, local));";
// Find reads these columns by position, 0 to 3, so a new order here must be followed there.
const char* const kSelectPair =
    "select localsize, localdate, remsize, remdate from PAIRS where server=? and remote=? and local=?;";
const char* const kInsertPair = "insert or replace into PAIRS values(?, ?, ?, ?, ?, ?, ?);";
// NULL keeps an unknown remote date apart from 0, which is itself a date in seconds since 1970.
const char* const kInsertPairNoDate = "insert or replace into PAIRS values(?, ?, ?, ?, ?, ?, NULL);";
const char* const kDeletePair = "delete from PAIRS where server=? and remote=? and local=?;";
// By prefix, not LIKE: names may hold "%" and "_".
const char* const kDeleteRemoteBelow = "delete from PAIRS where server=? and (remote=? or substr(remote, 1, ?)=?);";
const char* const kDeleteLocalBelow = "delete from PAIRS where server=? and (local=? or substr(local, 1, ?)=?);";
const char* const kSelectRemoteBelow = "select 1 from PAIRS where server=? and (remote=? or substr(remote, 1, ?)=?) limit 1;";
const char* const kSelectLocalBelow = "select 1 from PAIRS where server=? and (local=? or substr(local, 1, ?)=?) limit 1;";

// SQLite integers are signed 64-bit, so a size above 2^63-1 is stored negative and Find's cast
// back restores it: 2^64-1 goes in as -1 and comes out unchanged.
std::int64_t Signed(std::uint64_t value) { return static_cast<std::int64_t>(value); }

std::string AsFolder(const std::string& path) { return path.ends_with('/') ? path : path + "/"; }

}  // namespace

bool SynchroMemory::Open(const std::string& folder) {
    // An open database is kept as it is: a second call returns true even when `folder` names
    // another place.
    if (fDb.IsOpen()) return true;
    std::string where = folder;
    if (where.empty()) {
        std::optional<std::string> databases = ResumeTable::DatabaseFolder(true);
        if (!databases) return false;
        where = *databases;
    }
    const std::string path = AsFolder(where) + kFileName;
    if (!sqlutil::PreparePrivateFile(path)) return false;
    // Several clients, and several programs, share the file; a commit need not wait for the disk.
    return fDb.Open(path, [](SqliteDb& db) {
        // Stops at the first statement that fails. In WAL mode readers go on while another
        // connection writes; with NORMAL a power cut may lose the latest commits but does not
        // corrupt the file.
        return db.Exec("PRAGMA journal_mode=WAL;") && db.Exec("PRAGMA synchronous=NORMAL;") && db.Exec(kCreatePairs);
    });
}

std::optional<SynchroMemory::SLocalState> SynchroMemory::LocalStateOf(const std::string& path) {
    struct stat info {};
    // stat follows links, so a link to a regular file yields its target's size and date, while
    // folders and missing paths give nothing.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    SLocalState state;
    state.size = static_cast<std::uint64_t>(info.st_size);
    // Seconds are widened before the multiplication so that it runs in 64 bits: 2 s and 5 ns give
    // 2000000005.
    state.modifiedNs = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return state;
}

// A closed database, a failed query and an unknown pair all come back as nothing; the caller
// cannot tell them apart.
std::optional<SynchroMemory::SPair> SynchroMemory::Find(const std::string& server, const std::string& remote,
                                                        const std::string& local) {
    if (!fDb.IsOpen() || !fDb.Compile(kSelectPair, {server, remote, local})) return std::nullopt;
    if (fDb.NextStep() != 1) return std::nullopt;
    sqlite3_stmt* row = fDb.Statement();
    SPair pair;
    pair.local.size = static_cast<std::uint64_t>(sqlite3_column_int64(row, 0));
    pair.local.modifiedNs = sqlite3_column_int64(row, 1);
    pair.remote.size = static_cast<std::uint64_t>(sqlite3_column_int64(row, 2));
    // sqlite3_column_int64 turns NULL into 0, so the type is tested first to leave an unknown date
    // empty.
    if (sqlite3_column_type(row, 3) != SQLITE_NULL) pair.remote.date = sqlite3_column_int64(row, 3);
    fDb.Finalize();
    return pair;
}

void SynchroMemory::Remember(const std::string& server, const std::string& remote, const std::string& local,
                             const SPair& pair) {
    if (!fDb.IsOpen()) return;
    const bool written =
        pair.remote.date
            ? fDb.Exec(kInsertPair, {server, remote, local, Signed(pair.local.size), pair.local.modifiedNs,
                                     Signed(pair.remote.size), *pair.remote.date})
            : fDb.Exec(kInsertPairNoDate, {server, remote, local, Signed(pair.local.size), pair.local.modifiedNs,
                                           Signed(pair.remote.size)});
    // Unremembered, the pair is only compared by its dates next time.
    if (!written) fDb.Report("the pair " + local + " could not be remembered");
}

void SynchroMemory::Forget(const std::string& server, const std::string& remote, const std::string& local) {
    if (fDb.IsOpen()) (void)fDb.Exec(kDeletePair, {server, remote, local});
}

void SynchroMemory::ForgetBelow(const std::string& server, const std::string& path, bool remote) {
    if (!fDb.IsOpen()) return;
    std::string bare = path;
    // DeleteRemote passes folders with their slash, but the item itself is compared without one:
    // "/pub/" becomes "/pub". The root "/" is left alone, as it would become empty.
    if (bare.size() > 1 && bare.ends_with('/')) bare.pop_back();
    const std::string folder = AsFolder(bare);
    (void)fDb.Exec(remote ? kDeleteRemoteBelow : kDeleteLocalBelow,
                   {server, bare, static_cast<std::int64_t>(folder.size()), folder});
}

// Must match paths just as ForgetBelow does, or the two would disagree on what belongs to an item.
// False may also mean that the database is not open.
bool SynchroMemory::HoldsBelow(const std::string& server, const std::string& path, bool remote) {
    if (!fDb.IsOpen()) return false;
    std::string bare = path;
    if (bare.size() > 1 && bare.ends_with('/')) bare.pop_back();
    const std::string folder = AsFolder(bare);
    return fDb.RecordExists(remote ? kSelectRemoteBelow : kSelectLocalBelow,
                            {server, bare, static_cast<std::int64_t>(folder.size()), folder});
}
