// The program as it runs: every service, the application delegate, the
// transfer queue, the address book, the document windows and what joins
// them. main() builds one after the QApplication; the program tests build
// the same one, so what they check is the wiring the user gets.
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/NInitializer.h"

class AddressBookProgram;
class CRdvPublishing;
class RendezvousWindow;
namespace browser {
class PathFacts;
struct STranscriptSetup;
}
class DocumentWindow;
class NSideBar;
struct SFavoriteMenuItem;
struct SSideBarEntry;
class DocumentWindows;
class ProgramKeys;
class EventServer;
class IdleSleepInhibitor;
class LockedWindowGroup;
class NDemo;
class NIntro;
class NMain;
class NNewHistoryLog;
class NPreferences;
class ProgramEditor;
class ProgramStores;
class MountWatch;
class QueueWatch;
class TransferQueueHost;
struct UploadServerSource;

class QString;
namespace plat {
class MainRunLoopBridge;
class UserDefaults;
}
namespace seams {
class QtScheduler;
class QtSound;
class UserDefaultsSettings;
}

class Program final : public QObject {
    Q_OBJECT
public:
    struct Platform {
        plat::UserDefaults& store;
        // What keeps the machine awake while transfers run.
        IdleSleepInhibitor& inhibitor;
        // Where other programs reach this one; empty: nowhere.
        std::string eventSocket;
    };

    // Everything is built and joined here; the first windows open at Start(),
    // then the URLs and the files opened with the program (NMain::OpenDocument).
    Program(Platform platform, ELaunchMode mode, std::vector<std::string> urls,
            std::vector<std::string> openedFiles = {});
    ~Program() override;
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Once the event loop runs: the delegate's start, the queue window as it
    // was left, then the URLs given on the command line.
    void Start();
    // The orderly quit (the delegate agrees, having asked about running
    // transfers and saved the stores); true when the program is ending.
    bool Quit();
    // The end a terminating signal asks for: stored as a quit, never refused.
    void EndAtSignal();
    // The end of the run, once: the defaults written, the windows closed,
    // the address book saved.
    void Finish();

    NMain& Delegate() { return *fDelegate; }
    DocumentWindows& Windows() { return *fWindows; }
    TransferQueueHost& Queue() { return *fQueue; }
    // The program's keys in its windows other than the document windows.
    ProgramKeys& Keys() { return *fKeys; }
    ProgramEditor& Editor() { return *fEditor; }
    AddressBookProgram& AddressBook() { return *fAddressBook; }
    // Every local pane that shows the volume list lists it again (the mount table changed).
    void RefreshVolumeLists();
    // What the favourites menus know of local paths and volumes.
    browser::PathFacts& PathFacts() { return *fPathFacts; }
    // An automatic update check waits this long after a normal start.
    static constexpr std::chrono::milliseconds kUpdateCheckDelay{1000};
    // Starts an update check (a manual one shows its checking window and
    // says when there is no new version).
    void CheckForUpdates(bool manual);
    // The program to start in place of this one once it ended (a new
    // version was installed); empty: none.
    const std::string& RelaunchPath() const { return fRelaunch; }

signals:
    // The program agreed to end; main() leaves its event loop.
    void ending();

private:
    // The preferences window, made at its first use.
    void ShowPreferences();
    // A new window's quick connect, mini address book and pane menus.
    void AddAddressBookTo(DocumentWindow& window);
    // The window's lock, as it was saved; the windows of the first launch stand side by side, locked.
    void AddLockTo(DocumentWindow& window);
    // The front window's quick connect, a new window's when none is open.
    void OpenQuickConnectFor(const std::string& address);
    // Opens the Bonjour window, or brings it to the front; `publishedBooks`: searching published address books.
    void ShowBonjour(bool publishedBooks);
    // A queue row's file shows selected in the first window with a local pane, a new window's
    // when none has one.
    void RevealFromQueue(const QString& path);
    // Whether a window of the program shows (a tray panel or a popup does not count).
    static bool AnyWindowShown();
    // The address book's servers and a server's folders, for the upload pop-ups.
    UploadServerSource UploadServers();
    // Local files dropped on the queue window go to the queue's upload server
    // and folder; the upload sheet asks for them first when the user keeps it
    // shown or none is stored.
    void UploadDroppedFiles(const QStringList& paths);
    void UploadToServer(const QStringList& paths, const QString& serverURI, const QString& folder);
    // What "Local Favorites" and the favourites menus list.
    std::vector<SFavoriteMenuItem> FavoritesMenu();
    std::vector<SSideBarEntry> SideBarPlaces();
    // The tutorial's first tips: the key window's lock button, and later its toolbar.
    void DemoForKeyWindow();
    void DemoForKeyWindow2();
    DocumentWindow* KeyDocumentWindow() const;
    // The tip at a pane's favourites button once a server's folder is listed in it.
    void AddTutorialTo(DocumentWindow& window);

    Platform fPlatform;
    ELaunchMode fMode;
    std::vector<std::string> fURLs;
    std::vector<std::string> fDocuments;
    bool fQuitting = false;
    bool fFinished = false;
    std::string fRelaunch;
    std::unique_ptr<plat::MainRunLoopBridge> fBridge;
    std::unique_ptr<seams::QtScheduler> fScheduler;
    std::unique_ptr<NMain> fDelegate;
    std::unique_ptr<seams::UserDefaultsSettings> fHistorySettings;
    std::unique_ptr<NNewHistoryLog> fHistory;
    std::unique_ptr<seams::UserDefaultsSettings> fQueueSettings;
    std::unique_ptr<TransferQueueHost> fQueue;
    std::unique_ptr<ProgramEditor> fEditor;
    // Before the side bar and the windows, which ask it.
    std::unique_ptr<browser::PathFacts> fPathFacts;
    std::unique_ptr<NSideBar> fSideBar;
    // The favourites and quick connect's settings.
    std::unique_ptr<seams::UserDefaultsSettings> fFavoriteSettings;
    std::unique_ptr<AddressBookProgram> fAddressBook;
    // This computer on the local network: its announcement and published book.
    std::unique_ptr<CRdvPublishing> fRdv;
    // The Bonjour window while it is open (it deletes itself when closed).
    QPointer<RendezvousWindow> fBonjour;
    std::unique_ptr<seams::UserDefaultsSettings> fBonjourSettings;
    std::unique_ptr<ProgramStores> fStores;
    std::unique_ptr<browser::STranscriptSetup> fTranscripts;
    // Before the windows, which leave it as they go.
    std::unique_ptr<LockedWindowGroup> fLockedGroup;
    std::unique_ptr<DocumentWindows> fWindows;
    std::unique_ptr<QueueWatch> fQueueWatch;
    std::unique_ptr<MountWatch> fMountWatch;
    std::unique_ptr<ProgramKeys> fKeys;
    std::unique_ptr<EventServer> fEvents;
    std::unique_ptr<seams::QtSound> fSound;
    std::unique_ptr<NPreferences> fPreferences;
    std::unique_ptr<NDemo> fDemo;
    // The first start's intro, until its fade ends (it goes by itself then).
    QPointer<NIntro> fIntro;
    std::uint64_t fDemoTimer = 0;
};
