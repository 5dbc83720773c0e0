// The offline cache's entries: finding, storing, replacing and expiring the
// listing and link-name files of a (server, user, folder) key.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "transfer/DBOfflineBrowser.h"

namespace {

constexpr int kListingEntry = 0;
constexpr int kLinkEntry = 1;
// Server ids that name no row.
constexpr int kNoServer = -1;
constexpr int kIndexFailed = -2;
// mkstemp replaces these with random letters and digits.
constexpr const char* kUniqueNameTemplate = "XXXXXX";

const char* const kSelectServer = "SELECT id FROM servers WHERE server = ? AND user = ?";
const char* const kInsertServer = "INSERT INTO servers values(NULL, ?, ?)";
const char* const kSelectEntry =
    "SELECT file_name, id, server_id FROM folders WHERE server_id = ? AND path = ? AND link = ?";
const char* const kInsertEntry = "INSERT INTO folders values (NULL, ?, ?, ?, ?, ?)";
const char* const kUpdateEntry = "UPDATE folders set time = ?, link = ?, file_name = ? WHERE id = ?";
const char* const kSelectFileOfRow = "SELECT file_name FROM folders WHERE id = ?";
const char* const kDeleteRow = "DELETE FROM folders WHERE id = ?";
// Both spellings of the folder, with and without the final "/", and every
// server row of the server and user.
const char* const kSelectFolderFiles =
    "SELECT file_name FROM folders WHERE server_id IN (SELECT id FROM servers WHERE server = ? "
    "AND user = ?) AND (path = ? OR path = ?)";
const char* const kDeleteFolderRows =
    "DELETE FROM folders WHERE server_id IN (SELECT id FROM servers WHERE server = ? "
    "AND user = ?) AND (path = ? OR path = ?)";
const char* const kSelectExpired = "select file_name FROM folders WHERE time + ? < ?";
const char* const kDeleteExpired = "delete FROM folders WHERE time + ? < ?";

std::string WithoutFinalSlash(const char* path) {
    std::string text = path != nullptr ? path : "";
    if (!text.empty() && text.back() == '/') text.pop_back();
    return text;
}

}  // namespace

using sqlutil::ColumnText;

// --- Lookups ---

void DBOfflineBrowser::StoreKey(const char* server, const char* user, const char* path) {
    this->server = server;
    this->user = user;
    this->path = WithoutFinalSlash(path).c_str();
    haveKey_ = true;
}

// The key's server row, kNoServer when there is none, kIndexFailed when the
// index could not be asked (then no second row may be added).
int DBOfflineBrowser::LookUpServer() {
    if (!CompileSQL(kSelectServer, {server, user})) return kIndexFailed;
    int step = NextStep();
    int id = step == 1 ? sqlite3_column_int(stmt, 0) : step == 0 ? kNoServer : kIndexFailed;
    Finalize();
    return id;
}

int DBOfflineBrowser::ServerIdForStore() {
    if (serverId >= 0) return serverId;
    int id = LookUpServer();
    if (id == kNoServer) {
        std::int64_t inserted = InsertRow(kInsertServer, {server, user});
        id = inserted >= 0 ? static_cast<int>(inserted) : kIndexFailed;
    }
    serverId = id;
    return id;
}

// The key's entry of the kind, under the folder without and then with its
// final "/".
bool DBOfflineBrowser::FindEntry(int link, XString* fileName, int* rowId) {
    int id = serverId >= 0 ? serverId : LookUpServer();
    if (id < 0) return false;
    const std::string spellings[] = {path.str(), path.str() + "/"};
    for (const std::string& folder : spellings) {
        if (!CompileSQL(kSelectEntry, {id, folder, link})) return false;
        if (NextStep() == 1) {
            *fileName = ColumnText(stmt, 0).c_str();
            *rowId = sqlite3_column_int(stmt, 1);
            serverId = sqlite3_column_int(stmt, 2);
            Finalize();
            return true;
        }
    }
    return false;
}

// 1 with the row's file name, 0 when the row is gone, -1 when the index
// could not be asked.
int DBOfflineBrowser::FileOfRow(int rowId, std::string* fileName) {
    if (!CompileSQL(kSelectFileOfRow, {rowId})) return -1;
    int step = NextStep();
    if (step == 1) *fileName = ColumnText(stmt, 0);
    Finalize();
    return step;
}

std::vector<std::string> DBOfflineBrowser::FilesOf(const char* sql,
                                                   std::initializer_list<SqlArg> args) {
    std::vector<std::string> names;
    if (!CompileSQL(sql, args)) return names;
    while (NextStep() == 1) names.push_back(ColumnText(stmt, 0));
    return names;
}

