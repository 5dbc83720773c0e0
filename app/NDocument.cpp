#include "app/NDocument.h"

#include "app/DocumentPane.h"
#include "platform/UserDefaults.h"
#include "services/NPrefs.h"

namespace {

int gNextSession = 1;

constexpr int kCurrentPaneTag = 5;
constexpr int kSecondPaneTag = 10;
constexpr int kToolSelectLeft = 1;
constexpr int kToolSelectRight = 2;
constexpr int kDefaultTransferType = 1;
constexpr int kLastTransferType = 3;

}  // namespace

NDocument::NDocument(Environment environment, bool droplet, int windowNumber, QObject* parent)
    : QObject(parent),
      fEnvironment(environment),
      fDroplet(droplet),
      fWindowNumber(windowNumber),
      fSession(gNextSession++),
      fCM(environment.scheduler, environment.factory) {}

NDocument::~NDocument() { Free(); }

void NDocument::SetPaneStrips(std::vector<DocumentPane*> left, std::vector<DocumentPane*> right) {
    fLeftStrip = std::move(left);
    fRightStrip = std::move(right);
}

void NDocument::SetLeftBrowser(DocumentPane* pane) {
    fLeft = pane;
    if (!pane) return;
    pane->FillPreviewInfo();
    pane->SetOpposite(nullptr);  // the second reference is always empty
}

void NDocument::SetRightBrowser(DocumentPane*) {
    if (fLeft) fLeft->SetOpposite(nullptr);
}

DocumentPane* NDocument::Browser(int tag) const { return tag == kCurrentPaneTag ? fLeft : nullptr; }

DocumentPane* NDocument::GetBrowserForConnectFromAB() const {
    if (fDroplet || !gPrefs) return fLeft;
    switch (gPrefs->ToolSelect()) {
        case kToolSelectLeft: return fLeft;
        case kToolSelectRight: return RightBrowser();
        default: return SelectedBrowser();
    }
}

bool NDocument::AllowNewConnection(DocumentPane* pane) const {
    if (!pane) pane = GetBrowserForConnectFromAB();
    if (!pane || pane->LocalCopyInProgress() || pane->LocalZipInProgress()) return false;
    return pane->Type() == DocumentPane::kLocal;
}

DocumentPane* NDocument::GetAnyLocalBrowser() const {
    return fLeft && fLeft->Type() == DocumentPane::kLocal ? fLeft : nullptr;
}

int NDocument::TransferType() const {
    const auto stored = fEnvironment.defaults.GetInteger("transferType");
    if (stored && *stored >= kDefaultTransferType && *stored <= kLastTransferType) return static_cast<int>(*stored);
    return kDefaultTransferType;
}

bool NDocument::FindFileReleasaed(const void* findWindow) {
    if (!findWindow || findWindow != fFindFile) return false;
    fFindFile = nullptr;
    return true;
}

bool NDocument::HasRemotePane() const {
    for (const auto* strip : {&fLeftStrip, &fRightStrip})
        for (const DocumentPane* pane : *strip)
            if (pane->Type() == DocumentPane::kRemote) return true;
    return false;
}

MenuDecision NDocument::validateMenuItem(const MenuItemRef& item) const {
    if (!fLeft) return ValidateMenuItem(item, nullptr, fWindowFacts);
    WindowFacts window = fWindowFacts;
    window.droplet = fDroplet;
    const PaneFacts facts = fLeft->Facts();
    return ValidateMenuItem(item, &facts, window);
}

bool NDocument::IsBrowserConnected(const DocumentPane* pane, const CServerInfo& record) const {
    if (!pane || pane->Type() != DocumentPane::kRemote || pane->AsyncCommand() != 0) return false;
    if (!pane->ClientConnected()) return false;
    const CServerInfo* info = pane->ConnectInfo();
    return info && info->addr == record.addr && info->user == record.user;
}

DocumentPane* NDocument::IsConnectedWithReady(const CServerInfo& record, const char* path) const {
    DocumentPane* last = nullptr;
    for (const auto* strip : {&fLeftStrip, &fRightStrip}) {
        for (DocumentPane* pane : *strip) {
            if (!IsBrowserConnected(pane, record) || pane->Locked()) continue;
            if (path) {
                const std::string shown = pane->RemoteToDisplay(path);
                if (!shown.empty() && shown == pane->RemotePath()) return pane;
            }
            last = pane;
        }
    }
    return last;
}

void NDocument::ConnectFtpClient(DocumentPane* pane, const CServerInfo& record, int type) {
    fLastRequest = ConnectionRequest{pane, record, type};
    emit connectionRequested();
}

bool NDocument::WindowShouldClose() {
    if (fLeft && gPrefs) {
        const std::string folder = fLeft->CurrentLocalFolder();
        if (!folder.empty()) {
            const plat::FSSpec spec{1, folder};
            gPrefs->SetCurrDirSpecL(&spec);
        }
    }
    return true;
}

void NDocument::SaveWindowSettings(int n) {
    if (!fDroplet && fLeft) fLeft->SaveLayoutWithPrefix("B" + std::to_string(n));
    emit windowSettingsSaving(n);
}

void NDocument::Free() { fLocalErrors.clear(); }
