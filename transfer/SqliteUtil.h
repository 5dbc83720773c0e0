// Shared SQLite helpers of the client databases: private folders and files,
// bound statement values, busy retries, the damage check, and setting a
// damaged database file aside (kept, never deleted) so a fresh one can begin.
#pragma once

#include <sqlite3.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <unordered_map>

#include "core/XString.h"

// A value bound to one "?" of a statement.
struct SqlArg {
    SqlArg(std::int64_t value) : isText(false), number(value) {}
    SqlArg(int value) : isText(false), number(value) {}
    SqlArg(const char* value) : isText(true), text(value != nullptr ? value : "") {}
    SqlArg(const std::string& value) : isText(true), text(value) {}
    SqlArg(const XString& value) : isText(true), text(value.str()) {}

    bool isText;
    std::int64_t number = 0;
    std::string text;
};

namespace sqlutil {

inline constexpr mode_t kPrivateFolderMode = 0700;
inline constexpr mode_t kPrivateFileMode = 0600;
// Attempts at a statement that SQLite answers busy or locked.
inline constexpr int kBusyAttempts = 3;
// A damaged file is moved aside under its name plus this suffix.
inline constexpr const char* kDamagedSuffix = ".damaged";

bool IsBusy(int code);
bool IsDamage(int code);

// The folder exists as a folder afterwards (made with mode 0700 when missing).
bool MakePrivateFolder(const std::string& folder);
// Makes the database file (mode 0600) when missing, so that SQLite and its
// journals, which copy the main file's mode, never make it readable by
// others; a link in its place is refused.
bool PreparePrivateFile(const std::string& path);
// Binds `args` to the "?"s of `stmt` in order.
bool BindArgs(sqlite3_stmt* stmt, std::initializer_list<SqlArg> args);
// The column as text; "" for NULL.
std::string ColumnText(sqlite3_stmt* stmt, int column);
// PRAGMA quick_check says the file is sound; a database that stays busy
// counts as sound, its users retry on their own.
bool IsSound(sqlite3* db, std::chrono::milliseconds retryWait);
// Makes a new empty file (mode 0600) named `prefix` plus a unique suffix in
// `folder`, atomically, so nothing else can have put a file or a link there
// first; its path goes to *path. False with *why when it cannot.
bool MakeUniqueFile(const std::string& folder, const char* prefix, std::string* path, std::string* why);
// Deletes a database file and its journal; false with *why when the file stays.
bool DeleteDatabaseFile(const std::string& path, std::string* why);
// Renames `path` to path + kDamagedSuffix (plus "-n" when taken) and drops
// its journal. `message` receives what happened, for the caller to report;
// `aside`, when given, the name it now has.
bool SetFileAside(const std::string& path, const char* why, std::string* message, std::string* aside = nullptr);

}  // namespace sqlutil

// One database file: opened private, checked, set aside and begun afresh
// when damaged, with a shared statement layer whose busy answers are retried.
// Used from one thread at a time.
class SqliteDb {
public:
    // Waits that tests shorten.
    struct Waits {
        // Pause before another attempt at a busy or locked statement.
        std::chrono::milliseconds retry{500};
        // How long SQLite itself waits for another connection's lock.
        std::chrono::milliseconds busyTimeout{1000};
    };
    // Makes the tables of a new or reopened file; its result is reported.
    using Setup = std::function<bool(SqliteDb&)>;

    // `label` names the database in reports.
    explicit SqliteDb(std::string label) : label_(std::move(label)) {}
    ~SqliteDb() { Close(); }
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    void SetWaits(const Waits& waits) { waits_ = waits; }
    const Waits& GetWaits() const { return waits_; }

    // Opens `path`, making it when missing; a damaged file is set aside
    // and a new one begun. `setup` runs after every opening.
    bool Open(const std::string& path, Setup setup);
    // Opens an existing file for reading only: nothing is made, changed or
    // set aside (another program's file). False for a missing or damaged one.
    bool OpenReadOnly(const std::string& path);
    // Closes and forgets the path.
    void Close();
    // Closes a file that is deleted next: the log is not copied back into it,
    // which after a large transfer waits on a disk busy writing that transfer out.
    void CloseToDelete();
    bool IsOpen() const { return db_ != nullptr; }
    sqlite3* Handle() const { return db_; }
    const std::string& Path() const { return path_; }

    // Runs a statement to its end.
    bool Exec(const char* sql, std::initializer_list<SqlArg> args = {});
    // Prepares the current statement (reopening a file closed after damage).
    bool Compile(const char* sql, std::initializer_list<SqlArg> args = {});
    // 1 for a row, 0 at the end, -1 on failure; the statement is finalized
    // at the end and on failure.
    int NextStep();
    sqlite3_stmt* Statement() const { return stmt_; }
    void Finalize();
    // True when the query gives a row.
    bool RecordExists(const char* sql, std::initializer_list<SqlArg> args = {});
    // Runs an insert; the new row's id, or -1.
    std::int64_t InsertRow(const char* sql, std::initializer_list<SqlArg> args);
    // Runs `body` between BEGIN IMMEDIATE and COMMIT; rolls back when it fails.
    bool InTransaction(const std::function<bool()>& body);

    // What went wrong last ("" when nothing did); also printed to stderr.
    const std::string& Problem() const { return problem_; }
    // Why the last opening failed: the system's or SQLite's own message.
    const std::string& OpenError() const { return openError_; }
    // Where the last opening kept a damaged file; "" when it found none.
    const std::string& SetAsidePath() const { return setAside_; }
    void Report(const std::string& text);

private:
    bool OpenOnce();
    void CloseHandle();
    void NoteResult(int code);
    bool Reopen();
    void ForgetStatements();

    std::string label_;
    std::string path_;
    std::string openError_;
    std::string setAside_;
    Setup setup_;
    bool readOnly_ = false;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    // Statements kept compiled by their text: a table written once per file
    // of a folder of small files spent most of its time parsing the same SQL.
    std::unordered_map<std::string, sqlite3_stmt*> compiled_;
    Waits waits_;
    std::string problem_;
};
