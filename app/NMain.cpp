#include "app/NMain.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

#include <QFileInfo>

#include "app/BackgroundUpkeep.h"
#include "browser/LocalFolderReads.h"
#include "app/DocumentHost.h"
#include "app/HelpViewer.h"
#include "seams/DocumentPane.h"
#include "app/IdleSleepInhibitor.h"
#include "app/NDocument.h"
#include "app/OpenFileLimit.h"
#include "app/S3Library.h"
#include "app/ShellQueue.h"
#include "app/ShellStores.h"
#include "app/ShellText.h"
#include "app/TransferItemsEvent.h"
#include "app/WidgetEvent.h"
#include "core/PathUtil.h"
#include "core/PortComm.h"
#include "core/ServerInfo.h"
#include "core/XFileInfo.h"
#include "engine/Commands.h"
#include "engine/FtpClient.h"
#include "platform/StringTable.h"
#include "platform/UserDefaults.h"
#include "queue/QueueTotals.h"
#include "seams/Strings.h"
#include "seams/TransferQueue.h"
#include "services/AppVersion.h"
#include "services/ui/NAbout.h"
#include "window/NExtEditor.h"
#include "services/NAppHelp.h"
#include "services/NPrefs.h"
#include "transfer/CombineList.h"
#include "window/MainWndFtp.h"
#include "window/TransferList.h"

NMain* gMain = nullptr;
bool gDropletNow = false;

namespace {

constexpr const char* kOpenedWindowsKey = "OpenedWindows";
constexpr const char* kWarnExistingKey = "warnExisting";
// Where the address book showed at the last quit; 2, its own window, opens it again.
constexpr const char* kAddressBookStateKey = "ABstate";
constexpr int kAddressBookInWindow = 2;
// The pane kind the shell hands to a connection it opens.
constexpr int kConnectFromShell = 2;

constexpr std::uint32_t kURLEvent = FourCC("GURL");
constexpr std::uint32_t kDropletClass = FourCC("ascr");
constexpr std::uint32_t kDropletId = FourCC("noop");
constexpr std::uint32_t kWidgetClass = FourCC("wdgt");
constexpr std::uint32_t kWidgetId = FourCC("upld");
constexpr std::uint32_t kTransferClass = FourCC("Zvek");
constexpr std::uint32_t kTransferId = FourCC("TIms");
constexpr std::uint32_t kDestinationKey = FourCC("dest");
constexpr std::size_t kMaxURLBytes = 4096;

// A local folder, or the folder of a local file with the file selected.
void ShowLocalPath(DocumentPane& pane, const std::string& path, bool isFolder) {
    std::error_code error;
    const std::filesystem::path local(path);
    const std::filesystem::path folder = isFolder ? local : local.parent_path();
    if (folder.empty() || !std::filesystem::is_directory(folder, error)) return;
    pane.OpenLocalFolder(folder.string(), isFolder ? std::string() : local.filename().string());
}

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    return home && *home ? home : "/";
}

std::string TextOf(const XString& text) { return text.IsEmpty() ? std::string() : std::string(text.c_str()); }

// The record the queue connects with: a URL's record carries its download's
// folder and file name in fields the log-in would read as proxy and account.
std::shared_ptr<const CServerInfo> QueueRecord(const CServerInfo& record) {
    auto copy = std::make_shared<CServerInfo>(record);
    copy->proxy = "";
    copy->acc = "";
    return copy;
}

void MakeCacheFolders() {
    if (auto caches = NAppHelp::MainCacheFolder()) {
        const std::string database = *caches + "/" + NInitializer::kDatabaseFolderName;
        mkdir(database.c_str(), NAppHelp::kAppFolderMode);
    }
}

}  // namespace

NMain::NMain(Services services, ELaunchMode mode, QObject* parent)
    : QObject(parent), fServices(services), fMode(mode),
      fDiskLooks(std::make_unique<browser::LocalFolderReads>(*this)) {
    fS3Ready = InitializeS3Library(AppVersion());
    gMain = this;
    // The transfer kinds the engine puts before a file name in its messages.
    ZIziClient::sAscii = plat::LocalizedString("StatASCII");
    ZIziClient::sBinary = plat::LocalizedString("StatBINAR");
    // Child programs get the system's own temporary folder.
    unsetenv("TMPDIR");
}

NMain::~NMain() {
    fServices.scheduler.cancel(fQuitTimer);
    for (const auto& [number, retry] : fDropletRetries) fServices.scheduler.cancel(retry);
    if (fTransfers > 0) fServices.inhibitor.Release();
    if (fS3Ready) DeinitializeS3Library();
    if (gMain == this) gMain = nullptr;
}

