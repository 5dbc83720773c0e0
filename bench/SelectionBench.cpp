// Times selecting every row of a 100,000-entry pane and sorting it with the
// selection held: Select All, the walk over the selection that a command
// makes (StartSelEnumerator), then a sort by date that keeps the selection.
// The outline shares the selection model, as in the window. Prints the
// median of several rounds against the goal (0.1 s for all three), and the
// time the pane takes to fill with the listing (its rows and their texts).
// Arguments: rows (100,000), rounds (5).
#include <QApplication>
#include <QFont>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "seams/ManualScheduler.h"
#include "browser/NFileBrowser.h"
#include "browser/ui/BrowserPaneView.h"
#include "core/MacFS.h"
#include "core/XFileInfo.h"
#include "tests/support/PaneServices.h"
#include "bench/PaneListing.h"

namespace {

constexpr int kEntries = 100000;
constexpr int kRounds = 5;
constexpr double kGoalSeconds = 0.1;
}  // namespace

using panebench::FillListing;
using panebench::Median;
using panebench::Seconds;

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    MakeSharedTextConverters();
    const int entries = argc > 1 ? std::max(1, std::atoi(argv[1])) : kEntries;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : kRounds;
    std::vector<double> fill, select, walk, sort, total;
    int selected = 0;
    for (int round = 0; round < rounds; ++round) {
        CFileInfoList listing;
        FillListing(listing, entries, false);
        testsupport::QuietPaneOwner owner;
        seams::ManualScheduler clock;
        testsupport::PaneServiceSet services;
        browser::NFileBrowser pane(services.For(owner, clock));
        pane.SetType(browser::kPaneRemote);
        browser::BrowserPaneView view(&pane);
        view.resize(900, 600);
        view.show();
        pane.SortByColumnId(browser::kColumnName, false);
        const auto filling = std::chrono::steady_clock::now();
        pane.AddFileListToBrowser(&listing, QString());
        QApplication::processEvents();
        fill.push_back(Seconds(filling));

        const auto start = std::chrono::steady_clock::now();
        pane.SelectAll();
        select.push_back(Seconds(start));
        auto step = std::chrono::steady_clock::now();
        selected = pane.StartSelEnumerator();
        walk.push_back(Seconds(step));
        step = std::chrono::steady_clock::now();
        pane.SortByColumnId(browser::kColumnDate, true);
        QApplication::processEvents();
        sort.push_back(Seconds(step));
        total.push_back(Seconds(start));
        if (!pane.AreAllSelected()) std::printf("round %d: the sort lost the selection\n", round);
    }
    std::printf("%d rows, %d selected: select all %.3f s, walk %.3f s, sort by date %.3f s\n", entries, selected,
                Median(select), Median(walk), Median(sort));
    std::printf("fill %.3f s\n", Median(fill));
    std::printf("together: median %.3f s (goal %.1f s, %.0f%% of it)\n", Median(total), kGoalSeconds,
                100 * Median(total) / kGoalSeconds);
    return 0;
}
