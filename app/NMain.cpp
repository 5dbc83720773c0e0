#include "app/NMain.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "app/BackgroundUpkeep.h"
#include "app/DocumentHost.h"
#include "app/DocumentPane.h"
#include "app/IdleSleepInhibitor.h"
#include "app/NDocument.h"
#include "app/OpenFileLimit.h"
#include "app/S3Library.h"
#include "app/TransferItemsEvent.h"
#include "app/WidgetEvent.h"
#include "core/PathUtil.h"
#include "core/PortComm.h"
#include "core/ServerInfo.h"
#include "engine/FtpClient.h"
#include "platform/StringTable.h"
#include "platform/UserDefaults.h"
#include "services/NAppHelp.h"
#include "services/NPrefs.h"
#include "transfer/CombineList.h"

#ifndef OSTREL_VERSION
#define OSTREL_VERSION "0"
#endif

NMain* gMain = nullptr;
bool gDropletNow = false;

namespace {

constexpr const char* kOpenedWindowsKey = "OpenedWindows";
constexpr const char* kWarnExistingKey = "warnExisting";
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
    pane.ShowLocalFolder(folder.string(), isFolder ? std::string() : local.filename().string());
}

void MakeCacheFolders() {
    if (auto caches = NAppHelp::MainCacheFolder()) {
        const std::string database = *caches + "/" + NInitializer::kDatabaseFolderName;
        mkdir(database.c_str(), NAppHelp::kAppFolderMode);
    }
}

}  // namespace

NMain::NMain(Services services, ELaunchMode mode, QObject* parent)
    : QObject(parent), fServices(services), fMode(mode) {
    fS3Ready = InitializeS3Library(OSTREL_VERSION);
    gMain = this;
    // The transfer kinds the engine puts before a file name in its messages.
    ZIziClient::sAscii = plat::LocalizedString("StatASCII");
    ZIziClient::sBinary = plat::LocalizedString("StatBINAR");
    // Child programs get the system's own temporary folder.
    unsetenv("TMPDIR");
}

NMain::~NMain() {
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
        // The upload itself starts from the pane's edited-file record once the
        // connection stands; without a pane the files are dropped unanswered.
        if (!pane) gDropletNow = false;
        return {};
    }
    return {};
}

void NMain::GURLEvent(const std::optional<std::string>& url, const std::optional<std::string>& destination) {
    if (fPendingURL) return;
    fPendingURL = RecordForURL(url);
    if (!fPendingURL->isFolder && destination && !destination->empty()) {
        fPendingURL->record.local = plat::FSSpec{1, *destination};
        fPendingURL->record.localset = true;
    }
    DownloadURLCallback();
}

void NMain::DownloadURLCallback() {
    if (!fPendingURL) return;
    if (fPendingURL->isFolder)
        MakeConnection(&fPendingURL->record, fPendingURL->path, true, false);
    else
        // The transfer list that downloads single files is not part of this
        // program yet: the file is not queued.
        std::fprintf(stderr, "Ostrel: no transfer list to download %s/%s from %s.\n", fPendingURL->record.proxy.c_str(),
                     fPendingURL->record.acc.c_str(), fPendingURL->record.addr.c_str());
    fPendingURL.reset();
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
                                    DocumentPane* pane) {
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
        if (!pane) pane = document->GetBrowserForConnectFromAB();
        if (!pane) pane = OpenNewForConnection(document);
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
        pane->SetSelectRemoteOn(pathutil::LastRemotePathComponent(full, kSrvTypeUnix).ToUTF8());
        target = pathutil::SuperRemotePathComponent(full, kSrvTypeUnix).ToUTF8();
    }
    pane->SetChangeDirAfterLogin(target);
    document->ConnectFtpClient(pane, *record, kConnectFromShell);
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

bool NMain::applicationShouldTerminate() {
    // Once agreed, the windows closing on the way out must not store again.
    if (!fStarted || !fHost || fTerminating) return true;
    const auto documents = fHost->Documents();
    for (NDocument* document : documents)
        if (!document->WindowShouldClose()) return false;
    // The frontmost window gets the highest number, so the next start
    // restores the windows from the back to the front.
    int number = static_cast<int>(documents.size());
    for (NDocument* document : documents) document->SaveWindowSettings(number--);
    fServices.defaults.Set(kOpenedWindowsKey, plat::Value(static_cast<int>(documents.size())));
    for (NDocument* document : documents) {
        document->SetWindowIsClosing();
        document->Free();
    }
    fTerminating = true;
    return true;
}

bool NMain::applicationShouldTerminateAfterLastWindowClosed() const {
    // The queue is not part of this program yet, so it is always idle.
    return fMode == kLaunchNormal && (!fStatusIconShown || (gPrefs && gPrefs->QuitOnLast()));
}

void NMain::ApplicationWillTerminate() {
    // A join in progress stops at its next stop point (its entry waits for the
    // next start), and the cleaning's date goes into the defaults saved next.
    if (fUpkeep) fUpkeep->Quit();
    std::string why;
    if (!fServices.defaults.Synchronize(&why))
        std::fprintf(stderr, "Ostrel: the defaults could not be written: %s\n", why.c_str());
    if (fHost) fHost->CloseAll();
}