void NMain::ApplicationDidStarted() {
    if (!RaiseOpenFileLimit()) std::fputs("Ostrel: the open-file limit could not be raised.\n", stderr);
    fLastOpenedDocNumber = static_cast<int>(fServices.defaults.GetInteger(kOpenedWindowsKey).value_or(0));
    fServices.defaults.Set(kWarnExistingKey, plat::Value(true));
    MakeCacheFolders();
    if (fMode != kLaunchWidget) {
        // Old trace files, the offline cache and the joins a segmented download left.
        fUpkeep = std::make_unique<BackgroundUpkeep>(fServices.defaults, fServices.scheduler, CombineList::Shared());
        fUpkeep->Start({gPrefs && gPrefs->OfflineBrws(), gPrefs && gPrefs->CacheLimit()});
    }
    fStarted = true;
    if (fMode == kLaunchNormal && fStores &&
        fServices.defaults.GetInteger(kAddressBookStateKey).value_or(0) == kAddressBookInWindow)
        fStores->ShowAddressBook();
    StartFirstNewDocument(0);
}

void NMain::StartFirstNewDocument(int) {
    fStarted = true;
    if (gDropletNow || fMode != kLaunchNormal || !fHost) return;
    if (!fHost->Documents().empty()) return;
    const int count = fLastOpenedDocNumber > 0 ? fLastOpenedDocNumber : 1;
    for (int i = 0; i < count; ++i) fHost->OpenDocument();
}

int NMain::WhatsMyNumber() {
    if (fCurrentDocNumber < fLastOpenedDocNumber) return ++fCurrentDocNumber;
    return 0;
}

bool NMain::applicationShouldOpenUntitledFile() const { return fStarted && fMode == kLaunchNormal; }

NDocument* NMain::NewDocument() {
    if (!fStarted || !fHost) return nullptr;
    fUserNewDocument = true;
    NDocument* document = fHost->OpenDocument();
    fUserNewDocument = false;
    return document;
}

appevent::Event NMain::HandleEvent(const appevent::Event& event) {
    if (event.eventClass == kURLEvent && event.eventId == kURLEvent) {
        GURLEvent(event.TextParam(appevent::kDirectParameter, kMaxURLBytes),
                  event.TextParam(kDestinationKey, kMaxURLBytes));
        return {};
    }
    if (event.eventClass == kDropletClass && event.eventId == kDropletId) {
        gDropletNow = true;
        return {};
    }
    if (event.eventClass == dropletcmd::kClass) {
        const std::optional<dropletcmd::Arguments> arguments = dropletcmd::ReadArguments(event);
        const dropletcmd::Arguments* given = arguments ? &*arguments : nullptr;
        if (event.eventId == dropletcmd::kUpload) DropletHandler(given);
        else if (event.eventId == dropletcmd::kBrowse) DropletBrowseHandler(given);
        else if (event.eventId == dropletcmd::kDownload) DownloadHandler(given);
        else if (event.eventId == dropletcmd::kVersion) return dropletcmd::VersionReply();
        return {};
    }
    if (event.eventClass == kOpenClass && event.eventId == kOpenId) {
        if (const std::optional<std::string> path = event.TextParam(appevent::kDirectParameter, kMaxURLBytes))
            OpenDocument(*path);
        return {};
    }
    if (event.eventClass == kReopenClass && event.eventId == kReopenId) {
        NewDocument();
        return {};
    }
    if (event.eventClass == kTransferClass && event.eventId == kTransferId)
        return ReplyToCN(ReadTransferItems(event));
    if (event.eventClass == kWidgetClass && event.eventId == kWidgetId) {
        // Whatever else is missing, the launcher that asked hears the outcome.
        if (const appevent::Desc* pid = event.Param(FourCC("wPID")); pid && pid->AsLong())
            WidgetCommunicator::sWidgetKWELLauncherPID = *pid->AsLong();
        auto upload = ReadWidgetUpload(event);
        if (!upload) {
            WidgetCommunicator::SendReplyCode(kWidgetRefused);
            return WidgetReply(kWidgetRefused);
        }
        gDropletNow = true;
        DocumentPane* pane = MakeConnection(&upload->record, upload->record.remote.ToUTF8(), true, false);
        // Without a pane the files are dropped unanswered.
        if (!pane) {
            gDropletNow = false;
            return {};
        }
        UploadForWidget(upload->record, upload->files);
        return {};
    }
    return {};
}

