// The application delegate: one for the whole run (gMain). It finishes the
// start once the event loop runs, opens the first windows, finds or opens the
// window for a new connection, takes the events other programs send, keeps
// the machine awake while transfers run, and runs the orderly quit.
#pragma once

#include <QObject>

#include <memory>
#include <optional>
#include <string>

#include "app/AppEvent.h"
#include "app/NInitializer.h"
#include "app/URLEvent.h"

class BackgroundUpkeep;
class CServerInfo;
class DocumentHost;
class DocumentPane;
class IdleSleepInhibitor;
class NDocument;
namespace plat { class UserDefaults; }
namespace seams { class Scheduler; }

class NMain : public QObject {
    Q_OBJECT
public:
    struct Services {
        plat::UserDefaults& defaults;
        seams::Scheduler& scheduler;
        IdleSleepInhibitor& inhibitor;
    };

    // Sets gMain and removes TMPDIR from the environment.
    NMain(Services services, ELaunchMode mode, QObject* parent = nullptr);
    ~NMain() override;

    void SetDocumentHost(DocumentHost* host) { fHost = host; }
    ELaunchMode LaunchMode() const { return fMode; }
    bool Started() const { return fStarted; }

    // ---- Start
    // After the event loop took over: the open-file limit, the stored window
    // count, the cache folders, then the first windows.
    void ApplicationDidStarted();
    void StartFirstNewDocument(int number);
    // While fewer windows than "OpenedWindows" were numbered: the next number
    // (1, 2, ...); then 0. A new window restores the settings of its number.
    int WhatsMyNumber();
    // Whether an untitled window may open on its own (started, normal mode).
    bool applicationShouldOpenUntitledFile() const;

    // ---- Events from other programs
    appevent::Event HandleEvent(const appevent::Event& event);
    // A server URL: a folder URL connects, a file URL goes to the transfer
    // list. Ignored while another URL is pending.
    // `destination`: the local folder a file URL downloads into.
    void GURLEvent(const std::optional<std::string>& url, const std::optional<std::string>& destination = {});
    void DownloadURLCallback();
    bool HasPendingURL() const { return fPendingURL.has_value(); }

    // ---- Windows
    // The pane used for a connection to the record (or the local folder
    // `path` without a record), or null.
    DocumentPane* MakeConnection(const CServerInfo* record, const std::string& path, bool folder, bool createNew,
                                 DocumentPane* pane = nullptr);
    DocumentPane* FindActiveConnection(const CServerInfo& record, const char* path) const;
    bool AreThereAnyRemoteBrowsers() const;
    // Tells the windows that a find window went; the first that owned it forgets it.
    void FindFileReleasaed(const void* findWindow);

    // ---- Transfers and sleep
    void SetTransfer(bool running);
    int TransfersInProgress() const { return fTransfers; }
    // What the machine is told when it asks whether it may sleep when idle.
    bool IdleSleepAllowed() const { return fTransfers == 0; }

    // ---- Quitting
    // True when the program may end now; then every window's settings were
    // saved and "OpenedWindows" holds their number.
    bool applicationShouldTerminate();
    // Outside the normal launch never. Otherwise when the preference asks for
    // it, or when no status icon is left to bring a window back: without one
    // a windowless program could only be ended from outside.
    bool applicationShouldTerminateAfterLastWindowClosed() const;
    void SetStatusIconShown(bool shown) { fStatusIconShown = shown; }
    void ApplicationWillTerminate();

private:
    DocumentPane* OpenNewForConnection(NDocument*& document);

    Services fServices;
    ELaunchMode fMode;
    DocumentHost* fHost = nullptr;
    bool fStarted = false;
    int fCurrentDocNumber = 0;
    int fLastOpenedDocNumber = 0;
    int fTransfers = 0;
    bool fS3Ready = false;
    bool fStatusIconShown = false;
    bool fTerminating = false;
    std::optional<PendingURL> fPendingURL;
    std::unique_ptr<BackgroundUpkeep> fUpkeep;
};

extern NMain* gMain;
// A droplet (or the widget) asked for the program: its first windows wait.
extern bool gDropletNow;
