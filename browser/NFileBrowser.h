// One file pane and its controller: the local disk, a server, the inside of
// an archive or a list of search results, as a tree of rows (NBrowser). The
// pane owns its type and lock, its engine client, listing and message port,
// its back and forward history, its path selector's entries, its status, its
// re-list mark, its transcript and what the command layer keeps of it
// between commands. The views show it and forward gestures; the window locks
// it while a command runs, and sub-folder listing requests that arrive
// meanwhile wait in the pane and are issued one per unlock. It is the
// window's DocumentPane.
#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "seams/DocumentPane.h"
#include "seams/Scheduler.h"
#include "browser/BrowserFormat.h"
#include "browser/BrowserPrefs.h"
#include "browser/LocalFolderReads.h"
#include "browser/LocalListing.h"
#include "browser/NBackFwd.h"
#include "browser/NBrowser.h"
#include "browser/PaneCommandState.h"
#include "browser/PaneOwner.h"
#include "browser/PaneStatus.h"
#include "browser/PaneTool.h"
#include "browser/PathSelectorModel.h"
#include "browser/RowOrder.h"
#include "browser/TypeAhead.h"
#include "transcript/NTrace.h"
#include "core/PortComm.h"
#include "core/ServerInfo.h"
#include "core/XFileInfo.h"
#include "platform/FileRef.h"

class CLocalCopier;
class ZIziClient;
struct CommandResult;

namespace seams {
class SettingsStore;
class Strings;
}

namespace plat {
class TextConverter;
}

namespace browser {

class SCEvents;
class FolderWatcher;
class LocalFolderSizer;

// Where a pane's transcript keeps its trace file and opens its window.
struct STranscriptSetup {
    std::optional<std::string> cacheFolder;
    QString header;
    NTrace::WindowMaker windows;
};

class NFileBrowser : public NBrowser, public DocumentPane, private BackFwdDelegate {
    Q_OBJECT
public:
    // What every pane needs from the start; none may be missing.
    struct Services {
        PaneOwner& owner;
        seams::Scheduler& scheduler;
        const seams::Strings& strings;
        // The column layout and the stored tabs.
        seams::SettingsStore& settings;
        const STranscriptSetup& transcripts;
    };

    // A refused sub-folder listing is retried this often, this far apart.
    static constexpr int kListingRetries = 5;
    static constexpr seams::Scheduler::Duration kListingRetryDelay{500};
    static constexpr seams::Scheduler::Duration kRefreshDelay{500};
    // Command 5: list a folder.
    static constexpr int kListFolderCommand = 5;

    explicit NFileBrowser(Services services, QObject* parent = nullptr);
    ~NFileBrowser() override;

    // Creates the message port for the pane types that receive engine messages.
    void SetupBrowser(bool editable);
    void SetType(int type) override;
    void ReleaseTimersAndThreads();

    PaneOwner& Delegate() const { return *iDelegate; }
    void SetDelegate(PaneOwner& owner) { iDelegate = &owner; }
    const QString& PortName() const { return iPortName; }
    bool HasMessagePort() const { return iMessagePort != nullptr; }
    std::uint32_t BrowserId() const { return iBrowserId; }

    // --- Engine client ---
    const std::shared_ptr<ZIziClient>& Ftp() const { return iFtp; }
    void SetFtp(std::shared_ptr<ZIziClient> client) { iFtp = std::move(client); }
    // The engine goes: it disconnects and is freed on a thread of its own,
    // with the converters it shares; the pane makes new ones when it needs them.
    void ReleaseEngine();
    // The engine's connection ends on a thread of its own; the pane keeps the engine.
    void DisconnectEngine();
    CServerInfo& ConnectInfo() { return *iConnectInfo; }
    void InitConverters();
    // The pane's converters of names (server to local, local to server),
    // lent to its engine client; they live as long as the pane's record.
    plat::TextConverter* RemoteToLocalConverter() const { return iRemoteLocalFNConv.get(); }
    plat::TextConverter* LocalToRemoteConverter() const { return iLocalRemoteFNConv.get(); }
    // The same, shared with the engine client that converts with them.
    const std::shared_ptr<plat::TextConverter>& SharedRemoteToLocalConverter() const { return iRemoteLocalFNConv; }
    const std::shared_ptr<plat::TextConverter>& SharedLocalToRemoteConverter() const { return iLocalRemoteFNConv; }
    // The name in the server's encoding, as an owned string; empty when it
    // cannot be converted whole.
    std::string RealFileName(const QString& name) const;