void NMain::GURLEvent(const std::optional<std::string>& url, const std::optional<std::string>& destination) {
    if (fPendingURL) return;
    if (url && !IsServerURL(*url)) {
        std::fprintf(stderr, "ostrel: %s\n", NotAServerURLText(*url).c_str());
        return;
    }
    fPendingURL = RecordForURL(url);
    if (!fPendingURL->isFolder && destination && !destination->empty()) {
        fPendingURL->record.local = plat::FSSpec{1, *destination};
        fPendingURL->record.localset = true;
    }
    DownloadURLCallback();
}

void NMain::DownloadURLCallback() {
    if (!fPendingURL) return;
    // Taken first: what runs below may bring the next URL.
    const PendingURL pending = std::move(*fPendingURL);
    fPendingURL.reset();
    if (pending.isFolder)
        MakeConnection(&pending.record, pending.path, true, false);
    else if (!OpenURLItem(pending))
        DownloadFileURL(pending.record);
}

bool NMain::OpenURLItem(const PendingURL& pending) {
    // Without its last "/" a path may still name a folder ("ftp://host/pub"):
    // the server is asked by a pane opening it; a folder shows there, and
    // anything else shows selected in its folder and is downloaded.
    if (!fStarted || !fHost || pending.itemPath.empty() || pending.record.addr.IsEmpty()) return false;
    CServerInfo record = pending.record;
    record.acc = window::MainWndFtp::kSelectItemMarker;
    record.remote = CString(plat::UString::FromUTF8(pending.itemPath).value_or(plat::UString()));
    // Where the file goes is decided now: the pane that opens it may be the local one.
    CServerInfo download = pending.record;
    if (!download.localset || download.local.path.empty()) {
        download.local = plat::FSSpec{1, DownloadFolder()};
        download.localset = true;
    }
    return MakeConnection(&record, pending.itemPath, true, false, nullptr,
                          [this, download] { DownloadFileURL(download); }) != nullptr;
}

std::string NMain::DownloadFolder() const {
    if (fHost)
        for (NDocument* document : fHost->Documents())
            if (DocumentPane* local = document->GetAnyLocalBrowser())
                if (const std::string folder = local->CurrentLocalFolder(); !folder.empty()) return folder;
    return HomeFolder();
}

void NMain::LookInOrder(std::function<std::function<void()>()> look) { fDiskLooks->AskInOrder(std::move(look)); }

void NMain::DownloadFileURL(const CServerInfo& record) {
    const std::string name = TextOf(record.acc);
    if (!fStarted || !fQueue || record.addr.IsEmpty() || name.empty()) {
        std::fprintf(stderr, "Ostrel: the URL names no file to download.\n");
        return;
    }
    // One remote file, whose size the transfer learns from the server.
    FileInfoClass file;
    file.name = name.c_str();
    file.displayName = CString(plat::UString::FromUTF8(name).value_or(plat::UString()));
    transferlist::SDownload download;
    download.items.push_back({&file, QString::fromStdString(name)});
    download.localFolder =
        QString::fromStdString(record.localset && !record.local.path.empty() ? record.local.path : DownloadFolder());
    download.remotePath = QString::fromStdString(TextOf(record.proxy));
    if (fHost && !fHost->Documents().empty()) download.transferType = fHost->Documents().front()->TransferType();
    // Made now; whether the folder is there is asked on a worker (it may lie on a mount that hangs).
    download.folderLookedAt = true;
    auto list = transferlist::MakeDownloadList(download);
    if (!list) {
        std::fprintf(stderr, "Ostrel: %s is no folder to download into.\n", download.localFolder.toUtf8().constData());
        return;
    }
    seams::TransferHandOver transfer;
    transfer.command = cmdGetOneItem;
    transfer.server = QueueRecord(record);
    transfer.items = std::shared_ptr<const CFileInfoList>(std::move(list->list));
    transfer.localFolder = list->localFolder;
    transfer.remoteFolder = list->remoteFolder;
    LookInOrder([this, transfer]() -> std::function<void()> {
        const bool there = QFileInfo(transfer.localFolder).isDir();
        return [this, transfer, there] {
            if (!there) {
                std::fprintf(stderr, "Ostrel: %s is no folder to download into.\n", transfer.localFolder.toUtf8().constData());
                return;
            }
            if (!fQueue || !fQueue->HandOver().handOver(transfer))
                std::fprintf(stderr, "Ostrel: the queue refused the download.\n");
        };
    });
}

