// The offline cache's folder and index: opening, the damage check, and the
// statement operations with their busy retries.
#include "transfer/DBOfflineBrowser.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>
#include <thread>

#include "core/LocalName.h"
#include "services/NAppHelp.h"

namespace {

constexpr mode_t kCacheFolderMode = 0700;
constexpr mode_t kCacheFileMode = 0600;

const char* const kCreateServers = "CREATE TABLE SERVERS(id INTEGER PRIMARY KEY, server, user)";
const char* const kCreateFolders =
    "CREATE TABLE FOLDERS(id INTEGER PRIMARY KEY, server_id, path, time, link, file_name)";
const char* const kQuickCheck = "PRAGMA quick_check";
const char* const kQuickCheckSound = "ok";

bool IsBusy(int code) { return code == SQLITE_BUSY || code == SQLITE_LOCKED; }

bool IsDamage(int code) { return code == SQLITE_CORRUPT || code == SQLITE_NOTADB; }

// The folder exists as a folder afterwards (made with `mode` when missing).
bool MakeFolder(const std::string& folder, mode_t mode) {
    if (mkdir(folder.c_str(), mode) == 0) return true;
    if (errno != EEXIST) return false;
    struct stat info {};
    return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Makes the index file when missing, so that SQLite (and its journals, which
// copy the main file's mode) never create it readable by others.
bool PrepareIndexFile(const std::string& indexPath) {
    int fd = open(indexPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kCacheFileMode);
    if (fd < 0) return false;
    bool ok = fchmod(fd, kCacheFileMode) == 0;
    close(fd);
    return ok;
}

}  // namespace

DBOfflineBrowser::DBOfflineBrowser() {
    SetClock(nullptr);
}

DBOfflineBrowser::~DBOfflineBrowser() {
    CloseIndex();
}

void DBOfflineBrowser::SetClock(Clock clock) {
    if (clock) clock_ = std::move(clock);
    else clock_ = [] { return static_cast<std::int64_t>(std::time(nullptr)); };
}

// Only a name that the shared guard would keep unchanged: it maps "/" and
// control characters, and a mapped name would be another file.
bool DBOfflineBrowser::IsCacheFileName(const char* name) {
    if (name == nullptr) return false;
    std::string safe;
    if (!SafeLocalComponent(name, &safe) || safe != name) return false;
    return std::strncmp(name, kIndexName, std::strlen(kIndexName)) != 0;
}

void DBOfflineBrowser::Report(const std::string& text) {
    problem_ = text;
    std::fprintf(stderr, "Offline cache: %s\n", text.c_str());
}

// --- Opening ---

bool DBOfflineBrowser::initializeOfflineBrowser() {
    CloseIndex();
    std::optional<std::string> caches = NAppHelp::MainCacheFolder();
    if (!caches) return false;
    std::string folder = *caches + "/" + kFolderName;
    if (!MakeFolder(*caches, kCacheFolderMode) || !MakeFolder(folder, kCacheFolderMode)) {
        Report("cannot make the folder " + folder + ": " + std::strerror(errno));
        return false;
    }
    cacheFolder = (folder + "/").c_str();
    if (!OpenIndex()) return false;
    // Existing tables answer "already exists"; that is the usual case.
    (void)ExecSql(kCreateServers);
    (void)ExecSql(kCreateFolders);
    return db != nullptr;
}

bool DBOfflineBrowser::OpenIndex() {
    const std::string indexPath = cacheFolder.str() + kIndexName;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!PrepareIndexFile(indexPath)) {
            Report("cannot open " + indexPath + ": " + std::strerror(errno));
            return false;
        }
        if (sqlite3_open_v2(indexPath.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            Report(std::string("cannot open the index: ") + sqlite3_errmsg(db));
            CloseIndex();
            return false;
        }
        if (IndexIsSound()) return true;
        CloseIndex();
        SetDamagedIndexAside(indexPath, "the index is damaged");
    }
    return false;
}

// PRAGMA quick_check answers one "ok" row for a sound file; a file that is
// no database at all fails to prepare or step with a damage code. An index
// that stays busy counts as sound: its users retry on their own.
bool DBOfflineBrowser::IndexIsSound() {
    sqlite3_stmt* check = nullptr;
    int code = sqlite3_prepare_v2(db, kQuickCheck, -1, &check, nullptr);
    for (int attempt = 1; code == SQLITE_OK; ++attempt) {
        code = sqlite3_step(check);
        if (!IsBusy(code) || attempt >= kBusyAttempts) break;
        sqlite3_reset(check);
        std::this_thread::sleep_for(waits_.stepRetry);
    }
    bool sound = !IsDamage(code);
    if (code == SQLITE_ROW) {
        const unsigned char* answer = sqlite3_column_text(check, 0);
        sound = answer != nullptr &&
                std::strcmp(reinterpret_cast<const char*>(answer), kQuickCheckSound) == 0;
    }
    // The result repeats the step's code, handled above.
    (void)sqlite3_finalize(check);
    return sound;
}

// The damaged file is kept beside the new index, never deleted, so nothing
// is lost without a trace; the cached files it named stay where they are.
void DBOfflineBrowser::SetDamagedIndexAside(const std::string& indexPath, const char* why) {
    std::string aside = indexPath + kDamagedSuffix;
    for (int n = 1; access(aside.c_str(), F_OK) == 0; ++n)
        aside = indexPath + kDamagedSuffix + "-" + std::to_string(n);
    if (std::rename(indexPath.c_str(), aside.c_str()) != 0) {
        Report(std::string(why) + "; it could not be moved aside: " + std::strerror(errno));
        return;
    }
    // The journal belonged to the damaged file; a fresh index must not replay it.
    (void)unlink((indexPath + "-journal").c_str());  // usually absent
    Report(std::string(why) + "; it was kept as " + aside + " and a new index begun");
}

void DBOfflineBrowser::CloseIndex() {
    Finalize();
    if (db != nullptr) {
        // Nothing is pending once the statement is finalized, so close succeeds.
        (void)sqlite3_close(db);
        db = nullptr;
    }
}

void DBOfflineBrowser::Finalize() {
    if (stmt != nullptr) {
        // The result repeats the last step's code, already handled there.
        (void)sqlite3_finalize(stmt);
        stmt = nullptr;
    }
}

// A damage answer in the middle of work closes the index, so the next use
// reopens it and the damage check sets the file aside.
void DBOfflineBrowser::NoteResult(int code) {
    if (!IsDamage(code) || db == nullptr) return;
    Report(std::string("the index answered: ") + sqlite3_errstr(code));
    CloseIndex();
}

// --- Statements ---

bool DBOfflineBrowser::CompileSQL(const char* sql, std::initializer_list<SqlArg> args) {
    Finalize();
    if (db == nullptr || sql == nullptr) return false;
    int code = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (code != SQLITE_OK) {
        Finalize();
        NoteResult(code);
        return false;
    }
    int index = 1;
    for (const SqlArg& arg : args) {
        code = arg.isText ? sqlite3_bind_text(stmt, index, arg.text.c_str(),
                                              static_cast<int>(arg.text.size()), SQLITE_TRANSIENT)
                          : sqlite3_bind_int64(stmt, index, arg.number);
        if (code != SQLITE_OK) {
            Finalize();
            return false;
        }
        ++index;
    }
    return true;
}

int DBOfflineBrowser::NextStep() {
    if (stmt == nullptr) return -1;
    for (int attempt = 1;; ++attempt) {
        int code = sqlite3_step(stmt);
        if (code == SQLITE_ROW) return 1;
        if (code == SQLITE_DONE) {
            Finalize();
            return 0;
        }
        if (!IsBusy(code) || attempt >= kBusyAttempts) {
            Finalize();
            NoteResult(code);
            return -1;
        }
        sqlite3_reset(stmt);
        std::this_thread::sleep_for(waits_.stepRetry);
    }
}

bool DBOfflineBrowser::ExecSql(const char* sql, std::initializer_list<SqlArg> args) {
    if (!CompileSQL(sql, args)) return false;
    for (int attempt = 1;; ++attempt) {
        int code = sqlite3_step(stmt);
        while (code == SQLITE_ROW) code = sqlite3_step(stmt);
        if (code == SQLITE_DONE) {
            Finalize();
            return true;
        }
        if (!IsBusy(code) || attempt >= kBusyAttempts) {
            Finalize();
            NoteResult(code);
            return false;
        }
        sqlite3_reset(stmt);
        std::this_thread::sleep_for(waits_.execRetry);
    }
}

bool DBOfflineBrowser::RecordsExistWithCondition(const char* sql,
                                                 std::initializer_list<SqlArg> args) {
    if (!CompileSQL(sql, args)) return false;
    bool found = NextStep() == 1;
    Finalize();
    return found;
}
