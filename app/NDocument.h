// The model of one main window: its session number, current pane, menu
// validation, the connection queries the application delegate asks, and
// what happens when it closes. The window
// itself shows it; it holds the window's real panes (the controllers its
// command layer drives) through DocumentPane.
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/MenuValidation.h"
#include "core/ServerInfo.h"

class DocumentPane;
namespace browser { struct STranscriptSetup; }
namespace plat { class UserDefaults; }
namespace seams { class ClientFactory; class Scheduler; class TransferQueue; }

class NDocument : public QObject {
    Q_OBJECT
public:
    // What every document window of the program shares; all required.
    struct Environment {
        plat::UserDefaults& defaults;
        seams::Scheduler& scheduler;
        seams::ClientFactory& factory;
        // Where the window's transfers go.
        seams::TransferQueue& queue;
        // The application's busy mark: idle sleep is held off while it counts above 0.
        std::function<void(bool running)> setTransfer;
        // The address book, told of each record a pane logged in with.
        std::function<void(const CServerInfo& record)> storeRecentConnection;
        // A retyped log-in the user asked to remember, for the record's entry.
        std::function<void(const CServerInfo& record)> rememberLogin;
        // The proxy method a log-in found, for the record's entry.
        std::function<void(const CServerInfo& record)> rememberProxyMethod;
        // The queue window comes forward (the queued notice with "openTQ2").
        std::function<void()> showQueue;
        // An address-book server by its toolbar identifier; none when unknown.
        std::function<std::optional<CServerInfo>(const std::string& identifier)> serverRecord;
        // Where the panes' transcripts keep their trace files and open their windows.
        const browser::STranscriptSetup& transcripts;
    };

    // `droplet`: a window opened for a droplet, with one local pane of its
    // own. `windowNumber`: the saved settings it restores (0: none).
    NDocument(Environment environment, bool droplet, int windowNumber, QObject* parent = nullptr);
    ~NDocument() override;

    // Taken from a process-wide counter that starts at 1: never reused while
    // the program runs.
    int Session() const { return fSession; }
    // The store, clock and engine factory the window was made with.
    const Environment& Env() const { return fEnvironment; }
    int WindowNumber() const { return fWindowNumber; }
    bool IsDroplet() const { return fDroplet; }

    // ---- Panes
    // The panes of the two tab strips, in tab order (the window sets them).
    void SetPaneStrips(std::vector<DocumentPane*> left, std::vector<DocumentPane*> right);
    // The current pane: the one of the tab last selected on the left.
    void SetLeftBrowser(DocumentPane* pane);
    // The second reference always stays empty.
    void SetRightBrowser(DocumentPane* pane);
    // The pane the right side shows (its selected tab), which takes
    // address-book connections while it is local and idle.
    void SetRightFront(DocumentPane* pane) { fRightFront = pane; }
    const std::vector<DocumentPane*>& LeftStrip() const { return fLeftStrip; }
    const std::vector<DocumentPane*>& RightStrip() const { return fRightStrip; }
    DocumentPane* LeftBrowser() const { return fLeft; }
    DocumentPane* RightBrowser() const { return nullptr; }
    // The pane the user works in (the window tells it as the focus moves);
    // the current left pane until the window has told one.
    void SetSelectedBrowser(DocumentPane* pane) { fSelected = pane; }
    DocumentPane* SelectedBrowser() const { return fSelected ? fSelected : fLeft; }
    // Tag 5: the current pane; tag 10: the (empty) second one; else none.
    DocumentPane* Browser(int tag) const;
    DocumentPane* GetBrowserForConnectFromAB() const;
    // Whether the pane (else the address-book pane) may become a connection:
    // a local pane with no local copy or archive job running.
    bool AllowNewConnection(DocumentPane* pane) const;
    DocumentPane* GetAnyLocalBrowser() const;

    // "transferType" when it is 1, 2 or 3, else 1.
    int TransferType() const;
    // The transfer-type menu checks the one item whose tag is the type.
    bool IsTransferTypeChecked(int tag) const { return tag == TransferType(); }

    // The window's find window while it is open (the command layer sets it).
    void SetFindFile(const void* findWindow) { fFindFile = findWindow; }
    // True, and forgotten, when `findWindow` is this window's find window.
    bool FindFileReleasaed(const void* findWindow);
    // Whether a pane of either strip is remote.
    bool HasRemotePane() const;

    // ---- Menus
    void SetWindowFacts(const WindowFacts& facts) { fWindowFacts = facts; }
    // Whether the pasteboard's items would go into the pane now (the window's drop rules).
    void SetPasteCheck(std::function<bool(const DocumentPane&)> check) { fPasteCheck = std::move(check); }
    MenuDecision validateMenuItem(const MenuItemRef& item) const;
    // The same for `pane` (the window's current pane, on either side).
    MenuDecision validateMenuItem(const MenuItemRef& item, const DocumentPane* pane) const;

    // ---- Connections
    bool IsBrowserConnected(const DocumentPane* pane, const CServerInfo& record) const;
    // A connected, unlocked pane of either strip for the record: the one
    // showing `path` when given and found, else the last one met.
    DocumentPane* IsConnectedWithReady(const CServerInfo& record, const char* path) const;
    // The window's command layer connects the pane (connectionRequested).
    // With `ifNotAFolder` the record's folder is a path that may name a file:
    // the pane opens it when it is a folder, else shows its parent and calls
    // `ifNotAFolder`.
    void ConnectFtpClient(DocumentPane* pane, const CServerInfo& record, int type,
                          std::function<void()> ifNotAFolder = {});

    // ---- Closing
    // Stores the current pane's local folder as the last left folder; always true.
    bool WindowShouldClose();
    void SetWindowIsClosing() { fWindowIsClosing = true; }
    bool WindowIsClosing() const { return fWindowIsClosing; }
    // The current pane's column layout under "B<n>" (not in a droplet window).
    void SaveWindowSettings(int n);
    // Drops what the window gathered.
    void Free();
    // Local errors gathered by the command layer.
    std::vector<std::string>& LocalErrors() { return fLocalErrors; }

signals:
    // For the window, whose command layer drives `pane`.
    void connectionRequested(DocumentPane* pane, const CServerInfo& record, int type,
                             const std::function<void()>& ifNotAFolder);
    void makeCurrentRequested();
    // The window saves its own settings (drawers, split, frame, tabs) with the same number.
    void windowSettingsSaving(int n);

public:
    void MakeCurrent() { emit makeCurrentRequested(); }

private:
    Environment fEnvironment;
    bool fDroplet;
    int fWindowNumber;
    int fSession;
    DocumentPane* fLeft = nullptr;
    DocumentPane* fSelected = nullptr;
    std::vector<DocumentPane*> fLeftStrip;
    std::vector<DocumentPane*> fRightStrip;
    DocumentPane* fRightFront = nullptr;
    const void* fFindFile = nullptr;
    WindowFacts fWindowFacts;
    std::function<bool(const DocumentPane&)> fPasteCheck;
    bool fWindowIsClosing = false;
    std::vector<std::string> fLocalErrors;
};