    // The engine command that runs for the pane, 0 when none (the window
    // sets it when it starts one and clears it when the command ends).
    int AsyncCommand() const override { return iAsyncCommand; }
    void SetAsyncCommand(int command) { iAsyncCommand = command; }
    bool ClientConnected() const override;

    // --- Lock and waiting listing requests ---
    void Lock() override;
    void Unlock() override;
    void ButtonsEnable(bool on);
    bool ButtonsEnabled() const { return iButtonsEnabled; }
    void CanGoUp(bool can);
    void CanFavor(bool can);
    bool UpEnabled() const { return fUpEnabled; }
    bool FavorEnabled() const { return fFavorEnabled; }
    bool ControlsEnabled() const { return fControlsEnabled; }
    bool BusyShown() const { return fBusyShown; }

    // A local copy or an archive operation runs for the pane.
    void LockForLocal();
    void UnlockForLocal();
    void LockForLocalZip();
    void UnlockForLocalZip();
    bool LocalCopyInProgress() const override { return iLocalCopyInProgress; }
    bool LocalZipInProgress() const override { return iLocalZipInProgress; }
    // The copier of the pane's running local copy or move (none between runs);
    // its messages come to this pane's port.
    const std::shared_ptr<CLocalCopier>& LocalCopier() const { return iLocalCopier; }
    void SetLocalCopier(std::shared_ptr<CLocalCopier> copier) { iLocalCopier = std::move(copier); }
    // May the path field be edited now.
    bool PwdShouldBeginEditing() const;
    // Asks the window to list the pane again, now or after kRefreshDelay.
    void RefreshFileListByDocumentWithDelay(bool delay);

    bool ListingRequest(const QString& request);
    void ClearWaitingForList() { iWaitingForList.clear(); }
    const QStringList& WaitingForList() const { return iWaitingForList; }
    int ListingRequestTry() const { return iListingRequestTry; }
    // The engine client's finished sub-folder listing goes to its row.
    void SubfolderListingReady(const CommandResult& result);
    QStringList SaveExpandedItems() const;
    void RestoreExpandedItems(const QStringList& paths);

    // --- Current folder ---
    const QString& CurrentPathString() const { return iCurrentPathString; }
    void SetCurrentPathString(const QString& path);
    const plat::FSSpec& CurrentDirSpec() const { return iCurrentDirSpec; }
    bool ShowsVolumeList() const { return iCurrentDirSpec.volume == 0; }
    // Whether a drop onto the shown local folder, or onto one of its rows
    // (a folder in it or a volume of the list), meets a read-only file
    // system, as the listing found it. A mount point among the rows counts
    // as its folder; the copy itself says when that was wrong.
    bool DropTargetReadOnly(const std::string& path) const;
    // An S3 server's top folder: its rows are the account's buckets.
    bool ShowsS3Buckets() const;
    // Reads the shown folder again when its time moved since it was read (the
    // volume list always), the look at the disk on a worker; `answered` is told
    // whether it was read, once merged. Never waits.
    void RefreshIfChanged(std::function<void(bool read)> answered = {});
    // A short look at the local disk for a command (is this a folder?) on the
    // worker the folder reads use; its hand-over runs here, only while the pane lives.
    void LookAtDisk(LocalFolderReads::Look look) { fFolderReads->Ask(std::move(look)); }
    // The folder to go to, the name to select when its listing arrives (with
    // a saved copy), and the folder to change to after the log-in.
    void SetRemotePath(const QString& path) { iRemotePath = path; }
    const QString& RemotePath() const { return iRemotePath; }
    void SetSelectRemoteOn(const QString& name) { iSelectRemoteOn = name; }
    // The name is selected once the folder the next log-in opens is listed
    // (instead of "..").
    void SelectAfterLogin(const QString& name) override;
    const QString& SelectRemoteOn() const { return iSelectRemoteOn; }
    void StoreSelectRemoteOn() { iSelectRemoteOnStored = iSelectRemoteOn; }
    void RestoreSelectRemoteOn() {
        iSelectRemoteOn = iSelectRemoteOnStored;
        iSelectRemoteOnStored.clear();
    }
    void SetChangeDirAfterLogin(const QString& folder) override { iChangeDirAfterLogin = folder; }
    const QString& ChangeDirAfterLogin() const { return iChangeDirAfterLogin; }
    // Paths the folder watcher watches (the shown folder and open folders).
    QStringList WatchedPaths() const;

