// The resume table: its file in the client database folder, recording items,
// marking their outcome and looking them up.
#include "transfer/ResumeTable.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string_view>

#include "core/OwnedFiles.h"
#include "services/NAppHelp.h"

namespace {

const char* const kCreateTable =
    "CREATE TABLE IF NOT EXISTS RESUME_INFO(id INTEGER PRIMARY KEY, path, ok, size DEFAULT 0, "
    "folder DEFAULT 0);";
// Every item looks its path up and replaces its row: without an index each
// of those reads the whole table, so a job's cost grew with its square.
const char* const kCreatePathIndex = "CREATE INDEX IF NOT EXISTS RESUME_PATH ON RESUME_INFO(path);";
// Every item of a transfer writes here twice: a commit that waits for the
// disk each time would cost more than the item's own transfer. What is
// written reaches the system at once, so a crash of the program loses
// nothing; only a crash of the system may, and a damaged file is set aside.
const char* const kNoDiskWait = "PRAGMA synchronous=OFF;";
// A write-ahead log: each commit appends to one kept file instead of making,
// writing and deleting a journal, which for a folder of small files cost more
// than their bytes. The log belongs to the table and goes with it.
const char* const kWriteAheadLog = "PRAGMA journal_mode=WAL;";
const char* const kClear = "DELETE FROM RESUME_INFO;";
const char* const kSelectState = "select ok from RESUME_INFO where path=?;";
const char* const kSelectSize = "select size from RESUME_INFO where path=?;";
const char* const kDeletePath = "delete from RESUME_INFO where path=?;";
const char* const kInsertItem = "insert into RESUME_INFO values(NULL, ?, ?, 0, ?);";
const char* const kMarkWithSize = "update RESUME_INFO set ok=?,size=? where id = ?";
const char* const kMarkState = "update RESUME_INFO set ok=? where id = ?";

constexpr int kFolderFlag = 1;
constexpr int kFileFlag = 0;

// Recorded paths never end in "/", so a lookup may be given either form.
std::string Normalized(const char* path) {
    return ResumeTableService::ItemPath(path != nullptr ? path : "", "");
}

}  // namespace

std::optional<std::string> ResumeTable::DatabaseFolder(bool create) {
    std::optional<std::string> caches = NAppHelp::MainCacheFolder();
    if (!caches) return std::nullopt;
    std::string folder = *caches + "/" + kDatabaseFolderName;
    if (create && !sqlutil::MakePrivateFolder(folder)) {
        std::fprintf(stderr, "Client databases: cannot make the folder %s: %s\n", folder.c_str(),
                     std::strerror(errno));
        return std::nullopt;
    }
    return folder;
}

namespace {

// The files SQLite keeps beside a table: its name is the table's with one of these.
constexpr std::string_view kCompanions[] = {"-wal", "-shm", "-journal"};
constexpr std::string_view kSetAside = ".damaged";

std::string TableOf(const std::string& name) {
    for (std::string_view suffix : kCompanions)
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            return name.substr(0, name.size() - suffix.size());
    return name;
}

// Whether another process holds a lock on the table or its log index, as an open connection
// does. Only for files this process never opens: closing the probe would drop its own locks.
bool HeldOpenElsewhere(const std::string& table) {
    for (const std::string& path : {table + "-shm", table}) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        const bool held = fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
        close(fd);
        if (held) return true;
    }
    return false;
}

}  // namespace

int ResumeTable::RemoveLeftOver(const std::string& folder, const char* prefix) {
    std::set<std::string> tables;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) != 0 || name.find(kSetAside) != std::string::npos) continue;
        if (entry.is_symlink(error) || !entry.is_regular_file(error)) continue;
        tables.insert(TableOf(name));
    }
    int removed = 0;
    for (const std::string& table : tables) {
        const std::string path = folder + "/" + table;
        const EFileOwner owner = OwnerOfFile(table, prefix);
        if (owner == EFileOwner::kRunning) continue;
        if (owner == EFileOwner::kUnnamed && HeldOpenElsewhere(path)) continue;
        std::string why;
        if (sqlutil::DeleteDatabaseFile(path, &why)) ++removed;
        else std::fprintf(stderr, "Client databases: %s\n", why.c_str());
    }
    return removed;
}

ResumeTable::~ResumeTable() {
    // A table kept without a record of its new job still reads as emptied.
    if (clearPending_ && db_.IsOpen() && !db_.Exec(kClear)) db_.Report("the table could not be emptied");
}

