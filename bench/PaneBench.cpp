// Times the file pane on a 100,000-entry listing: the listing becomes rows,
// sorted by name and shown in the outline (offscreen, painted once), then the
// rows are sorted again by date, newest first. Prints the median of several
// rounds of each against the goals (0.5 s and 0.2 s), and how long merging
// an unchanged copy of the listing takes (what a folder change costs).
//
//   bench_pane [ENTRIES]     (default 100,000; the goals are for that size)
//
// The showing runs on the main thread in one go: its time is how long the
// window stands still when a listing of that size is shown in one go. A
// listing the engine hands over, or one of the caller's own that it gives up,
// is made into rows on a worker when it is large: for each the bench prints
// the longest the main thread was held (the hand-over call, or one turn of
// the event loop with the paint after it) and how long until the rows were
// shown. F5 merges a fresh listing of the folder: the bench times that for
// an unchanged listing and for one with a few entries gone, added and
// changed, each with the longest the main thread was held, and prints the
// longest hold of all the hand-overs and merges.
//
// Then a local pane opens a folder of as many empty files on tmpfs (made in
// /dev/shm, or under BENCH_LOCAL_PARENT; removed at the end), reads it again
// unchanged and with a few files gone, new and grown, and goes to its parent:
// for each, how long until it shows and the longest the main thread was held.
#include <QApplication>
#include <QFont>
#include <QPixmap>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "seams/ManualScheduler.h"
#include "browser/NFileBrowser.h"
#include "browser/ui/BrowserPaneView.h"
#include "core/MacFS.h"
#include "core/XFileInfo.h"
#include "tests/support/PaneServices.h"
#include "bench/PaneListing.h"