    // --- Rows from listings ---
    NFileBrowserRow::Ptr AddRow(FileInfoClass* entry, NFileBrowserRow::List& into);
    NFileBrowserRow::Ptr AddRow(FileInfoClass* entry);
    bool RemoveRow(NFileBrowserRow* row);
    // Adds the entry (the pane's listing takes it) as a row and starts
    // renaming it (a new folder's placeholder).
    void AddAndEditNewItem(FileInfoClass* entry);
    // The placeholder's row and entry go (its naming was cancelled).
    void RemoveNewItem(NFileBrowserRow* row);
    // Appends a top-level row for the entry (the pane's listing takes it)
    // as an insertion, not a reset: search results arrive one by one and the
    // view keeps its selection and scroll point. The row never opens. Null
    // when no row was made (the entry is then freed).
    NFileBrowserRow* AppendEntry(FileInfoClass* entry);
    // The same for many entries as one insertion (one layout for the view);
    // the row of each entry in its place, null where none was made (that entry is freed).
    // `sorted`: the new rows stand in the pane's order among themselves, so
    // that a sort after many such batches merges them instead of sorting anew.
    std::vector<NFileBrowserRow*> AppendEntries(const std::vector<FileInfoClass*>& entries, bool sorted = false);
    // The entries the top-level rows show.
    const CFileInfoList& Listing() const { return *iListing; }
    // The row of a local folder: the top row for the shown folder, else an
    // open row whose entry names it.
    NFileBrowserRow* GetRowWithSpec(const plat::FSSpec& folder) const;
    bool MergeRowWithSpec(const plat::FSSpec& folder, CFileInfoList* listing);
    void RemoveAllRows() override;
    // Replaces the rows with the listing's entries (the rows use them).
    void AddFileListToBrowser(CFileInfoList* listing, const QString& select);
    // Replaces the pane's own listing with one the caller gives up, and shows it.
    // One of kPreparedListingSize entries or more is made into sorted rows on a
    // worker: the pane shows no rows meanwhile, and they come in one reset
    // while the window goes on. Anything that replaces the rows before then
    // (another listing, a merge of the folder, a change of type) supersedes it.
    void ReplaceListing(CFileInfoList&& listing, const QString& select);
    // The same with a listing shared with what made it (a command's result, an
    // archive's folder): a large one is copied on the worker, a small one here.
    void ReplaceListing(std::shared_ptr<const CFileInfoList> listing, const QString& select);
    static constexpr int kPreparedListingSize = 20000;
    // Tests prepare small listings too; rows and entries let go of that many or more are freed on
    // the worker, whatever replaces them.
    void SetPreparedListingSize(int entries) { fPreparedListingSize = entries; }
    // Runs `job` on the worker that makes and frees rows, after what it was handed before
    // (tests hold the worker up with it).
    static void OnListingWorker(std::function<void()> job);
    // A listing's rows are being made, or a fresh listing compared with the rows, on the worker.
    bool ListingPending() const { return fListingPending; }
    // Merges a fresh listing of the shown folder, shared with the command's result. One of
    // kPreparedListingSize entries or more, with no folder open below, is compared with the
    // rows on the worker while they stay shown: when nothing changed they stay as they are;
    // otherwise rows made there take their place in one reset, keeping the selection, the
    // current row and the scroll point by name (in a local pane by inode too, for renamed
    // files). Anything that replaces the rows meanwhile supersedes it; rows changed meanwhile
    // make it merge here as it comes, and a change of order or filter is applied to what
    // comes. Smaller listings merge at once (MergeRow). `merged` runs once the rows show the
    // listing; it is dropped when something else replaces them first.
    void MergeListing(std::shared_ptr<const CFileInfoList> listing, std::vector<std::function<void()>> merged = {});
    // Adds copies of the listing's entries.
    void MergeFileListToBrowser(CFileInfoList* listing, const QString& select);
    // Merges a fresh listing into a folder row, keeping unchanged rows (by
    // name, and in a local pane by inode for renamed files); new entries are
    // copied into the row's own listing and `listing` is left as it was.
    // True when anything changed.
    bool MergeRow(NFileBrowserRow* row, CFileInfoList* listing);
    bool UpdateFolderSize(NFileBrowserRow* row);
    void UpdateParentFoldersSize(NFileBrowserRow* row);
    void UpdateNames();
    // The size column of the top-level row so named: the text as given
    // (counting, "-"), or with `isSize` a folder-size result ("bytes files
    // folders flag") shown as a size, "~" in front when the count is
    // incomplete, "-" when there is none. Nothing without such a row.
    void ChangeSizeItem(const QString& name, const QString& text, bool isSize = false);
    NFileBrowserRow* RowForPath(const QString& path) const;
    // A shown folder changed on disk (the watcher saw it, or the program
    // itself made, renamed or removed something in it): the folder is read
    // on a worker and merged when its listing comes, then `merged` runs. A
    // later read of the same folder supersedes the earlier one and takes its
    // `merged` along. Dropped when the pane moved on or the read failed; run
    // at once when the pane has no such folder to merge.
    using FolderMerged = std::function<void()>;
    void FolderChanged(const QString& path, FolderMerged merged = {});
    // The shown local folder `folder` itself moved or vanished, as its failed
    // `read` on a worker found: the pane goes to the nearest folder above it
    // that still exists, which the read named. False when the read says
    // nothing of the kind or the pane shows another folder now.
    bool CheckParents(const std::string& folder, const SLocalFolderRead& read);

