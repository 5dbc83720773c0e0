// A pane's archive object: shows the inside of a tar, gzip tar, bzip2 tar
// or zip archive as folder listings, and creates, adds to, deletes from and
// extracts archives, every job run by the system's own zip, unzip, zipinfo
// and tar on a worker thread of its own (see ZipWorker.h).
//
// The pane makes one when it is made, with itself as the owner (ZipOwner.h),
// and calls it on the main thread. Each job reports through the object's
// channel (kind 3, port "zova-zip-..."): 9 the current name, 5 to 8
// progress, 1 a question whose code and buttons are QuestionCode() and
// AnswerMask(), and exactly one end message 4, at which the pane reads
// LastAction(), Failed(), Listing(), NameToSelect() and DestFolder(). One job at a
// time: the pane starts the next only after the end message of the last.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/PortComm.h"
#include "core/ServerInfo.h"
#include "core/XFileInfo.h"
#include "core/XString.h"
#include "engine/CommandResult.h"
#include "platform/FileRef.h"
#include "platform/UString.h"
#include "engine/LocationCopy.h"
#include "tools/ToolEnvironment.h"
#include "tools/ZipJob.h"
#include "tools/ZipOwner.h"
#include "tools/ZipTypes.h"
#include "tools/ZipWorker.h"

class NZIP {
public:
    // The name to select that asks for no selection.
    static constexpr const char* kNoSelection = "*_&_*";
    static constexpr const char* kPortPrefix = "zova-zip-";

    // The pane and its window as `owner` (which must outlive the object).
    explicit NZIP(ZipOwner& owner, SToolEnvironment environment = SToolEnvironment::FromProcess(),
                  SZipTimings timings = {});
    // Kills a running program; its job ends on its own.
    ~NZIP();
    NZIP(const NZIP&) = delete;
    NZIP& operator=(const NZIP&) = delete;

    static EZipType ZipType(std::string_view fileName) { return ::ZipType(fileName); }
    static const std::vector<std::string>& ZipExtensionsArray() { return ::ZipExtensionsArray(); }

    // The archive (none: keep the path) and its item; back to the top.
    void SetFile(const std::string* path, const plat::FSSpec& spec);
    // The server and remote folder an extraction for upload (7) goes to.
    void SetServer(const CServerInfo* server, const XString* uploadFolder);

    // The level the pane now shows ("dir/", none for the top), listed from the archive's index
    // elsewhere: the jobs after it work on that level and read their sizes from `listing`.
    // `absoluteMembers`: some member's name begins with "/".
    void ShowLevel(std::optional<std::string> folder, std::shared_ptr<const CFileInfoList> listing,
                   bool absoluteMembers);
    // The index the level shown was listed from: the copies out of the archive take it while the
    // archive is unchanged on disk, in place of running the listing program again.
    void KeepIndex(std::shared_ptr<const SArchiveIndex> index) { fKeptIndex = std::move(index); }
    // An addition or a deletion ends once the change did, without its own listing: the owner
    // lists the level again from an index of its own.
    void LeaveListingToOwner(bool leave) { fOwnerLists = leave; }
    // Lists a folder inside the archive ("dir/" or "dir", null for the top)
    // and selects `select` afterwards (kNoSelection: nothing). Returns 0.
    int GetListingForFolder(const char* folder, const char* select);
    // Lists the current folder again (action 9), selecting what the pane
    // proposes after a removal.
    void GetListing();
    // A new archive of `type` at `archivePath` from the names in `listFile`,
    // relative to `sourceFolder`. Zip takes the level ("9") and a password
    // in `params`. The object has no current archive afterwards.
    void Create(const std::string& listFile, const std::string& sourceFolder, EZipType type,
                const std::string& archivePath, const std::vector<std::string>& params);
    // Adds the names in the list (relative to the staging folder `sourceFolder`,
    // which the job removes) to the archive, then lists again. Nothing
    // without a list.
    void AppendFile(const std::string* listFile, const std::string& sourceFolder);
    // Deletes the listed members, then lists again. Nothing without a list.
    void DeleteFile(const std::string* listFile);
    // Extracts the listed members (all without a list) into `destFolder`
    // (a new temporary folder when none) for `action` (3 to 7). A partial
    // extraction puts each member under its own name into the folder; a
    // whole one makes a folder "<archive>_<random>" there.
    void UnpackFile(const std::string* listFile, const std::string* destFolder, int action);
    // The listed members copied out of the archive, read as a location, into `destFolder` (none: a
    // temporary folder), as UnpackFile would put them there: a copy to another pane or before an
    // upload. Members only the program can extract (links, a password) are extracted by it.
    void CopyOutFile(const std::string& listFile, const std::string* destFolder, int action);
    // Kills the running program; the job still ends with its end message.
    void Cancel();
    // The members of the level shown named `listed` (as listed, a folder without its "/"), as the
    // source a session copies them from; none when only the program can read such members.
    locationcopy::SourceMaker CopySource(const std::vector<std::string>& listed) const;

