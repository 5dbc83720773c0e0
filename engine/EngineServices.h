// What the engine asks of its neighbours: the resume table of transfers, the
// segment database that resumes interrupted downloads, the synchronisation
// database and the history log. Each is a small interface so that the
// engine never depends on the database or window code behind it; a client
// without one of them skips every step that would use it. The offline
// listing cache has its own interface (engine/OfflineCacheService.h).
#pragma once

#include <cstdint>
#include <memory>

#include "platform/Value.h"

class CServerInfo;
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
    static constexpr const char* kUserAnswerRow = "*KWEL_user_answer*";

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

// The synchronisation database of one client.
class SynchroDatabaseService {
public:
    SynchroDatabaseService() = default;
    SynchroDatabaseService(const SynchroDatabaseService&) = delete;
    SynchroDatabaseService& operator=(const SynchroDatabaseService&) = delete;
    virtual ~SynchroDatabaseService() = default;

    // Stores a named text value ("TotalDownSize", "TotalDownFiles").
    virtual void SetSpecial(const char* name, const char* value) = 0;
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