    // --- Local disk ---
    // Lists the folder into the pane's listing (the volume list for volume 0)
    // and shows it. False, with a message through the owner, when the folder
    // cannot be read: the pane then keeps what it showed.
    // A folder of kPreparedListingSize entries or more is made into rows on the worker, as a
    // replaced listing is (ReplaceListing).
    bool ShowLocalFolder(const plat::FSSpec& folder, const QString& select = QString());
    // How a folder asked for with ShowLocalFolderAsync ended.
    enum class ELocalShow { kShown, kFailed, kSuperseded };
    using LocalShown = std::function<void(ELocalShow)>;
    // The same read on a worker: the window goes on serving events and the
    // listing is shown when it comes, then `done` runs (a large folder's once
    // its rows, made on the worker, are shown). A later request for a folder,
    // an archive level, another listing or a change of type supersedes it
    // (`done` is told so at once, and its listing is never shown).
    void ShowLocalFolderAsync(const plat::FSSpec& folder, const QString& select = QString(), LocalShown done = {});
    bool LocalShowPending() const { return fLocalShowPending; }
    // A folder shown or a folder's change still being read.
    bool LocalReadsPending() const { return fLocalShowPending || !fFolderReadGeneration.isEmpty(); }
    // Where the pane's local folders are read on the worker (tests slow it).
    void SetLocalFolderReader(LocalFolderReads::Reader reader) { fFolderReads->SetReader(std::move(reader)); }
    // Shows the level `level` ("dir/", empty for the top) of the archive at `archivePath` (its entries
    // copied, a large level's on the worker): the path text, the tab and the path selector name the
    // archive and the level, the selector's levels above it then the folders holding the archive.
    // The folder watcher leaves it alone until a folder is shown again.
    // `type`: the archive's kind (tools' EZipType), which the menus read.
    void ShowArchiveListing(std::shared_ptr<const CFileInfoList> listing, const std::string& archivePath,
                            const std::string& level, const QString& select, int type = 0);
    bool ShowsArchive() const { return fShowsArchive; }
    // The kind of the archive shown (0 when none).
    int ShownArchiveType() const { return fShowsArchive ? fArchiveType : 0; }
    // Lists a child folder into `out`; false when it cannot be read.
    SListingResult ListChildFolder(NFileBrowserRow* row, CFileInfoList& out) const;

