// Starts the program. Server URLs on the command line go to a program that
// already runs, over its event socket; when none runs this process becomes
// the program and opens them itself once its first windows stand.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "app/AppEvent.h"
#include "app/AppStart.h"
#include "addressbook/ui/AddressBookProgram.h"
#include "addressbook/window/NNewAddrBook.h"
#include "app/DocumentWindow.h"
#include "app/DocumentWindows.h"
#include "app/EngineClientFactory.h"
#include "app/ProtocolEngines.h"
#include "app/EventSocket.h"
#include "app/LogindSleepInhibitor.h"
#include "app/NInitializer.h"
#include "app/NMain.h"
#include "app/ProcessSignals.h"
#include "app/TransferQueueHost.h"
#include "seams/QtScheduler.h"
#include "seams/UserDefaultsSettings.h"
#include "engine/EngineServices.h"
#include "queue/NNewHistoryLog.h"
#include "services/NAppHelp.h"
#include "platform/UserDefaults.h"
#include "platform/qt/MainRunLoopBridge.h"

namespace {

constexpr std::size_t kMaxURLBytes = 4096;

std::vector<std::string> URLArguments(int argc, char** argv) {
    std::vector<std::string> urls;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.find("://") != std::string::npos && argument.size() <= kMaxURLBytes) urls.push_back(argument);
    }
    return urls;
}

appevent::Event URLEvent(const std::string& url) {
    appevent::Event event;
    event.eventClass = event.eventId = FourCC("GURL");
    event.params[appevent::kDirectParameter] = appevent::Desc::Text(url);
    return event;
}

// The URLs that are left for this process: none when a running program took
// them all, all of them when none runs. Nothing when the hand-over failed.
std::optional<std::vector<std::string>> HandOverURLs(const std::vector<std::string>& urls) {
    const std::string path = eventsocket::SocketPath();
    for (std::size_t i = 0; i < urls.size(); ++i) {
        switch (eventsocket::SendEvent(path, URLEvent(urls[i]), nullptr)) {
            case eventsocket::HandOver::Delivered: break;
            case eventsocket::HandOver::NoInstance: return std::vector<std::string>(urls.begin() + i, urls.end());
            case eventsocket::HandOver::Failed: return std::nullopt;
        }
    }
    return std::vector<std::string>{};
}

// Asked when changes could not be saved at quit; `detail` says which.
bool AskQuitAnyway(const QString& detail) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Ostrel"),
                    QStringLiteral("Could not save changes while quitting. Quit anyway?"));
    box.setInformativeText(detail);
    QPushButton* quitButton = box.addButton(QStringLiteral("Quit anyway"), QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Cancel);
    box.exec();
    return box.clickedButton() == quitButton;
}

