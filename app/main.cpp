// Starts the program. Server URLs and the files opened with it on the
// command line go to a program that already runs, over its event socket, and
// a start without them asks it for a new window; when none runs this process
// becomes the program and opens them itself once its first windows stand.
// "--help" prints the usage, and an address of another scheme or a file that
// is no unfinished download ends the start with status 2.
#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/AppEvent.h"
#include "app/AppStart.h"
#include "app/EventSocket.h"
#include "app/LogindSleepInhibitor.h"
#include "app/NInitializer.h"
#include "app/ProcessSignals.h"
#include "app/NMain.h"
#include "app/Program.h"
#include "app/URLEvent.h"
#include "engine/EngineCloser.h"
#include "platform/UserDefaults.h"
#include "services/AppVersion.h"
#include "transfer/SegmentResume.h"

namespace {

// How long the program's end waits for engines still closing their connections.
constexpr std::chrono::milliseconds kClosingAtQuit{2000};
// The exit status of a start that names an address the program cannot open.
constexpr int kExitRefusedAddress = 2;

appevent::Event TextEvent(std::uint32_t eventClass, std::uint32_t eventId, const std::string& text) {
    appevent::Event event;
    event.eventClass = eventClass;
    event.eventId = eventId;
    event.params[appevent::kDirectParameter] = appevent::Desc::Text(text);
    return event;
}

appevent::Event URLEvent(const std::string& url) { return TextEvent(FourCC("GURL"), FourCC("GURL"), url); }
appevent::Event OpenEvent(const std::string& path) { return TextEvent(NMain::kOpenClass, NMain::kOpenId, path); }

// The texts that are left for this process: none when a running program took
// them all, all of them when none runs. Nothing when the hand-over failed.
std::optional<std::vector<std::string>> HandOver(const std::vector<std::string>& texts,
                                                 appevent::Event (*make)(const std::string&)) {
    const std::string path = eventsocket::SocketPath();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        switch (eventsocket::SendEvent(path, make(texts[i]), nullptr)) {
            case eventsocket::HandOver::Delivered: break;
            case eventsocket::HandOver::NoInstance: return std::vector<std::string>(texts.begin() + i, texts.end());
            case eventsocket::HandOver::Failed: return std::nullopt;
        }
    }
    return std::vector<std::string>{};
}

// A start without URLs while the program runs: the running one opens a new
// window, so one program works on the settings and stores.
eventsocket::HandOver HandOverStart() {
    appevent::Event reopen;
    reopen.eventClass = NMain::kReopenClass;
    reopen.eventId = NMain::kReopenId;
    return eventsocket::SendEvent(eventsocket::SocketPath(), reopen, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    const CommandLine line = ReadCommandLine(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    if (line.help) {
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    }
    // A file that is no unfinished download of the program is refused as an
    // address is: its row is looked for here, where waiting on the database harms no window.
    std::vector<std::string> refused = line.refused;
    for (const std::string& document : line.documents) {
        std::string why;
        if (!segmentresume::Find(document, &why)) refused.push_back(why);
    }
    // An address or a file that cannot be opened stops the start: nothing opens, nothing is handed over.
    if (!refused.empty()) {
        for (const std::string& text : refused) std::fprintf(stderr, "ostrel: %s\n", text.c_str());
        return kExitRefusedAddress;
    }
    const std::vector<std::string>& given = line.urls;
    std::vector<std::string> ownURLs;
    std::vector<std::string> ownDocuments;
    if (!given.empty() || !line.documents.empty()) {
        const auto left = HandOver(given, URLEvent);
        const auto leftDocuments = left ? HandOver(line.documents, OpenEvent) : std::nullopt;
        if (!left || !leftDocuments) {
            std::fputs("Ostrel: the running program did not take the URLs.\n", stderr);
            return 1;
        }
        if (left->empty() && leftDocuments->empty()) return 0;  // the running program opens them
        ownURLs = *left;
        ownDocuments = *leftDocuments;
    } else {
        switch (HandOverStart()) {
            case eventsocket::HandOver::Delivered: return 0;
            case eventsocket::HandOver::NoInstance: break;
            case eventsocket::HandOver::Failed:
                std::fputs("Ostrel: the running program did not answer.\n", stderr);
                return 1;
        }
    }

    plat::UserDefaults& store = plat::UserDefaults::Standard();
    const ELaunchMode mode = NInitializer::InitializeMain(argc, argv, store);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ostrel"));
    QApplication::setOrganizationName(QStringLiteral("Ostrel"));
    QApplication::setDesktopFileName(QStringLiteral("ostrel"));
    QApplication::setApplicationVersion(QString::fromLatin1(AppVersion()));
    // Whether the program ends with its last window is the delegate's decision.
    QApplication::setQuitOnLastWindowClosed(false);

    int status = 0;
    std::string relaunch;
    {
        AppServices services(store);
        LogindSleepInhibitor inhibitor;
        Program program({store, inhibitor, eventsocket::SocketPath()}, mode, ownURLs, ownDocuments);
        QObject::connect(&program, &Program::ending, &app, &QApplication::quit);

        // SIGUSR1 only wakes us; the file server that sends it is not started by
        // this program, so there is no user table to read yet. An ending signal
        // stores the windows and tabs as a quit does before the program ends.
        QSocketNotifier userSignal(RecordedSignalDescriptor(), QSocketNotifier::Read);
        QObject::connect(&userSignal, &QSocketNotifier::activated, &program, [&program] {
            TakeRecordedSignals();
            if (TakeEndRequest()) program.EndAtSignal();
        });

        QTimer::singleShot(0, &program, [&program] { program.Start(); });
        status = app.exec();
        relaunch = program.RelaunchPath();
        // The windows are gone; the engines still saying goodbye get a moment to finish.
        engineclose::WaitForAll(kClosingAtQuit);
    }
    if (!relaunch.empty()) {
        // The new version takes this process's place, once this one let go of its socket.
        std::vector<char*> arguments{relaunch.data(), nullptr};
        execv(relaunch.c_str(), arguments.data());
        std::fprintf(stderr, "Ostrel: the new version could not be started: %s: %s\n", relaunch.c_str(),
                     std::strerror(errno));
    }
    return status;
}