namespace {

constexpr int kDefaultEntries = 100000;
constexpr int kRounds = 5;
constexpr double kShowGoalSeconds = 0.5;
constexpr double kResortGoalSeconds = 0.2;
constexpr double kStallGoalSeconds = 0.1;
// How many entries the changed listing loses, gains and shows changed.
constexpr int kChangedEntries = 10;

// The same listing with a few entries gone, a few new and a few of another size.
void ChangeListing(CFileInfoList& listing) {
    std::vector<FileInfoClass*> gone;
    FileInfoClass* entry = nullptr;
    for (int index = 0; listing.Get(entry, index);) {
        if (index > 3 * kChangedEntries) break;
        if (index <= kChangedEntries) gone.push_back(entry);
        else if (index <= 2 * kChangedEntries) entry->size += 1;
    }
    for (FileInfoClass* each : gone) listing.RemoveItem(each);
    const plat::UTCDateTime time = plat::UnixToUTCDateTime(panebench::kNewest);
    char name[64];
    for (int i = 0; i < kChangedEntries; ++i) {
        std::snprintf(name, sizeof name, "new file %06d.txt", i);
        auto* made = new FileInfoClass(name, std::uint64_t(i), 0u, &time, "owner", "staff", "-rw-r--r--");
        made->displayName = plat::UString::Lit(name);
        listing.Add(made);
    }
}
// A folder of `count` empty files named as FillListing names them, in a new
// folder under `parent`; empty when it cannot be made.
std::string MakeLocalFolder(const std::string& parent, int count) {
    std::string pattern = parent + "/bench-pane.XXXXXX";
    if (!mkdtemp(pattern.data())) return {};
    const std::string folder = pattern + "/files";
    if (!std::filesystem::create_directory(folder)) return {};
    char name[64];
    for (int i = 0; i < count; ++i) {
        const int key = int((std::int64_t(i) * 7919) % count);
        std::snprintf(name, sizeof name, "/file %06d.%s", key, i % 3 == 0 ? "jpg" : "txt");
        const int fd = ::open((folder + name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) return {};
        ::close(fd);
    }
    return folder;
}

// A few files of the folder gone, a few new and a few grown, as a folder changes under a pane.
void ChangeLocalFolder(const std::string& folder, int round) {
    int at = 0;
    std::vector<std::filesystem::path> touched;
    for (const auto& each : std::filesystem::directory_iterator(folder)) {
        if (at++ >= 2 * kChangedEntries) break;
        touched.push_back(each.path());
    }
    for (std::size_t i = 0; i < touched.size(); ++i) {
        if (i < std::size_t(kChangedEntries)) {
            std::filesystem::remove(touched[i]);
        } else {
            const int fd = ::open(touched[i].c_str(), O_WRONLY | O_APPEND);
            if (fd >= 0 && ::write(fd, "x", 1) != 1) std::fprintf(stderr, "could not grow %s\n", touched[i].c_str());
            if (fd >= 0) ::close(fd);
        }
    }
    char name[64];
    for (int i = 0; i < kChangedEntries; ++i) {
        std::snprintf(name, sizeof name, "/new file %d-%06d.txt", round, i);
        const int fd = ::open((folder + name).c_str(), O_WRONLY | O_CREAT, 0644);
        if (fd >= 0) ::close(fd);
    }
}
}  // namespace

using panebench::FillListing;
using panebench::Longest;
using panebench::Median;
using panebench::Seconds;

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    MakeSharedTextConverters();
    const int entries = argc > 1 ? std::atoi(argv[1]) : kDefaultEntries;
    if (entries <= 0) {
        std::fprintf(stderr, "usage: bench_pane [ENTRIES]\n");
        return 2;
    }
    std::vector<double> show, resort, merge, handOver, handOverStall, handOverAgain, handOverAgainStall;
    std::vector<double> handOverOwn, handOverOwnStall;
    std::vector<double> refresh, refreshStall, refreshChanged, refreshChangedStall;
    double longestOfAll = 0;
    int rows = 0;
    for (int round = 0; round < kRounds; ++round) {
        CFileInfoList listing;
        FillListing(listing, entries, true);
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
        FillListing(same, entries, true);
        start = std::chrono::steady_clock::now();
        pane.MergeRow(pane.TopRow(), &same);
        merge.push_back(Seconds(start));

        // What the window does with a listing the engine handed over: the command's
        // result shared with the pane, shown once its rows come. Twice: first in place
        // of rows the main thread made, then in place of rows made on the worker.
        // Each turn of the event loop until the pane has its rows, and the paint after it.
        const auto shownAfter = [&](std::chrono::steady_clock::time_point begun, std::vector<double>& took,
                                    std::vector<double>& held) {
            double longest = Seconds(begun);
            painted = view.grab();
            while (pane.ListingPending()) {
                const auto turn = std::chrono::steady_clock::now();
                QApplication::processEvents();
                if (!pane.ListingPending()) painted = view.grab();
                longest = std::max(longest, Seconds(turn));
            }
            QApplication::processEvents();
            took.push_back(Seconds(begun));
            held.push_back(longest);
            longestOfAll = std::max(longestOfAll, longest);
        };
        const auto result = std::make_shared<const CFileInfoList>(same);
        for (int turnOver = 0; turnOver < 2; ++turnOver) {
            start = std::chrono::steady_clock::now();
            pane.ReplaceListing(result, QString());
            shownAfter(start, turnOver == 0 ? handOver : handOverAgain, turnOver == 0 ? handOverStall : handOverAgainStall);
        }
        // F5: the folder listed again, unchanged and then a little changed, a row selected.
        pane.SelectItem(pane.TopRow()->Shown()[std::size_t(rows / 2)]->iName);
        start = std::chrono::steady_clock::now();
        pane.MergeListing(result);
        shownAfter(start, refresh, refreshStall);
        CFileInfoList changed(same);
        ChangeListing(changed);
        const auto changedResult = std::make_shared<const CFileInfoList>(std::move(changed));
        start = std::chrono::steady_clock::now();
        pane.MergeListing(changedResult);
        shownAfter(start, refreshChanged, refreshChangedStall);
        if (!pane.SelectedRow()) std::fprintf(stderr, "the selection was lost\n");
        // The same with a listing of the caller's own that it hands over (a Find's, an archive's).
        CFileInfoList own(same);
        start = std::chrono::steady_clock::now();
        pane.ReplaceListing(std::move(own), QString());
        shownAfter(start, handOverOwn, handOverOwnStall);
    }
    // A local folder of as many files: opened, read again unchanged and changed, and left for its parent.
    const char* localParent = std::getenv("BENCH_LOCAL_PARENT");
    const std::string folder = MakeLocalFolder(localParent && *localParent ? localParent : "/dev/shm", entries);
    std::vector<double> localOpen, localOpenStall, localSame, localSameStall, localChanged, localChangedStall,
        localUp, localUpStall;
    int localRows = 0;
    if (folder.empty()) std::fprintf(stderr, "could not make the local folder\n");
    for (int round = 0; round < kRounds && !folder.empty(); ++round) {
        testsupport::QuietPaneOwner owner;
        seams::ManualScheduler clock;
        testsupport::PaneServiceSet services;
        browser::NFileBrowser pane(services.For(owner, clock));
        pane.SetType(browser::kPaneLocal);
        pane.SortByColumnId(browser::kColumnName, false);
        browser::BrowserPaneView view(&pane);
        view.resize(900, 600);
        view.show();
        const std::string parent = std::filesystem::path(folder).parent_path().string();
        // Each turn of the event loop until `done` says so, and the paint after it.
        const auto until = [&](const std::function<void(std::function<void()>)>& begin, std::vector<double>& took,
                               std::vector<double>& held) {
            bool finished = false;
            const auto start = std::chrono::steady_clock::now();
            begin([&] { finished = true; });
            double longest = Seconds(start);
            QPixmap painted = view.grab();
            while (!finished) {
                const auto turn = std::chrono::steady_clock::now();
                QApplication::processEvents();
                if (finished) painted = view.grab();
                longest = std::max(longest, Seconds(turn));
            }
            QApplication::processEvents();
            took.push_back(Seconds(start));
            held.push_back(longest);
            longestOfAll = std::max(longestOfAll, longest);
        };
        std::vector<double> ignored, ignoredStall;
        const auto showFolder = [&](const std::string& path) {
            return [&pane, path](std::function<void()> done) {
                pane.ShowLocalFolderAsync(plat::FSSpec{1, path}, QString(),
                                          [done](browser::NFileBrowser::ELocalShow) { done(); });
            };
        };
        const auto reread = [&](std::function<void()> done) {
            pane.FolderChanged(QString::fromStdString(folder), std::move(done));
        };
        until(showFolder(parent), ignored, ignoredStall);
        until(showFolder(folder), localOpen, localOpenStall);
        localRows = pane.rowCount();
        if (localRows > 0) pane.SelectItem(pane.TopRow()->Shown()[std::size_t(localRows / 2)]->iName);
        until(reread, localSame, localSameStall);
        ChangeLocalFolder(folder, round);
        until(reread, localChanged, localChangedStall);
        if (!pane.SelectedRow()) std::fprintf(stderr, "the local selection was lost\n");
        until(showFolder(parent), localUp, localUpStall);
    }
    if (!folder.empty()) std::filesystem::remove_all(std::filesystem::path(folder).parent_path());

