// The synchronisation database of one client: a private SQLite file
// ("synchro.", the owning process's id, "." and a unique suffix in the client
// database folder; a start removes those of ended processes) with the
// compared folders and files (FOLDERS, FILES), entries seen on one side only
// (OFFLINE), named values (SYNSPEC) and the plan (ACTIONS). Every value is
// bound. Used from one thread at a time; while no file is open every
// accessor does nothing and answers 0, false or nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "transfer/SqliteUtil.h"

class SynchroDatabase {
public:
    static constexpr const char* kFilePrefix = "synchro.";

    // The steps of a plan (ACTIONS.action).
    enum EAction : int {
        kMakeLocalFolder = 3,
        kUploadFolder = 4,
        kDeleteLocal = 5,
        kDeleteRemote = 6,
        kDownload = 7,
        kUploadFile = 8,
    };
    // The passes over the plan, each a query of its own order.
    enum class EPass {
        kTotals,                // downloads and file uploads, to sum their bytes
        kLocal,                 // local folders, local deletions, downloads: by action, then local path
        kUploads,               // uploads by remote folder
        kEarlyRemoteDeletions,  // remote deletions in name order (mode 3)
        kRemoteDeletions,       // remote deletions, what lies inside a folder before the folder
    };
    // One row of the plan. `remote` is the remote item (a folder removal
    // ends in "/"), or for an upload the remote folder it goes into.
    struct SAction {
        std::int64_t row = 0;
        int action = 0;
        std::string remote;
        std::string local;
        std::uint64_t remoteSize = 0;
        std::int64_t remoteDate = 0;  // seconds since 1970; 0 when not given
    };
    // One FILES row, for readers of the comparison.
    struct SFile {
        std::int64_t id = 0;
        std::int64_t parent = 0;
        std::string name;
        std::string fullName;
        int folder = 0;
        int because = 0;
        std::int64_t folderId = 0;
        std::uint64_t size = 0;
        std::int64_t date = 0;
        std::uint64_t localSize = 0;
        std::int64_t localDate = 0;
    };

    SynchroDatabase() = default;
    ~SynchroDatabase() = default;
    SynchroDatabase(const SynchroDatabase&) = delete;
    SynchroDatabase& operator=(const SynchroDatabase&) = delete;

    void SetWaits(const SqliteDb::Waits& waits) { fDb.SetWaits(waits); }

    // Makes the file and its tables when none is open: in `folder`, or in
    // the client database folder when it is empty. False when it cannot.
    bool Create(const std::string& folder = {});
    bool IsOpen() const { return fDb.IsOpen(); }
    const std::string& Path() const { return fPath; }
    // Closes the database and deletes its file.
    void Delete();

    // A new FOLDERS row; its id, 0 without a database.
    std::int64_t AddParent(const std::string& path, const std::string& local, int because);
    void AddChild(std::int64_t parent, const std::string& name, const std::string& fullName, int folder,
                  std::uint64_t size, std::int64_t date, std::uint64_t localSize, std::int64_t localDate,
                  int because);
    void RemoveChild(std::int64_t parent, const std::string& name);
    void AddOffline(std::int64_t parent, const std::string& name);
    // A folder's entry after its walk: sizes, reason, its own FOLDERS id; the
    // kind column becomes `folder` + 1.
    void SetFolderSize(std::int64_t parent, const std::string& name, std::uint64_t size,
                       std::uint64_t localSize, int because, std::int64_t folderId, int folder);
    // Removes the folder's rows when nothing inside it was recorded (true);
    // otherwise false, and `allUnchanged` says whether every entry inside
    // only exists locally.
    bool RemoveFolderIfEmpty(const std::string& path, bool* allUnchanged);
    void SetSpecial(const std::string& param, const std::string& value);
    void SetSpecial(const std::string& param, int value);
    // The named value; empty when none.
    std::string Special(const std::string& param);

    void AddAction(int action, const std::string& remote, const std::string& local, std::uint64_t remoteSize,
                   std::int64_t remoteDate);
    // The plan's rows of a pass, in the pass's order.
    std::vector<SAction> Actions(EPass pass);
    // A done step leaves the plan; false when it could not be removed.
    bool MarkDone(std::int64_t row);

    std::vector<SFile> Files();
    // Every table emptied: a new comparison begins.
    bool Clear();
    // Runs `body` as one transaction.
    bool InTransaction(const std::function<bool()>& body) { return fDb.IsOpen() && fDb.InTransaction(body); }
    const std::string& Problem() const { return fDb.Problem(); }

private:
    bool OpenFile(const std::string& path);

    SqliteDb fDb{"Synchronisation database"};
    std::string fPath;
};