bool ResumeTable::InitDatabaseTM(bool create) {
    if (db_.IsOpen()) return true;
    if (!path_.empty()) return CreateDatabaseTM(path_.c_str(), false);
    if (!create) return false;
    std::optional<std::string> folder = DatabaseFolder(true);
    return folder && CreateDatabaseTM(folder->c_str(), true);
}

bool ResumeTable::CreateDatabaseTM(const char* pathOrFolder, bool create) {
    if (pathOrFolder == nullptr) return false;
    if (!create) {
        path_ = pathOrFolder;
        struct stat info {};
        if (lstat(pathOrFolder, &info) != 0 || !S_ISREG(info.st_mode)) {
            db_.Report(std::string("no resume file at ") + pathOrFolder);
            return false;
        }
        return OpenFile(pathOrFolder);
    }
    std::string made;
    std::string why;
    if (!sqlutil::MakeUniqueFile(pathOrFolder, OwnedFilePrefix(kFilePrefix).c_str(), &made, &why)) {
        db_.Report(why);
        return false;
    }
    if (OpenFile(made)) return true;
    // The file is ours and empty; nothing else can use it.
    (void)unlink(made.c_str());
    path_.clear();
    return false;
}

bool ResumeTable::OpenFile(const std::string& path) {
    path_ = path;
    lastRow_ = 0;
    clearPending_ = false;
    return db_.Open(path, [](SqliteDb& db) {
        // No disk wait first: the switch to the log writes the new file, and would wait for it.
        return db.Exec(kNoDiskWait) && db.Exec(kWriteAheadLog) && db.Exec(kCreateTable) &&
               db.Exec(kCreatePathIndex);
    });
}

// Every queued row begins a job: emptying the table in a commit of its own
// cost each row a third write. Until the job records its first item nothing
// of it has moved, so the old rows may stay in the file until then.
void ResumeTable::ClearAll() {
    if (!db_.IsOpen()) return;
    clearPending_ = true;
    lastRow_ = 0;
}

// The earlier row of the path (or, first in a job, the old job's rows) and
// the new one change together, so a failure never leaves the item recorded
// twice or not at all.
void ResumeTable::StoreFileName(const char* path, bool isFolder) {
    lastRow_ = 0;
    if (path == nullptr || !InitDatabaseTM(true)) return;
    const std::string item = Normalized(path);
    std::int64_t row = -1;
    bool stored = db_.InTransaction([&] {
        if (!(clearPending_ ? db_.Exec(kClear) : db_.Exec(kDeletePath, {item}))) return false;
        row = db_.InsertRow(kInsertItem, {item, kPending, isFolder ? kFolderFlag : kFileFlag});
        return row > 0;
    });
    if (stored) {
        lastRow_ = row;
        clearPending_ = false;
    } else {
        db_.Report("the item " + item + " could not be recorded");
    }
}

// Only the row this table added last: after a failed store nothing is
// marked, rather than the item before it.
void ResumeTable::FileTransfered(int state, std::uint64_t size) {
    if (!db_.IsOpen() || lastRow_ <= 0) return;
    bool marked = size != 0 ? db_.Exec(kMarkWithSize,
                                       {state, static_cast<std::int64_t>(size), lastRow_})
                            : db_.Exec(kMarkState, {state, lastRow_});
    if (!marked) db_.Report("the outcome of an item could not be recorded");
}

bool ResumeTable::IsFileNameIn(const char* path, int* state) {
    if (path == nullptr || !InitDatabaseTM(true) || clearPending_) return false;
    if (!db_.Compile(kSelectState, {Normalized(path)})) return false;
    bool found = db_.NextStep() == 1;
    if (found && state != nullptr) *state = sqlite3_column_int(db_.Statement(), 0);
    db_.Finalize();
    return found;
}

std::uint64_t ResumeTable::GetSizeOfFolder(const char* path) {
    if (path == nullptr || !db_.IsOpen() || clearPending_) return 0;
    if (!db_.Compile(kSelectSize, {Normalized(path)})) return 0;
    std::uint64_t size = 0;
    if (db_.NextStep() == 1)
        size = static_cast<std::uint64_t>(sqlite3_column_int64(db_.Statement(), 0));
    db_.Finalize();
    return size;
}

void ResumeTable::DeleteDatabase() {
    db_.CloseToDelete();
    lastRow_ = 0;
    clearPending_ = false;
    if (path_.empty()) return;
    std::string why;
    if (!sqlutil::DeleteDatabaseFile(path_, &why)) db_.Report(why);
    path_.clear();
}