XString DBOfflineBrowser::getOfflineName(const char* server, const char* user, const char* path,
                                         int link) {
    StoreKey(server, user, path);
    int& rowId = link != 0 ? linkRowId : listingRowId;
    rowId = -1;
    serverId = -1;
    if (!EnsureIndex()) return "";
    XString fileName;
    if (!FindEntry(link != 0 ? kLinkEntry : kListingEntry, &fileName, &rowId)) return "";
    if (!IsCacheFileName(fileName.c_str())) {
        // The row stays known so that a new file replaces it.
        Report("the index names a file outside the cache folder: " + fileName.str());
        return "";
    }
    XString full = cacheFolder;
    full += fileName;
    return full;
}

FILE* DBOfflineBrowser::getOfflineInfo(const char* server, const char* user, const char* path) {
    XString full = getOfflineName(server, user, path, kListingEntry);
    if (full.IsEmpty()) return nullptr;
    listingFile = full.Mid(static_cast<int>(cacheFolder.Length()));
    return OpenCacheFile(listingFile, "r");
}

FILE* DBOfflineBrowser::getOfflineLinkInfo(const char* server, const char* user,
                                           const char* path, bool update) {
    XString full = getOfflineName(server, user, path, kLinkEntry);
    if (full.IsEmpty()) return nullptr;
    linkFile = full.Mid(static_cast<int>(cacheFolder.Length()));
    return OpenCacheFile(linkFile, update ? "r+" : "r");
}

// --- Files ---

FILE* DBOfflineBrowser::NewCacheFile(XString* fileName) {
    *fileName = "";
    if (cacheFolder.IsEmpty() && !initializeOfflineBrowser()) return nullptr;
    std::string pattern = cacheFolder.str() + kUniqueNameTemplate;
    int fd = mkstemp(pattern.data());  // mode 0600
    if (fd < 0) {
        Report("cannot make a cache file: " + std::string(std::strerror(errno)));
        return nullptr;
    }
    FILE* file = fdopen(fd, "w+");
    if (file == nullptr) {
        close(fd);
        (void)unlink(pattern.c_str());  // just made by us; nothing else refers to it
        return nullptr;
    }
    *fileName = pattern.substr(cacheFolder.Length()).c_str();
    return file;
}

