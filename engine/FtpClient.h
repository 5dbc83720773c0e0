// The engine object of one remote connection and the interface every
// protocol implements. A caller hands it a numbered command with DoCommand;
// the client copies the parameters and runs the command on one detached
// worker thread (RunThreadFunc), which calls the protocol's virtual
// operation, sends one end-of-command message and returns the client to idle.
// A client runs at most one command at a time.
//
// Clients are owned through std::shared_ptr: the worker thread holds its own
// reference while it runs, so dropping the owner's reference never frees a
// client under a running command.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/CString.h"
#include "core/Dir.h"
#include "core/ServerInfo.h"
#include "core/XFileInfo.h"
#include "core/XString.h"
#include "engine/CommandResult.h"
#include "engine/Commands.h"

// A command's parameter as its caller holds it: up to three texts, or the
// list of items the list commands work on (copied by the client).
struct SCommandArgs {
    std::vector<std::string> texts;
    const CFileInfoList* list = nullptr;
};
#include "engine/EnginePrefs.h"
#include "engine/EngineServices.h"
#include "engine/FtpConnection.h"
#include "engine/ListingParser.h"
#include "engine/ListingSwitches.h"
#include "engine/LocationCopy.h"
#include "engine/LocalSizes.h"
#include "engine/MoveRule.h"
#include "engine/NameTemplates.h"
#include "engine/OfflineCacheService.h"
#include "engine/Questions.h"
#include "engine/SegmentCoordinator.h"
#include "engine/SitePairing.h"
#include "engine/StoreNames.h"
#include "engine/TransferProtocol.h"
#include "platform/Workspace.h"

#include "platform/FileRef.h"
#include "platform/UString.h"

class ZIziClient : public ZIziConnection, public TransferProtocol {
    friend class EngineAccess;

public:
    // DoCommand's wait for a running command to end.
    static constexpr int kBusyPolls = 9;
    static constexpr unsigned long kBusyPollMicros = 100000;
    // Command 23 waits this long before it sends.
    static constexpr unsigned long kDelayedPutMicros = 500;
    // The answer mask at the start of each command: OK or Yes, Cancel, Yes
    // to all, No, No to all.
    static constexpr std::uint32_t kDefaultAnswerMask = question::kMaskAllButtons;
    static constexpr std::uint32_t kAnswerMaskOkCancel = question::kMaskOkCancel;
    static constexpr std::uint32_t kAnswerMaskNotice = question::kMaskOk;
    static constexpr int kRememberedErrorCapacity = 150;
    // Command 5: a parameter that begins with one of these asks List2 not to
    // take the cache; the marker is removed for the call.
    static constexpr const char* kListMarker1 = "*#sta1#poz#*";
    static constexpr const char* kListMarker2 = "*#sta2#poz#*";
    static constexpr std::size_t kListMarkerLength = 12;
    // Probe results of the restart and PRET probes.
    static constexpr int kProbeUnknown = -1;
    static constexpr int kProbeSupported = 0;
    static constexpr int kProbeUnsupported = 1;

    // Waits of the dispatcher; tests shorten them.
    struct DispatchTimings {
        int busyPolls = kBusyPolls;
        unsigned long busyPollMicros = kBusyPollMicros;
        unsigned long delayedPutMicros = kDelayedPutMicros;
        // Sleeps one busy poll; empty means ShortWait. Tests count polls with it.
        std::function<void(unsigned long micros)> pollSleep;
    };

    // `resumeDatabasePath`: the file of the transfer-manager resume table;
    // null leaves it empty.
    explicit ZIziClient(const char* resumeDatabasePath = nullptr);
    ~ZIziClient() override;

    // ---- Dispatcher

    // Hands over a command: `param` is a CCmdParam* for commands with two or
    // three strings, a const char* for one string, a CFileInfoList* for
    // lists; `listOut` receives the client's copy of a returned list. True
    // when the worker was started (and for 0, 32, 33); false when busy or
    // when a required list is absent.
    bool DoCommand(ECommands command, void* param, void** listOut = nullptr);
    // The same with a typed parameter: the texts or the list the command's
    // family reads. A list where texts are read, or texts where a list is,
    // is refused and starts nothing, never read as the other kind.
    bool DoCommand(ECommands command, const SCommandArgs& args);
    int GetStoredCommand() const { return fCmd.storedCommand; }
    void StoreCommandParams();
    void RestoreCommand();
    bool CommandFinished();
    ECommands CurrentCommand() { return fCmd.current.Get(); }
    // The preferences of the current command: DoCommand copies them when it
    // starts a command, the constructor for a client that has run none. Call
    // TakePreferences only on the thread that issues commands and while no
    // command runs.
    const SEnginePrefs& Prefs() const { return fPrefs; }
    void TakePreferences();
    bool Aborting() { return ThreadShouldStop(); }
    bool AbortTransmission();
    // The lowest code whose remembered answer is cancel; 0 when none.
    int WasAnyCancelRequest() const;
    bool ErrorCodeInTable(int code) const;
    void AddErrorCode(int code);
    void GetUploadInfo(unsigned long long* bytes, unsigned int* files,
                       unsigned int* folders) const;
    // Takes the cache; one that does not initialise is dropped.
    void SetOB(std::unique_ptr<OfflineCacheService> cache);
    OfflineCacheService* GetOB() const { return fOfflineCache.get(); }
    void SetServerInfo(const CServerInfo* record);
    const CServerInfo* GetServerInfo() const { return fServerInfo.get(); }
    CString ConvertFileName(const char* remoteName);
    // The entry's display name as ConvertFileName makes it from the entry's name; a name that
    // reads as itself shows so without a converted copy (listings make a million of them).
    void ShowFileName(FileInfoClass& entry);
    void CorrectSize(unsigned long long bytes);
    void SetSocketCtrl(int socket);
    bool ReConnect();
    // A queue client keeps the resume table from one command to the next.
    void SetQueueClient(bool on) { fQueueClient = on; }
    bool IsQueueClient() const { return fQueueClient; }
    // The queue's knowledge of its upload folders, for the next command's single-file upload
    // (none: it asks the server about its name). Set only while no command runs.
    void SetUploadNames(std::shared_ptr<CUploadNames> names) { fUploadNames = std::move(names); }
    // Whether the log-ins and folder changes this client runs as commands of
    // their own go to the history log (on unless its owner says otherwise).
    void SetHistoryRecording(bool on) { fRecordHistory = on; }
    bool RecordsHistory() const { return fRecordHistory; }
    // Whether the owner already knows the sizes of the plain files it hands over (a queue row
    // made from its list does): an upload then tells it the sizes only where it had to add
    // them up (folders, followed links), and does not wait for an answer otherwise.
    void SetItemSizesKnown(bool on) { fItemSizesKnown = on; }
    bool ItemSizesKnown() const { return fItemSizesKnown; }
    void SetDispatchTimings(const DispatchTimings& timings) { fDispatchTimings = timings; }
    std::uint32_t GetCreationStamp() const { return fCreationStamp; }