    // --- Texts ---
    static void PrepareItemKind(NFileBrowserRow* row, int paneType);
    QString DateText(const FileInfoClass* entry) const;
    QString DateText(const plat::UTCDateTime& time) const;
    bool SizesAreDurations() const;
    void SetDateColumn(int type);
    int DateColumnType() const { return iDateColumnType; }
    void SetPlacardSize(int size);
    int PlacardSize() const { return iCurrentPlacardSize; }
    QString PlacardText() const;
    void SetPlacardInfo();
    const seams::Strings& Strings() const { return *fStrings; }
    const SBrowserPrefs& Prefs() const { return fPrefs; }
    void SetPrefs(const SBrowserPrefs& prefs) { fPrefs = prefs; }
    SSortContext SortContext() const;
    // Which optional columns the preferences show; true when the layout changed.
    bool SetNewColumnsView();
    // The preferences changed (a column switch, a colour): the pane takes
    // them, shows the columns they say and draws its rows again.
    void ApplyPreferences(const SBrowserPrefs& prefs);

    // The localized headings; the date column's follows the date column type.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void SortArray(NFileBrowserRow::List& rows) override;
    void ReSortWithoutStoringSel() override;
    void ReSortWithoutStoringSel(NFileBrowserRow::List& rows) { SortArray(rows); }
    void SetFilter(const QString& text);
    const QString& Filter() const { return iFilter; }

    // An opened or closed folder counts as a change of the rows: a merge on the worker then
    // looks at them again, and leaves open folders to MergeRow.
    void ExpansionChanged(NFileBrowserRow* row) override {
        ++fRowEdits;
        SyncWatches();
    }
    // While a name is edited a folder change waits; the end of the edit refreshes.
    void SetEditing(bool editing);
    bool NeedsRefreshAfterEdit() const { return iNeedRefresh2; }

    // Children of a local folder row listed the first time they are asked for.
    void ListLocalChildren(NFileBrowserRow* row);
    // The view unfolds a local folder row: its children are read on a worker
    // and inserted when they come (meanwhile the row asks for no other read).
    void fetchMore(const QModelIndex& parent) override;
    bool LocalChildrenPending(const NFileBrowserRow* row) const { return fChildReads.contains(row); }

    // --- The pane as the window sees it ---
    // Which side the pane sits on and the pane on the other side.
    void SetLeftSide(bool left) { fLeftSide = left; }
    bool IsLeftSide() const override { return fLeftSide; }
    void SetOpposite(DocumentPane* pane) override { fOpposite = pane; }
    DocumentPane* Opposite() const override { return fOpposite; }
    int Type() const override { return NBrowser::Type(); }
    bool Locked() const override { return NBrowser::Locked(); }
    const CServerInfo* Record() const override;
    bool HasEngine() const override { return iFtp != nullptr; }
    std::string RemoteFolder() const override { return iRemotePath.toStdString(); }
    std::string RemoteToDisplay(const char* path) const override;
    std::string CurrentLocalFolder() const override;
    PaneFacts Facts() const override;
    // The window's preview drawer is to show the pane's selection again.
    void FillPreviewInfo() override { emit previewInfoWanted(); }
    // Server files fetched for the preview, by the pane's folder joined with
    // the row's relative path: the copy shows again without a transfer while
    // it is on disk. A pane that changes type, or goes, deletes the copies
    // (and their folders once empty).
    void SetFileIntoOffline(const QString& relativePath, const QString& localPath);
    void RemoveFile(const QString& relativePath);
    // The copy's path while it still exists; empty otherwise.
    QString FileExistsInOffline(const QString& relativePath) const;
    void RemoveOffline();
    void SaveLayoutWithPrefix(const std::string& prefix) override;
    void RestoreLayoutWithPrefix(const std::string& prefix);
    using NBrowser::RestoreLayoutWithPrefix;
    using NBrowser::SaveLayoutWithPrefix;
    bool OpenLocalFolder(const std::string& folder, const std::string& select) override;