FILE* DBOfflineBrowser::OpenCacheFile(const XString& fileName, const char* mode) {
    if (!IsCacheFileName(fileName.c_str())) return nullptr;
    const bool update = std::strcmp(mode, "r+") == 0;
    std::string full = cacheFolder.str() + fileName.str();
    int fd = open(full.c_str(), (update ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return nullptr;
    FILE* file = fdopen(fd, mode);
    if (file == nullptr) close(fd);
    return file;
}

void DBOfflineBrowser::DeleteCacheFile(const std::string& fileName) {
    if (fileName.empty()) return;
    if (!IsCacheFileName(fileName.c_str())) {
        Report("refused to delete a file outside the cache folder: " + fileName);
        return;
    }
    std::string full = cacheFolder.str() + fileName;
    if (unlink(full.c_str()) != 0 && errno != ENOENT)
        Report("cannot delete " + full + ": " + std::strerror(errno));
}

void DBOfflineBrowser::DeleteEntryRow(int rowId) {
    if (!ExecSql(kDeleteRow, {rowId})) Report("cannot remove an entry of the index");
}

FILE* DBOfflineBrowser::getTempFileID() {
    return NewCacheFile(&listingFile);
}

FILE* DBOfflineBrowser::getTempLinkID() {
    linkRowId = -1;
    return NewCacheFile(&linkFile);
}

// --- Storing ---

std::int64_t DBOfflineBrowser::InsertRow(const char* sql, std::initializer_list<SqlArg> args) {
    if (!ExecSql(sql, args) || db == nullptr) return -1;
    return sqlite3_last_insert_rowid(db);
}

// Updates the key's row of the kind when there is one (found again when the
// caller did not look it up), deleting the file it named before; else
// inserts a row. So a key never gets two rows and no old file is left behind.
bool DBOfflineBrowser::StoreEntry(int link, const XString& fileName, int* rowId) {
    if (ServerIdForStore() < 0) return false;
    XString ignored;  // the row's file name is read again below
    if (*rowId < 0) (void)FindEntry(link, &ignored, rowId);
    if (*rowId >= 0) {
        std::string old;
        int row = FileOfRow(*rowId, &old);
        if (row < 0) return false;
        if (row == 1) {
            if (!ExecSql(kUpdateEntry, {Now(), link, fileName, *rowId})) return false;
            if (old != fileName.str()) DeleteCacheFile(old);
            return true;
        }
    }
    std::int64_t id = InsertRow(kInsertEntry, {serverId, path, Now(), link, fileName});
    if (id < 0) return false;
    *rowId = static_cast<int>(id);
    return true;
}

bool DBOfflineBrowser::confirmFile(FILE* file) {
    bool written = file == nullptr || std::fclose(file) == 0;
    if (listingFile.IsEmpty()) return written;
    if (!written || !haveKey_) {
        // A file that did not reach the disk whole, or that belongs to no
        // folder, must not be shown later as a folder's listing.
        if (!haveKey_) Report("a listing file was given back without a folder");
        DeleteCacheFile(listingFile.str());
        listingFile = "";
        return false;
    }
    if (!EnsureIndex()) return false;
    if (StoreEntry(kListingEntry, listingFile, &listingRowId)) return true;
    Report("cannot index the listing of " + path.str());
    return false;
}

// Removes the key's link entry and its file (the empty link-file case).
bool DBOfflineBrowser::DropLinkEntry() {
    XString ignored;  // the row's file name is read again below
    if (linkRowId < 0) (void)FindEntry(kLinkEntry, &ignored, &linkRowId);
    if (linkRowId < 0) return true;
    std::string old;
    int row = FileOfRow(linkRowId, &old);
    if (row < 0) return false;
    if (row == 1) {
        DeleteCacheFile(old);
        DeleteEntryRow(linkRowId);
    }
    linkRowId = -1;
    return true;
}

bool DBOfflineBrowser::confirmLink(FILE* file) {
    bool written = file == nullptr || std::fclose(file) == 0;
    if (linkFile.IsEmpty()) return written;
    struct stat info {};
    std::string full = cacheFolder.str() + linkFile.str();
    bool empty = stat(full.c_str(), &info) != 0 || info.st_size == 0;
    if (empty || !written || !haveKey_) {
        DeleteCacheFile(linkFile.str());
        linkFile = "";
        if (!written || !haveKey_) return false;
    }
    if (!EnsureIndex()) return false;
    if (linkFile.IsEmpty()) return DropLinkEntry();
    if (StoreEntry(kLinkEntry, linkFile, &linkRowId)) return true;
    Report("cannot index the link names of " + path.str());
    return false;
}

// --- Removing ---

void DBOfflineBrowser::removeOldFile(FILE* file) {
    // The file is deleted next; what its close reports does not matter.
    if (file != nullptr) (void)std::fclose(file);
    if (!EnsureIndex()) return;
    DeleteCacheFile(listingFile.str());
    if (listingRowId >= 0) DeleteEntryRow(listingRowId);
    listingFile = "";
    listingRowId = -1;
    if (!haveKey_) return;
    XString linkName;
    int linkRow = -1;
    if (!FindEntry(kLinkEntry, &linkName, &linkRow)) return;
    DeleteCacheFile(linkName.str());
    DeleteEntryRow(linkRow);
    if (linkRowId == linkRow) linkRowId = -1;
    if (linkFile.str() == linkName.str()) linkFile = "";
}

// Every row of the folder goes, listing and link entry, under either
// spelling of the folder, and so do the files they name.
bool DBOfflineBrowser::clearOfflineInfo(const char* server, const char* user, const char* path) {
    if (!EnsureIndex()) return false;
    if (getOfflineName(server, user, path, kListingEntry).IsEmpty()) return false;
    const std::string bare = this->path.str();
    const std::string slashed = bare + "/";
    for (const std::string& name :
         FilesOf(kSelectFolderFiles, {this->server, this->user, bare, slashed}))
        DeleteCacheFile(name);
    if (!ExecSql(kDeleteFolderRows, {this->server, this->user, bare, slashed}))
        Report("cannot remove the entries of " + bare);
    listingRowId = -1;
    linkRowId = -1;
    return true;
}

void DBOfflineBrowser::removeAllOfflineInfo(bool shortLife) {
    if (!EnsureIndex()) return;
    const std::int64_t life = shortLife ? kShortLife : kLongLife;
    const std::int64_t now = Now();
    for (const std::string& name : FilesOf(kSelectExpired, {life, now})) DeleteCacheFile(name);
    if (!ExecSql(kDeleteExpired, {life, now})) Report("cannot remove expired entries");
}