    // Copies the parameter and clears the answers as DoCommand does before it
    // starts the worker, but runs nothing: for running one operation on the
    // caller's own thread. False when a required list is absent.
    bool PrepareCommand(ECommands command, void* param, void** listOut = nullptr);
    // The result of the last command that ended, taken just before its
    // message 4; an empty result before the first.
    std::shared_ptr<const CommandResult> LastResult() const;

    // ---- A command that follows the running one on its worker
    // The queue's next row on the same connection: once the running command has ended cleanly
    // (no error, no stop, no cancelled question, still connected) the follower starts on the
    // worker right after that end, without waiting for the owner's thread to hear of it. What an
    // owner sets before issuing a command of its own comes along and is set as it starts; the
    // end message of the command before still goes to that command's port.
    struct SFollower {
        ECommands command = cmdNone;
        std::unique_ptr<CFileInfoList> list;
        plat::UString portName;
        ETraceType trace = kTraceNone;
        bool recordHistory = false;
        bool itemSizesKnown = false;
        std::shared_ptr<CUploadNames> uploadNames;
        SEnginePrefs prefs;
        plat::UString after;  // the port of the command it follows (FollowWith sets it)
    };
    // Followers that may wait at once, each after the one before: the owner's thread may lag
    // that many commands behind its engine without the engine waiting for it.
    static constexpr std::size_t kMostFollowers = 3;
    enum class EFollower { kNone, kWithdrawn, kStarted };
    // Only on an engine that keeps its worker thread, while a command runs, fewer than
    // kMostFollowers wait, and `after` is the port of the running command or of the last follower.
    bool FollowWith(const plat::UString& after, SFollower next);
    // Takes the waiting follower of port `portName` back (kWithdrawn); kStarted when it has
    // started instead; kNone when there is none (one is dropped after an unclean end).
    EFollower WithdrawFollower(const plat::UString& portName);
    // The port of the follower that started after the command of `portName`; empty when none.
    plat::UString FollowerOf(const plat::UString& portName);
    // The started follower's owner has the engine now: FollowerOf forgets it.
    void FollowerTaken(const plat::UString& portName);

    // The running command's parameters and answers, read-only.
    const XString& Param1() const { return fCmd.param1; }
    const XString& Param2() const { return fCmd.param2; }
    const XString& Param3() const { return fCmd.param3; }
    const CFileInfoList* ParamList() const { return fCmd.paramList.get(); }
    // The current path text; the result text of the size, search and raw commands.
    const XString& ResultText() const { return fCmd.resultText; }
    // The button mask of the question being asked.
    std::uint32_t AnswerMask() const { return fCmd.answerMask; }
    // The answer remembered for `code` during the command (0: none).
    std::uint32_t RememberedAnswer(int code) const;
    // The command re-runs a stored one (24).
    bool IsRerun() const { return fCmd.rerun; }
    // A command refused while the keep-alive ran is waiting for 24.
    bool WaitingCommand() const { return fCmd.frozen; }
    // The window lets go of the waiting command (it re-ran or dropped it).
    void ClearWaitingCommand() { fCmd.frozen = false; }

    // What the client learnt of its server. The setters put a connection in
    // the state a command leaves it in (tests, a client taking over another's
    // connection); commands keep these themselves.
    const XString& CurrentFolder() const { return fServer.currentFolder; }
    void SetCurrentFolder(const XString& folder) { fServer.currentFolder = folder; }
    // Folder changes reuse the remembered folder (no PWD).
    bool FolderOptimization() const { return fServer.folderOptimization; }
    void SetFolderOptimization(bool on) { fServer.folderOptimization = on; }
    ESrvTypes PathType() const { return fServer.pathType; }
    void SetPathType(ESrvTypes type) { fServer.pathType = type; }
    // kProbe*: whether the server restarts transfers at an offset.
    int RestartProbe() const { return fServer.restartProbe; }
    void SetRestartProbe(int probe) { fServer.restartProbe = probe; }
    const XString& SystemText() const { return fServer.systemText; }
    bool UnixServer() const { return fServer.unixServer; }
    void SetUnixServer(bool on) { fServer.unixServer = on; }
    const XString& AccountUsed() const { return fServer.accountUsed; }
    // Listings ask for hidden items ("-la"); the window sets it from ShowPer.
    bool ShowPermissions() const { return fServer.showPermissions; }
    void SetShowPermissions(bool on) { fServer.showPermissions = on; }
    // The name of the folder the last Mkd made, to enter it by: the server's own where its
    // answer words one, else `asked`, the name it was made with.
    virtual XString MadeFolderName(const XString& asked) const { return asked; }
    // The server is one end of a computer-to-computer copy (FTP's greeting says so with its
    // code); the window then offers the transfer between the two.
    virtual bool ComputerToComputer() const { return false; }
    // One listing refused with "-la" is asked again without it (armed at each log-in).
    // Every listing is "LIST -la" (the record's listla).
    bool LongListing() const { return fServer.longListing; }
    void SetLongListing(bool on) { fServer.longListing = on; }
    // An upload gives each file it sent a mode through ChangeMode afterwards (the umask's, or
    // the local file's where it may be executed): where a session's writes leave the mode to the
    // server's default and the server takes a mode change.
    virtual bool ModesFollowUploads() const { return false; }
    // The umask of the default-permission command; -1 when none.
    int Umask() const { return fServer.umask; }
    void SetUmask(int umask) { fServer.umask = umask; }

