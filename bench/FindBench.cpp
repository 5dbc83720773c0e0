// Times the Find window's local search as a person sees it: the window shown
// (offscreen), a pattern searched below a folder, until the last hit is a row
// the outline has laid out. Prints the hits and the seconds of each round.
//
//   bench_find FOLDER PATTERN [ROUNDS]
#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QTreeView>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/RunLoop.h"
#include "seams/FakeSettings.h"
#include "seams/Strings.h"
#include "tools/ui/NFindFile.h"

namespace {

// How long one turn of the run loops may wait for a message.
constexpr double kTurnSeconds = 0.001;

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_find FOLDER PATTERN [ROUNDS]\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
    for (int round = 0; round < rounds; ++round) {
        seams::FakeSettings settings;
        NFindFile* window = NFindFile::ForLocal(argv[1], {settings, seams::DefaultStrings(), {}, {}}, nullptr);
        window->resize(900, 600);
        window->show();
        QApplication::processEvents();
        window->findChild<QComboBox*>(QStringLiteral("iSearchFor"))->setCurrentText(QString::fromLocal8Bit(argv[2]));
        const auto start = std::chrono::steady_clock::now();
        window->Start();
        while (window->Finding()) {
            QApplication::processEvents();
            (void)plat::RunLoop::Current().RunUntil([&] { return !window->Finding(); }, kTurnSeconds);
        }
        // The outline lays out the last rows and paints once.
        QApplication::processEvents();
        (void)window->grab();
        const double seconds = Seconds(start);
        const auto* outline = window->findChild<QTreeView*>(QStringLiteral("iTBrowser"));
        std::printf("%d %.3f\n", outline ? outline->model()->rowCount() : -1, seconds);
        std::fflush(stdout);
        delete window;
    }
    return 0;
}
