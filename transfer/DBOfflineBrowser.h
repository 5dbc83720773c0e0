// The offline listing cache: folder listings that clients received, kept as
// text files in the folder "Offline" of the program's cache folder, with the
// SQLite index "offline.Index" mapping (server, user, folder) to each file.
// A second kind of entry (link 1) holds, per folder, the names of the links
// that lead to folders.
//
// Cache files get random names made in the cache folder itself, never names
// derived from a remote name, and a name read from the index is used only
// when it is one plain component of the cache folder. Every SQL statement
// binds its values. Files are mode 0600, the folder 0700.
//
// One object serves one client's command thread; objects in several clients
// share the index through SQLite's file locking, retrying busy answers.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "core/XString.h"
#include "engine/OfflineCacheService.h"
#include "transfer/SqliteUtil.h"

class DBOfflineBrowser : public OfflineCacheService {
public:
    // Names inside the program's cache folder.
    static constexpr const char* kFolderName = "Offline";
    static constexpr const char* kIndexName = "offline.Index";
    // A damaged index is moved aside under this name plus a suffix.
    static constexpr const char* kDamagedSuffix = sqlutil::kDamagedSuffix;
    // Entry lifetimes of removeAllOfflineInfo, in seconds.
    static constexpr std::int64_t kShortLife = 144000;
    static constexpr std::int64_t kLongLife = 1440000;
    // Attempts at a statement that SQLite answers busy or locked.
    static constexpr int kBusyAttempts = sqlutil::kBusyAttempts;

    // Pauses between busy attempts; tests shorten them.
    struct Waits {
        std::chrono::milliseconds execRetry{500};
        std::chrono::milliseconds stepRetry{1000};
    };
    // Seconds since 1970; tests set their own.
    using Clock = std::function<std::int64_t()>;

    DBOfflineBrowser();
    ~DBOfflineBrowser() override;

    void SetWaits(const Waits& waits) { waits_ = waits; }
    void SetClock(Clock clock);

    bool initializeOfflineBrowser() override;
    FILE* getOfflineInfo(const char* server, const char* user, const char* path) override;
    FILE* getOfflineLinkInfo(const char* server, const char* user, const char* path,
                             bool update) override;
    XString getOfflineName(const char* server, const char* user, const char* path,
                           int link) override;
    FILE* getTempFileID() override;
    FILE* getTempLinkID() override;
    bool confirmFile(FILE* file) override;
    bool confirmLink(FILE* file) override;
    void removeOldFile(FILE* file) override;
    bool clearOfflineInfo(const char* server, const char* user, const char* path) override;
    // Deletes the entries (rows and files) stored more than kShortLife
    // (`shortLife`) or kLongLife seconds ago.
    void removeAllOfflineInfo(bool shortLife);

    // Statement operations over the open index. ExecSql runs a statement to
    // its end; CompileSQL prepares the current statement; NextStep gives 1
    // for a row, 0 at the end and -1 on failure (the statement is finalized
    // at the end and on failure); RecordsExistWithCondition is true when the
    // query gives a row.
    bool ExecSql(const char* sql, std::initializer_list<SqlArg> args = {});
    bool CompileSQL(const char* sql, std::initializer_list<SqlArg> args = {});
    int NextStep();
    bool RecordsExistWithCondition(const char* sql, std::initializer_list<SqlArg> args = {});

    // The cache folder ("" before it is known), ending in "/".
    const XString& CacheFolder() const { return cacheFolder; }
    // What went wrong last with the index (a damaged index set aside, a
    // refused file name), for the caller to report; "" when nothing did.
    const std::string& Problem() const { return problem_; }
    // True when a name found in the index may be opened or deleted: one
    // path component that the shared local-name guard keeps unchanged, and
    // not the index or its companions.
    static bool IsCacheFileName(const char* name);

private:
    bool OpenIndex();
    bool EnsureIndex() { return db != nullptr || initializeOfflineBrowser(); }
    bool IndexIsSound();
    void SetDamagedIndexAside(const std::string& indexPath, const char* why);
    void CloseIndex();
    void Finalize();
    void NoteResult(int code);
    void Report(const std::string& text);

    void StoreKey(const char* server, const char* user, const char* path);
    int LookUpServer();
    int ServerIdForStore();
    bool FindEntry(int link, XString* fileName, int* rowId);
    int FileOfRow(int rowId, std::string* fileName);
    std::vector<std::string> FilesOf(const char* sql, std::initializer_list<SqlArg> args);
    std::int64_t InsertRow(const char* sql, std::initializer_list<SqlArg> args);
    bool StoreEntry(int link, const XString& fileName, int* rowId);
    bool DropLinkEntry();
    void DeleteCacheFile(const std::string& fileName);
    void DeleteEntryRow(int rowId);
    FILE* NewCacheFile(XString* fileName);
    FILE* OpenCacheFile(const XString& fileName, const char* mode);
    std::int64_t Now() const { return clock_(); }

    sqlite3* db = nullptr;
    sqlite3_stmt* stmt = nullptr;
    XString cacheFolder;
    XString listingFile;
    XString linkFile;
    int serverId = -1;
    int listingRowId = -1;
    int linkRowId = -1;
    XString server;
    XString user;
    XString path;
    bool haveKey_ = false;

    Waits waits_;
    Clock clock_;
    std::string problem_;
};
