// Shared SQLite helpers and the one-file database with its statement layer.
#include "transfer/SqliteUtil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

const char* const kQuickCheck = "PRAGMA quick_check";
const char* const kQuickCheckSound = "ok";
const char* const kJournalSuffix = "-journal";
// A file in write-ahead mode keeps its log and the log's index beside it.
const char* const kLogSuffix = "-wal";
const char* const kLogIndexSuffix = "-shm";
const char* const kBegin = "BEGIN IMMEDIATE";
const char* const kCommit = "COMMIT";
const char* const kRollback = "ROLLBACK";
// Opening, plus one more after a damaged file was set aside.
constexpr int kOpenAttempts = 2;
// Compiled statements kept per file; past it they are compiled afresh each
// time (a caller building its SQL from values never fills memory).
constexpr std::size_t kKeptStatements = 32;

}  // namespace

namespace sqlutil {

bool IsBusy(int code) { return code == SQLITE_BUSY || code == SQLITE_LOCKED; }

bool IsDamage(int code) { return code == SQLITE_CORRUPT || code == SQLITE_NOTADB; }

bool MakePrivateFolder(const std::string& folder) {
    if (mkdir(folder.c_str(), kPrivateFolderMode) == 0) return true;
    if (errno != EEXIST) return false;
    struct stat info {};
    return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool PreparePrivateFile(const std::string& path) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kPrivateFileMode);
    if (fd < 0) return false;
    bool ok = fchmod(fd, kPrivateFileMode) == 0;
    close(fd);
    return ok;
}

bool BindArgs(sqlite3_stmt* stmt, std::initializer_list<SqlArg> args) {
    int index = 1;
    for (const SqlArg& arg : args) {
        int code = arg.isText ? sqlite3_bind_text(stmt, index, arg.text.c_str(),
                                                  static_cast<int>(arg.text.size()),
                                                  SQLITE_TRANSIENT)
                              : sqlite3_bind_int64(stmt, index, arg.number);
        if (code != SQLITE_OK) return false;
        ++index;
    }
    return true;
}

std::string ColumnText(sqlite3_stmt* stmt, int column) {
    const unsigned char* text = sqlite3_column_text(stmt, column);
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

// A file that is no database at all fails to prepare or step with a damage
// code; a sound one answers one "ok" row.
bool IsSound(sqlite3* db, std::chrono::milliseconds retryWait) {
    sqlite3_stmt* check = nullptr;
    int code = sqlite3_prepare_v2(db, kQuickCheck, -1, &check, nullptr);
    for (int attempt = 1; code == SQLITE_OK; ++attempt) {
        code = sqlite3_step(check);
        if (!IsBusy(code) || attempt >= kBusyAttempts) break;
        sqlite3_reset(check);
        std::this_thread::sleep_for(retryWait);
    }
    bool sound = !IsDamage(code);
    if (code == SQLITE_ROW) sound = ColumnText(check, 0) == kQuickCheckSound;
    // The result repeats the step's code, handled above.
    (void)sqlite3_finalize(check);
    return sound;
}

bool MakeUniqueFile(const std::string& folder, const char* prefix, std::string* path, std::string* why) {
    // mkstemp replaces these with random letters and digits.
    std::string pattern = folder + "/" + prefix + "XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        *why = "cannot make a file in " + folder + ": " + std::strerror(errno);
        return false;
    }
    close(fd);
    *path = pattern;
    return true;
}

bool DeleteDatabaseFile(const std::string& path, std::string* why) {
    // A journal or log is left only by a program that stopped with the file open.
    for (const char* suffix : {kJournalSuffix, kLogSuffix, kLogIndexSuffix})
        (void)unlink((path + suffix).c_str());  // usually absent
    if (unlink(path.c_str()) == 0 || errno == ENOENT) return true;
    *why = "cannot delete " + path + ": " + std::strerror(errno);
    return false;
}

bool SetFileAside(const std::string& path, const char* why, std::string* message, std::string* asidePath) {
    std::string aside = path + kDamagedSuffix;
    for (int n = 1; access(aside.c_str(), F_OK) == 0; ++n)
        aside = path + kDamagedSuffix + "-" + std::to_string(n);
    if (asidePath != nullptr) asidePath->clear();
    if (std::rename(path.c_str(), aside.c_str()) != 0) {
        *message = std::string(why) + "; it could not be moved aside: " + std::strerror(errno);
        return false;
    }
    // The journal or log belonged to the damaged file; a fresh file must not replay it.
    for (const char* suffix : {kJournalSuffix, kLogSuffix, kLogIndexSuffix})
        (void)unlink((path + suffix).c_str());  // usually absent
    *message = std::string(why) + "; it was kept as " + aside + " and a new one begun";
    if (asidePath != nullptr) *asidePath = aside;
    return true;
}

}  // namespace sqlutil

// --- Opening and closing ---

void SqliteDb::Report(const std::string& text) {
    problem_ = text;
    std::fprintf(stderr, "%s: %s\n", label_.c_str(), text.c_str());
}

bool SqliteDb::Open(const std::string& path, Setup setup) {
    Close();
    path_ = path;
    setup_ = std::move(setup);
    setAside_.clear();
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        if (!OpenOnce()) return false;
        if (sqlutil::IsSound(db_, waits_.retry)) {
            if (setup_ && !setup_(*this)) Report("its tables could not be made in " + path_);
            return true;
        }
        CloseHandle();
        std::string message;
        bool moved = sqlutil::SetFileAside(path_, "the database file is damaged", &message, &setAside_);
        Report(message);
        if (!moved) return false;
    }
    return false;
}

