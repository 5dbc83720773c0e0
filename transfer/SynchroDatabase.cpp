// The synchronisation database: its file, its tables and their accessors.
#include "transfer/SynchroDatabase.h"

#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "core/OwnedFiles.h"
#include "transfer/ResumeTable.h"

namespace {

// The columns after the id are untyped, so SQLite keeps each value in the class it was bound with.
// Without AUTOINCREMENT an id can be given again once its row is gone, so a folder id kept from
// before a Clear must not be used afterwards.
const char* const kCreateFolders = "CREATE TABLE IF NOT EXISTS FOLDERS(id INTEGER PRIMARY KEY, path, local, because);";
const char* const kCreateFiles =
    "CREATE TABLE IF NOT EXISTS FILES(id INTEGER PRIMARY KEY, parent, name, fullname, folder, because, "
    "folderId, size, date, localsize, localdate);";
const char* const kCreateOffline = "CREATE TABLE IF NOT EXISTS OFFLINE(parent, name);";
const char* const kCreateSpecial = "CREATE TABLE IF NOT EXISTS SYNSPEC(param, value);";
const char* const kCreateActions = "CREATE TABLE IF NOT EXISTS ACTIONS(action, remote, local, remsize, remdate);";
// The file lives as long as its client and holds nothing a crash would
// need: waiting for the disk at every commit would only slow the walk.
const char* const kNoDiskWait = "PRAGMA synchronous=OFF;";

const char* const kInsertFolder = "insert into FOLDERS values(NULL, ?, ?, ?);";
// The literal 0 is folderId: a folder's entry points to no FOLDERS row until SetFolderSize fills
// it in. Nothing makes parent and name unique, so adding an entry twice leaves two rows.
const char* const kInsertFile = "insert into FILES values(NULL, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?);";
const char* const kDeleteChild = "delete from FILES where parent=? and name=?;";
const char* const kInsertOffline = "insert into OFFLINE values(?, ?);";
// The placeholders follow this statement's order, not the parameter order of SetFolderSize; the
// argument list there must change along with it.
const char* const kUpdateFolder =
    "update FILES set size=?,localsize=?,because=?,folderId=?,folder=? where parent=? and name=?;";
const char* const kSelectFolderId = "select id from FOLDERS where path = ?;";
const char* const kSelectReasons = "select because from FILES where parent = ?;";
// Matches the entry's full name against the path that FOLDERS holds, so RemoveFolderIfEmpty finds
// the entry only if both were recorded with the same spelling.
const char* const kDeleteFolderEntry = "delete from FILES where fullname = ?;";
const char* const kDeleteFolder = "delete from FOLDERS where path = ?;";
const char* const kInsertSpecial = "insert into SYNSPEC values(?, ?);";
// SetSpecial adds a row and never replaces one, so the newest row has to come first for the last
// value set to win.
const char* const kSelectSpecial = "select value from SYNSPEC where param = ? order by rowid desc;";
const char* const kInsertAction = "insert into ACTIONS values(?, ?, ?, ?, ?);";
const char* const kDeleteAction = "delete from ACTIONS where rowid = ?;";
const char* const kSelectFiles =
    "select id, parent, name, fullname, folder, because, folderId, size, date, localsize, localdate "
    "from FILES order by id;";
const char* const kClearTables[] = {"delete from FOLDERS;", "delete from FILES;", "delete from OFFLINE;",
                                    "delete from SYNSPEC;", "delete from ACTIONS;"};

// Joined to each query below as adjacent string literals, so the trailing space must stay. Actions
// reads these columns by position, 0 to 5; a change of their order has to be made there too.
#define PLAN_COLUMNS "select rowid, action, remote, local, remsize, remdate from ACTIONS "
const char* const kPassTotals = PLAN_COLUMNS "where action=? or action=?;";
// Leaving out 4, 6 and 8 keeps actions 3, 5 and 7, and sorting by action makes local folders
// before anything is downloaded into them. Within action 3 the path order puts "a" before "a/b",
// so a parent exists before its child.
const char* const kPassLocal = PLAN_COLUMNS "where action<>? and action<>? and action<>? order by action,local;";
// A path sorts before the longer ones that begin with it, so a folder to be made in "/x" comes
// ahead of the files that go into "/x/y".
const char* const kPassUploads = PLAN_COLUMNS "where action<>? and (action=? or action=?) order by remote,local;";
const char* const kPassEarlyDeletions = PLAN_COLUMNS "where action=? order by remote;";
// Descending order puts "/a/f" before "/a/", so a folder's removal comes after the removals of
// what it holds.
const char* const kPassDeletions = PLAN_COLUMNS "where action=? order by remote desc;";
#undef PLAN_COLUMNS

// Reasons of entries that only exist locally (see RemoveFolderIfEmpty).
constexpr int kLocalOnlyReason = 5;

// SQLite integers are signed 64-bit. A size above the signed maximum is stored as a negative
// number and ColumnSize turns it back, for example 2^64-1 to -1 and back again. Such a size would
// compare as negative inside SQL.
std::int64_t Signed(std::uint64_t value) { return static_cast<std::int64_t>(value); }
std::uint64_t ColumnSize(sqlite3_stmt* stmt, int column) {
    return static_cast<std::uint64_t>(sqlite3_column_int64(stmt, column));
}

}  // namespace

