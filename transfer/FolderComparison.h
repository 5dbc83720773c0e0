// The comparison of a synchronisation (command 34): the server's folder
// tree is listed folder by folder through the client's own operations and
// paired by name with the local tree; what differs is recorded in FOLDERS
// and FILES and becomes the steps of the plan in ACTIONS.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/EngineServices.h"
#include "engine/NameTemplates.h"
#include "transfer/LocalFolderItems.h"
#include "transfer/SynchroMemory.h"

class CFileInfoList;
class CListingsAhead;
class FileInfoClass;
class SynchroDatabase;
class ZIziClient;

class CFolderComparison {
public:
    // Deeper folders end the comparison: a server can list folders without end.
    static constexpr int kDepthLimit = 256;

    // `memory`: what the last run left alike (null: dates alone decide);
    // `server` names the account its pairs belong to.
    CFolderComparison(ZIziClient& client, SynchroDatabase& database, const SSynchroOptions& options,
                      SynchroMemory* memory = nullptr, std::string server = {});
    ~CFolderComparison();
    CFolderComparison(const CFolderComparison&) = delete;
    CFolderComparison& operator=(const CFolderComparison&) = delete;

    // Compares the server's `remoteFolder` (absolute, or below the current
    // folder) with `localFolder`. False when a folder could not be entered,
    // listed or read, or the user stopped; the client's error says why.
    bool Run(const std::string& localFolder, const std::string& remoteFolder,
             SynchroDatabaseService::STotals* totals);

private:
    // One folder on both sides (or on the server alone, `local` then names
    // where it would be).
    struct SFolder {
        std::string remote;
        std::string local;
        bool localExists = false;
        std::int64_t id = 0;
        int depth = 0;
        int reason = 0;
        std::uint64_t size = 0;       // the server's bytes recorded below it
        std::uint64_t localSize = 0;  // the local bytes recorded below it
        // While the server's zone is unknown: a file of this listing or an enclosing one
        // that shows its time of day, to learn the zone from before a day alone is judged.
        std::string timedFile;
        std::int64_t timedFileListed = 0;
    };

    bool CompareFolder(SFolder& folder);
    bool ListRemote(const SFolder& folder, CFileInfoList* listing);
    // The listed folders the comparison goes into next, absolute, in listing order.
    std::vector<std::string> Subfolders(const SFolder& folder, CFileInfoList& listing);
    std::string ShownName(const FileInfoClass& entry);
    bool CompareRemoteItem(SFolder& folder, const FileInfoClass& entry, const std::string& name,
                           const std::map<std::string, SLocalItem>& local);
    // `item`: the local file of the same name as the folder's read gave it (null: none).
    void CompareFile(SFolder& folder, const FileInfoClass& entry, const std::string& name, const SLocalItem* item);
    // The reason the memory gives a pair (kSame to leave it); nothing when
    // the memory holds no word on it and dates decide. `now`: the local file's state.
    std::optional<int> RememberedReason(const FileInfoClass& entry, const std::string& remote,
                                        const std::string& local, const std::optional<SynchroMemory::SLocalState>& now);
    // A pair the dates found alike is remembered as such.
    void RememberAlike(const FileInfoClass& entry, const std::string& remote, const std::string& local,
                       const std::optional<SynchroMemory::SLocalState>& now);
    // Learns the server's zone from one file's MDTM against its listed time.
    void LearnOffset(const std::string& remote, std::int64_t listed);
    // The UTC seconds MDTM gives the file; nothing when the server does not say.
    std::optional<std::int64_t> ServerTime(const std::string& remote);
    // Notes in `folder` the first file of its listing with a time of day, while the zone is unknown.
    void NoteTimedFile(SFolder& folder, CFileInfoList& listing) const;
    // A local-only item the last run left alike with a server copy that is gone since, unchanged here.
    bool RemovedFromServer(const std::string& remote, const std::string& local, bool isFolder,
                           const std::optional<SynchroMemory::SLocalState>& now);
    // Whether the memory holds pairs of the folder from the last run.
    bool RememberedFolder(const std::string& path, bool remote);
    // The date rule: the listed date read with the server's offset and the precision of its listing.
    bool DatesDiffer(const FileInfoClass& entry, const SFolder& folder, const std::string& name,
                     const SLocalItem* item, int* reason, std::uint64_t* localSize, std::int64_t* localDate);
    bool CompareSubfolder(SFolder& folder, const FileInfoClass& entry, const std::string& name,
                          const SLocalItem* item);
    void RecordLocalOnly(SFolder& folder, const std::string& name, const SLocalItem& item);
    void Record(SFolder& folder, int reason, std::uint64_t size, std::uint64_t localSize);
    void Plan(int reason, bool isFolder, const std::string& remote, const std::string& remoteFolder,
              const std::string& local, std::uint64_t size, std::int64_t date);
    std::string RemotePath(const std::string& folder, const std::string& name) const;
    bool Skipped(const std::string& name) const;
    void Notice(const std::string& text);
    bool CountsTextSizes(const std::string& name) const;

    ZIziClient& c;
    SynchroDatabase& fDatabase;
    const SSynchroOptions fOptions;
    // Hidden items take part on both sides (when the server is asked for
    // them, "-la"), or on neither.
    bool fHidden = false;
    std::unique_ptr<SDir> fTextTemplates;
    // The listings read ahead on more connections (FTP only).
    std::unique_ptr<CListingsAhead> fAhead;
    SynchroDatabaseService::STotals fTotals;
    SynchroMemory* fMemory = nullptr;
    std::string fServer;
    // Seconds the listed times run ahead of the local zone's reading of them.
    std::int64_t fOffset = 0;
    // The server's listing zone as a distance from UTC, once fOffset says it is not ours.
    std::int64_t fServerUtcOffset = 0;
    // MDTM is asked of so many files at most: a server that refuses it once refuses it again.
    int fOffsetTries = 1;
    bool Both() const { return fOptions.direction == SSynchroOptions::EDirection::kBoth; }
};
