#include "addressbook/window/ABExport.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Closes a connection on every way out.
struct Connection {
    sqlite3* db = nullptr;
    ~Connection() {
        if (db) sqlite3_close(db);
    }
};

// Pause between two attempts at the store's read lock.
constexpr int kLockRetryMs = 20;

std::string Failure(const char* what, const std::string& detail) { return std::string(what) + ": " + detail; }

}  // namespace

SExportResult ExportStore(const std::string& storePath, const std::string& targetPath, int waitForLocksMs) {
    struct stat folder {};
    if (stat(targetPath.c_str(), &folder) == 0 && S_ISDIR(folder.st_mode))
        return {false, Failure("A folder has that name", targetPath)};

    Connection source;
    if (sqlite3_open_v2(storePath.c_str(), &source.db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return {false, Failure("The address book cannot be read", source.db ? sqlite3_errmsg(source.db) : storePath)};
    sqlite3_busy_timeout(source.db, waitForLocksMs);

    // mkstemp makes the file private (0600): the copy holds the scrambled passwords too.
    std::vector<char> pattern(targetPath.begin(), targetPath.end());
    const std::string suffix = ".export-XXXXXX";
    pattern.insert(pattern.end(), suffix.begin(), suffix.end());
    pattern.push_back('\0');
    const int fd = mkstemp(pattern.data());
    if (fd < 0) return {false, Failure("No file can be made there", std::strerror(errno))};
    close(fd);
    const std::string temporary(pattern.data());

    SExportResult result;
    {
        Connection destination;
        if (sqlite3_open_v2(temporary.c_str(), &destination.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            result.error = Failure("The copy cannot be written", sqlite3_errmsg(destination.db));
        } else if (sqlite3_backup* backup = sqlite3_backup_init(destination.db, "main", source.db, "main")) {
            // One step copies every page under one read lock: a consistent
            // picture. The source's busy handler is not asked for that lock,
            // so a writer's moment is waited out here, within the bound.
            int step = sqlite3_backup_step(backup, -1);
            for (int waited = 0; (step == SQLITE_BUSY || step == SQLITE_LOCKED) && waited < waitForLocksMs;
                 waited += kLockRetryMs) {
                sqlite3_sleep(kLockRetryMs);
                step = sqlite3_backup_step(backup, -1);
            }
            const int finish = sqlite3_backup_finish(backup);
            if (step != SQLITE_DONE || finish != SQLITE_OK)
                result.error = Failure("The address book could not be copied", sqlite3_errstr(step != SQLITE_DONE ? step : finish));
        } else {
            result.error = Failure("The copy cannot be started", sqlite3_errmsg(destination.db));
        }
    }
    if (result.error.empty() && std::rename(temporary.c_str(), targetPath.c_str()) != 0)
        result.error = Failure("The copy cannot take its name", std::strerror(errno));
    if (!result.error.empty()) {
        std::remove(temporary.c_str());  // only our own half-made file goes
        return result;
    }
    result.ok = true;
    return result;
}
