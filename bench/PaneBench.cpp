// Times the file pane on a 100,000-entry listing: the listing becomes rows,
// sorted by name and shown in the outline (offscreen, painted once), then the
// rows are sorted again by date, newest first. Prints the median of several
// rounds of each against the goals (0.5 s and 0.2 s), and how long merging
// an unchanged copy of the listing takes (what a folder change costs).
#include <QApplication>
#include <QFont>
#include <QPixmap>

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

namespace {

constexpr int kEntries = 100000;
constexpr int kRounds = 5;
constexpr double kShowGoalSeconds = 0.5;
constexpr double kResortGoalSeconds = 0.2;
constexpr std::int64_t kNewest = 1700000000;

void FillListing(CFileInfoList& listing, int count) {
    char name[64];
    for (int i = 0; i < count; ++i) {
        // Names in a scrambled order, a folder every 20 entries, dates spread over years.
        const int key = (i * 7919) % count;
        std::snprintf(name, sizeof name, "%s %06d.%s", i % 20 ? "file" : "folder", key, i % 3 ? "txt" : "jpg");
        const plat::UTCDateTime time = plat::UnixToUTCDateTime(kNewest - std::int64_t(key) * 977);
        auto* entry = new FileInfoClass(name, std::uint64_t(key) * 131, i % 20 ? 0u : std::uint32_t(browser::kEntryFolder),
                                        &time, "owner", "staff", "-rw-r--r--");
        entry->displayName = plat::UString::Lit(name);
        listing.Add(entry);
    }
}

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    MakeSharedTextConverters();
    std::vector<double> show, resort, merge;
    int rows = 0;
    for (int round = 0; round < kRounds; ++round) {
        CFileInfoList listing;
        FillListing(listing, kEntries);
        testsupport::QuietPaneOwner owner;
        seams::ManualScheduler clock;
        testsupport::PaneServiceSet services;
        browser::NFileBrowser pane(services.For(owner, clock));
        pane.SetType(browser::kPaneRemote);
        browser::BrowserPaneView view(&pane);
        view.resize(900, 600);
        view.show();
        QApplication::processEvents();

        auto start = std::chrono::steady_clock::now();
        pane.SortByColumnId(browser::kColumnName, false);
        pane.AddFileListToBrowser(&listing, QString());
        QPixmap painted = view.grab();  // one full paint of the shown rows
        QApplication::processEvents();
        show.push_back(Seconds(start));
        rows = pane.rowCount();

        start = std::chrono::steady_clock::now();
        pane.SortByColumnId(browser::kColumnDate, true);
        painted = view.grab();
        QApplication::processEvents();
        resort.push_back(Seconds(start));

        CFileInfoList same;
        FillListing(same, kEntries);
        start = std::chrono::steady_clock::now();
        pane.MergeRow(pane.TopRow(), &same);
        merge.push_back(Seconds(start));
    }
    const double showMedian = Median(show), resortMedian = Median(resort);
    std::printf("%d entries -> %d rows, sorted by name and shown: median %.3f s (goal %.1f s, %.0f%% of it)\n",
                kEntries, rows, showMedian, kShowGoalSeconds, 100 * showMedian / kShowGoalSeconds);
    std::printf("re-sorted by date, newest first, and shown:        median %.3f s (goal %.1f s, %.0f%% of it)\n",
                resortMedian, kResortGoalSeconds, 100 * resortMedian / kResortGoalSeconds);
    std::printf("an unchanged copy merged into the rows:            median %.3f s\n", Median(merge));
    return 0;
}