    // The running job's counts: files and folders of the size, search and
    // synchronisation commands, and the files the download's total-size pass found.
    unsigned int FileCount() const { return fCount.fileCounter; }
    unsigned int FolderCount() const { return fCount.folderCounter; }
    int FilesFound() const { return fCount.filesFound; }
    // A walk of a list that was counted before (the total-size pass sets it).
    void SetFilesFound(int count) { fCount.filesFound = count; }

    // ---- Neighbouring services (their issues attach the real ones)

    void SetResumeTable(std::unique_ptr<ResumeTableService> table);
    void SetSegmentDatabase(std::unique_ptr<SegmentDatabaseService> database);
    void SetSynchroDatabase(std::unique_ptr<SynchroDatabaseService> database);
    void ClearDatabaseTM();
    void DeleteDatabaseTM();
    void StoreFileNameForTM(XString folder, const char* name, bool isFolder);
    void FileTransferedTM(int state, unsigned long long size);
    bool IsFileNameInTMFile(XString folder, const char* name, int* state);
    // The segment database, or null; `open` is passed on for the real one.
    SegmentDatabaseService* GetSegDB(bool open);
    // The coordinator of segmented downloads; null: every download runs on
    // one connection. Set only while no command runs.
    void SetSegmentCoordinator(std::shared_ptr<SegmentCoordinatorService> coordinator) {
        fSegmentCoordinator = std::move(coordinator);
    }
    SegmentCoordinatorService* SegmentCoordinator() const { return fSegmentCoordinator.get(); }
    void DeleteDatabaseSynchro();
    void SynchroDBSetSpecial(const char* name, const char* value);
    // The synchronisation database, or null; `open` makes it from the factory when missing.
    SynchroDatabaseService* GetSynchroDB(bool open);
    // What the next comparison (command 34) and its plan (command 36) do; set
    // while no command runs.
    void SetSynchroOptions(const SSynchroOptions& options) { fSynchroOptions = options; }
    const SSynchroOptions& SynchroOptions() const { return fSynchroOptions; }

    // ---- The transfer primitives (TransferProtocol) are each protocol's session's own; the
    //      walks that use them are the engine's and no protocol overrides them.

    // A rename; where the server keeps a taken name from a rename (SFTP's version 3), the
    // file there goes first. The part stays whole throughout.
    bool ReplaceWithPart(const char* part, const char* name) override;

    // ---- Virtual operations, in slot order