void NMain::UploadForWidget(const CServerInfo& record, const std::vector<std::string>& files) {
    if (!fQueue || files.empty()) return;
    transferlist::SUpload upload;
    for (const std::string& path : files) upload.paths << QString::fromStdString(path);
    upload.remotePath = QString::fromStdString(record.remote.ToUTF8());
    const std::shared_ptr<const CServerInfo> server = QueueRecord(record);
    // The files are looked at (a folder's size summed) on a worker, the list made from what it found.
    LookInOrder([this, upload, server]() -> std::function<void()> {
        auto found = std::make_shared<transferlist::SLocalItems>(transferlist::ReadLocalItems(upload.paths, upload.sizeMode));
        return [this, upload, server, found] {
            auto list = transferlist::MakeUploadList(upload, *found);
            if (!list || !fQueue) return;
            seams::TransferHandOver transfer;
            transfer.command = cmdPutOneItem;
            transfer.server = server;
            transfer.items = std::shared_ptr<const CFileInfoList>(std::move(list->list));
            transfer.localFolder = list->localFolder;
            transfer.remoteFolder = list->remoteFolder;
            fQueue->HandOver().handOver(transfer);
        };
    });
}

DocumentPane* NMain::OpenNewForConnection(NDocument*& document) {
    document = nullptr;
    if (!fHost) return nullptr;
    fHost->OpenDocument();
    gDropletNow = false;
    const auto documents = fHost->Documents();
    if (documents.empty()) return nullptr;
    document = documents.front();
    return document->GetBrowserForConnectFromAB();
}

DocumentPane* NMain::MakeConnection(const CServerInfo* record, const std::string& path, bool folder, bool createNew,
                                    DocumentPane* pane, std::function<void()> ifNotAFolder) {
    if (!fStarted || !fHost) return nullptr;
    NDocument* document = nullptr;
    if (!createNew) {
        for (NDocument* candidate : fHost->Documents())
            if (candidate->AllowNewConnection(pane)) {
                document = candidate;
                break;
            }
    }
    if (document) {
        document->MakeCurrent();
        if (!pane) pane = document->GetBrowserForConnectFromAB();
    } else if (!gDropletNow && !fHost->Documents().empty()) {
        document = fHost->Documents().front();
        if (!pane) {
            // A live connection is never replaced: the server gets a window of its own.
            pane = document->GetBrowserForConnectFromAB();
            if (!pane || pane->Type() == DocumentPane::kRemote) pane = OpenNewForConnection(document);
        }
    } else {
        pane = OpenNewForConnection(document);
    }
    if (!document) return nullptr;
    if (!pane) pane = document->LeftBrowser();
    if (!pane) return nullptr;
    if (!record) {
        ShowLocalPath(*pane, path, folder);
        return pane;
    }

    std::string target = path;
    if (!folder && !path.empty()) {
        const auto full = plat::UString::FromUTF8(path).value_or(plat::UString());
        pane->SelectAfterLogin(QString::fromStdString(pathutil::LastRemotePathComponent(full, kSrvTypeUnix).ToUTF8()));
        target = pathutil::SuperRemotePathComponent(full, kSrvTypeUnix).ToUTF8();
    }
    pane->SetChangeDirAfterLogin(QString::fromStdString(target));
    document->ConnectFtpClient(pane, *record, kConnectFromShell, std::move(ifNotAFolder));
    return pane;
}

DocumentPane* NMain::FindActiveConnection(const CServerInfo& record, const char* path) const {
    if (!fHost) return nullptr;
    for (NDocument* document : fHost->Documents())
        if (DocumentPane* pane = document->IsConnectedWithReady(record, path)) return pane;
    return nullptr;
}

bool NMain::AreThereAnyRemoteBrowsers() const {
    if (!fHost) return false;
    for (NDocument* document : fHost->Documents())
        if (document->HasRemotePane()) return true;
    return false;
}

void NMain::FindFileReleasaed(const void* findWindow) {
    if (!fHost) return;
    for (NDocument* document : fHost->Documents())
        if (document->FindFileReleasaed(findWindow)) return;
}

void NMain::SetTransfer(bool running) {
    const int before = fTransfers;
    fTransfers += running ? 1 : -1;
    if (fTransfers < 0) fTransfers = 0;
    if (before == 0 && fTransfers > 0) {
        fServices.inhibitor.Acquire();
        std::puts("Idle sleep - not allowed because of transfer in progress.");
    } else if (before > 0 && fTransfers == 0) {
        fServices.inhibitor.Release();
        std::puts("Idle sleep - allowed.");
    }
}

bool NMain::QueueBusy() const { return fQueue && !IsIdle(fQueue->MainState()); }

bool NMain::RemoteEditsOpen() const {
    const window::NExtEditor* editor = window::NExtEditor::Application();
    return fQueue && editor && editor->RemoteEditCount() > 0;
}