    // --- Status: what the window's status strip and the pane's tab show ---
    const SPaneStatus& Status() const { return fStatus; }
    // A localized key's text on the status line (none: empty).
    void SetStatusKey(const char* key);
    void SetStatusText(const QString& text);
    void SetStatusHighlighted(bool on);
    void SetProgress(std::optional<int> percent);
    // The time left, its label and the rate go (the end of a command).
    void ClearTimeStrings();
    int SenderKind(const CPortComm* sender) const override;
    std::weak_ptr<CPortComm> SharedSender(const CPortComm* sender) const override;
    QString TransferIcon() const override { return fStatus.icon; }
    void SetTransferIcon(const QString& imageName) override;
    void SetTabProgress(double percent) override;
    void ShowItemName(const QString& name, const QString& leftLabel) override;
    void ShowTimeLeft(const QString& text) override;
    void ShowRate(const QString& text) override;
    void AppendTranscript(const char* bytes, std::size_t length) override;
    // No segmented download runs in a pane yet.
    SegmentBars* SegmentManager() override { return nullptr; }
    // The local folders waiting for their sizes, and the counter that sizes them.
    FolderSizer* Sizer() override;
    LocalFolderSizer& LocalSizer();

    // --- History, path selector, transcript, re-list mark ---
    // Cleared when the pane changes type; it does not move while the pane is locked.
    NBackFwd& History() { return iBackFwd; }
    const PathSelectorModel& PathSelector() const { return iPathSelector; }
    PathSelectorModel& PathSelector() { return iPathSelector; }
    // The remote folder just learnt: the selector lists it and its parents,
    // and the history takes it.
    void SetRemoteComboPath(int pathType);
    // A local folder (volume 0: the volume list) in the selector.
    // `levels`: the folder split by its read (SLocalFolderRead).
    void SetLocalComboSpec(const plat::FSSpec& folder, const std::vector<SPathInfo>& levels);
    // A connection starts: "/" alone.
    void SetRootItemInCombo();
    NTrace& Trace() { return *iTrace; }
    // The tool windows working on the pane (Get Info, Find); a tool registers
    // once and unregisters when it goes. CloseGetInfoWindows tells them all
    // that the pane connects elsewhere and forgets them; the pane's end tells
    // them that it goes.
    void RegisterForGetInfo(PaneTool& tool);
    void UnregisterForGetInfo(PaneTool& tool);
    void CloseGetInfoWindows();
    std::size_t GetInfoWindowCount() const { return fTools.size(); }
    // The folder shown changes through what runs now: it is listed again at the end.
    void SetRelistMark(bool on) { iNeedRefresh = on; }
    bool RelistMark() const { return iNeedRefresh; }
    // What the command layer keeps of the pane between its commands.
    SPaneCommandState& CommandState() { return fCommandState; }
    const SPaneCommandState& CommandState() const { return fCommandState; }
    // The outline's type-ahead text, on the pane's scheduler.
    TypeAhead& Typing() { return fTypeAhead; }
    // The pane's scheduler and settings store, for its views' delays and choices.
    seams::Scheduler& Scheduler() const { return *fScheduler; }
    seams::SettingsStore& Settings() const { return fSettings; }

signals:
    void placardChanged(const QString& text);
    void controlsChanged();
    // Something the status strip shows of the pane changed.
    void statusChanged();
    // Back, forward or a menu of the history chose this folder: the window shows it.
    void historyChosen(const browser::NBackFwdObject& entry);
    // The path selector's entries changed.
    void pathSelectorChanged();
    // The type-ahead text the placard shows; empty: the pane's own placard text.
    void typeAheadChanged(const QString& text);
    void previewInfoWanted();

private:
    void BackFwdAction(int, const NBackFwdObject& entry) override { emit historyChosen(entry); }
    static void BrowserResponseHandler(plat::LocalPort& port, std::int32_t id,
                                       const plat::Data* data, void* info);
    QString FailureText(const plat::FSSpec& folder, const QString& reason) const;
    void ScheduleListingRetry(const QString& request);
    void WatchFolder(const QString& path);
    void SyncWatches();
    QString NewPortName() const;
    void OpenMessagePort();
    // The string shown is the local folder the pane read last.
    bool ShowsReadFolder() const;
    QVariant ColumnText(NFileBrowserRow* row, int column) const override;
    void InsertChildren(NFileBrowserRow* row, NFileBrowserRow::List fresh);

