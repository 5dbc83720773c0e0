/*
 * Keeps one window's state and answers questions about its panes: which one takes a connection,
 * which is already connected to a server, and what a menu item may do. The window supplies the
 * strips, the current pane and the menu facts; the answers are worked out from them at each call.
 * Connecting and saving the window's own settings are passed on as signals. The panes are plain
 * pointers that are not owned here, so the window must replace them before it deletes a pane.
 */
#include "app/NDocument.h"

#include "seams/DocumentPane.h"
#include "seams/Required.h"
#include "platform/UserDefaults.h"
#include "services/NPrefs.h"
#include "window/ActionAvailability.h"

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
      fSession(gNextSession++) {
    // The references in the environment cannot be empty, but a std::function can, and calling an
    // empty one throws. Each is therefore checked here and not at its first use.
    seams::Require(fEnvironment.setTransfer, "a document window", "the busy mark (setTransfer)");
    seams::Require(fEnvironment.storeRecentConnection, "a document window", "the address book's recent connections");
    seams::Require(fEnvironment.rememberLogin, "a document window", "the address book's remembered log-ins");
    seams::Require(fEnvironment.rememberProxyMethod, "a document window", "the address book's proxy methods");
    seams::Require(fEnvironment.showQueue, "a document window", "the queue window");
    seams::Require(fEnvironment.serverRecord, "a document window", "the address book's servers");
}

NDocument::~NDocument() { Free(); }

void NDocument::SetPaneStrips(std::vector<DocumentPane*> left, std::vector<DocumentPane*> right) {
    fLeftStrip = std::move(left);
    fRightStrip = std::move(right);
}

// The panes' opposite links are the window's two sides, kept by its command
// layer: choosing the current pane must not cut them, or a download would no
// longer show in the local pane beside it.
void NDocument::SetLeftBrowser(DocumentPane* pane) {
    fLeft = pane;
    if (pane) pane->FillPreviewInfo();
}

void NDocument::SetRightBrowser(DocumentPane*) {}

DocumentPane* NDocument::Browser(int tag) const { return tag == kCurrentPaneTag ? fLeft : nullptr; }

// Picks a pane by the tool preference, then may move the connection to the right side. With
// preference 1 and an idle local pane in front on the right, the right pane is returned; if that
// pane is remote or busy, the left one is.
DocumentPane* NDocument::GetBrowserForConnectFromAB() const {
    if (fDroplet) return fLeft;
    DocumentPane* chosen = nullptr;
    switch (gPrefs ? gPrefs->ToolSelect() : NPrefs::kFixedToolSelect) {
        case kToolSelectLeft: chosen = fLeft; break;
        case kToolSelectRight: chosen = RightBrowser(); break;
        default: chosen = SelectedBrowser(); break;
    }
    // The window keeps the local disk on its left and shows servers on its
    // right: while the right side's pane is local and idle, it takes the connection.
    DocumentPane* right = fRightFront ? fRightFront : fRightStrip.empty() ? nullptr : fRightStrip.front();
    // Only a choice of the current left pane is redirected; another pane the user works in keeps
    // the connection.
    if (chosen && chosen == fLeft && right && right != fLeft && right->Type() == DocumentPane::kLocal &&
        right->AsyncCommand() == 0 && !right->LocalCopyInProgress() && !right->LocalZipInProgress())
        return right;
    return chosen;
}

bool NDocument::AllowNewConnection(DocumentPane* pane) const {
    if (!pane) pane = GetBrowserForConnectFromAB();
    // The lookup above can come back empty as well, so null is tested after it.
    if (!pane || pane->LocalCopyInProgress() || pane->LocalZipInProgress()) return false;
    return pane->Type() == DocumentPane::kLocal;
}

DocumentPane* NDocument::GetAnyLocalBrowser() const {
    return fLeft && fLeft->Type() == DocumentPane::kLocal ? fLeft : nullptr;
}