    // ---- What the pane reads
    const CFileInfoList& Listing() const { return *fListing; }
    // The same, shared with the pane that shows it and the extraction that reads its sizes.
    std::shared_ptr<const CFileInfoList> SharedListing() const { return fListing; }
    const std::optional<std::string>& NameToSelect() const { return fSelect; }
    plat::UString ArchiveName() const;
    const std::string& Archive() const { return fFilePath; }
    EZipType Type() const { return fType; }
    // The folder shown inside the archive ("dir/"), none at the top.
    const std::optional<std::string>& Folder() const { return fFolder; }
    const plat::FSSpec& ArchiveSpec() const { return fSpec; }
    // The folder's display name (the archive's name at the top).
    const plat::UString& CFolder() const { return fCFolder; }
    const std::string& DestFolder() const { return fDestFolder; }
    // The folder the last extraction really wrote into.
    const std::string& TmpDest() const { return fTmpDest; }
    const std::optional<XString>& UploadFolder() const { return fUploadFolder; }
    const CServerInfo& Server() const { return fServer; }
    int LastAction() const { return fLastAction; }
    // The last job's program failed: nothing of the extraction was put in place.
    bool Failed() const { return fFailed; }
    // How the last job ended, taken at its end message: a failure's code (FtpZipFailed) and its
    // text worded with the program's own words, and whether it was stopped. The pane tells
    // the user from this, as a session's command result is told.
    const std::shared_ptr<const CommandResult>& LastResult() const { return fResult; }
    int QuestionCode() const { return fWorker->QuestionCode(); }
    std::uint32_t AnswerMask() const { return fWorker->AnswerMask(); }
    // The sender of every message (the question's payload names it too).
    CPortComm& Channel() { return fWorker->Comm(); }
    // The same, held as long as the worker lives: an answer that comes after
    // the object went is dropped.
    std::weak_ptr<CPortComm> SharedChannel() const { return std::shared_ptr<CPortComm>(fWorker, &fWorker->Comm()); }
    const plat::UString& PortName() const { return fPortName; }
    // The file that holds the last listing's output as the program printed it.
    const std::string& RawListingPath() const { return fRawListing; }

private:
    void Unpack(const std::string* listFile, const std::string* destFolder, int action, bool copyOut);
    static void PortHandler(plat::LocalPort& port, std::int32_t id, const plat::Data* data, void* info);
    void JobEnded();
    SZipJob NewJob(SZipCommand command, int action);
    SZipListing ListingOf(const std::optional<std::string>& folder) const;
    void StartRelisting(SZipJob& job);
    void StartListing(const char* folder, const char* select);
    void Start(SZipJob job, EZipIcon icon, bool listing);

    ZipOwner& fOwner;
    SToolEnvironment fEnvironment;  // a copy the sources made for sessions run their programs with
    std::shared_ptr<CZipWorker> fWorker;
    CPortComm::PortRef fPort;
    plat::UString fPortName;

    std::string fFilePath;
    std::string fFileFolder;
    plat::FSSpec fSpec{1, {}};
    EZipType fType = kZipNone;
    std::optional<std::string> fFolder;
    plat::UString fCFolder;
    std::optional<std::string> fSelect;
    std::string fDestFolder;
    std::string fTmpDest;
    CServerInfo fServer;
    std::optional<XString> fUploadFolder;
    std::shared_ptr<const CFileInfoList> fListing = std::make_shared<const CFileInfoList>();
    int fLastAction = kZipActionNone;
    bool fFailed = false;
    std::shared_ptr<const CommandResult> fResult = std::make_shared<const CommandResult>();
    bool fJobLists = false;  // the running job ends with a listing
    std::shared_ptr<CZipListingParser> fListingParser;  // the running job's listing
    bool fAbsoluteMembers = false;  // the archive shown has members whose names begin with "/"
    bool fOwnerLists = false;       // no listing after a change
    std::shared_ptr<const SArchiveIndex> fKeptIndex;
    std::string fRawListing;
};
