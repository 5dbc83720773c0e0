// Times the Find window's server search as a person sees it: the program as
// main() builds it (offscreen), its window connected to URL, the Find window
// of the server pane searching its folder for PATTERN and its subfolders,
// until the search has ended and its last hit is a row the outline has laid
// out. The connection is made before the clock starts. Prints the hits and
// the seconds of each round.
//
//   bench_find_server URL PATTERN [ROUNDS]
//
// HOME and the XDG folders should point into a throw-away folder: the
// program keeps its settings there.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFont>
#include <QTreeView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "app/AppStart.h"
#include "app/DocumentPanes.h"
#include "app/DocumentWindow.h"
#include "app/DocumentWindows.h"
#include "app/IdleSleepInhibitor.h"
#include "app/Program.h"
#include "browser/NFileBrowser.h"
#include "browser/ui/BrowserPaneView.h"
#include "browser/ui/NBrowserOutline.h"
#include "platform/RunLoop.h"
#include "platform/UserDefaults.h"
#include "tools/ui/NFindFile.h"

namespace {

// How long one turn of the run loops may wait for a message.
constexpr double kTurnSeconds = 0.001;
// How long the connection and each search may take before the run gives up.
constexpr double kGiveUpSeconds = 300.0;

class NoInhibitor final : public IdleSleepInhibitor {
public:
    bool Acquire() override { return true; }
    void Release() override {}
};

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Serves the program (Qt's events and the engine's run loop) until `done` holds; false when it gave up.
bool Serve(const std::function<bool()>& done) {
    const auto start = std::chrono::steady_clock::now();
    while (!done()) {
        if (Seconds(start) > kGiveUpSeconds) return false;
        QCoreApplication::processEvents();
        (void)plat::RunLoop::Current().RunUntil(done, kTurnSeconds);
    }
    return true;
}

std::string DefaultsFile() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    return std::string(config ? config : "/tmp") + "/Ostrel/Defaults.plist";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_find_server URL PATTERN [ROUNDS]\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
    int status = 0;
    {
        plat::UserDefaults store(DefaultsFile());
        // A run as after the first one, without the tutorial's tips.
        store.Set("ostrelLaunchedAlready", plat::Value(true));
        store.Set("showDemo", plat::Value(false));
        AppServices services(store);
        NoInhibitor inhibitor;
        Program program(Program::Platform{store, inhibitor, std::string()}, kLaunchNormal, {argv[1]});
        program.Start();
        DocumentWindow* window = nullptr;
        browser::NFileBrowser* remote = nullptr;
        const auto idle = [&] {
            return remote->ClientConnected() && remote->AsyncCommand() == 0 && !remote->Locked();
        };
        const bool connected = Serve([&] {
            if (program.Windows().Windows().empty()) return false;
            window = program.Windows().Windows().front();
            for (browser::NFileBrowser* pane : {&window->Panes().Left(), &window->Panes().Right()})
                if (pane->Type() == browser::kPaneRemote) remote = pane;
            return remote && idle();
        });
        if (!connected) {
            std::fprintf(stderr, "bench_find_server: no connection to the server\n");
            return 1;
        }
        for (int round = 0; round < rounds && status == 0; ++round) {
            // The Find command searches the pane that has the focus.
            const bool left = remote == &window->Panes().Left();
            window->findChild<browser::BrowserPaneView*>(left ? QStringLiteral("leftPaneView")
                                                              : QStringLiteral("rightPaneView"))
                ->Outline()
                ->setFocus();
            QApplication::processEvents();
            window->findChild<QAction*>(QStringLiteral("toolFind"))->trigger();
            NFindFile* finder = nullptr;
            for (NFindFile* each : window->findChildren<NFindFile*>())
                if (!each->IsLocalFinder() && each->isVisible()) finder = each;
            if (!finder) {
                std::fprintf(stderr, "bench_find_server: no server Find window\n");
                status = 1;
                break;
            }
            finder->resize(900, 600);
            finder->findChild<QComboBox*>(QStringLiteral("iSearchFor"))->setCurrentText(QString::fromLocal8Bit(argv[2]));
            QApplication::processEvents();
            const auto start = std::chrono::steady_clock::now();
            finder->Start();
            if (!Serve([&] { return !finder->Finding() && idle(); })) {
                std::fprintf(stderr, "bench_find_server: the search did not end\n");
                status = 1;
                break;
            }
            // The outline lays out the last rows and paints once.
            QApplication::processEvents();
            (void)finder->grab();
            const double seconds = Seconds(start);
            const auto* outline = finder->findChild<QTreeView*>(QStringLiteral("iTBrowser"));
            std::printf("%d %.3f\n", outline ? outline->model()->rowCount() : -1, seconds);
            std::fflush(stdout);
            finder->close();
            QApplication::processEvents();
        }
    }
    return status;
}