int NDocument::TransferType() const {
    const auto stored = fEnvironment.defaults.GetInteger("transferType");
    // The range is tested before the cast, so narrowing to int cannot change the value. A stored 3
    // is returned, while 0 or 4 gives 1.
    if (stored && *stored >= kDefaultTransferType && *stored <= kLastTransferType) return static_cast<int>(*stored);
    return kDefaultTransferType;
}

bool NDocument::FindFileReleasaed(const void* findWindow) {
    // Null is refused first, since it would otherwise equal the empty field and report a find
    // window that was never open.
    if (!findWindow || findWindow != fFindFile) return false;
    fFindFile = nullptr;
    return true;
}

bool NDocument::HasRemotePane() const {
    // Tabs that are not in front count too. The strips must hold no null, as each pane is used
    // unchecked.
    for (const auto* strip : {&fLeftStrip, &fRightStrip})
        for (const DocumentPane* pane : *strip)
            if (pane->Type() == DocumentPane::kRemote) return true;
    return false;
}

MenuDecision NDocument::validateMenuItem(const MenuItemRef& item) const { return validateMenuItem(item, fLeft); }

MenuDecision NDocument::validateMenuItem(const MenuItemRef& item, const DocumentPane* pane) const {
    if (!pane) return ValidateMenuItem(item, nullptr, fWindowFacts);
    // Works on a copy, so the droplet flag and the link answer set below hold for this call only
    // and override what SetWindowFacts stored.
    WindowFacts window = fWindowFacts;
    window.droplet = fDroplet;
    PaneFacts facts = pane->Facts();
    window::FillActionDecisions(facts);
    // Without a paste check, pasting does not apply. The link question comes last and so sees the
    // completed facts.
    facts.pasteApplies = fPasteCheck && fPasteCheck(*pane);
    window.canSendLink = window::CanSendLinkBeEnabled(&facts);
    return ValidateMenuItem(item, &facts, window);
}

bool NDocument::IsBrowserConnected(const DocumentPane* pane, const CServerInfo& record) const {
    // A pane with a command under way does not count as connected, even if its client is.
    if (!pane || pane->Type() != DocumentPane::kRemote || pane->AsyncCommand() != 0) return false;
    if (!pane->ClientConnected()) return false;
    const CServerInfo* info = pane->Record();
    // The address is compared as stored, with any port in it: "h" and "h:21" are different here.
    return info && info->addr == record.addr && info->user == record.user;
}

// The left strip is searched before the right. A pane already showing the path ends the search at
// once; otherwise the last match wins, so one on the right is preferred to one on the left.
DocumentPane* NDocument::IsConnectedWithReady(const CServerInfo& record, const char* path) const {
    DocumentPane* last = nullptr;
    for (const auto* strip : {&fLeftStrip, &fRightStrip}) {
        for (DocumentPane* pane : *strip) {
            if (!IsBrowserConnected(pane, record) || pane->Locked()) continue;
            if (path) {
                const std::string shown = pane->RemoteToDisplay(path);
                // An empty conversion result must not match a pane whose folder is empty too.
                if (!shown.empty() && shown == pane->RemoteFolder()) return pane;
            }
            last = pane;
        }
    }
    return last;
}

void NDocument::ConnectFtpClient(DocumentPane* pane, const CServerInfo& record, int type,
                                 std::function<void()> ifNotAFolder) {
    emit connectionRequested(pane, record, type, ifNotAFolder);
}

bool NDocument::WindowShouldClose() {
    if (fLeft && gPrefs) {
        const std::string folder = fLeft->CurrentLocalFolder();
        // With no local folder to store, the one saved earlier stays.
        if (!folder.empty()) {
            const plat::FSSpec spec{1, folder};
            gPrefs->SetCurrDirSpecL(&spec);
        }
    }
    return true;
}

void NDocument::SaveWindowSettings(int n) {
    if (!fDroplet && fLeft) fLeft->SaveLayoutWithPrefix("B" + std::to_string(n));
    // Sent for droplet windows and without a current pane too; only the column layout above
    // depends on them.
    emit windowSettingsSaving(n);
}

// The destructor calls this as well, so it must stay harmless when run twice. The panes are left
// alone.
void NDocument::Free() { fLocalErrors.clear(); }