bool SqliteDb::OpenReadOnly(const std::string& path) {
    Close();
    path_ = path;
    readOnly_ = true;
    if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        openError_ = sqlite3_errmsg(db_);
        Report("cannot open " + path_ + ": " + openError_);
        CloseHandle();
        return false;
    }
    (void)sqlite3_busy_timeout(db_, static_cast<int>(waits_.busyTimeout.count()));
    if (!sqlutil::IsSound(db_, waits_.retry)) {
        openError_ = "the database file is damaged";
        CloseHandle();
        return false;
    }
    return true;
}

bool SqliteDb::OpenOnce() {
    if (!sqlutil::PreparePrivateFile(path_)) {
        openError_ = std::strerror(errno);
        Report("cannot open " + path_ + ": " + openError_);
        return false;
    }
    if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        openError_ = sqlite3_errmsg(db_);
        Report("cannot open " + path_ + ": " + openError_);
        CloseHandle();
        return false;
    }
    // Only fails for a closed handle, which this is not.
    (void)sqlite3_busy_timeout(db_, static_cast<int>(waits_.busyTimeout.count()));
    return true;
}

// Reopens a file that was closed after a damage answer, so that the damage
// check sets it aside.
bool SqliteDb::Reopen() {
    if (db_ != nullptr) return true;
    // Another program's file is never set aside.
    if (path_.empty() || readOnly_) return false;
    Setup setup = setup_;
    std::string path = path_;
    return Open(path, std::move(setup));
}

void SqliteDb::Close() {
    CloseHandle();
    path_.clear();
    readOnly_ = false;
    setup_ = nullptr;
}

void SqliteDb::CloseToDelete() {
    // Fails only for an unknown option; then the close copies the log back as before.
    if (db_ != nullptr) (void)sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    Close();
}

void SqliteDb::CloseHandle() {
    Finalize();
    ForgetStatements();
    if (db_ != nullptr) {
        // Nothing is pending once the statements are finalized, so close succeeds.
        (void)sqlite3_close(db_);
        db_ = nullptr;
    }
}

// A kept statement is only reset, its values let go, for the next use.
void SqliteDb::Finalize() {
    if (stmt_ == nullptr) return;
    const char* text = sqlite3_sql(stmt_);
    const auto kept = text != nullptr ? compiled_.find(text) : compiled_.end();
    // The results repeat the last step's code, already handled there.
    if (kept != compiled_.end() && kept->second == stmt_) {
        (void)sqlite3_reset(stmt_);
        (void)sqlite3_clear_bindings(stmt_);
    } else {
        (void)sqlite3_finalize(stmt_);
    }
    stmt_ = nullptr;
}

void SqliteDb::ForgetStatements() {
    for (auto& [text, statement] : compiled_) (void)sqlite3_finalize(statement);
    compiled_.clear();
}

// A damage answer in the middle of work closes the file; the next statement
// reopens it and the damage check sets it aside.
void SqliteDb::NoteResult(int code) {
    if (!sqlutil::IsDamage(code) || db_ == nullptr) return;
    Report(std::string("the database answered: ") + sqlite3_errstr(code));
    CloseHandle();
}

// --- Statements ---

bool SqliteDb::Compile(const char* sql, std::initializer_list<SqlArg> args) {
    Finalize();
    if (sql == nullptr || !Reopen()) return false;
    const auto kept = compiled_.find(sql);
    if (kept != compiled_.end()) {
        stmt_ = kept->second;
    } else {
        int code = sqlite3_prepare_v2(db_, sql, -1, &stmt_, nullptr);
        if (code != SQLITE_OK) {
            Finalize();
            NoteResult(code);
            return false;
        }
        // Kept under the text SQLite holds, which Finalize looks up by; only a whole
        // single statement, so that the text is the same.
        const char* text = stmt_ != nullptr ? sqlite3_sql(stmt_) : nullptr;
        if (text != nullptr && compiled_.size() < kKeptStatements && std::strcmp(text, sql) == 0)
            compiled_.emplace(text, stmt_);
    }
    if (!sqlutil::BindArgs(stmt_, args)) {
        Finalize();
        return false;
    }
    return true;
}

int SqliteDb::NextStep() {
    if (stmt_ == nullptr) return -1;
    for (int attempt = 1;; ++attempt) {
        int code = sqlite3_step(stmt_);
        if (code == SQLITE_ROW) return 1;
        if (code == SQLITE_DONE) {
            Finalize();
            return 0;
        }
        if (!sqlutil::IsBusy(code) || attempt >= sqlutil::kBusyAttempts) {
            Finalize();
            NoteResult(code);
            return -1;
        }
        sqlite3_reset(stmt_);
        std::this_thread::sleep_for(waits_.retry);
    }
}

bool SqliteDb::Exec(const char* sql, std::initializer_list<SqlArg> args) {
    if (!Compile(sql, args)) return false;
    int step = NextStep();
    while (step == 1) step = NextStep();
    return step == 0;
}

bool SqliteDb::RecordExists(const char* sql, std::initializer_list<SqlArg> args) {
    if (!Compile(sql, args)) return false;
    bool found = NextStep() == 1;
    Finalize();
    return found;
}

std::int64_t SqliteDb::InsertRow(const char* sql, std::initializer_list<SqlArg> args) {
    if (!Exec(sql, args) || db_ == nullptr) return -1;
    return sqlite3_last_insert_rowid(db_);
}

bool SqliteDb::InTransaction(const std::function<bool()>& body) {
    if (!Exec(kBegin)) return false;
    if (body() && Exec(kCommit)) return true;
    // A failed rollback leaves SQLite to undo the transaction when the
    // connection closes; nothing of it was committed either way.
    if (db_ != nullptr && !sqlite3_get_autocommit(db_)) (void)Exec(kRollback);
    return false;
}