    // The sub-folder listing begun or waiting for the keep-alive's end; empty when none.
    QString fListingAsked;
    // The listed row and the folder a change of `path` merges into; null when it merges nothing.
    NFileBrowserRow* ChangedRow(const QString& path, std::string* folder);
    std::unique_ptr<LocalFolderReads> fFolderReads;
    QHash<QString, int> fFolderReadGeneration;
    QHash<QString, QString> fOfflineInfo;  // server path: the preview's copy
    // What runs once a folder's latest read has been merged.
    QHash<QString, std::vector<FolderMerged>> fFolderMerged;
    // The latest asked local folder; a result of an older one is dropped.
    int fLocalShowGeneration = 0;
    // Rows whose children are being read for the view; emptied with the rows.
    QSet<const NFileBrowserRow*> fChildReads;
    int fChildReadGeneration = 0;
    void TakeChildListing(NFileBrowserRow* row, const SListingResult& result);
    bool fLocalShowPending = false;
    LocalShown fLocalShowDone;
    bool TakeLocalFolder(const plat::FSSpec& folder, const SLocalFolderRead& read);
    void TakeVolumeList(const SLocalFolderRead& read);
    // What the reader is asked for: the folder's path, or the volume list's.
    static std::string ReadPathOf(const plat::FSSpec& folder);
    // Shows the read's listing (taken from it) as the folder's rows.
    void ShowFilledFolder(const SLocalFolderRead& read, const QString& select);
    // The asked folder's rows are being made on the worker: its `done` waits for them.
    bool fLocalShowAwaitsRows = false;
    void FinishLocalShow(ELocalShow how);
    // What runs once the merge on the worker is shown (MergeListing's `merged`).
    std::vector<std::function<void()>> fMergedWaiting;
    void RunMergedWaiting();
    // The listing's rows made and sorted on a worker, handed back here.
    struct SPreparedListing;
    struct SListingMailbox;
    void PrepareListing(CFileInfoList&& listing, const QString& select,
                        std::shared_ptr<const CFileInfoList> source = {});
    bool Prepares(const CFileInfoList& listing) const;
    void TakePreparedListing(int generation, std::shared_ptr<SPreparedListing> prepared);
    void TakeMergedListing(std::shared_ptr<SPreparedListing> merged);
    // Makes the job's listing into rows on the worker, sorted and numbered when its order allows.
    static void MakePreparedRows(SPreparedListing& job);
    // The worker's part of a merge: true when the listing shows just what the rows show.
    static bool SameAsShown(SPreparedListing& job);
    // The rows of the merge's listing that take the selection and the current row (KeepChosen's).
    static void ChooseRows(SPreparedListing& job);
    // What the selection and the current row are now, for ChooseRows.
    void KeepChosen(SPreparedListing& job) const;
    void StartPrepared(std::shared_ptr<SPreparedListing> job);
    static void FreeOnWorker(std::shared_ptr<SPreparedListing> job);
    // Rows and entries the pane lets go of: many are freed on the worker, a few here.
    void LetGo(NFileBrowserRow::List rows, CFileInfoList listing = {});
    // Gathers the pieces of memory freed on the worker, so that no later allocation on the main thread does.
    static void TidyHeaps();
    void SupersedePreparedListing();
    void CloseListingMailbox();
    int fPreparedListingSize = kPreparedListingSize;
    int fPreparedGeneration = 0;
    bool fListingPending = false;
    // Counts the changes to the rows (not to their order or filter) a merge on the worker must not miss.
    int fRowEdits = 0;
    // What the top-level rows show as they were made, while fRowEdits stays at fRowsDigestEdits.
    std::shared_ptr<const std::vector<std::uint64_t>> fRowsDigests;
    int fRowsDigestEdits = 0;
    void KeepRowsDigests(std::vector<std::uint64_t> digests);
    std::shared_ptr<SListingMailbox> fListingMailbox;
    void SupersedeLocalShow();
    PaneOwner* iDelegate;
    seams::Scheduler* fScheduler;
    seams::SettingsStore& fSettings;
    bool fLeftSide = false;
    DocumentPane* fOpposite = nullptr;
    SPaneStatus fStatus;
    NBackFwd iBackFwd;
    PathSelectorModel iPathSelector;
    std::unique_ptr<NTrace> iTrace;
    bool iNeedRefresh = false;
    SPaneCommandState fCommandState;
    QString iCurrentPathString;
    bool iCanGoUp = false;
    bool iCanFavor = true;
    bool iButtonsEnabled = true;
    bool fUpEnabled = false;
    bool fFavorEnabled = true;
    bool fControlsEnabled = true;
    bool fBusyShown = false;
    QString iPortName;
    CPortComm::PortRef iMessagePort;
    std::uint32_t iBrowserId = 0;
    int iDateColumnType = kDateColumnDates;
    int iCurrentPlacardSize = kPlacardWide;
    plat::FSSpec iCurrentDirSpec{0, {}};
    std::unique_ptr<CFileInfoList> iListing;
    plat::UTCDateTime iCurrentDirTime;
    bool fDirTimeRecorded = false;
    bool fFolderReadOnly = false;
    std::vector<std::string> fReadOnlyVolumes;
    int iListingRequestTry = kListingRetries;
    std::shared_ptr<ZIziClient> iFtp;
    std::unique_ptr<CServerInfo> iConnectInfo;
    // Shared with a closing that still runs on an engine they were lent to.
    std::shared_ptr<plat::TextConverter> iLocalRemoteFNConv;
    std::shared_ptr<plat::TextConverter> iRemoteLocalFNConv;
    QStringList iWaitingForList;
    QString iFilter;
    bool fEditing = false;
    int iAsyncCommand = 0;
    QString iRemotePath;
    QString iSelectRemoteOn;
    QString iSelectRemoteOnStored;
    QString iChangeDirAfterLogin;
    bool iLocalCopyInProgress = false;
    std::shared_ptr<CLocalCopier> iLocalCopier;
    bool iLocalZipInProgress = false;
    bool fShowsArchive = false;
    int fArchiveType = 0;
    seams::Scheduler::TimerId fRefreshTimer = seams::Scheduler::kNoTimer;
    bool iNeedRefresh2 = false;
    SBrowserPrefs fPrefs;
    const seams::Strings* fStrings = nullptr;
    // The shown folder and the open folders below it; changes come 2 s after the first.
    std::unique_ptr<SCEvents> fFolderEvents;
    QString fWatchedFolder;
    std::vector<seams::Scheduler::TimerId> fRetryTimers;
    TypeAhead fTypeAhead;
    std::unique_ptr<LocalFolderSizer> fLocalSizer;
    std::vector<PaneTool*> fTools;
};

}  // namespace browser
