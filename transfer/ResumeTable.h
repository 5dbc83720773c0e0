// The resume table "RESUME_INFO" of one client: every item of a transfer job
// is recorded before it moves and marked with its outcome afterwards, so a
// resumed job skips what is done. One file per client, named "tm.", the
// owning process's id, "." and a unique suffix, in the client database folder "OSTRELDB" of the program's
// cache folder. Every value is bound; the folder is 0700, files 0600.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "engine/EngineServices.h"
#include "transfer/SqliteUtil.h"

class ResumeTable : public ResumeTableService {
public:
    static constexpr const char* kDatabaseFolderName = "OSTRELDB";
    static constexpr const char* kFilePrefix = "tm.";

    ResumeTable() = default;
    // A table kept in `existingFile`: opened on first use, never created.
    explicit ResumeTable(std::string existingFile) : path_(std::move(existingFile)) {}
    ~ResumeTable() override;

    // The client database folder, made (0700) when `create` and missing;
    // nothing when there is no cache folder or it cannot be made.
    static std::optional<std::string> DatabaseFolder(bool create);
    // Removes the tables (with their logs) in `folder` that clients left when
    // they did not end normally (a kill, a crash): those whose owning process
    // is gone. A running instance's stay; a table named without its owner
    // stays while a process holds it open. The count removed. `prefix`: the
    // kind of file, the resume tables' or another client database's that is
    // named the same way (the synchronisation databases).
    static int RemoveLeftOver(const std::string& folder, const char* prefix = kFilePrefix);

    void SetWaits(const SqliteDb::Waits& waits) { db_.SetWaits(waits); }

    // Opens the table when it is not open: the kept file when there is one,
    // else (with `create`) a new file in the database folder.
    bool InitDatabaseTM(bool create);
    // With `create`, a new file in the folder `pathOrFolder` and its table;
    // without, the existing file `pathOrFolder` (kept as this table's file;
    // a missing one is not made, and the table stays closed).
    bool CreateDatabaseTM(const char* pathOrFolder, bool create);

    // The table's file ("" when none).
    const std::string& Path() const { return path_; }
    bool IsOpen() const { return db_.IsOpen(); }
    const std::string& Problem() const { return db_.Problem(); }

    void ClearAll() override;
    void StoreFileName(const char* path, bool isFolder) override;
    void FileTransfered(int state, std::uint64_t size) override;
    bool IsFileNameIn(const char* path, int* state) override;
    std::uint64_t GetSizeOfFolder(const char* path) override;
    void DeleteDatabase() override;

private:
    bool OpenFile(const std::string& path);

    SqliteDb db_{"Resume table"};
    std::string path_;
    // The row StoreFileName added last; 0 when the last store failed.
    std::int64_t lastRow_ = 0;
    // Emptied for a new job but not yet written: the job's first record
    // deletes the old rows in its own commit, and look-ups find nothing.
    bool clearPending_ = false;
};