// The address book's news for every document window: a server of a toolbar
// moved or is going.
AddressBookProgram::WindowsTold AddressBookToldWindows(DocumentWindows*& windows) {
    return {[&windows](const std::string& formerURI, const std::string& newURI) {
                if (windows) windows->ABServerMoved(formerURI, newURI);
            },
            [&windows](const std::string& uri) {
                if (windows) windows->ABServerRemoving(uri);
            }};
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> given = URLArguments(argc, argv);
    std::vector<std::string> ownURLs;
    if (!given.empty()) {
        const auto left = HandOverURLs(given);
        if (!left) {
            std::fputs("Ostrel: the running program did not take the URLs.\n", stderr);
            return 1;
        }
        if (left->empty()) return 0;  // the running program opens them
        ownURLs = *left;
    }

    plat::UserDefaults& store = plat::UserDefaults::Standard();
    const ELaunchMode mode = NInitializer::InitializeMain(argc, argv, store);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ostrel"));
    QApplication::setOrganizationName(QStringLiteral("Ostrel"));
    QApplication::setDesktopFileName(QStringLiteral("ostrel"));
    // Whether the program ends with its last window is the delegate's decision.
    QApplication::setQuitOnLastWindowClosed(false);

    AppServices services(store);
    plat::MainRunLoopBridge bridge;  // makes this thread's run loop the main one
    seams::QtScheduler scheduler;
    LogindSleepInhibitor inhibitor;
    NMain delegate({store, scheduler, inhibitor}, mode);

    // The history log takes the engines' events from any thread; the store
    // is written here, on the main thread.
    seams::UserDefaultsSettings historySettings(&store);
    NNewHistoryLog history(historySettings, NAppHelp::MainAppSuppFolder() + "/HistoryLog",
                           [] { return static_cast<double>(std::time(nullptr)); });
    QObject::connect(&history, &NNewHistoryLog::storeProblem, [](const QString& text) {
        // Said while an engine's event is handled: shown without an event loop of its own.
        auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Ostrel"), text);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    });
    SetHistoryLogService(history.EngineService());
    struct HistoryServiceGuard {
        ~HistoryServiceGuard() { SetHistoryLogService(nullptr); }
    } historyGuard;
    RegisterProtocolEngines(EngineClientFactory::Shared());
    // The transfer queue, with its own client pool; the windows hand it their transfers.
    seams::UserDefaultsSettings queueSettings(&store);
    TransferQueueHost queue(scheduler, queueSettings, EngineClientFactory::Shared(), history,
                            NAppHelp::MainCacheFolder().value_or(std::string()));
    // The address book shows in the front document window's left pane, or in its own window.
    DocumentWindows* openWindows = nullptr;
    AddressBookProgram addressBook(
        store, scheduler,
        [&delegate](const CServerInfo* record, const std::string& path, bool folder, DocumentPane* pane) {
            delegate.MakeConnection(record, path, folder, false, pane);
        },
        [&openWindows]() -> IABTabSlot* {
            if (!openWindows || openWindows->Windows().empty()) return nullptr;
            return openWindows->Windows().front()->AddressBookSlot();
        },
        {}, AddressBookToldWindows(openWindows));
    // A server connected from the program's windows joins the address book's "Recent".
    DocumentWindows windows({store, scheduler, EngineClientFactory::Shared(), &queue.HandOver(),
                             [&addressBook](const CServerInfo& record) { addressBook.Book().ServerConnected(record); }},
                            delegate);
    delegate.SetDocumentHost(&windows);
    openWindows = &windows;
    QObject::connect(&windows, &DocumentWindows::addressBookRequested, [&addressBook] { addressBook.ShowAddrBook(); });
    QObject::connect(&windows, &DocumentWindows::transfersRequested, [&queue] { queue.ShowQueueWindow(); });
    QObject::connect(&windows, &DocumentWindows::historyRequested, [&queue] { queue.ShowHistoryWindow(); });

    EventServer events(scheduler, [&delegate](const appevent::Event& event) { return delegate.HandleEvent(event); });
    std::string why;
    if (!events.Listen(eventsocket::SocketPath(), &why))
        std::fprintf(stderr, "Ostrel: no event socket, other programs cannot reach this one: %s\n", why.c_str());

    // SIGUSR1 only wakes us; the file server that sends it is not started by
    // this program, so there is no user table to read yet.
    QSocketNotifier userSignal(RecordedSignalDescriptor(), QSocketNotifier::Read);
    QObject::connect(&userSignal, &QSocketNotifier::activated, [] { TakeRecordedSignals(); });

    // The quit closes the remaining windows, which may ask to quit once more.
    bool quitting = false;
    auto quit = [&delegate, &history, &queue, &addressBook, &quitting] {
        if (quitting || !delegate.applicationShouldTerminate()) return;
        // Changes a store could not take yet: the user decides whether to quit.
        if (!addressBook.SaveAtQuit(AskQuitAnyway)) return;
        if (!history.Save([] { return AskQuitAnyway(QString()); })) return;
        // Before the quit closes the windows: whether the queue window shows.
        queue.SaveState();
        quitting = true;
        QApplication::quit();
    };
    QObject::connect(&windows, &DocumentWindows::quitRequested, quit);
    QObject::connect(&app, &QApplication::lastWindowClosed, [&delegate, quit] {
        if (delegate.applicationShouldTerminateAfterLastWindowClosed()) quit();
    });
    QObject::connect(&app, &QApplication::aboutToQuit, [&delegate, &addressBook] {
        delegate.ApplicationWillTerminate();
        addressBook.Save();
    });

    QTimer::singleShot(0, &app, [&delegate, &queue, &addressBook, mode, ownURLs] {
        delegate.ApplicationDidStarted();
        addressBook.ApplicationDidStart();
        if (mode == kLaunchNormal) queue.ShowAtStart();
        for (const std::string& url : ownURLs) delegate.GURLEvent(url);
    });
    return app.exec();
}