    // The worker body: the current command's engine action.
    int RunThreadFunc() override;
    void BodyEnded() override;
    // PutData and PrepareDataConnection: see ZIziConnection.
    using ZIziConnection::PutData;
    using ZIziConnection::PrepareDataConnection;
    // 0 FTP, 1 SFTP, 2 WebDAV, 3 S3.
    virtual int ClientType() { return 0; }
    bool Disconnect() override;
    // A question asked from the connection layer (the certificate one) gets
    // the buttons it needs, not those the running command offered last.
    int AskQuestion(ZOvaError code, const void* request) override;
    // What the client learnt of its session (probes, the data type sent,
    // the current folder) is forgotten, the connection left alone: the next
    // connect closes it on its worker. Only while no command runs.
    void ForgetSessionFacts();
    // The stop request of the worker or the disconnect request.
    bool UserStopRequest() override;
    virtual bool CheckSrv();
    // Connects on `socket`, or on a new one for -1.
    using ZIziConnection::Connect;
    virtual bool Connect(int socket);
    virtual bool Login();
    virtual bool List(CFileInfoList* list, const char* argument, bool cachePermitted);
    virtual bool List2(CFileInfoList* list, bool useCache);
    // The command a protocol names its folder listings with (FTP's LIST, with the switches its
    // server takes); null where a listing has no command line of its own.
    virtual const char* ListingCommand() const { return nullptr; }
    // A listing that failed may be asked once more in another way the session allows; `reenter`
    // puts the server back into the folder first. True when the listing is to be asked again.
    virtual bool ReadyToListAgain(const std::function<bool()>& reenter) {
        (void)reenter;
        return false;
    }
    // Cwd into a folder whose listing follows from the server: over FTP in passive mode the
    // listing's PRET and PASV go out with the CWD in one write, and the PASV reply is kept for
    // the listing's data connection. Elsewhere, and in the folder already, Cwd alone.
    virtual bool CwdToList(const char* folder);
    virtual bool CwdPwd();
    virtual bool Syst(XString& text);
    virtual bool GetFiles(bool synchronise);
    virtual bool PutFiles(bool all);
    virtual bool MoveFiles();
    virtual bool RemoveFiles();
    // Null names: the command's own (the list's first two entries, with the
    // question about a name that is taken); otherwise RenameItem.
    virtual bool RenameFile(const char* oldName, const char* newName, bool isFolder);
    virtual bool Noop();
    // A null name: the command's own parameters (a tree with "Y" as the
    // third); otherwise ChangeMode.
    virtual bool ChangePerm(const char* name, const char* mode);
    // The owner and group of command 19; refused (FtpNotOffered) where the protocol has none
    // to set.
    virtual bool ChangeOG();
    virtual bool ChangeMultiPermForList(CFileInfoList* list, bool recursive, bool& stop);
    virtual bool ChangeAttrFor(FileInfoClass* entry, bool& stop);
    virtual bool GetFileSize();
    virtual bool DoList(CFileInfoList* list, bool3 hidden, bool3 links, bool3 resolve,
                        const char* argument, bool cachePermitted);
    virtual bool GetOneItem();
    virtual bool PutOneItem();
    virtual bool SetupConnection(const char* folder);
    using ZIziConnection::FinishDataTransferCommand;
    // GetSizeBeforeRead for a download that will surely read: on FTP in passive mode the PASV
    // of the transfer (and its PRET, where the server wants one) goes out with the SIZE, and the
    // transfer takes its reply, saving a wait.
    virtual bool GetSizeAndPasv(const char* name, unsigned long long& size);
    // GetSize that leaves the transfer type in force as it was (FTP's SIZE may switch to binary).
    virtual bool GetSizeKeepingType(const char* name, unsigned long long& size) { return GetSize(name, size); }
    // FTP: SIZE and MDTM for a file, CWD for a folder; a server without SIZE, and every
    // protocol that has no way of its own, finds the name in a listing of the working folder.
    ELookUp LookUpItem(const char* name, FileInfoClass& entry) override;
    ELookUp LookUpInListing(const char* name, FileInfoClass& entry);
    // The entry of `name` where only a file matters: a folder of that name reads as absent.
    virtual ELookUp LookUpPlainFile(const char* name, FileInfoClass& entry);
    // An upload's file and its part asked about in one wait: SIZE of the part, SIZE of the
    // name and CWD into it go out together and their replies are read in turn. False, having
    // sent nothing, where one question's reply could change the next (a type other than binary
    // is in force, or the way back from a folder is not known): then ask one by one. A passive
    // connection without PRET sends the upload's PASV with them, and keeps its reply for the
    // upload when neither the name nor the part is there (nothing to ask: the upload follows).
    // FTP takes them from the answers the upload before on this connection read with its
    // rename, when nothing was sent since.
    virtual bool LookUpFileAndPart(const char* name, const char* part, FileInfoClass& entry, ELookUp& found,
                                   FileInfoClass& partEntry, ELookUp& partFound);
    // An upload answered by the queue's listing takes the PASV the upload before on this
    // connection asked for it with its rename (when nothing was sent since) for its own
    // transfer when `send` holds.
    virtual void TakePasvAhead(const char* /*name*/, bool /*send*/) {}
    // What the session's server tells of itself, asked by the shared walks instead of
    // knowing the protocol. A listing given an item's name lists that item alone with all
    // its fields (LIST name); elsewhere LookUpItem tells as much.
    virtual bool ListsItemByName() const { return false; }
    // ---- A folder the removal could not remove
    // Where a server's plain listing leaves entries out, a folder that would not go is listed
    // once more in a fuller way and emptied again, at most once per removal command until that
    // helps (FTP's "LIST -la"). The base lists one way only.
    // A removal command starts: the fuller way may be tried again.
    virtual void ArmFullerListing() {}
    // The argument the removal's listings, and a permission walk's after it, go with.
    virtual const char* RemovalListingArgument() const { return nullptr; }
    // A folder's removal was refused: true when it is to be listed the fuller way and emptied again.
    virtual bool ListFullerAfterRefusal() { return false; }
    // A folder's removal ended: `retried` when it was listed the fuller way, `removed` when it went.
    virtual void FullerListingEnded(bool retried, bool removed) {
        (void)retried;
        (void)removed;
    }
    // The replies carry the numbered codes of the user's table of codes to go on past.
    virtual bool RepliesCarryCodes() const { return false; }
    // The last reply refused the name itself (no file can have it there).
    virtual bool ReplyRefusedName() const { return false; }
    virtual bool CheckLink(const char* name, const char* target, int& kind, XString& resolved,
                           std::FILE* linkFile);
    virtual bool SendFullDirectory(const plat::FSSpec* folder, XString remoteFolder, bool more,
                                   bool created, unsigned long long& bytes);
    virtual bool SendFilesFromList(CFileInfoList* list, CFileInfoList* remoteList,
                                   const XString* remoteFolder);
    virtual bool CdOrMdAndCd(bool& made, XString folder, XString& previous);
    virtual bool TryToSendFile(const plat::FSSpec* file, const plat::UString* name, char* remoteName,
                               bool more, unsigned long long offset, bool quiet,
                               const char* localPath);
    virtual bool SendFile(const plat::FSSpec* file, const plat::UString* name, char* remoteName,
                          unsigned long long offset);
    virtual bool RetriveFile(const char* remoteName, const plat::UString* localName,
                             const plat::FSRef* folder, const char* permissions,
                             unsigned long long size, bool more,
                             const plat::UTCDateTime* date, const char* remoteFolder);
    virtual bool RetriveFilesFromList(CFileInfoList* list, const plat::FSRef* folder, int first,
                                      const plat::UString* displayName, const char* remoteFolder,
                                      bool top);
    // The total size in bytes of the list counted recursively.
    virtual unsigned long long GetTotalFilesSize(CFileInfoList* list, int first, bool* complete,
                                                 plat::FSRef* localFolder, const char* folder,
                                                 int* counters, unsigned long long* bytes);
    // The same for a size shown to the user: each file on the server once, however many
    // links lead to it, and a followed link by what it leads to, never its own bytes. `inside`:
    // the list is what a selected folder holds (its links are no items of the selection).
    unsigned long long GetSizeCountingEachFileOnce(CFileInfoList* list, bool* complete, bool inside);
    // Where a link listed in `folder` leads, as a path on the server, and whether that is a folder
    // where the server says so; false when unknown.
    virtual bool LinkTargetPath(const FileInfoClass& link, const XString& folder, std::string& path, bool& isFolder);
    virtual bool RetriveSegment();
    // A binary file over several connections through the segment coordinator:
    // the size, the destination, the space it needs, then the coordinator's
    // run. Error 49 (FtpCantSegment) when the file cannot be fetched so.
    bool RetriveSegmentFile(FileInfoClass* entry, const CServerInfo* record, const plat::UString* localName,
                            const plat::FSRef* folder, bool more, const plat::UTCDateTime* date,
                            const char* remoteFolder);

