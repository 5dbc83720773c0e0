// What the engine asks of its neighbours: the resume table of transfers, the
// segment database that resumes interrupted downloads, the synchronisation
// database and the history log. Each is a small interface so that the
// engine never depends on the database or window code behind it; a client
// without one of them skips every step that would use it. The offline
// listing cache has its own interface (engine/OfflineCacheService.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/Value.h"

class CServerInfo;
class ZIziClient;
class SynchroDatabaseService;
namespace plat {
struct FSRef;
}

// The resume table "RESUME_INFO": every item of an upload or download is
// recorded before it moves and marked with its outcome afterwards, so that a
// repeated command skips what was done.
class ResumeTableService {
public:
    // States of the column "ok".
    enum EState : int {
        kPending = 0,
        kDone = 1,
        kRefused = 2,
        kStopped = 3,
    };
    // In the user-answer row: the answers to all.
    static constexpr int kAnswerYesToAllState = 3;
    static constexpr int kAnswerNoToAllState = 4;
    static constexpr int kAnswerResumeAllState = 5;
    static constexpr const char* kUserAnswerRow = "*KWEL_user_answer*";

    // The recorded path of an item: the folder with exactly one "/" after
    // it, then the name without a final "/"; an empty name gives the folder
    // without its final "/".
    static std::string ItemPath(std::string_view folder, std::string_view name) {
        if (!name.empty() && name.back() == '/') name.remove_suffix(1);
        while (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
        std::string path(folder);
        if (name.empty()) return path;
        path += '/';
        path += name;
        return path;
    }

    ResumeTableService() = default;
    ResumeTableService(const ResumeTableService&) = delete;
    ResumeTableService& operator=(const ResumeTableService&) = delete;
    virtual ~ResumeTableService() = default;

    // Deletes every row.
    virtual void ClearAll() = 0;
    // Records `path` as a new row (ok 0, size 0) after deleting an earlier
    // row of the same path.
    virtual void StoreFileName(const char* path, bool isFolder) = 0;
    // Sets "ok" of the row added last, and its size when `size` is not 0.
    virtual void FileTransfered(int state, std::uint64_t size) = 0;
    // True when the path is recorded; its "ok" goes to `state` when given.
    virtual bool IsFileNameIn(const char* path, int* state) = 0;
    // The recorded byte total of the items under `path`; 0 when none.
    virtual std::uint64_t GetSizeOfFolder(const char* path) = 0;
    // Closes the table's database and deletes its file.
    virtual void DeleteDatabase() = 0;
};

// The segment database: partial downloads recorded for a later resume.
class SegmentDatabaseService {
public:
    SegmentDatabaseService() = default;
    SegmentDatabaseService(const SegmentDatabaseService&) = delete;
    SegmentDatabaseService& operator=(const SegmentDatabaseService&) = delete;
    virtual ~SegmentDatabaseService() = default;

    // Whether the partial local file recorded at `localPath` can be resumed.
    virtual bool checkIfCanResume(const char* localPath, bool flag) = 0;
    // False when the path has no segment row; otherwise trims the local file
    // to the part its recorded segments cover and says whether that worked.
    virtual bool correctIfFileSegmented(const char* localPath) = 0;
    // Records an interrupted plain download as one segment.
    virtual void saveOneSegmentInfo(const CServerInfo* record, const char* remoteName,
                                    std::uint64_t remoteSize) = 0;
    // Forgets the resume row of a local file.
    virtual void removeResumeInformation(const plat::FSRef* localFile) = 0;
};

// Makes the client databases for engine clients. The program installs the
// real one at start (the engine never links the database code); without
// one, clients have no resume table and no segment database.
class EngineDatabaseFactory {
public:
    EngineDatabaseFactory() = default;
    EngineDatabaseFactory(const EngineDatabaseFactory&) = delete;
    EngineDatabaseFactory& operator=(const EngineDatabaseFactory&) = delete;
    virtual ~EngineDatabaseFactory() = default;

    // A new resume table of one client; its file is made on first use.
    // `existingFile`: the resume file a resumed job already has, opened but
    // never created; null or empty: a fresh table made on first use.
    virtual std::unique_ptr<ResumeTableService> MakeResumeTable(const char* existingFile = nullptr) = 0;
    // A connection to the shared segment database; null when it cannot be
    // opened.
    virtual std::unique_ptr<SegmentDatabaseService> MakeSegmentDatabase() = 0;
    // A client's own synchronisation database, its file made on first use;
    // null when the program has none.
    virtual std::unique_ptr<SynchroDatabaseService> MakeSynchroDatabase() { return nullptr; }
};

namespace engine_services_detail {
struct FactorySlot {
    std::mutex mutex;
    std::shared_ptr<EngineDatabaseFactory> factory;
};
inline FactorySlot& DatabaseFactorySlot() {
    static FactorySlot slot;
    return slot;
}
}  // namespace engine_services_detail

// Installs the program's database factory (null: none).
inline void SetEngineDatabaseFactory(std::shared_ptr<EngineDatabaseFactory> factory) {
    auto& slot = engine_services_detail::DatabaseFactorySlot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    slot.factory = std::move(factory);
}
inline std::shared_ptr<EngineDatabaseFactory> GetEngineDatabaseFactory() {
    auto& slot = engine_services_detail::DatabaseFactorySlot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    return slot.factory;
}

// What a folder synchronisation compares and does. The window sets it on the
// client before the comparison (command 34); the plan it leads to is carried
// out by command 36.
struct SSynchroOptions {
    // How the items of one kind of difference are treated.
    enum EChoice : std::uint16_t {
        kLeave = 0,     // not recorded
        kAct = 1,       // recorded, and copied or removed as the direction says
        kListOnly = 2,  // recorded without marking its folder; nothing is done with it
    };
    enum class EDirection { kUpload, kDownload, kBoth };
    // The two sides compare plainly.
    static constexpr int kModePlain = 1;
    // A server that is no Unix one: local text files are sized with CR LF line ends.
    static constexpr int kModeTextSizes = 2;
    // Remote deletions are tried in the upload pass as well, in name order.
    static constexpr int kModeEarlyRemoteDeletion = 3;