    const double showMedian = Median(show), resortMedian = Median(resort);
    std::printf("%d entries -> %d rows, sorted by name and shown: median %.3f s (goal %.1f s, %.0f%% of it)\n",
                entries, rows, showMedian, kShowGoalSeconds, 100 * showMedian / kShowGoalSeconds);
    std::printf("re-sorted by date, newest first, and shown:        median %.3f s (goal %.1f s, %.0f%% of it)\n",
                resortMedian, kResortGoalSeconds, 100 * resortMedian / kResortGoalSeconds);
    std::printf("an unchanged copy merged into the rows:            median %.3f s\n", Median(merge));
    std::printf("a listing handed over by the engine and shown:     median %.3f s\n", Median(handOver));
    std::printf("  the longest the window stood still meanwhile:    median %.3f s, longest %.3f s (goal %.1f s)\n",
                Median(handOverStall), Longest(handOverStall), kStallGoalSeconds);
    std::printf("the same again, in place of the rows it made:      median %.3f s\n", Median(handOverAgain));
    std::printf("  the longest the window stood still meanwhile:    median %.3f s, longest %.3f s (goal %.1f s)\n",
                Median(handOverAgainStall), Longest(handOverAgainStall), kStallGoalSeconds);
    std::printf("the same, a listing the caller hands over:         median %.3f s\n", Median(handOverOwn));
    std::printf("  the longest the window stood still meanwhile:    median %.3f s, longest %.3f s (goal %.1f s)\n",
                Median(handOverOwnStall), Longest(handOverOwnStall), kStallGoalSeconds);
    std::printf("F5, the listing unchanged:                         median %.3f s\n", Median(refresh));
    std::printf("  the longest the window stood still meanwhile:    median %.3f s, longest %.3f s (goal %.1f s)\n",
                Median(refreshStall), Longest(refreshStall), kStallGoalSeconds);
    std::printf("F5, %d entries gone, %d new and %d changed:       median %.3f s\n", kChangedEntries, kChangedEntries,
                kChangedEntries, Median(refreshChanged));
    std::printf("  the longest the window stood still meanwhile:    median %.3f s, longest %.3f s (goal %.1f s)\n",
                Median(refreshChangedStall), Longest(refreshChangedStall), kStallGoalSeconds);
    if (!localOpen.empty()) {
        std::printf("a local folder of %d files on tmpfs opened:       median %.3f s\n", localRows,
                    Median(localOpen));
        std::printf("  the longest the window stood still meanwhile:    median %.3f s, longest %.3f s (goal %.1f s)\n",
                    Median(localOpenStall), Longest(localOpenStall), kStallGoalSeconds);
        std::printf("read again, unchanged:                             median %.3f s\n", Median(localSame));
        std::printf("  the longest the window stood still meanwhile:    median %.3f s, longest %.3f s (goal %.1f s)\n",
                    Median(localSameStall), Longest(localSameStall), kStallGoalSeconds);
        std::printf("read again, %d files gone, %d new and %d grown:   median %.3f s\n", kChangedEntries,
                    kChangedEntries, kChangedEntries, Median(localChanged));
        std::printf("  the longest the window stood still meanwhile:    median %.3f s, longest %.3f s (goal %.1f s)\n",
                    Median(localChangedStall), Longest(localChangedStall), kStallGoalSeconds);
        std::printf("left for its parent:                               median %.3f s\n", Median(localUp));
        std::printf("  the longest the window stood still meanwhile:    median %.3f s, longest %.3f s (goal %.1f s)\n",
                    Median(localUpStall), Longest(localUpStall), kStallGoalSeconds);
    }
    std::printf("the longest the window stood still in any round:   %.3f s (goal %.1f s)\n", longestOfAll,
                kStallGoalSeconds);
    return 0;
}