    // ---- Non-virtual operations of the commands

    bool GetLinkSize(const char* name, unsigned long long* size = nullptr,
                     bool* complete = nullptr, plat::FSRef* localFolder = nullptr,
                     unsigned long long* count = nullptr);
    bool GetMultiLinkSize();
    bool FindFile();
    bool ChangeMultiPerm();
    bool DefPerm();
    // Tells the server the default-permission mask `mask` (empty: asks it for its own, in
    // fReply); the base sends nothing, as only the modes its uploads set use the mask.
    virtual bool SendUmask(const char* mask);
    bool GetSynchronizationList();
    // A command line typed by the user (raw commands 29 and 30).
    virtual bool ExecRawCmd();
    // The same for a protocol without command lines: LIST, CWD, CDUP and PWD
    // through the client's own operations, any other line refused in the
    // words of `protocol` ("SFTP").
    bool ExecFolderRawCmd(const char* protocol);
    bool Synchronize();
    // Copy-in (CopyIn.cpp, command 44): the items of the source the caller set, copied into the
    // folder the command names.
    bool CopyIn();
    // The source of the next command 44, taken by it (set before the command is issued).
    void SetCopySource(locationcopy::SourceMaker maker);
    // Site-to-site (SiteToSite*.cpp): command 37 on the destination, 38 on the source.
    bool SiteToSite();
    bool STSGetFiles(bool synchronise);
    // This client's end of a site-to-site pairing.
    sitetosite::CSiteEnd& SiteEnd() { return fSiteEnd; }

    // ---- Remote file operations: removal, permissions, sizes, search

    // Removes the list's files and folder trees below `base`; `top` for the
    // command's own selection (relative names, current-name messages).
    bool RemoveFullDirectory(CFileInfoList* list, const char* base, bool top);
    bool RemoveFullDirectory(const char* name);
    // Applies `mode` to every entry of the list and of its folders' trees.
    bool ChangePermRecursively(CFileInfoList* list, const char* mode);
    bool GetDirectorySize();
    bool RecursivelyFindFile();
    bool GetFileInfo(const char* name, FileInfoClass& entry);
    // Enters the folder part of a relative entry name below `base`;
    // `current` is the folder entered last. False only when the CWD fails.
    bool ChangeDirForRelativeFile(FileInfoClass* entry, XString& current, const char* base,
                                  bool clearCache);
    bool IsRootDir(const char* path) const;
    // The form for window texts: on a DOS server a three-character drive root
    // such as "C:\", on any other "/".
    bool IsRootDir(const plat::UString& path) const;
    // The stop test of the long operations.
    bool UserStop();
    // Forgets the cached listing of `folder` (when a cache is attached).
    void ClearCachedListing(const char* folder);

    // The second listing: search results collected for the window.
    CFileInfoList fFoundList;

    // ---- Downloads (Retrieve*.cpp, LocalDestination.cpp, TextConversion.cpp)

    // Results of CreateDestFile.
    static constexpr int kDestFailed = -1;
    static constexpr int kDestSkipped = 0;
    static constexpr int kDestReady = 1;
    // Results of MakeLocalFolder.
    static constexpr int kFolderStop = 0;
    static constexpr int kFolderReady = 1;
    static constexpr int kFolderSkip = 2;
    // What CreateDestFile found and decided for one local file.
    struct SDestFile {
        plat::FSRef file;      // the local file (or the folder when no name was given)
        bool existed = false;  // it was there before this download
        bool resume = false;   // the user chose to resume it
        // In: the bytes go to the part file beside the target, which replaces
        // the target only once whole (a segmented download writes in place).
        bool beside = false;
        // Out: where the bytes go; the target's own path when not beside or
        // when its part name would be too long.
        std::string part;
        // Out: no part lies beside the target, so a resume goes on from the
        // target's own bytes (a partial file kept under its final name).
        bool resumeTarget = false;
    };
    // The local file for `name` in `folder`, with the questions about an
    // existing one. kDestFailed, kDestSkipped or kDestReady.
    // Nothing lies at `name` in `folder` yet, nor its part: a download there asks nothing.
    bool DestinationFree(const plat::UString* name, const plat::FSRef* folder);
    int CreateDestFile(const plat::UString* name, const plat::FSRef* folder, bool more,
                       unsigned long long size, const plat::UTCDateTime* date, bool segmentable,
                       SDestFile* dest);
    // kFolderStop, kFolderReady or kFolderSkip; `made` receives the folder.
    int MakeLocalFolder(const plat::UString* name, const plat::FSRef* parent, bool more,
                        plat::FSRef* made);
    // Resolves the full remote path of the list's second entry into a download list.
    bool PrepareForDownload(CFileInfoList*& list);
    bool ReLogin(const char* folder);
    // The line end of received text: LF with the Unix line-end preference or
    // for text that travels as stored, else CR.
    char LocalTextLineEnd();
    // Text-mode receive: compacts fDataBuffer's `length` bytes in place; the new length.
    int ConvertBufferFromText(int length);
    // Local line ends (bytes 10 and 13) among the first `count` bytes of the file.
    static unsigned long long GetNumberOfCRLF(int fork, unsigned long long count);
    void PreserveDateIfNeeded(const plat::FSRef& item, const plat::UTCDateTime* date);
    void SetCreatorAndType(const plat::FSRef& file, const char* permissions, bool text);
    std::uint16_t GetPermModeT(const char* permissions) const;

