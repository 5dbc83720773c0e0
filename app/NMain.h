// The application delegate: one for the whole run (gMain). It finishes the
// start once the event loop runs, opens the first windows, finds or opens the
// window for a new connection, takes the events other programs send, keeps
// the machine awake while transfers run, and runs the orderly quit.
#pragma once

#include <QObject>
#include <QPointer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AppEvent.h"
#include "app/DropletCommands.h"
#include "app/NInitializer.h"
#include "app/URLEvent.h"
#include "seams/Scheduler.h"

class BackgroundUpkeep;
class HelpViewer;
class NAbout;
class CServerInfo;
class DocumentHost;
class DocumentPane;
class IdleSleepInhibitor;
class NDocument;
class ShellQueue;
class ShellStores;
namespace browser { class LocalFolderReads; }
namespace plat { class UserDefaults; }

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

    // How long the program waits, once the user agreed to quit with
    // transfers running, before it ends.
    static constexpr std::chrono::milliseconds kConfirmedQuitDelay{500};
    // Asks the running program for a new window: a second start without URLs.
    static constexpr std::uint32_t kReopenClass = FourCC("aevt");
    static constexpr std::uint32_t kReopenId = FourCC("rapp");

    void SetDocumentHost(DocumentHost* host) { fHost = host; }
    // The program's transfer queue and stores. Without a queue it counts as
    // idle and file URLs are not downloaded; without stores nothing else is
    // saved at the quit (tests of other parts).
    void SetQueue(ShellQueue* queue) { fQueue = queue; }
    void SetStores(ShellStores* stores) { fStores = stores; }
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
    // The New command (Ctrl+N), and a second start of the program: a fresh
    // window of the user's, never a droplet's. Nothing before the start.
    NDocument* NewDocument();
    // True while NewDocument opens its window.
    bool UserNewDocument() const { return fUserNewDocument; }

    // ---- Events from other programs
    appevent::Event HandleEvent(const appevent::Event& event);
    // Local files uploaded through the queue into the record's remote folder,
    // once a worker has looked at them (they may lie on a mount that hangs).
    void UploadForWidget(const CServerInfo& record, const std::vector<std::string>& files);
    // A server URL: a folder URL connects; a file URL opens in a pane too, and
    // unless the server says it is a folder, it is downloaded through the
    // queue (at once when no window can open it). Ignored while another URL is pending.
    // `destination`: the local folder a file URL downloads into.
    void GURLEvent(const std::optional<std::string>& url, const std::optional<std::string>& destination = {});
    void DownloadURLCallback();
    bool HasPendingURL() const { return fPendingURL.has_value(); }

    // ---- Droplets: their commands, each turned into a connection window
    // with its job. Nothing is answered with an error: failures are lines on
    // standard error.
    // An upload that found no window tries again after this long.
    static constexpr std::chrono::milliseconds kDropletRetryDelay{5000};
    void DropletHandler(const dropletcmd::Arguments* arguments);
    void DropletBrowseHandler(const dropletcmd::Arguments* arguments);
    // Items of the address book's server of that name (case 2) or of a URL's
    // server (case 1), each a path under the server's folder or a whole
    // remote path, downloaded through the queue into "Folder", else the
    // preferences' download folder.
    void DownloadHandler(const dropletcmd::Arguments* arguments);
    // False without a server or a local folder named; a folder that is not there, or no
    // window, is written on standard error once a worker looked.
    bool ReadSrvInfoAndDownload(const std::string& name, const std::optional<std::string>& folder,
                                const std::vector<std::string>& items);
    bool DecomposeURLAndDownload(const std::string& url, const std::optional<std::string>& folder,
                                 const std::vector<std::string>& items);
    // The server named by the droplet index key (`index`) or the address
    // book's server of that name: the files uploaded into the folder given
    // or its stored one (`upload`), or that folder shown. False when no
    // server was found or, for an upload, no window opened (then it is
    // tried again after kDropletRetryDelay).
    bool ReadSrvInfoAndUpload(const std::string& name, const std::optional<std::string>& folder,
                              const std::vector<std::string>& files, bool index, bool upload);
    // A server URL's window; its path, else `folder`, is the folder shown.
    bool DecomposeURLAndUpload(const std::string& url, const std::optional<std::string>& folder, bool upload);
    // Protocol word, URL, user, password, folder, then the files to upload.
    bool DecomposeArgsAndUpload(const std::vector<std::string>& list);
    // The lines written for failed droplet commands.
    static void DropletLog(const std::string& line);

    // ---- Files opened with the program: its "open" event (a start with
    // files while it runs) and a drop on a window
    static constexpr std::uint32_t kOpenClass = FourCC("aevt");
    static constexpr std::uint32_t kOpenId = FourCC("odoc");
    // A location file connects to its URL; any other file, an unfinished
    // segmented download's (the destination, or the working file beside it),
    // resumes it: the download handed to the queue, which goes on from the
    // ranges of its row in the segment database, and a window on its server.
    // The file is looked at on a worker (it may lie on a mount that hangs);
    // `done` hears on this thread, in the order the files were opened, whether
    // it opened, and if not why (also written on standard error): neither
    // kind, no row, a damaged server record, or a row the queue resumes already.
    using DocumentOpened = std::function<void(bool opened, const std::string& why)>;
    void OpenDocument(const std::string& path, DocumentOpened done = {});
    // What a worker found of an opened file.
    struct OpenedFile;

    // ---- Windows
    // The pane used for a connection to the record (or the local folder
    // `path` without a record), or null. `ifNotAFolder`: `path` may name a
    // file (NDocument::ConnectFtpClient).
    DocumentPane* MakeConnection(const CServerInfo* record, const std::string& path, bool folder, bool createNew,
                                 DocumentPane* pane = nullptr, std::function<void()> ifNotAFolder = {});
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
    // True when the program may end now; then the stores' pending changes,
    // where the address book shows ("ABstate"), every window's settings and
    // the queue window's state were saved and
    // "OpenedWindows" holds the number of windows. While transfers run the
    // user is asked first, over the queue's window, and the answer is false;
    // a yes asks the program to end (terminateRequested) a moment later.
    bool applicationShouldTerminate();
    // A signal ends the program: the windows, the queue and the stores are
    // kept as at a quit, without asking anything.
    void applicationMustTerminate();
    // Outside the normal launch never. Otherwise when the preference asks for
    // it, or when no status icon is left to bring a window back: without one
    // a windowless program could only be ended from outside. While transfers
    // run the user is asked as for the quit, and the answer is false.
    bool applicationShouldTerminateAfterLastWindowClosed();
    void SetStatusIconShown(bool shown) { fStatusIconShown = shown; }
    // As the program ends: the defaults and the stores written, the windows closed.
    void ApplicationWillTerminate();

    // Help > About: the one About window, made when none is open, in front.
    void ShowAbout();
    void AboutHasClosed();
    NAbout* iAbout() const;
    // Help > Ostrel Help: the one manual window, in front at the help anchor
    // given (from the top when empty); false when the anchor leads nowhere.
    bool OpenHelpAnchor(const QString& anchor = QString());
    HelpViewer* Manual() const;

