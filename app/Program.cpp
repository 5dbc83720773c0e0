/*
 * Builds the running application from its services, connects them and takes them down again. The
 * constructor creates the parts in the order they need each other and joins them with lambdas that
 * call back into this object. Start then runs the launch steps, opens the URLs and documents given
 * at launch and arms the tutorial and the update check. Quit, which can be refused, and
 * EndAtSignal, which cannot, both emit ending(). Finish does the closing work once, and the
 * destructor frees the parts so that what each one uses is still there.
 */
#include "app/Program.h"
#include "window/PaneLocation.h"
#include "app/ProgramIcon.h"
#include "app/ProgramKeys.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QProcess>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include <arpa/inet.h>
#include <unistd.h>

#include "addressbook/AddressBookDB.h"
#include "addressbook/AvahiServiceDiscovery.h"
#include "addressbook/RdvPublishing.h"
#include "addressbook/ServerConversion.h"
#include "addressbook/ui/AddressBookProgram.h"
#include "addressbook/ui/RendezvousWindow.h"
#include "addressbook/window/NNewAddrBook.h"
#include "app/DocumentPanes.h"
#include "app/DocumentWindow.h"
#include "app/DocumentWindows.h"
#include "app/EngineClientFactory.h"
#include "app/EventSocket.h"
#include "app/LockedWindowGroup.h"
#include "app/NLockedWindow.h"
#include "app/WndController.h"
#include "app/PaneServerButtons.h"
#include "addressbook/ui/AddressBookView.h"
#include "engine/Commands.h"
#include "window/MainWndFtp.h"
#include "app/NMain.h"
#include "app/NUpgrade.h"
#include "app/UpdateCheck.h"
#include "app/ProgramEditor.h"
#include "app/ProgramStores.h"
#include "app/ProtocolEngines.h"
#include "app/MountWatch.h"
#include "app/QueueWatch.h"
#include "app/TransferQueueHost.h"
#include "app/SideBarIcons.h"
#include "app/WindowAddressBook.h"
#include "addressbook/window/NFavorites.h"
#include "browser/NSideBar.h"
#include "browser/PathFacts.h"
#include "browser/NFileBrowser.h"
#include "engine/EngineServices.h"
#include "platform/qt/MainRunLoopBridge.h"
#include "queue/NMTM.h"
#include "queue/NNewHistoryLog.h"
#include "queue/ui/NMTMWindow.h"
#include "queue/ui/TraceWindow.h"
#include "seams/QtScheduler.h"
#include "seams/ui/QtSound.h"
#include "services/ui/NDemo.h"
#include "services/ui/NIntro.h"
#include "services/ui/NPreferences.h"
#include "services/ui/NTMUpload.h"
#include "services/ui/UploadServerPopups.h"
#include "seams/SheetRequest.h"
#include "tools/DefaultHandlers.h"
#include "window/OpenWith.h"
#include "seams/Strings.h"
#include "seams/UStringQt.h"
#include "seams/UserDefaultsSettings.h"
#include "services/NAppHelp.h"
#include "services/NPrefs.h"
#include "platform/UserDefaults.h"

#include <QPushButton>
#include <QToolBar>
#include <QToolButton>

namespace {

// Closing a locked window quits the program (the preferences' switch).
constexpr const char* kCloseAllLockedKey = "closeAllLocked";
// Set at the end of the first run; until then the windows open side by side, locked.
constexpr const char* kLaunchedAlreadyKey = "ostrelLaunchedAlready";
// The tutorial's tip at the lock comes this long after the first windows, the toolbar's later.
constexpr seams::Scheduler::Duration kDemoDelay{1000};
// Counted from the lock tip, not from the start: DemoForKeyWindow arms this delay when it runs, so
// the toolbar's tip is due 1000 + 15000 = 16000 after Start armed the first one.
constexpr seams::Scheduler::Duration kDemoSecondDelay{15000};
// The tutorial's tips by number: the lock button, the toolbar.
constexpr int kDemoLockTip = 1;
constexpr int kDemoFavoritesTip = 2;
constexpr int kDemoAddServerTip = 3;
constexpr int kDemoToolbarTip = 4;
// A listed server folder points at its favourites this long after; the address book at its add button.
constexpr seams::Scheduler::Duration kDemoFavoritesDelay{500};
constexpr seams::Scheduler::Duration kDemoAddServerDelay{1000};

}  // namespace

namespace {

// The computer's name, which the announced service is named after.
std::string MachineName() {
    // The buffer is zeroed and gethostname is given one byte less than its size, so a name cut off
    // at 255 bytes still ends in a null. On failure the name is empty.
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return std::string();
    return name;
}

}  // namespace