    // "I" binary, "A" text, "X" automatic, "M" MacBinary.
    char fTransferType = 'X';
    // The transfer type a protocol keeps in force on its connection is no longer known (a new
    // session, a synchronisation's next pass, a line typed by the user): the next transfer sets
    // it again. Nothing to forget where every transfer names its own.
    virtual void ForgetTransferType() {}
    CString fShownName;

    bool fPendingCR = false;
    // The local name the user typed in answer to the overwrite question.
    XString fNewName;

    // ---- Uploads (Store.cpp, StoreList.cpp, SendFile.cpp, SendFolder.cpp, UploadText.cpp)

    // Put before a file's name in the current-name message; the window fills
    // them at start (empty: the localized "StatASCII" and "StatBINAR").
    static plat::UString sAscii;
    static plat::UString sBinary;
    // Results of CheckFileDirExistence.
    static constexpr int kExistStop = -1;
    static constexpr int kExistSkip = 0;
    static constexpr int kExistSend = 1;
    static constexpr int kExistOverwrite = 2;
    // A remote name in the server's encoding, without its terminator.
    static constexpr std::size_t kRemoteNameCapacity = 768;
    // Text conversion doubles a block at most: 2 x 16,384 bytes and a terminator.
    static constexpr std::size_t kUploadBufferSize = 32769;

    // The bytes the list's items hold; CLocalSizes::kStopped when a folder walk stopped.
    unsigned long long GetTotalLocalFilesSize(CFileInfoList* list);
    // kExistStop, kExistSkip, kExistSend or kExistOverwrite; `remoteName`
    // (kRemoteNameCapacity + 1 bytes) may be replaced by a typed name.
    int CheckFileDirExistence(CFileInfoList* listing, char* remoteName, bool isFolder,
                              bool& createFirst, unsigned long long localSize,
                              const plat::UTCDateTime* localDate, unsigned long long& resumeOffset,
                              bool more, bool kindFlag, const char* localPath);
    bool TryToSendDirectory(const plat::FSSpec* folder, const char* remoteName, bool more,
                            bool createFirst, bool quiet, unsigned long long& bytes);
    bool ReportNoDirUploadError(bool more, XString folder, XString replyText);
    static void ConvertSlashIntoDots(char* name);
    // fDataBuffer's `length` bytes into fUploadBuffer with CR LF line ends.
    void ConvertBufferIntoText(long& length);
    unsigned long long CalculateDOSTextFileSize(const plat::FSRef* file);
    // The recorded byte total of a folder sent before (0 without a table).
    unsigned long long GetSizeOfTMFolder(XString folder);

    // A local file that cannot be opened is tried once more after this wait.
    static constexpr unsigned long kUploadOpenRetryMicros = 1000000;
    unsigned long fUploadOpenRetryMicros = kUploadOpenRetryMicros;
    CLocalSizes fLocalSizes;

    // ---- Connect and log in

    bool GetLoggingParam(XString& field, ZOvaError code);
    XString GetComputerName();
    bool ConnectionShouldRetry(bool* retry);
    void ConnectionAttempt() { ++fConnectionAttempts; }
    bool TurnOffCWDPWDOptimization();
    // The probes of whether the server wants PRET before a transfer and restarts one at an
    // offset, asked once per connection where the fact is still unknown. A protocol without
    // such commands has no PRET and starts its reads and writes at any offset it is given.
    virtual bool CheckForPret();
    virtual bool CheckForResume();
    bool DisconnectNoDelay();

    bool fQueueClient = false;
    std::shared_ptr<CUploadNames> fUploadNames;
    bool fRecordHistory = true;
    bool fItemSizesKnown = false;
    int fConnectionAttempts = 0;
    // Disconnect's wait for a running command, in polls of kBusyPollMicros; tests shorten it.
    static constexpr int kDisconnectPolls = 35;
    int fDisconnectPolls = kDisconnectPolls;
    // The thread running the current command; Disconnect on it (a reconnection
    // inside the command) has no command to wait for.
    std::atomic<std::thread::id> fWorkerThread{};

    // Compiled file-name templates of the running command.
    std::unique_ptr<SDir> fTextTemplates;
    std::unique_ptr<SDir> fActionTemplates;
    // Opens a whole download that matches fActionTemplates with its default application.
    std::function<bool(const std::string& localPath)> fOpenWithDefaultApp = plat::OpenWithDefaultApplication;

    // The remote folders the running walk is inside, outermost first (CRemoteWalkLevel).
    std::vector<std::string> fRemoteWalkPath;
    // The local folders (device, inode) an upload has entered, so links never lead into one twice.
    using SLocalFolderIds = std::set<std::pair<std::uint64_t, std::uint64_t>>;

    // Connection state of connect and log in.

    // ---- Listing (engine/Listing*.cpp): reading a folder listing, testing
    //      its links, and the forwarders of the line parsers, the cache
    //      files and the name templates

    // CheckLink's wait while a folder change runs.
    static constexpr int kLinkWaitPolls = 20;
    static constexpr unsigned long kLinkWaitMicros = 50000;
    // Reply repeats when finishing a listing the user stopped.
    static constexpr int kStoppedListRepeat = 10;