signals:
    // The user agreed to quit while transfers ran: the program ends now.
    void terminateRequested();

private:
    void StoreAndFreeWindows(const std::vector<NDocument*>& documents);
    DocumentPane* OpenNewForConnection(NDocument*& document);
    bool QueueBusy() const;
    // Files of servers open in the external editor, whose copies go at the quit.
    bool RemoteEditsOpen() const;
    void AskQuitWhileBusy();
    void WantQuitDialog(int code);
    // A file URL's path opened in a pane first, in case it is a folder;
    // false when no pane took it.
    bool OpenURLItem(const PendingURL& pending);
    void DownloadFileURL(const CServerInfo& record);
    // Steps shared by both droplet downloads: the folder looked for on a worker, then the
    // window and the items to the queue (DownloadItemsInto). False without a folder named.
    bool DownloadItems(CServerInfo record, const std::optional<std::string>& folder,
                       const std::vector<std::string>& items);
    // False when no window opened.
    bool DownloadItemsInto(CServerInfo record, const std::string& local, const std::vector<std::string>& items);
    // The main thread's part of OpenDocument, from what the worker found.
    bool OpenLookedAtDocument(const std::string& path, const OpenedFile& found, std::string* why);
    bool ResumeSegmentedDownload(const std::string& path, const OpenedFile& found, std::string* why);
    // Where a file URL without a destination downloads: the folder the front
    // window's local pane shows, else the home folder.
    std::string DownloadFolder() const;

    Services fServices;
    ELaunchMode fMode;
    DocumentHost* fHost = nullptr;
    ShellQueue* fQueue = nullptr;
    ShellStores* fStores = nullptr;
    bool fStarted = false;
    bool fUserNewDocument = false;
    bool fAskingQuit = false;
    bool fQuitConfirmed = false;
    seams::Scheduler::TimerId fQuitTimer = seams::Scheduler::kNoTimer;
    int fCurrentDocNumber = 0;
    int fLastOpenedDocNumber = 0;
    int fTransfers = 0;
    bool fS3Ready = false;
    bool fStatusIconShown = false;
    bool fTerminating = false;
    std::optional<PendingURL> fPendingURL;
    std::unique_ptr<BackgroundUpkeep> fUpkeep;
    // The droplet uploads waiting to try again, by a number of their own.
    std::map<seams::Scheduler::TimerId, seams::Scheduler::TimerId> fDropletRetries;
    seams::Scheduler::TimerId fNextDropletRetry = 1;
    QPointer<NAbout> fAbout;
    QPointer<HelpViewer> fManual;
    // A look at the disk for the queue's items on a worker (`look` runs there); the
    // hand-overs it returns run here in the order the looks were asked, so items
    // reach the queue in the order they came.
    void LookInOrder(std::function<std::function<void()>()> look);
    std::unique_ptr<browser::LocalFolderReads> fDiskLooks;
};

extern NMain* gMain;
// A droplet (or the widget) asked for the program: its first windows wait.
extern bool gDropletNow;