    std::uint16_t localOnly = kLeave;   // items only the local folder holds
    std::uint16_t localNewer = kLeave;  // files the local folder holds newer
    std::uint16_t remoteOnly = kAct;    // items only the server holds
    std::uint16_t remoteNewer = kAct;   // files the server holds newer (or, by size, different)
    EDirection direction = EDirection::kDownload;
    // Upload: remove what only the server holds; download: what only the local folder holds.
    bool deleteLoneItems = false;
    bool sizeOnly = false;   // sizes decide instead of modification times
    bool subfolders = true;  // folders are compared too
    int mode = kModePlain;
    // How far the server's listed times run ahead of the local zone's reading
    // of them, in seconds, when the user says so; otherwise the comparison
    // learns it from the server (MDTM against the listing) where it can.
    std::optional<int> listingOffsetSeconds;

    // The choices of a direction, as the preference groups hold them: what
    // the side being copied from holds alone or newer is acted on; with
    // `deleteLoneItems`, so is what the other side holds alone.
    static SSynchroOptions For(EDirection direction, bool deleteLoneItems) {
        SSynchroOptions options;
        const bool up = direction != EDirection::kDownload;
        const bool down = direction != EDirection::kUpload;
        const bool removeLone = deleteLoneItems && direction != EDirection::kBoth;
        options.localOnly = up || removeLone ? kAct : kLeave;
        options.localNewer = up ? kAct : kLeave;
        options.remoteOnly = down || removeLone ? kAct : kLeave;
        options.remoteNewer = down ? kAct : kLeave;
        options.direction = direction;
        options.deleteLoneItems = removeLone;
        return options;
    }
};

// The folder synchronisation of one client: its private database, the
// comparison that fills it (command 34) and the passes that carry out its
// plan (command 36). Both run on the command's worker thread and reach the
// server only through the client's own operations.
class SynchroDatabaseService {
public:
    // What a comparison found to download, and the steps of its plan by kind.
    struct STotals {
        std::uint64_t downloadBytes = 0;
        unsigned downloadFiles = 0;
        unsigned plannedDownloads = 0;  // files to fetch
        unsigned plannedUploads = 0;    // files and whole folders to send
        unsigned plannedDeletions = 0;  // items to remove, on either side
    };

    SynchroDatabaseService() = default;
    SynchroDatabaseService(const SynchroDatabaseService&) = delete;
    SynchroDatabaseService& operator=(const SynchroDatabaseService&) = delete;
    virtual ~SynchroDatabaseService() = default;

    // Stores a named text value ("TotalDownSize", "TotalDownFiles").
    virtual void SetSpecial(const char* name, const char* value) = 0;
    // Compares the server's folder with the local one and replaces the plan
    // by what the options ask; false when the comparison could not be made
    // whole (the client's error says why; the plan is then empty).
    virtual bool Compare(ZIziClient& client, const std::string& localFolder, const std::string& remoteFolder,
                         const SSynchroOptions& options, STotals* totals) = 0;
    // Carries out the plan; true when every step was done. A step that was
    // not done stays in the plan.
    virtual bool Execute(ZIziClient& client, const SSynchroOptions& options) = 0;
    // Closes the database and deletes its file.
    virtual void DeleteDatabase() = 0;
};

// The history log. Codes the engine records.
enum EHistoryCode : int {
    kHistoryLogin = 3,
    kHistoryCwd = 7,
    kHistoryDownload = 10,
    kHistoryUpload = 11,
    kHistoryMkd = 12,
    kHistoryDelete = 13,
    kHistoryRename = 14,
};

class HistoryLogService {
public:
    HistoryLogService() = default;
    HistoryLogService(const HistoryLogService&) = delete;
    HistoryLogService& operator=(const HistoryLogService&) = delete;
    virtual ~HistoryLogService() = default;

    // Texts are never null here and dates are filled in (see addHistoryEvent).
    virtual void AddHistoryEvent(const char* server, const char* user, const char* item, int code,
                                 int replyCode, const char* replyText, plat::Date start,
                                 plat::Date end) = 0;
};

// Installs the program's history log (null: none; events are then dropped,
// as they are while the log is switched off).
void SetHistoryLogService(std::shared_ptr<HistoryLogService> log);
std::shared_ptr<HistoryLogService> GetHistoryLogService();

// Records one event: a null text counts as "", a null date as now. Waits
// until the log has taken it.
void addHistoryEvent(const char* server, const char* user, const char* item, int code,
                     int replyCode, const char* replyText, const plat::Date* start,
                     const plat::Date* end);