    // The entries before `firstLink` are known to hold no link and are not looked at.
    void CheckLinks(CFileInfoList* list, bool fromCache, const char* folder, int firstLink = 0);
    void HelpRecognizeServerType(const XString* folder);
    bool LinkFileContainsFileName(const char* name, std::FILE* file);
    void AddLinkToFile(const char* name, std::FILE* file);
    static bool GetSwitchValue(bool3 value, bool preference) { return ::GetSwitchValue(value, preference); }
    static bool IsEqual(bool3 value, bool b) { return ::IsEqual(value, b); }
    bool DecodeLine(char* line, CFileInfoList* list) { return fParser.DecodeLine(line, list); }
    bool UnixListing(char* line, CFileInfoList* list) { return fParser.UnixListing(line, list); }
    bool DOSListing(char* line, CFileInfoList* list) { return fParser.DOSListing(line, list); }
    bool VMSListing(char* line, CFileInfoList* list) { return fParser.VMSListing(line, list); }
    bool MacOSListing(char* line, CFileInfoList* list) { return fParser.MacOSListing(line, list); }
    bool WriteOffline(CFileInfoList* list, std::FILE* file);
    bool ReadOffline(CFileInfoList* list, std::FILE* file);
    XString OfflineListName(const char* folder);
    static char* StrTokR(char** cursor, const char* separators);
    static void PrepareFileNameTemplates(std::unique_ptr<SDir>& list, const char* text);
    static bool MatchFileNameTemplates(const SDir* list, const char* name);
    bool MatchFileNameTemplates(const SDir* list, const plat::UString* name);
    static void RemoveFileNameTemplates(std::unique_ptr<SDir>& list);

    CListingParser fParser;
    // The client's own listing: the target of a listing given no list, handed to the command's
    // result at its end.
    CFileInfoList fListing;
    // The raw command's echo of the received listing bytes to the transcript.
    bool fListingEcho = false;
    // Called on the engine's thread after each block of a listing is parsed, with the list being
    // filled, so a caller can show the entries while the rest arrives: an entry once listed stays
    // in the list, unchanged but for a link's check, until the command ends. The listing, its
    // cache and the command's result are the same with or without it. Set while no command runs.
    std::function<void(const CFileInfoList&)> fListingTap;
    // The first link entry of the last listing read, or -1 when it held none: the link check
    // after a listing starts there instead of walking every entry again.
    int fFirstListedLink = -1;
    bool3 fResolveLinksSwitch = kSwitchFromPrefs;

protected:
    // The running command's parameters and answers.
    struct SCommandState {
        CProtected<ECommands> current;  // cmdNone while idle
        XString param1;
        XString param2;
        XString param3;
        std::unique_ptr<CFileInfoList> paramList;
        // Atomic: the keep-alive's worker clears it while a refused command sets it.
        std::atomic<int> storedCommand{0};
        XString storedParam1;
        XString storedParam2;
        XString storedParam3;
        std::unique_ptr<CFileInfoList> storedList;
        std::uint32_t answerMask = 0;
        std::array<std::uint32_t, kErrorKeyCount> answers{};
        XString resultText;
        // Atomic: a stop from the window clears it while the worker takes its result.
        std::atomic<bool> frozen{false};  // a refused command waits for 24
        bool rerun = false;
        std::array<std::uint16_t, kRememberedErrorCapacity> errorCodes{};
        bool topLevel = true;
    };
    SCommandState fCmd;

    // What the client learnt of the server it is connected to.
    struct SServerFacts {
        XString currentFolder;
        // A session whose server is known to keep a working folder (FTP's) turns it on.
        bool folderOptimization = false;
        ESrvTypes pathType = kSrvTypeGuess;
        int restartProbe = kProbeUnknown;
        XString systemText;
        bool unixServer = false;
        XString accountUsed;
        bool showPermissions = false;
        bool ctrlSocketOwned = false;
        bool longListing = false;
        // The umask of the default-permission command (-1: none).
        int umask = -1;
    };
    SServerFacts fServer;

    // Counts of the running job (GetUploadInfo reads the upload's).
    struct SJobCounters {
        // The size, synchronisation and search commands.
        unsigned int fileCounter = 0;
        unsigned int folderCounter = 0;
        bool syncCounting = false;
        // Files counted by the total-size pass of the running download.
        int filesFound = 0;
        // What the running upload sent.
        unsigned long long uploadBytes = 0;
        unsigned int uploadFiles = 0;
        unsigned int uploadFolders = 0;
    };
    SJobCounters fCount;