void NMain::AskQuitWhileBusy() {
    if (fAskingQuit) return;  // the question already shows
    fAskingQuit = true;
    const seams::Strings& strings = seams::DefaultStrings();
    seams::SheetRequest request;
    request.kind = seams::SheetKind::Question;
    QStringList parts;
    if (QueueBusy()) parts << strings.Localized("TMTrans2") + QStringLiteral("\n\n") + strings.Localized("TMRealyQuit");
    // The copies of servers' files go at the quit: a change not yet saved in the editor would be lost.
    if (RemoteEditsOpen()) parts << ShellText("ShellEditsOpenAtQuit");
    request.message = parts.join(QStringLiteral("\n\n"));
    request.buttons = seams::kSheetOK | seams::kSheetNo;
    // Return keeps the transfers running.
    request.defaultAnswer = seams::kSheetNo;
    fQueue->AskOverWindow(request, [this](const seams::SheetAnswer& answer) { WantQuitDialog(answer.code); });
}

void NMain::WantQuitDialog(int code) {
    fAskingQuit = false;
    if (code != seams::kSheetOK) return;
    // Agreed once: the quit that follows does not ask about the queue again.
    fQuitConfirmed = true;
    fServices.scheduler.cancel(fQuitTimer);
    fQuitTimer = fServices.scheduler.after(kConfirmedQuitDelay, [this] {
        fQuitTimer = seams::Scheduler::kNoTimer;
        emit terminateRequested();
    });
}

bool NMain::applicationShouldTerminate() {
    // Once agreed, the windows closing on the way out must not store again.
    if (!fStarted || !fHost || fTerminating) return true;
    if (!fQuitConfirmed && (QueueBusy() || RemoteEditsOpen())) {
        AskQuitWhileBusy();
        return false;
    }
    const auto documents = fHost->Documents();
    for (NDocument* document : documents)
        if (!document->WindowShouldClose()) return false;
    // Changes a store could not take yet: the user decides whether to quit.
    if (fStores && !fStores->SaveAtQuit()) return false;
    StoreAndFreeWindows(documents);
    return true;
}

void NMain::applicationMustTerminate() {
    if (!fStarted || !fHost || fTerminating) return;
    // Nobody to ask: the queue is stored as it stands and resumes at the next start.
    const auto documents = fHost->Documents();
    for (NDocument* document : documents) document->WindowShouldClose();
    if (fStores) fStores->SaveWithoutAsking();
    StoreAndFreeWindows(documents);
}

void NMain::StoreAndFreeWindows(const std::vector<NDocument*>& documents) {
    // Read now: the quit that follows closes every window, the address book's too.
    if (fStores) fServices.defaults.Set(kAddressBookStateKey, plat::Value(fStores->AddressBookOpenState()));
    // The frontmost window gets the highest number, so the next start
    // restores the windows from the back to the front.
    int number = static_cast<int>(documents.size());
    for (NDocument* document : documents) document->SaveWindowSettings(number--);
    fServices.defaults.Set(kOpenedWindowsKey, plat::Value(static_cast<int>(documents.size())));
    if (fQueue) fQueue->SaveState();
    for (NDocument* document : documents) {
        document->SetWindowIsClosing();
        document->Free();
    }
    fTerminating = true;
}

bool NMain::applicationShouldTerminateAfterLastWindowClosed() {
    if (fMode != kLaunchNormal || (fStatusIconShown && !(gPrefs && gPrefs->QuitOnLast()))) return false;
    if (fQuitConfirmed || !QueueBusy()) return true;
    AskQuitWhileBusy();
    return false;
}

void NMain::ApplicationWillTerminate() {
    // A join in progress stops at its next stop point (its entry waits for the
    // next start), and the cleaning's date goes into the defaults saved next.
    if (fUpkeep) fUpkeep->Quit();
    std::string why;
    if (!fServices.defaults.Synchronize(&why))
        std::fprintf(stderr, "Ostrel: the defaults could not be written: %s\n", why.c_str());
    if (fStores) fStores->SaveAtEnd();
    if (fHost) fHost->CloseAll();
}

void NMain::ShowAbout() {
    if (!fAbout) {
        fAbout = new NAbout(seams::DefaultStrings(), this);
        connect(fAbout, &NAbout::AboutHasClosed, this, &NMain::AboutHasClosed);
    }
    fAbout->Show();
}

void NMain::AboutHasClosed() { fAbout = nullptr; }
NAbout* NMain::iAbout() const { return fAbout.data(); }

bool NMain::OpenHelpAnchor(const QString& anchor) {
    if (!fManual) fManual = new HelpViewer;
    return fManual->ShowAnchor(anchor);
}

HelpViewer* NMain::Manual() const { return fManual.data(); }