// With a database already open this succeeds at once and `folder` is ignored; Delete has to come
// first to move to another file.
bool SynchroDatabase::Create(const std::string& folder) {
    if (fDb.IsOpen()) return true;
    std::string where = folder;
    if (where.empty()) {
        std::optional<std::string> databases = ResumeTable::DatabaseFolder(true);
        if (!databases) return false;
        where = *databases;
    }
    std::string made;
    std::string why;
    if (!sqlutil::MakeUniqueFile(where, OwnedFilePrefix(kFilePrefix).c_str(), &made, &why)) {
        fDb.Report(why);
        return false;
    }
    if (OpenFile(made)) return true;
    // The file is ours and empty; nothing else can use it.
    (void)unlink(made.c_str());
    // Forgotten so that a later Delete does not go after a file that is already gone.
    fPath.clear();
    return false;
}

bool SynchroDatabase::OpenFile(const std::string& path) {
    fPath = path;
    // The setup also runs when the file is reopened, which is why the tables are made only if
    // missing. The synchronous setting belongs to the connection and is not stored in the file, so
    // it has to be given again each time.
    return fDb.Open(path, [](SqliteDb& db) {
        return db.Exec(kNoDiskWait) && db.Exec(kCreateFolders) && db.Exec(kCreateFiles) &&
               db.Exec(kCreateOffline) && db.Exec(kCreateSpecial) && db.Exec(kCreateActions);
    });
}

// Closes before deleting, and works from fPath rather than the connection's own path. The path is
// forgotten even when the file stays, so a second call does not try again.
void SynchroDatabase::Delete() {
    fDb.CloseToDelete();
    if (fPath.empty()) return;
    std::string why;
    if (!sqlutil::DeleteDatabaseFile(fPath, &why)) fDb.Report(why);
    fPath.clear();
}

std::int64_t SynchroDatabase::AddParent(const std::string& path, const std::string& local, int because) {
    if (!fDb.IsOpen()) return 0;
    const std::int64_t row = fDb.InsertRow(kInsertFolder, {path, local, because});
    // Turns the -1 of a failed insert into 0. Ids that SQLite assigns here start at 1, so 0 cannot
    // be mistaken for a folder.
    return row > 0 ? row : 0;
}

void SynchroDatabase::AddChild(std::int64_t parent, const std::string& name, const std::string& fullName,
                               int folder, std::uint64_t size, std::int64_t date, std::uint64_t localSize,
                               std::int64_t localDate, int because) {
    if (!fDb.IsOpen()) return;
    if (!fDb.Exec(kInsertFile, {parent, name, fullName, folder, because, Signed(size), date, Signed(localSize),
                                localDate}))
        fDb.Report("the entry " + fullName + " could not be recorded");
}

void SynchroDatabase::RemoveChild(std::int64_t parent, const std::string& name) {
    if (fDb.IsOpen()) (void)fDb.Exec(kDeleteChild, {parent, name});
}

void SynchroDatabase::AddOffline(std::int64_t parent, const std::string& name) {
    if (fDb.IsOpen()) (void)fDb.Exec(kInsertOffline, {parent, name});
}

void SynchroDatabase::SetFolderSize(std::int64_t parent, const std::string& name, std::uint64_t size,
                                    std::uint64_t localSize, int because, std::int64_t folderId, int folder) {
    if (!fDb.IsOpen()) return;
    // An update that matches no row still succeeds in SQLite, so an entry that AddChild never
    // recorded goes unreported here. A `folder` of 1 is stored as 2.
    if (!fDb.Exec(kUpdateFolder, {Signed(size), Signed(localSize), because, folderId, folder + 1, parent, name}))
        fDb.Report("the folder " + name + " could not be recorded");
}

// Looks up the folder's id, then reads the reasons of the entries whose parent it is.
// `allUnchanged` is written only when entries were found; for an unknown path or a statement that
// cannot be prepared it keeps the caller's value, so the caller must set it beforehand.
bool SynchroDatabase::RemoveFolderIfEmpty(const std::string& path, bool* allUnchanged) {
    if (!fDb.IsOpen() || !fDb.Compile(kSelectFolderId, {path})) return false;
    if (fDb.NextStep() != 1) return false;
    // Copied out before Finalize, because column values can only be read while the statement
    // stands on its row.
    const std::int64_t id = sqlite3_column_int64(fDb.Statement(), 0);
    fDb.Finalize();
    if (!fDb.Compile(kSelectReasons, {id})) return false;
    bool any = false;
    bool unchanged = true;
    while (fDb.NextStep() == 1) {
        any = true;
        // One other reason is enough: 5, 5 leaves this true, 5, 2 makes it false.
        if (sqlite3_column_int(fDb.Statement(), 0) != kLocalOnlyReason) unchanged = false;
    }
    if (any) {
        if (allUnchanged) *allUnchanged = unchanged;
        return false;
    }
    (void)fDb.Exec(kDeleteFolderEntry, {path});
    (void)fDb.Exec(kDeleteFolder, {path});
    return true;
}