// The order of construction matters. The lambdas capture this object and look at its members when
// they are called, so a part may refer to one that is made later; those given to the address book
// test fWindows for that reason, as the windows come well after the book. Parts passed by
// reference, such as the scheduler, the queue's HandOver() and the history, must exist before the
// part that takes them.
Program::Program(Platform platform, ELaunchMode mode, std::vector<std::string> urls,
                 std::vector<std::string> openedFiles)
    : fPlatform(std::move(platform)), fMode(mode), fURLs(std::move(urls)), fDocuments(std::move(openedFiles)) {
    plat::UserDefaults& store = fPlatform.store;
    fBridge = std::make_unique<plat::MainRunLoopBridge>();  // this thread's run loop is the main one
    fScheduler = std::make_unique<seams::QtScheduler>();
    fDelegate = std::make_unique<NMain>(NMain::Services{store, *fScheduler, fPlatform.inhibitor}, mode);

    // The history log takes the engines' events from any thread; the store
    // is written here, on the main thread.
    fHistorySettings = std::make_unique<seams::UserDefaultsSettings>(&store);
    fHistory = std::make_unique<NNewHistoryLog>(*fHistorySettings, NAppHelp::MainAppSuppFolder() + "/HistoryLog",
                                                [] { return static_cast<double>(std::time(nullptr)); });
    connect(fHistory.get(), &NNewHistoryLog::storeProblem, this, [](const QString& text) {
        // Said while an engine's event is handled: shown without an event loop of its own.
        auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Ostrel"), text);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    });
    // The engines log through this service, which belongs to fHistory. The destructor has to
    // withdraw it before the log is freed.
    SetHistoryLogService(fHistory->EngineService());
    RegisterProtocolEngines(EngineClientFactory::Shared());

    // The transfer queue, with its own client pool; the windows hand it their transfers.
    fQueueSettings = std::make_unique<seams::UserDefaultsSettings>(&store);
    fQueue = std::make_unique<TransferQueueHost>(*fScheduler, *fQueueSettings, EngineClientFactory::Shared(),
                                                 *fHistory, NAppHelp::MainCacheFolder().value_or(std::string()));
    fSound = std::make_unique<seams::QtSound>();
    fQueue->Queue().SetEndSound([this] {
        // Three outcomes: no value means silence, an empty string the plain beep, and anything
        // else is the sound to play. Without preferences the beep switch counts as off.
        const std::optional<std::string> sound =
            NPrefs::QueueEndSound(gPrefs ? gPrefs->BeepWhenDone() : false, fPlatform.store);
        if (!sound) return;
        if (sound->empty()) fSound->beep();
        else fSound->play(QString::fromStdString(*sound));
    });
    // Saves in the external editor go back through the queue.
    fEditor = std::make_unique<ProgramEditor>(*fScheduler, fQueue->HandOver(), [this](const QString& localPath) {
        fQueue->ShowUnsentUpload(localPath);
    });
    // The address book shows in the front document window's left pane, or in its own window.
    fAddressBook = std::make_unique<AddressBookProgram>(
        store, *fScheduler,
        [this](const CServerInfo* record, const std::string& path, bool folder, DocumentPane* pane) {
            // A pane on another server asks first whether the new one takes a tab of its own.
            DocumentWindow* window = nullptr;
            // A window is looked for only when there are both a record and a pane. Without a match
            // the connection goes straight to the delegate and no question is asked.
            if (record && pane && fWindows)
                for (DocumentWindow* each : fWindows->Windows())
                    if (each->Shows(*pane)) window = each;
            if (!window) {
                fDelegate->MakeConnection(record, path, folder, false, pane);
                return;
            }
            // The answer can come after this call has returned, so the record and path are
            // captured by value and the window through a QPointer. The answer is dropped if the
            // window is gone or no longer shows the pane.
            QPointer<DocumentWindow> guard(window);
            window->ConnectOrAskFirst(*pane, *record, [this, guard, pane, record = *record, path, folder](bool newTab) {
                if (!guard || !guard->Shows(*pane)) return;
                if (!newTab) {
                    fDelegate->MakeConnection(&record, path, folder, false, pane);
                    return;
                }
                // ConnectInNewTab gets a record and no separate path, so the folder travels in the
                // copy's remote field. A path that is not valid UTF-8 becomes an empty one.
                CServerInfo opened = record;
                if (folder && !path.empty()) opened.remote = CString(plat::UString::FromUTF8(path).value_or(plat::UString()));
                guard->ConnectInNewTab(opened, DocumentWindow::kAddressBookConnect, pane->IsLeftSide());
            });
        },
        [this]() -> IABTabSlot* {
            if (!fWindows || fWindows->Windows().empty()) return nullptr;
            return fWindows->Windows().front()->AddressBookSlot();
        },
        AddressBookProgram::Authorizer{},
        // A server of a window's toolbar moved or is going: every window follows.
        AddressBookProgram::WindowsTold{[this](const std::string& formerURI, const std::string& newURI) {
                                            if (fWindows) fWindows->ABServerMoved(formerURI, newURI);
                                        },
                                        [this](const std::string& uri) {
                                            if (fWindows) fWindows->ABServerRemoving(uri);
                                        }});

    // The user's places for the favourites menus, with their icons cached beside the program's other caches.
    const char* home = std::getenv("HOME");
    // An XDG_CONFIG_HOME that is set but empty counts as unset: with HOME at /home/u the side bar
    // then gets /home/u/.config.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::string homeFolder = home ? home : "";
    // A place on a mount that hangs counts as away until a worker found it there.
    fPathFacts = std::make_unique<browser::PathFacts>();
    fSideBar = std::make_unique<NSideBar>(NSideBar::Services{
        config && *config ? std::string(config) : homeFolder + "/.config", homeFolder, NAppHelp::MainCacheFolder(),
        PlaceIconData, IsOnRemovableMedia, [] { return std::int64_t(std::time(nullptr)); },
        [this](const std::string& path) {
            const std::optional<browser::SPathFacts> known = fPathFacts->Known(path);
            return known && known->exists;
        }});
    // A place without facts yet is reported as away. When the facts arrive the side bar is told to
    // forget, so that the next reading can ask about the place again.
    connect(fPathFacts.get(), &browser::PathFacts::changed, this, [this] { fSideBar->Forget(); });
    fSideBar->RemoveDeadFiles();
    fFavoriteSettings = std::make_unique<seams::UserDefaultsSettings>(&store);
    fAddressBook->SetFavoritesMenu([this] { return FavoritesMenu(); });
    fAddressBook->Book().SetOpenQuickConnect([this](const std::string& address) { OpenQuickConnectFor(address); });
    fAddressBook->Book().SetRevealFile([this](const std::string& path) { RevealFromQueue(QString::fromStdString(path)); });
    // The switches and the port are read from gPrefs at each call, not copied here, so a changed
    // preference is seen the next time publishing asks. Without preferences they answer off and
    // port 0.
    fRdv = std::make_unique<CRdvPublishing>(CRdvPublishing::Services{
        [] { return gPrefs && gPrefs->PAB(); },
        [] { return gPrefs ? static_cast<std::uint16_t>(gPrefs->PABPort()) : std::uint16_t{0}; },
        [] { return gPrefs && !gPrefs->CtCUser().Empty(); },
        // The book as it is published: each server's connection record, read here on the main thread.
        [this] {
            std::vector<CServerInfo> servers;
            CAddressBookDB& book = fAddressBook->Book().DB();
            for (const ABObjectID& id : book.AllServerIds()) {
                // A server whose entry cannot be found is left out rather than published as an
                // empty record.
                const std::optional<ABObjectID> entry = book.GetEntryForObjectID(id);
                if (entry) servers.push_back(book.CServerInfoOfOryginal(entry).record);
            }
            return servers;
        },
        MachineName(),
    });

    // The panes' transcripts keep their trace files beside the queue rows'.
    fTranscripts = std::make_unique<browser::STranscriptSetup>(
        browser::STranscriptSetup{NAppHelp::MainCacheFolder(), QStringLiteral("Ostrel\n"), TraceWindow::Maker()});
    // What a document window may ask of the rest of the program. These lambdas use the delegate,
    // the queue and the address book without testing them, so the windows have to be closed before
    // any of those is freed; the destructor keeps to that.
    NDocument::Environment documents{
        store,
        *fScheduler,
        EngineClientFactory::Shared(),
        fQueue->HandOver(),
        [this](bool running) { fDelegate->SetTransfer(running); },
        // A server connected from the program's windows joins the address book's "Recent".
        [this](const CServerInfo& record) { fAddressBook->Book().ServerConnected(record); },
        [this](const CServerInfo& record) {
            fAddressBook->Book().DB().RememberLogin(ABObjectOf(record), record.user.str(), record.pass.str());
        },
        [this](const CServerInfo& record) {
            fAddressBook->Book().DB().RememberProxyMethod(ABObjectOf(record), record.fire);
        },
        [this] { fQueue->ShowQueueWindow(); },
        [this](const std::string& identifier) -> std::optional<CServerInfo> {
            // An entry that is gone and one that cannot be connected both give no record, so the
            // caller has a single case to handle.
            CAddressBookDB& book = fAddressBook->Book().DB();
            const auto entry = book.GetEntryForObjectURL(identifier);
            if (!entry) return std::nullopt;
            SServerConversion converted = book.CServerInfoOf(*entry);
            if (!converted.CanConnect()) return std::nullopt;
            return converted.record;
        },
        *fTranscripts};
    // The condition turns false once a quit is under way or Finish has run. Without that, the
    // locked windows closed by the quit itself would ask for another one.
    fLockedGroup = std::make_unique<LockedWindowGroup>(
        *fScheduler,
        [this] { return !fQuitting && !fFinished && fPlatform.store.GetBool(kCloseAllLockedKey).value_or(false); },
        [this] { Quit(); });
    // The transfer queue's window joins the group; it has no number of its own.
    new NLockedWindow(fQueue->Window(), *fLockedGroup);
    fWindows = std::make_unique<DocumentWindows>(documents, *fDelegate);
    // The delegate gets plain pointers to the windows, and below to the queue and the stores. They
    // must be set back to null before those objects are freed.
    fDelegate->SetDocumentHost(fWindows.get());
    // What the quit asks about and keeps is the delegate's decision.
    fStores = std::make_unique<ProgramStores>(*fAddressBook, *fHistory);
    fDelegate->SetQueue(fQueue.get());
    fDelegate->SetStores(fStores.get());
    connect(fDelegate.get(), &NMain::terminateRequested, this, [this] { Quit(); });
    // The windows follow the queue's transfers; idle sleep waits while they run.
    const NPrefs& prefs = gPrefs ? *gPrefs : NPrefs::Factory();
    // The two texts are taken from the preferences once, here, so a later change to them is not
    // passed on to this watch.
    fQueueWatch = std::make_unique<QueueWatch>(fQueue->Queue(), *fWindows,
                                               [this](bool running) { fDelegate->SetTransfer(running); },
                                               seams::ToQString(prefs.LeftStr()), seams::ToQString(prefs.LinkingStr()));
    // A volume mounted or unmounted shows in every volume list at once.
    fMountWatch = std::make_unique<MountWatch>([this] {
        fPathFacts->Refresh();
        RefreshVolumeLists();
    });
    connect(fWindows.get(), &DocumentWindows::addressBookRequested, this, [this] { fAddressBook->ShowAddrBook(); });
    // Connected in the constructor, ahead of Start, because a window opened before this connection
    // would get no address book, no lock and no tutorial.
    connect(fWindows.get(), &DocumentWindows::windowOpened, this, [this](DocumentWindow* window) {
        AddAddressBookTo(*window);
        AddLockTo(*window);
        AddTutorialTo(*window);
    });
    connect(fWindows.get(), &DocumentWindows::transfersRequested, this, [this] { fQueue->ShowQueueWindow(); });
    connect(fWindows.get(), &DocumentWindows::historyRequested, this, [this] { fQueue->ShowHistoryWindow(); });
    connect(fWindows.get(), &DocumentWindows::bonjourRequested, this, [this] { ShowBonjour(false); });
    connect(fWindows.get(), &DocumentWindows::preferencesRequested, this, [this] { ShowPreferences(); });
    connect(fWindows.get(), &DocumentWindows::checkForUpdatesRequested, this, [this] { CheckForUpdates(true); });
    connect(fWindows.get(), &DocumentWindows::aboutRequested, this, [this] { fDelegate->ShowAbout(); });
    connect(fWindows.get(), &DocumentWindows::helpRequested, this,
            [this](const QString& anchor) { fDelegate->OpenHelpAnchor(anchor); });
    // The queue's Show in Folder.
    connect(&fQueue->Window(), &NMTMWindow::revealPath, this, [this](const QString& path) { RevealFromQueue(path); });
    connect(&fQueue->Window(), &NMTMWindow::localFilesDropped, this,
            [this](const QStringList& paths) { UploadDroppedFiles(paths); });
    connect(fWindows.get(), &DocumentWindows::quitRequested, this, [this] { Quit(); });
    // The queue window first opens beside the window the user works in.
    fQueue->SetDocumentFrame([this]() -> std::optional<QRect> {
        // The active window may be a dialog or the queue window itself; the cast then gives null
        // and the first visible document window is used. With none visible there is no frame to
        // stand beside.
        auto* active = qobject_cast<DocumentWindow*>(QApplication::activeWindow());
        if (active) return active->frameGeometry();
        for (DocumentWindow* window : fWindows->Windows())
            if (window->isVisible()) return window->frameGeometry();
        return std::nullopt;
    });
    // The same keys from the Transfers, History, address book and every other window.
    fKeys = std::make_unique<ProgramKeys>(ProgramKeys::Handlers{
        [this] { Quit(); },
        [this] { fDelegate->NewDocument(); },
        [this] { ShowPreferences(); },
        [this] { fQueue->ShowQueueWindow(); },
        [this] { fQueue->ShowHistoryWindow(); },
        [](const QWidget& window) { return qobject_cast<const DocumentWindow*>(&window) != nullptr; },
    });
    // However the event loop ends, the defaults and the address book are written.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { Finish(); });
    // The delegate decides whether the last close ends the run. Quit can still be refused after
    // that, in which case the program goes on without a window.
    connect(qApp, &QApplication::lastWindowClosed, this, [this] {
        if (fDelegate->applicationShouldTerminateAfterLastWindowClosed()) Quit();
    });
    // While the tray item stands, closing the last window leaves the program running behind it;
    // once it goes with no window left, nothing would bring one back: the run ends as a last close would.
    connect(fQueue.get(), &TransferQueueHost::statusIconShown, this, [this](bool shown) {
        // The delegate has to learn the icon's new state before it is asked below, since its
        // answer may depend on it.
        fDelegate->SetStatusIconShown(shown);
        if (shown || AnyWindowShown()) return;
        if (fDelegate->applicationShouldTerminateAfterLastWindowClosed()) Quit();
    });

    // Events from other programs are passed to the delegate, and its return value goes back to the
    // event server.
    fEvents = std::make_unique<EventServer>(
        *fScheduler, [this](const appevent::Event& event) { return fDelegate->HandleEvent(event); });
    std::string why;
    // An empty socket name means that no listening is wanted. A failure to listen is printed and
    // otherwise ignored, so the program still starts, only without being reachable.
    if (!fPlatform.eventSocket.empty() && !fEvents->Listen(fPlatform.eventSocket, &why))
        std::fprintf(stderr, "Ostrel: no event socket, other programs cannot reach this one: %s\n", why.c_str());
}

// Finish runs first, while every part still exists, in case the event loop did not end in the
// usual way; after an earlier call it does nothing. The tutorial timer is then cancelled, as its
// callback uses this object. From there on the order counts: first what shows or watches, then the
// windows, then the services behind them.
Program::~Program() {
    Finish();
    fScheduler->cancel(fDemoTimer);
    fDemo.reset();
    delete fIntro.data();
    // Set before any window is closed below, so that the group knows these closings belong to the
    // end of the program and are not the user's.
    fLockedGroup->SetEnding(true);
    // The windows and the queue go before the services they use.
    fEvents.reset();
    fPreferences.reset();
    delete fBonjour;
    fQueueWatch.reset();
    fMountWatch.reset();
    if (fWindows) fWindows->CloseAll();
    // The closed windows delete themselves later; that is now, while what they use still stands.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The delegate is still alive here, so its pointers are cleared before the windows, stores and
    // queue they refer to are freed.
    fDelegate->SetDocumentHost(nullptr);
    fDelegate->SetQueue(nullptr);
    fDelegate->SetStores(nullptr);
    fWindows.reset();
    fStores.reset();
    fRdv.reset();  // reads the address book
    fAddressBook.reset();
    fEditor.reset();
    fQueue.reset();
    // Withdrawn after the queue and the windows, which may log until they are gone, and before the
    // log that the service belongs to.
    SetHistoryLogService(nullptr);
    fHistory.reset();
}

// The panel is built at the first call and kept, so later calls only show it again. Its lambdas
// therefore live as long as the panel does, and those for the history and publishing test their
// member before using it. Without preferences there is nothing to edit and the user hears a beep.
void Program::ShowPreferences() {
    if (!gPrefs) {
        QApplication::beep();
        return;
    }
    if (!fPreferences) {
        fPreferences = std::make_unique<NPreferences>(NPreferences::Services{
            *gPrefs, &fPlatform.store, *fScheduler, *fSound, seams::DefaultStrings(),
            // PreferencesSaved: the history log reads its switch again, publishing follows its own.
            [this] {
                if (fHistory) fHistory->PreferencesSaved();
                if (fRdv) fRdv->PreferencesSaved();
            },
            // The desktop's handler of "ftp" URLs, shown by its name.
            [](QString* shown) {
                char entry[kHandlerNameBuffer];
                // A result other than 0 gives an empty identifier and leaves the shown text
                // untouched. Otherwise the desktop entry is returned, and the shown text is its
                // display name or, when it has none, the entry itself.
                if (uti_handler_show("ftp", 0, entry) != 0) return QString();
                const std::string name = defaulthandlers::DisplayNameOf(entry);
                *shown = QString::fromStdString(name.empty() ? std::string(entry) : name);
                return QString::fromStdString(entry);
            },
            [this](bool on) { defaulthandlers::SetOwnURLHandler(fPlatform.store, NAppHelp::kDesktopEntryName, on); },
            QString::fromLatin1(NAppHelp::kDesktopEntryName),
            // The desktop's text editors: the program of each entry that opens plain text.
            [] {
                std::vector<std::pair<QString, QString>> editors;
                for (const std::string& entry : defaulthandlers::HandlersOf("text/plain")) {
                    const QString exec = QString::fromStdString(defaulthandlers::EntryFieldOf(entry, "Exec"));
                    // The Exec line is expanded with a placeholder file, because only its first
                    // word, the program, is wanted. Entries whose line gives no words are left out
                    // of the list.
                    const std::optional<QStringList> words = window::ExecArguments(exec, QStringLiteral("file"));
                    if (!words || words->isEmpty()) continue;
                    const std::string name = defaulthandlers::DisplayNameOf(entry);
                    editors.emplace_back(QString::fromStdString(name.empty() ? entry : name), words->front());
                }
                return editors;
            },
            // The queue's upload server among the address book's servers, and its folders.
            UploadServers().servers, UploadServers().paths,
            QString::fromStdString(NAppHelp::MainAppSuppFolder()),
            [this] { return fRdv ? fRdv->CurrentPABPort() : -1; }});
        connect(fPreferences.get(), &NPreferences::refreshRequested, this, [this](std::int32_t flags) {
            if (fWindows) fWindows->RefreshBrowsers(flags);
        });
    }
    fPreferences->ShowPanel();
}

// Asked when the tray icon goes. The last window may have closed while the icon stood, and Qt does
// not send lastWindowClosed a second time for it, so the windows have to be counted here.
bool Program::AnyWindowShown() {
    // What Qt counts for its last-window-closed signal.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->testAttribute(Qt::WA_QuitOnClose) && !widget->parentWidget()) return true;
    return false;
}

// Gives the upload pop-ups two functions that read the address book at each call, so servers added
// later appear. They capture only this object, not the local source, and can be copied and kept
// for as long as the program object lives.
UploadServerSource Program::UploadServers() {
    UploadServerSource source;
    source.servers = [this] {
        std::vector<std::pair<QString, QString>> servers;
        CAddressBookDB& book = fAddressBook->Book().DB();
        for (const ABObjectID& id : book.AllServerIds())
            servers.emplace_back(QString::fromStdString(book.NameOf(id)), QString::fromStdString(id.URI()));
        return servers;
    };
    source.paths = [this](const QString& uri) {
        QStringList paths;
        CAddressBookDB& book = fAddressBook->Book().DB();
        // A URI that cannot be parsed gives an empty list, the same as a server without stored
        // paths. In the loop below, entries that cannot be read or have no path are skipped.
        const std::optional<ABObjectID> server = ABObjectID::FromURI(uri.toStdString());
        if (!server) return paths;
        for (const ABObjectID& id : book.GetPathsOf(*server))
            if (const std::optional<SPathAttributes> path = book.Store().ReadPath(id); path && path->path)
                paths << QString::fromStdString(*path->path);
        return paths;
    };
    return source;
}

// Files dropped on the queue window go to the stored server at once when the user has chosen not
// to be asked again and a server is stored. In the other cases a sheet asks first; if "ask again"
// is off but the stored server is empty, the sheet still appears, as there would be nowhere to
// send to.
void Program::UploadDroppedFiles(const QStringList& paths) {
    if (paths.isEmpty() || !gPrefs) return;
    const QString stored = seams::ToQString(gPrefs->StoredTMUploadServer());
    if (!gPrefs->TMUploadAgain() && !stored.isEmpty()) {
        UploadToServer(paths, stored, seams::ToQString(gPrefs->TMUploadPath()));
        return;
    }
    auto* sheet = new NTMUpload(*gPrefs, UploadServers(), &fQueue->Window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // The sheet does not block, so the paths are copied into the lambda and outlive this call. Any
    // result other than OK uploads nothing.
    connect(sheet, &QDialog::finished, this, [this, sheet, paths](int tag) {
        if (tag == seams::kSheetOK) UploadToServer(paths, sheet->Server(), sheet->Path());
    });
    sheet->open();
}

// Turns the server's URI into a connection record and passes it with the files to the delegate.
// The server is looked up anew each time, because a stored URI may name an entry that has been
// deleted since; this and an entry that cannot connect give the same message, and a missing URI
// has its own. Nothing is handed over after a message.
void Program::UploadToServer(const QStringList& paths, const QString& serverURI, const QString& folder) {
    const seams::Strings& strings = seams::DefaultStrings();
    auto tell = [this, &strings](const char* key) {
        auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Ostrel"), strings.Localized(key),
                                    QMessageBox::Ok, &fQueue->Window());
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    };
    if (serverURI.isEmpty()) return tell("TMUploadNoServer");
    CAddressBookDB& book = fAddressBook->Book().DB();
    const auto entry = book.GetEntryForObjectURL(serverURI.toStdString());
    if (!entry) return tell("TMUploadServerGone");
    SServerConversion converted = book.CServerInfoOf(*entry);
    if (!converted.CanConnect()) return tell("TMUploadServerGone");
    CServerInfo record = converted.record;
    // An empty folder keeps the remote folder from the server's own record; the change is made to
    // a copy and does not reach the address book.
    if (!folder.isEmpty()) record.remote = seams::ToUString(folder);
    std::vector<std::string> files;
    // encodeName gives the bytes the file system uses for the name, which is the form needed to
    // open the file.
    for (const QString& path : paths) files.push_back(QFile::encodeName(path).toStdString());
    fDelegate->UploadForWidget(record, files);
}

void Program::AddAddressBookTo(DocumentWindow& window) {
    // Owned by the window, gone with it.
    new WindowAddressBook(window, WindowAddressBook::Services{
                                      fAddressBook->Book(), *fFavoriteSettings, *fScheduler, seams::DefaultStrings(),
                                      [] { return std::make_unique<AvahiServiceDiscovery>(); },
                                      [this, &window](browser::NFileBrowser& pane) {
                                          // The slot is looked up when the pane asks, so the book
                                          // opens in the pane that wanted it and not in the front
                                          // window's left one.
                                          fAddressBook->ShowInSlot(window.AddressBookSlotOf(pane));
                                      },
                                      [this] { return SideBarPlaces(); }, *fPathFacts});
}

// Gives the window its lock button and restores the stored state. The controller gets a function
// rather than a value, so it reads the button as it stands at that moment. The stored lock is
// applied after the first-launch check and can therefore still lock a window that the check left
// open.
void Program::AddLockTo(DocumentWindow& window) {
    const int number = window.Document().WindowNumber();
    auto* lock = new NLockedWindow(window, *fLockedGroup, number);
    window.Controller().SetLockState([lock] { return lock->iLockBtn()->isChecked(); });
    lock->CheckForFirstLaunch(fPlatform.store.GetBool(kLaunchedAlreadyKey).value_or(false));
    // The key for the lock is built from the window's number, so a window without a positive
    // number has no stored lock to restore.
    if (number <= 0) return;
    const std::string lockKey = wndsettings::Key(wndsettings::kFrame, number) + wndsettings::kLockSuffix;
    if (fPlatform.store.GetBool(lockKey).value_or(false)) lock->SetLocked(true);
}

// Falls back to the last window in the list when none is active, as when the user is in a dialog
// or in another program. Null means there is no document window at all, and callers have to test
// for it.
DocumentWindow* Program::KeyDocumentWindow() const {
    if (!fWindows || fWindows->Windows().empty()) return nullptr;
    for (DocumentWindow* window : fWindows->Windows())
        if (window->isActiveWindow()) return window;
    return fWindows->Windows().back();
}

// Shows the favourites tip after a remote pane has listed a folder without error. The window is
// the connection's context object, so the connection ends with it and the captured reference is
// not used afterwards.
void Program::AddTutorialTo(DocumentWindow& window) {
    connect(&window.Panes().Layer(), &window::MainWndFtp::commandFinished, &window,
            [this, &window](browser::NFileBrowser* pane, int command, int error) {
                if (!fDemo || error != 0 || (command != cmdList && command != cmdListAgain)) return;
                if (pane->Type() != browser::kPaneRemote) return;
                auto* parts = window.findChild<WindowAddressBook*>();
                // Looked up when the command finishes, because not every window or pane needs to
                // have these buttons; without them the tip is left out.
                PaneServerButtons* buttons = parts ? parts->ButtonsOf(*pane) : nullptr;
                if (!buttons) return;
                // The button can disappear during the delay, for instance with its window. The
                // QPointer then turns null and the tip is skipped.
                QPointer<QToolButton> favourites(buttons->FavoritesButton());
                fScheduler->after(kDemoFavoritesDelay, [this, favourites] {
                    if (fDemo && favourites) fDemo->ShowPopoverWith(kDemoFavoritesTip, favourites);
                });
            });
}

// The second tip is armed before the tests, so the toolbar still gets its turn when no window is
// open for the lock's tip. fDemoTimer now holds the new timer, which is the one the destructor has
// to cancel.
void Program::DemoForKeyWindow() {
    fDemoTimer = fScheduler->after(kDemoSecondDelay, [this] { DemoForKeyWindow2(); });
    DocumentWindow* window = KeyDocumentWindow();
    if (!fDemo || !window) return;
    if (auto* lock = window->findChild<NLockedWindow*>(QString(), Qt::FindDirectChildrenOnly))
        fDemo->ShowPopoverWith(kDemoLockTip, lock->iLockBtn());
}

void Program::DemoForKeyWindow2() {
    // This timer has just fired, so its handle is cleared and the destructor does not cancel a
    // timer that is over.
    fDemoTimer = 0;
    DocumentWindow* window = KeyDocumentWindow();
    if (!fDemo || !window) return;
    if (QWidget* toolbar = window->Controller().Toolbar()) fDemo->ShowPopoverWith(kDemoToolbarTip, toolbar);
}

// Goes through both panes of each window and reloads the ones that show the volumes. Panes in a
// folder are left alone, so a mount does not move the user elsewhere.
void Program::RefreshVolumeLists() {
    if (!fWindows) return;
    for (DocumentWindow* window : fWindows->Windows())
        for (browser::NFileBrowser* pane : {&window->Panes().Left(), &window->Panes().Right()})
            if (window::LocationOf(*pane).kind == window::ELocationKind::kVolumes)
                pane->ShowLocalFolderAsync(plat::FSSpec{0, {}});
}

// There is one such window at a time: while it is open, a further call only brings it forward, and
// publishedBooks counts only when the window is created.
void Program::ShowBonjour(bool publishedBooks) {
    if (fBonjour) {
        fBonjour->raise();
        fBonjour->activateWindow();
        return;
    }
    NRendezvous::Services services;
    services.makeBonjour = [] { return std::make_unique<NBonjour>(std::make_unique<AvahiServiceDiscovery>()); };
    // If the address cannot be found or written out, myAddress keeps its default and the window
    // opens all the same.
    in_addr mine{};
    if (NAppHelp::GetMyIPAddress(&mine)) {
        char dotted[INET_ADDRSTRLEN] = {};
        if (inet_ntop(AF_INET, &mine, dotted, sizeof dotted)) services.myAddress = dotted;
    }
    services.openQuickConnect = [this](const std::string& address) { OpenQuickConnectFor(address); };
    // Mounting a share is the desktop's: gio asks for what it needs itself.
    services.mount = [](const std::string& url) {
        // startDetached tells only whether gio could be started, so the beep means that it could
        // not. A mount that fails later is not noticed here.
        if (!QProcess::startDetached(QStringLiteral("gio"), {QStringLiteral("mount"), QString::fromStdString(url)}))
            QApplication::beep();
    };
    const seams::Strings& strings = seams::DefaultStrings();
    services.otherBookName = strings.Localized("PABOther").toStdString();
    services.anyAddress = strings.Localized("AnyAddr").toStdString();
    // Made once and kept by the program, because the window is handed a reference to it and may be
    // closed and opened again many times.
    if (!fBonjourSettings) fBonjourSettings = std::make_unique<seams::UserDefaultsSettings>(&fPlatform.store);
    fBonjour = new RendezvousWindow(std::make_unique<NRendezvous>(std::move(services)), *fBonjourSettings, strings,
                                    publishedBooks);
    fBonjour->setAttribute(Qt::WA_DeleteOnClose);
    fBonjour->show();
}

// Opens a window first when there is none. The list is tested again because NewDocument may not
// have produced one, and the address is then dropped.
void Program::OpenQuickConnectFor(const std::string& address) {
    if (fWindows->Windows().empty()) fDelegate->NewDocument();
    if (fWindows->Windows().empty()) return;
    DocumentWindow* front = fWindows->Windows().front();
    if (auto* parts = front->findChild<WindowAddressBook*>()) parts->QuickConnect(QString::fromStdString(address));
}

// The first window that can show the path is brought forward and the search stops there. If none
// can, a new window is opened and tried once, and a beep tells that this failed too.
void Program::RevealFromQueue(const QString& path) {
    const std::string local = path.toStdString();
    const auto reveal = [&](DocumentWindow* window) {
        if (!window->RevealLocal(local)) return false;
        window->raise();
        window->activateWindow();
        return true;
    };
    for (DocumentWindow* window : fWindows->Windows())
        if (reveal(window)) return;
    if (fDelegate->NewDocument() && !fWindows->Windows().empty() && reveal(fWindows->Windows().front())) return;
    QApplication::beep();
}

std::vector<SSideBarEntry> Program::SideBarPlaces() {
    // Read anew for each request, so changes to the user's places show the next time a menu opens.
    fSideBar->ReadSideBarItems();
    return fSideBar->Entries();
}

// Lists the user's own favourites first and the side bar's places after them. The two treat
// unknown paths differently: a favourite counts as present until a worker says otherwise, while
// the side bar counts an unknown place as away.
std::vector<SFavoriteMenuItem> Program::FavoritesMenu() {
    std::vector<SFavoriteMenuItem> items;
    // What no worker has answered for yet stands as a folder that is there.
    const auto exists = [this](const std::string& path) {
        const std::optional<browser::SPathFacts> known = fPathFacts->Known(path);
        return !known || known->exists;
    };
    const auto isFolder = [this](const std::string& path) {
        const std::optional<browser::SPathFacts> known = fPathFacts->Known(path);
        return !known || known->folder;
    };
    for (const SFavorItem& item : favorites::LocalFavorItems(*fFavoriteSettings, exists, isFolder))
        items.push_back({item.title, item.tag, plat::FSSpec{1, item.represented}});
    const std::vector<SSideBarEntry> places = SideBarPlaces();
    // Places without a path are skipped, but their index is still used up: with paths in places 0
    // and 2 and none in 1, the tags are kSideBarTagBase and kSideBarTagBase + 2. The tag thus
    // leads back to the position in SideBarPlaces(), not to the position in the menu.
    for (std::size_t i = 0; i < places.size(); ++i)
        if (!places[i].path.empty())
            items.push_back({places[i].name, kSideBarTagBase + int(i), plat::FSSpec{1, places[i].path}});
    return items;
}

// Runs once the constructor has wired everything. The delegate starts first, then the address
// book, and only then is the book published, since publishing reads it. The queue window, the
// greeting, the tips and the update check belong to a normal launch and are left out in other
// modes.
void Program::Start() {
    // Every window of the program shows its icon, under any window manager.
    QApplication::setWindowIcon(ProgramIcon());
    fDelegate->ApplicationDidStarted();
    fAddressBook->ApplicationDidStart();
    fRdv->RegisterInRdv();
    if (fMode == kLaunchNormal) fQueue->ShowAtStart();
    if (fMode == kLaunchNormal) {
        // The very first start greets the user; the tutorial's tips follow.
        if (!fPlatform.store.GetBool(kLaunchedAlreadyKey).value_or(false))
            fIntro = new NIntro(*fScheduler, seams::DefaultStrings());
        fDemo = std::make_unique<NDemo>(fPlatform.store, *fScheduler, seams::DefaultStrings());
        // The callbacks test fDemo because they run later and on their own, and the destructor
        // frees it ahead of the windows.
        fDemoTimer = fScheduler->after(kDemoDelay, [this] { DemoForKeyWindow(); });
        fAddressBook->SetShownInTab([this](AddressBookView& view) {
            QPointer<QPushButton> add(view.AddServerButton());
            fScheduler->after(kDemoAddServerDelay, [this, add] {
                if (fDemo && add) fDemo->ShowPopoverWith(kDemoAddServerTip, add);
            });
        });
    }
    // URLs and documents wait until the delegate and the address book have started, because
    // opening them can need both.
    for (const std::string& url : fURLs) fDelegate->GURLEvent(url);
    for (const std::string& document : fDocuments) fDelegate->OpenDocument(document);
    if (fMode == kLaunchNormal && !upgrade::BuildLocation().empty())
        fScheduler->after(kUpdateCheckDelay, [this] {
            // Preferences and clock are read when the delay is over, so switching the check off in
            // the meantime still counts. The factory settings stand in when no preferences exist.
            const NPrefs& prefs = gPrefs ? *gPrefs : NPrefs::Factory();
            if (upgrade::CheckDue(prefs.CFU(), fPlatform.store, static_cast<double>(std::time(nullptr))))
                CheckForUpdates(false);
        });
}

// The flag tells the downloader whether the user asked for the check or the timer did. Nothing is
// checked without a build location, and none is begun once the program is ending. The front window
// is passed as the parent, or null when there is none.
void Program::CheckForUpdates(bool manual) {
    if (fQuitting || upgrade::BuildLocation().empty()) return;
    NUpgradeDownloader::SSetup setup{fPlatform.store, upgrade::BuildLocation(), manual, {}, {}};
    setup.reveal = [this](const QString& path) { RevealFromQueue(path); };
    setup.relaunch = [this](const std::string& program) {
        // Stored before Quit, because ending() is emitted inside that call and its receiver may
        // already want to know what to start. If the quit is refused the value is cleared, so that
        // a later ordinary quit does not relaunch.
        fRelaunch = program;
        if (!Quit()) fRelaunch.clear();
    };
    QWidget* front = fWindows->Windows().empty() ? nullptr : fWindows->Windows().front();
    NUpgradeDownloader::Check(std::move(setup), front);
}

// Returns whether the program is ending. A repeated call during a quit gives true without asking
// again, and a refusal by the delegate gives false and leaves all as it was. fQuitting is set
// before ending() goes out, so whatever that signal sets off finds the quit already under way.
bool Program::Quit() {
    // The delegate asks about running transfers, saves the stores and the windows.
    if (fQuitting || !fDelegate->applicationShouldTerminate()) return fQuitting;
    fQuitting = true;
    emit ending();
    return true;
}

// The counterpart of Quit for a signal: the delegate is told and not asked, so nothing can refuse
// the end. If a quit is already under way there is nothing to add.
void Program::EndAtSignal() {
    if (fQuitting) return;
    fDelegate->applicationMustTerminate();
    fQuitting = true;
    emit ending();
}

// Reached from aboutToQuit and again from the destructor; fFinished lets the first call do the
// work. It is set at the start, so a call made from inside one of these steps returns at once. The
// editor and publishing are stopped while the queue and the address book they use still exist, and
// the first-run mark is stored before the delegate writes the defaults, or it would miss that
// write.
void Program::Finish() {
    if (fFinished) return;
    fFinished = true;
    fEditor->Quit();
    fRdv->Quit();
    // The windows of the next start are placed as they are left, not side by side.
    fPlatform.store.Set(kLaunchedAlreadyKey, plat::Value(true));
    // The delegate writes the defaults and saves the address book last.
    fDelegate->ApplicationWillTerminate();
}
