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

const char* const kCreateServers = "CREATE TABLE SERVERS(id INTEGER PRIMARY KEY, server, user)";
const char* const kCreateFolders =
    "CREATE TABLE FOLDERS(id INTEGER PRIMARY KEY, server_id, path, time, link, file_name)";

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
    if (!sqlutil::MakePrivateFolder(*caches) || !sqlutil::MakePrivateFolder(folder)) {
        Report("cannot make the folder " + folder + ": " + std::strerror(errno));
        return false;
    }
    cacheFolder = (folder + "/").c_str();
    // An index that cannot be opened leaves the cache without one: lookups
    // find nothing and stores do nothing, and the folder still stands.
    if (!OpenIndex()) return true;
    // Existing tables answer "already exists"; that is the usual case.
    (void)ExecSql(kCreateServers);
    (void)ExecSql(kCreateFolders);
    return true;
}

bool DBOfflineBrowser::OpenIndex() {
    const std::string indexPath = cacheFolder.str() + kIndexName;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!sqlutil::PreparePrivateFile(indexPath)) {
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

bool DBOfflineBrowser::IndexIsSound() {
    return sqlutil::IsSound(db, waits_.stepRetry);
}

// The damaged file is kept beside the new index, never deleted, so nothing
// is lost without a trace; the cached files it named stay where they are.
void DBOfflineBrowser::SetDamagedIndexAside(const std::string& indexPath, const char* why) {
    std::string message;
    // Success or not, the message says what became of the file.
    (void)sqlutil::SetFileAside(indexPath, why, &message);
    Report(message);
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
    if (!sqlutil::IsDamage(code) || db == nullptr) return;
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
    if (!sqlutil::BindArgs(stmt, args)) {
        Finalize();
        return false;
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
        if (!sqlutil::IsBusy(code) || attempt >= kBusyAttempts) {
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
        if (!sqlutil::IsBusy(code) || attempt >= kBusyAttempts) {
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
