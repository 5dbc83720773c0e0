// The pane's set-up, type, engine binding, lock and sub-folder listing
// requests.
#include "browser/NFileBrowser.h"
#include "browser/LocalFolderSizer.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <utility>

#include "seams/Strings.h"
#include "browser/SCEvents.h"
#include "browser/UnitsText.h"
#include "engine/CommandResult.h"
#include "engine/EngineCloser.h"
#include "engine/FtpClient.h"
#include "engine/FtpSession.h"
#include "services/NAppHelp.h"
#include "transfer/local/LocalCopier.h"

namespace browser {

namespace {

std::atomic<std::uint32_t> gNextBrowserId{1};

bool HasPort(int type) { return type == kPaneRemote || type == kPaneLocal || type == kPaneLocalFind; }

}  // namespace

NFileBrowser::NFileBrowser(Services services, QObject* parent)
    : NBrowser(parent),
      iDelegate(&services.owner),
      fScheduler(&services.scheduler),
      fSettings(services.settings),
      iPathSelector(services.strings.Localized("MsgDisksView")),
      iTrace(std::make_unique<NTrace>(services.transcripts.cacheFolder, services.transcripts.header,
                                      services.transcripts.windows)),
      iBrowserId(gNextBrowserId++),
      iListing(std::make_unique<CFileInfoList>()),
      iFtp(std::make_shared<CFtpSession>()),
      iConnectInfo(std::make_unique<CServerInfo>()),
      fPrefs(SBrowserPrefs::Current()),
      fStrings(&services.strings),
      fTypeAhead(services.scheduler, [this](const QString& text) { TypeAheadString(text); },
                 [this](const QString& text) { emit typeAheadChanged(text); }) {
    iPortName = NewPortName();
    pParentRow = NFileBrowserRow::MakeTopParent(this);
    pParentRow->iListing = iListing.get();
    const auto edited = [this] { ++fRowEdits; };
    connect(this, &NFileBrowser::rowsInserted, this, edited);
    connect(this, &NFileBrowser::rowsRemoved, this, edited);
    connect(this, &NFileBrowser::modelReset, this, edited);
    connect(this, &NFileBrowser::dataChanged, this, edited);
    fFolderReads = std::make_unique<LocalFolderReads>(*this);
    fFolderEvents =
        std::make_unique<SCEvents>(*fScheduler, [this](const QString& path) { FolderChanged(path); });
    iBackFwd.SetDelegate(this);
}

NFileBrowser::~NFileBrowser() {
    // Its tool windows close while the pane is still whole.
    for (PaneTool* tool : std::exchange(fTools, {})) tool->PaneClosed();
    // Folder reads still running hand nothing to a pane going away.
    fFolderReads.reset();
    CloseListingMailbox();
    ReleaseTimersAndThreads();
    ReleaseEngine();
    RemoveOffline();
    // A connection kept for a connect that had not ended says goodbye the same way.
    if (fCommandState.standby && fCommandState.standby->engine)
        engineclose::CloseAndFree(std::move(fCommandState.standby->engine), nullptr);
    fFolderEvents.reset();
    // Rows point at the listing's entries: they go first.
    if (pParentRow && pParentRow->iChildren) {
        for (const auto& row : *pParentRow->iChildren) row->fInTree = false;
        pParentRow->iChildren->clear();
    }
    iSelObjects.clear();
}

void NFileBrowser::RegisterForGetInfo(PaneTool& tool) {
    if (std::find(fTools.begin(), fTools.end(), &tool) == fTools.end()) fTools.push_back(&tool);
}

void NFileBrowser::UnregisterForGetInfo(PaneTool& tool) { std::erase(fTools, &tool); }

void NFileBrowser::CloseGetInfoWindows() {
    // A tool may unregister while it is told; the list is emptied first.
    for (PaneTool* tool : std::exchange(fTools, {})) tool->CloseGetInfo();
}

void NFileBrowser::SetupBrowser(bool editable) {
    iIsEditable = editable;
    fDirTimeRecorded = false;
    iChangeDirAfterLogin.clear();
    OpenMessagePort();
}

QString NFileBrowser::NewPortName() const {
    const plat::UString prefix = plat::UString::Lit("zova-fb-");
    // The process-wide counter keeps two panes made in the same microsecond apart.
    return QStringOf(NAppHelp::CreateUniqueString(&prefix)) + QStringLiteral("-%1").arg(iBrowserId);
}

void NFileBrowser::OpenMessagePort() {
    if (!HasPort(iType) || iMessagePort) return;
    // The name the pane was given first; one another port holds is passed over for a new one.
    bool first = true;
    const auto makeName = [&] { return UStringOf(std::exchange(first, false) ? iPortName : NewPortName()); };
    plat::UString name;
    iMessagePort = CPortComm::CreateCommPort(this, makeName, &BrowserResponseHandler, &name);
    if (iMessagePort) iPortName = QStringOf(name);
}

void NFileBrowser::BrowserResponseHandler(plat::LocalPort&, std::int32_t id, const plat::Data* data,
                                          void* info) {
    auto* pane = static_cast<NFileBrowser*>(CPortComm::GetDestObject(info));
    if (!pane || !pane->iMessagePort) return;
    pane->iDelegate->MainThreadResponse(id, data, pane);
}

void NFileBrowser::ReleaseTimersAndThreads() {
    for (auto id : fRetryTimers) fScheduler->cancel(id);
    fScheduler->cancel(fRefreshTimer);
    fRetryTimers.clear();
    fRefreshTimer = seams::Scheduler::kNoTimer;
    if (iMessagePort) CPortComm::ReleaseCommPort(iMessagePort);
    // A copy still running ends on its own thread; nothing here waits for it.
    CThread::StopAndRelease(iLocalCopier);
    iAsyncCommand = 0;
}

void NFileBrowser::SetType(int type) {
    const bool changed = type != iType;
    if (changed) {
        iDelegate->CheckForSynchro();
        // Back from a server, the remote folders mean nothing locally (and the other way round).
        iBackFwd.Clear();
        // An archive is shown only in a local pane; the new type's listing replaces it.
        fShowsArchive = false;
        // Delayed work for the old type must not reach the new one.
        SupersedeLocalShow();
        SupersedePreparedListing();
        for (auto id : fRetryTimers) fScheduler->cancel(id);
        fRetryTimers.clear();
        // The copies were of another server's files.
        RemoveOffline();
    }
    if (type != kPaneLocal) SetDateColumn(kDateColumnDates);
    ClearWaitingForList();
    if (iType == kPaneRemote) iDelegate->StopPreview(this);
    NBrowser::SetType(type);
    // Only a local pane watches its folder; the watches follow the new type,
    // or a pane gone remote would keep watching the local folder it showed.
    if (changed) {
        WatchFolder(type != kPaneLocal ? QString() : ShowsReadFolder() ? iCurrentPathString : QStringLiteral("/"));
    }
    // A pane typed after its set-up still gets its port.
    OpenMessagePort();
    if (type != kPaneLocal) {
        CanFavor(iConnectInfo->abObject != nullptr);
    } else {
        // A local pane runs no engine command and shows no busy mark.
        iAsyncCommand = 0;
        fBusyShown = false;
    }
    emit controlsChanged();
}

// The engine shares the converters it was given: a closing needs nothing kept beside it.
void NFileBrowser::ReleaseEngine() {
    if (!iFtp) return;
    iLocalRemoteFNConv.reset();
    iRemoteLocalFNConv.reset();
    engineclose::CloseAndFree(std::move(iFtp), nullptr);
    iFtp = nullptr;
}

void NFileBrowser::DisconnectEngine() {
    if (iFtp) engineclose::Disconnect(iFtp, nullptr);
}

void NFileBrowser::InitConverters() {
    auto pair = plat::TextConverterPair::ForServer(iConnectInfo->unicode);
    iLocalRemoteFNConv = std::move(pair.localToRemote);
    iRemoteLocalFNConv = std::move(pair.remoteToLocal);
    // The engine makes the listing's display names and the names it sends
    // with these; without them a non-ASCII name would show byte by byte.
    if (iFtp) {
        iFtp->SetLocalConverter(iLocalRemoteFNConv);
        iFtp->SetRemoteConverter(iRemoteLocalFNConv);
    }
}

std::string NFileBrowser::RealFileName(const QString& name) const {
    // Owned: two calls never share a buffer, and no length is too long.
    const auto bytes = UStringOf(name).ToBytes(iConnectInfo->unicode);
    return bytes.value_or(std::string());
}

bool NFileBrowser::ClientConnected() const { return iFtp && iFtp->Connected().Get(); }

// ---------------------------------------------------------------- lock

void NFileBrowser::Lock() {
    NBrowser::Lock();
    iBackFwd.SetEnabled(false);
    fBusyShown = true;
    const bool remembered = iButtonsEnabled;
    ButtonsEnable(false);
    iButtonsEnabled = remembered;
}

void NFileBrowser::Unlock() {
    NBrowser::Unlock();
    iBackFwd.SetEnabled(true);
    // Whatever listing was asked has ended by now.
    fListingAsked.clear();
    if (!iWaitingForList.isEmpty()) {
        const QString next = iWaitingForList.takeFirst();
        // The pane stays busy for the command this starts.
        if (ListingRequest(next)) return;
    }
    fBusyShown = false;
    if (iButtonsEnabled) ButtonsEnable(true);
    else emit controlsChanged();
}

void NFileBrowser::ButtonsEnable(bool on) {
    fUpEnabled = on && iCanGoUp;
    fFavorEnabled = on && iCanFavor;
    fControlsEnabled = on;
    iButtonsEnabled = on;
    emit controlsChanged();
}

void NFileBrowser::CanGoUp(bool can) {
    iCanGoUp = can;
    if (!iLocked) fUpEnabled = can;
    emit controlsChanged();
}

void NFileBrowser::CanFavor(bool can) {
    iCanFavor = can;
    if (!iLocked) fFavorEnabled = can;
    emit controlsChanged();
}

void NFileBrowser::LockForLocal() {
    iLocalCopyInProgress = true;
    emit controlsChanged();
}

void NFileBrowser::UnlockForLocal() {
    iLocalCopyInProgress = false;
    emit controlsChanged();
}

void NFileBrowser::LockForLocalZip() {
    iLocalZipInProgress = true;
    Lock();
}

void NFileBrowser::UnlockForLocalZip() {
    iLocalZipInProgress = false;
    Unlock();
}

bool NFileBrowser::PwdShouldBeginEditing() const {
    if (iType == kPaneLocal) return !iLocalCopyInProgress && !iLocalZipInProgress;
    return !iLocked;
}

void NFileBrowser::RefreshFileListByDocumentWithDelay(bool delay) {
    if (!delay) {
        iDelegate->RefreshBrowser(this, true);
        return;
    }
    if (fScheduler->isPending(fRefreshTimer)) return;  // one refresh covers them all
    fRefreshTimer = fScheduler->after(kRefreshDelay, [this] {
        fRefreshTimer = seams::Scheduler::kNoTimer;
        iDelegate->RefreshBrowser(this, true);
    });
}

// ---------------------------------------------------------------- listing requests

bool NFileBrowser::ListingRequest(const QString& request) {
    if (iType != kPaneRemote) return false;
    if (!iFtp || !iFtp->Connected().Get()) return false;
    if (iLocked) {
        // Asked again while its own listing runs (a view asks until the rows
        // come): it is asked already, and would run twice.
        if (request != fListingAsked && !iWaitingForList.contains(request)) iWaitingForList.append(request);
        return true;
    }
    const QString folder = SubfolderWithoutPrefix(request);
    if (!folder.isEmpty() && GetRowIndexNamed(folder) < 0) return false;
    const std::string param = RealFileName(request);
    if (param.empty()) return false;
    switch (iDelegate->BeginAsyncCommand(kListFolderCommand, param, this)) {
        case EBegin::kBegun:
            fListingAsked = request;
            SaveSelectionInternally();
            return true;
        case EBegin::kDeferred:
            fListingAsked = request;
            return true;  // it runs once the keep-alive is over
        case EBegin::kRefused: break;
    }
    if (iListingRequestTry < 1) {
        iListingRequestTry = kListingRetries;
        return false;
    }
    ScheduleListingRetry(request);
    --iListingRequestTry;
    return false;
}

void NFileBrowser::ScheduleListingRetry(const QString& request) {
    auto id = std::make_shared<seams::Scheduler::TimerId>(seams::Scheduler::kNoTimer);
    *id = fScheduler->after(kListingRetryDelay, [this, request, id] {
        std::erase(fRetryTimers, *id);
        ListingRequest(request);
    });
    fRetryTimers.push_back(*id);
}

void NFileBrowser::SubfolderListingReady(const CommandResult& result) {
    const QString request = QString::fromUtf8(result.request.c_str());
    if (request.isEmpty()) return;
    // A failed listing leaves only its ".." entry behind: the row keeps what
    // it showed, or stays unlisted to be asked again.
    if (result.error != FtpNoErr) return;
    const bool expand = HasExpandTag(request);
    const QString folder = SubfolderWithoutPrefix(request);
    NFileBrowserRow* row = folder.isEmpty() ? pParentRow.get() : GetRowNamed(folder);
    if (!row) return;
    // The row takes the entries it merges; the result stays as the engine left it.
    CFileInfoList listing(result.listing);
    row->UpdateChildren(&listing);
    if (expand && row != pParentRow.get()) {
        Expand(row);
        if (iWaitingForList.isEmpty() && IsStoredSelectionInternally()) RestoreSelectionInternally();
    }
}

QStringList NFileBrowser::SaveExpandedItems() const {
    QStringList paths;
    for (NFileBrowserRow* row : VisibleRows())
        if (row->iExpanded) paths.append(row->RelativePath());
    return paths;
}

void NFileBrowser::RestoreExpandedItems(const QStringList& paths) {
    for (const QString& path : paths) {
        if (iType == kPaneLocal) {
            NFileBrowserRow* row = GetRowNamed(path);
            if (!row) continue;
            row->Children();
            Expand(row);
        } else {
            ListingRequest(QLatin1String(kTagExpand) + path);
        }
    }
    SyncWatches();
}

// ---------------------------------------------------------------- current folder

void NFileBrowser::SetCurrentPathString(const QString& path) {
    if (iType == kPaneLocal && path != iCurrentPathString) {
        iCurrentPathString = path;
        WatchFolder(ShowsReadFolder() ? path : QStringLiteral("/"));
        return;
    }
    iCurrentPathString = path;
}

// Asked of the pane's own read, never of the disk: on a hung mount a stat here would hold up the window.
bool NFileBrowser::ShowsReadFolder() const {
    return !fShowsArchive && !ShowsVolumeList() && !iCurrentPathString.isEmpty() &&
           iCurrentPathString == QFile::decodeName(iCurrentDirSpec.path.c_str());
}

void NFileBrowser::RefreshIfChanged(std::function<void(bool read)> answered) {
    if (ShowsVolumeList()) {
        ShowLocalFolderAsync(iCurrentDirSpec, QString(), [answered](ELocalShow) {
            if (answered) answered(true);
        });
        return;
    }
    if (!fDirTimeRecorded) {
        if (answered) answered(false);
        return;
    }
    const std::string folder = iCurrentDirSpec.path;
    const plat::UTCDateTime readAt = iCurrentDirTime;
    fFolderReads->Ask([this, folder, readAt, answered]() -> std::function<void()> {
        struct stat st;
        const bool changed =
            stat(folder.c_str(), &st) != 0 || !(plat::UnixToUTCDateTime(st.st_mtim.tv_sec) == readAt);
        return [this, folder, changed, answered] {
            // The pane may have moved on while the folder was looked at.
            if (!changed || iCurrentDirSpec.path != folder) {
                if (answered) answered(false);
                return;
            }
            FolderChanged(CurrentPathString(), [answered] {
                if (answered) answered(true);
            });
        };
    });
}

QStringList NFileBrowser::WatchedPaths() const { return fFolderEvents->WatchedPaths(); }

void NFileBrowser::WatchFolder(const QString& path) {
    fWatchedFolder = path;
    if (path.isEmpty()) {
        fFolderEvents->StopWatchingPaths();
        return;
    }
    SyncWatches();
}

void NFileBrowser::SyncWatches() {
    if (iType != kPaneLocal) return;
    // inotify watches one folder at a time: the shown folder and every open
    // folder below it get a watch of their own.
    QStringList wanted;
    if (!ShowsVolumeList() && !iCurrentPathString.isEmpty()) wanted = {iCurrentPathString};
    else if (!fWatchedFolder.isEmpty()) wanted = {fWatchedFolder};
    // With no row opened, a long folder's rows are not each looked at (a pane leaving it comes here).
    const std::vector<NFileBrowserRow*> rows = fRowsOpened ? VisibleRows() : std::vector<NFileBrowserRow*>();
    for (NFileBrowserRow* row : rows) {
        if (!row->iExpanded || !row->iItemID || !row->iItemID->spec) continue;
        // The listing read on a worker says what is a folder (a link followed); the main thread looks at no disk.
        const std::uint32_t bits = row->iItemID->attributes;
        if (!(bits & (kEntryFolder | kEntryVolume)) || (bits & kEntryInArchive)) continue;
        wanted.append(QFile::decodeName(row->iItemID->spec->path.c_str()));
    }
    if (wanted != fFolderEvents->WatchedPaths()) fFolderEvents->ChangeWatchedPaths(wanted);
}

// ---- Server files fetched for the preview

namespace {

QString OfflineKey(const QString& folder, const QString& relativePath) {
    return folder.endsWith(QLatin1Char('/')) ? folder + relativePath : folder + QLatin1Char('/') + relativePath;
}

}  // namespace

void NFileBrowser::SetFileIntoOffline(const QString& relativePath, const QString& localPath) {
    fOfflineInfo.insert(OfflineKey(iRemotePath, relativePath), localPath);
}

void NFileBrowser::RemoveFile(const QString& relativePath) {
    const QString local = fOfflineInfo.take(OfflineKey(iRemotePath, relativePath));
    if (local.isEmpty()) return;
    QFile::remove(local);
    QDir().rmdir(QFileInfo(local).path());
}

QString NFileBrowser::FileExistsInOffline(const QString& relativePath) const {
    const QString local = fOfflineInfo.value(OfflineKey(iRemotePath, relativePath));
    return !local.isEmpty() && QFileInfo(local).isFile() ? local : QString();
}

void NFileBrowser::RemoveOffline() {
    // Only the copy and a folder it leaves empty go: never anything else beside it.
    for (const QString& local : std::as_const(fOfflineInfo)) {
        QFile::remove(local);
        QDir().rmdir(QFileInfo(local).path());
    }
    fOfflineInfo.clear();
}

}  // namespace browser