void SynchroDatabase::SetSpecial(const std::string& param, const std::string& value) {
    if (fDb.IsOpen()) (void)fDb.Exec(kInsertSpecial, {param, value});
}

// Kept as decimal text, so Special gives 7 back as "7" and the reader converts it.
void SynchroDatabase::SetSpecial(const std::string& param, int value) { SetSpecial(param, std::to_string(value)); }

// An unset name and one set to empty text give the same answer.
std::string SynchroDatabase::Special(const std::string& param) {
    if (!fDb.IsOpen() || !fDb.Compile(kSelectSpecial, {param})) return {};
    std::string value;
    if (fDb.NextStep() == 1) value = sqlutil::ColumnText(fDb.Statement(), 0);
    // Only the first row is wanted, and NextStep finalizes by itself only at the end or on
    // failure; left open, the statement would go on reading the database.
    fDb.Finalize();
    return value;
}

void SynchroDatabase::AddAction(int action, const std::string& remote, const std::string& local,
                                std::uint64_t remoteSize, std::int64_t remoteDate) {
    if (!fDb.IsOpen()) return;
    // The date is bound as text, unlike the size, and Actions parses it back from text.
    if (!fDb.Exec(kInsertAction, {action, remote, local, Signed(remoteSize), std::to_string(remoteDate)}))
        fDb.Report("a step of the plan could not be recorded");
}

// Copies the whole pass into memory before returning. The database has one current statement, so
// the caller can run MarkDone or other statements while it walks the rows.
std::vector<SynchroDatabase::SAction> SynchroDatabase::Actions(EPass pass) {
    std::vector<SAction> rows;
    if (!fDb.IsOpen()) return rows;
    bool compiled = false;
    switch (pass) {
        case EPass::kTotals: compiled = fDb.Compile(kPassTotals, {kDownload, kUploadFile}); break;
        // These are the actions left out, whereas the kTotals values are the ones wanted. Values
        // are bound by position, so their order must follow the query.
        case EPass::kLocal:
            compiled = fDb.Compile(kPassLocal, {kDeleteRemote, kUploadFolder, kUploadFile});
            break;
        case EPass::kUploads:
            compiled = fDb.Compile(kPassUploads, {kDeleteRemote, kUploadFolder, kUploadFile});
            break;
        case EPass::kEarlyRemoteDeletions: compiled = fDb.Compile(kPassEarlyDeletions, {kDeleteRemote}); break;
        case EPass::kRemoteDeletions: compiled = fDb.Compile(kPassDeletions, {kDeleteRemote}); break;
    }
    if (!compiled) return rows;
    while (fDb.NextStep() == 1) {
        sqlite3_stmt* stmt = fDb.Statement();
        SAction row;
        row.row = sqlite3_column_int64(stmt, 0);
        row.action = sqlite3_column_int(stmt, 1);
        row.remote = sqlutil::ColumnText(stmt, 2);
        row.local = sqlutil::ColumnText(stmt, 3);
        row.remoteSize = ColumnSize(stmt, 4);
        // Empty text, which is also what a NULL column gives, parses to 0, the value for no date.
        row.remoteDate = std::strtoll(sqlutil::ColumnText(stmt, 5).c_str(), nullptr, 10);
        rows.push_back(std::move(row));
    }
    return rows;
}

// Takes SAction::row, the table's implicit rowid; deleting one row leaves the others' numbers as
// they were, so rows already read stay usable.
bool SynchroDatabase::MarkDone(std::int64_t row) { return fDb.IsOpen() && fDb.Exec(kDeleteAction, {row}); }

std::vector<SynchroDatabase::SFile> SynchroDatabase::Files() {
    std::vector<SFile> files;
    if (!fDb.IsOpen() || !fDb.Compile(kSelectFiles)) return files;
    while (fDb.NextStep() == 1) {
        sqlite3_stmt* stmt = fDb.Statement();
        SFile file;
        // The positions 0 to 10 follow the column list of kSelectFiles, not the order of the
        // fields in SFile.
        file.id = sqlite3_column_int64(stmt, 0);
        file.parent = sqlite3_column_int64(stmt, 1);
        file.name = sqlutil::ColumnText(stmt, 2);
        file.fullName = sqlutil::ColumnText(stmt, 3);
        file.folder = sqlite3_column_int(stmt, 4);
        file.because = sqlite3_column_int(stmt, 5);
        file.folderId = sqlite3_column_int64(stmt, 6);
        file.size = ColumnSize(stmt, 7);
        file.date = sqlite3_column_int64(stmt, 8);
        file.localSize = ColumnSize(stmt, 9);
        file.localDate = sqlite3_column_int64(stmt, 10);
        files.push_back(std::move(file));
    }
    return files;
}

bool SynchroDatabase::Clear() {
    if (!fDb.IsOpen()) return false;
    return fDb.InTransaction([this] {
        // The first failure rolls back the tables already emptied, so an old plan is not left
        // beside a cleared comparison.
        for (const char* sql : kClearTables)
            if (!fDb.Exec(sql)) return false;
        return true;
    });
}