    // The working state of the running operation (removal, permissions, search,
    // download and upload), kept between its steps.
    struct SOperationState {
        // The reply of the step that made a removal fail, shown instead of the
        // reply of the CWD back to where it started.
        CReply removeReply{true};
        bool removeReplyKept = false;
        // Permission changes: the masks of command 41.
        std::uint16_t permOrMask = 0;
        std::uint16_t permAndMask = 0xFFFF;
        CDir findPattern;
        bool findSubfolders = false;
        bool findCollect = false;
        unsigned int findFoldersSearched = 0;
        // What the last PrepareForDownload resolved: the item's parent folder and
        // its own name (by the server's path rules), and whether it is a folder.
        XString resolvedParent;
        XString resolvedName;
        bool resolvedFolder = false;
        bool synchronize = false;
        bool abortedFile = false;
        // The error of the first item a download went on past (the user answered
        // to go on): the command still fails with it.
        ZOvaError itemFailure = FtpNoErr;
        CReply itemFailureReply{true};
        // An item of the running download was skipped (an existing file kept,
        // a folder not made): a move then removes nothing on the server.
        bool downloadIncomplete = false;
        // The running download did not count its list's sizes first: its files
        // give no size notice of their own.
        bool sizePassSkipped = false;
        // Binary downloads on a Unix server note text names (for their local type).
        bool unixTextOptimization = false;
        // RetriveFile recorded its local file in the resume table (its row is the last one).
        bool recordedForTM = false;
        // In all-files mode: local dates are taken from the server while the
        // date switch is off; folders are sent while the folder switch is on.
        bool dateSwitch = true;
        bool folderSwitch = true;
        // PutFiles chose the type from an automatic selector.
        bool autoTypeChosen = false;
        // The size rule of local items.
        ESizeCalcSize sizeRule = kSizeDataLogical;
        // The all-files argument of the running PutFiles.
        bool allFiles = false;
        // The running upload asks the server about each item's name instead of
        // searching a listing of the destination (CheckFileDirExistence without one).
        bool lookUpEachName = false;
        // The queue's listing of the destination answers instead, where it has one (keyed by
        // uploadNamesKey); null when the server is asked.
        std::shared_ptr<CUploadNames> uploadNames;
        std::string uploadNamesKey;
        // The existence question chose to continue the server's file under its own name
        // (one an older upload left there), not a part beside it.
        bool resumeInPlace = false;
        // The source of the running copy can begin a file at an offset: a local file can, a
        // site-to-site source tells with each file it announces.
        bool sourceReadsAtOffset = true;
        // The running copy's file travels as text, as its site-to-site source tells: its byte
        // count changes on the way, so it never resumes.
        bool sourceSendsText = false;
        // The name the running file upload writes to: its part, or its own name.
        XString uploadWritten;
        // While a file upload writes its part into a folder that this upload made: the
        // name the part takes once whole (ReplaceWithPart follows a whole write), so that a
        // protocol may ask for that rename together with the last bytes, as no file of that
        // name was there to keep. Empty otherwise.
        XString uploadTarget;
        // The running file upload goes into a folder that this upload made.
        bool uploadIntoNewFolder = false;
        // A file of the same folder walk comes next: its PASV may go with this file's rename.
        bool fileFollows = false;
        // The file a folder walk's download fetches next in the same folder (empty: none): its
        // SIZE and PASV may go out as the running file's data ends.
        XString fetchNext;
        // The last text block sent ended in CR (its LF was written with it).
        bool uploadEndedInCR = false;
        // An item of the running upload failed or was skipped: the folder
        // holding it is not done, and a move keeps its source (uploadSources).
        bool uploadIncomplete = false;
        moverule::CSourceMarks uploadSources;
        SLocalFolderIds enteredLocalFolders;
        // Set when link testing starts; cleared once "Resolving aliases... " was written.
        bool resolvingAliases = false;
        bool aliasLineWritten = false;
    };
    SOperationState fOp;

    // Disconnect's two ends of a session: cutting it under a command that is
    // still running (its reads and writes fail at once, nothing it holds is
    // freed), and taking it down when no command runs. FTP shuts its sockets
    // down and sends QUIT; another protocol ends its own transport.
    virtual void CutSession();
    virtual void EndSession();
    // What a protocol learnt of its own connection, forgotten with the session's other facts
    // when the connection goes or a new one starts.
    virtual void ForgetProtocolFacts() {}
    // What a session read ahead for the running command (answers to questions it asked early)
    // is for that command only: dropped as each command starts and as an upload ends, on the
    // worker.
    virtual void ForgetAnswersAhead() {}

    // The server check of a session whose own connection comes later: whether the server's port
    // at `address` (host:port) answers, connected to as a session's first connection is (its
    // transcript line, its failure noted alike) and closed at once without a word.
    bool ProbePort(const char* address);

    // Empties the parameters and drops the parameter list.
    void FreeParams();
    // Sets "not built yet" (FtpInitErr) and returns false.
    bool NotBuiltYet();

    // Shows `look` the waiting follower that comes right after the running command, under the
    // followers' lock, so a session may prepare for it; false (nothing shown) when none waits.
    bool LookAtNextFollower(const std::function<void(const SFollower&)>& look);


private:
    bool WaitWhileBusy();
    bool CopyParams(ECommands command, void* param, void** listOut);
    void RememberAsStored(ECommands command);
    bool RunCommand(ECommands command);
    bool RunList2();
    void RecordHistory(ECommands command, plat::Date start, plat::Date end);

    std::unique_ptr<CServerInfo> fServerInfo;
    std::unique_ptr<OfflineCacheService> fOfflineCache;
    std::unique_ptr<ResumeTableService> fResumeTable;
    std::unique_ptr<SegmentDatabaseService> fSegmentDatabase;
    std::shared_ptr<SegmentCoordinatorService> fSegmentCoordinator;
    // RetriveSegmentFile turned the file down before it touched anything
    // local: the file is then fetched on one connection.
    bool fSegmentingRefused = false;
    std::unique_ptr<SynchroDatabaseService> fSynchroDatabase;
    SSynchroOptions fSynchroOptions;
    XString fResumeDatabasePath;
    DispatchTimings fDispatchTimings;
    std::uint32_t fCreationStamp = 0;
    // Taken on the worker before message 4, read by the window after it.
    void TakeResult(ECommands command);
    void ClearAnswers();
    mutable std::mutex fResultMutex;
    std::shared_ptr<const CommandResult> fLastResult;
    // On the worker, before the end message: starts the waiting follower when the command
    // ended cleanly, else drops it. True when it started.
    bool StartWaitingFollower();
    // Guards the follower fields below (the owner's thread and the worker).
    std::mutex fFollowerMutex;
    std::deque<SFollower> fFollowers;
    // The followers that started, by the port they followed and their own, until taken over.
    std::deque<std::pair<plat::UString, plat::UString>> fStarted;
    // What the started follower's body sets first, once the end before it has gone out.
    struct SFollowerSetup {
        plat::UString portName;
        ETraceType trace = kTraceNone;
        bool recordHistory = false;
        bool itemSizesKnown = false;
        std::shared_ptr<CUploadNames> uploadNames;
    };
    std::optional<SFollowerSetup> fFollowerSetup;  // worker only
    SEnginePrefs fPrefs;
    sitetosite::CSiteEnd fSiteEnd;
    // The next copy-in's source (set on the caller's thread, taken by the command) and what the
    // last one leaves for its result.
    struct SCopyIn {
        std::mutex mutex;
        locationcopy::SourceMaker source;
        bool declined = false;
        std::string why;
    } fCopyIn;
};
