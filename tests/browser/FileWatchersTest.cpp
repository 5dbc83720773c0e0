// The debounced file watcher (NFWManager) and the folder watcher (SCEvents)
// on real files, their delays on a manual clock.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <fcntl.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "browser/InotifySource.h"
#include "browser/NFWManager.h"
#include "browser/SCEvents.h"
#include "PaneFixture.h"
#include "seams/ManualScheduler.h"
#include "support/WaitFor.h"

using browser::NFWManager;
using browser::SCEvents;
using namespace std::chrono_literals;

namespace {

void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// An editor's save: a new file renamed over the old one.
void SaveByRename(const std::string& path, const std::string& text) {
    Write(path + ".new", text);
    ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
}

// Serves the event loop until the watcher has taken the kernel's records
// (a check or a batch is due on the clock).
bool Arrived(const seams::ManualScheduler& clock, std::size_t timers = 1) {
    return testsupport::WaitFor([&] {
        QCoreApplication::processEvents();
        return clock.pendingCount() >= timers;
    });
}

// What a later, unrelated change shows: every record before it was taken.
void Settle(seams::ManualScheduler& clock, const panetest::TempFolder& folder) {
    NFWManager marker(clock);
    Write(folder / "marker", "0");
    ASSERT_TRUE(marker.AddFolder(QString::fromStdString(folder / "marker"), [] {}));
    const std::size_t before = clock.pendingCount();
    Write(folder / "marker", "1");
    ASSERT_TRUE(Arrived(clock, before + 1));
    // The earlier records were readable before the marker's: one more pass serves them all.
    QCoreApplication::processEvents();
}

struct FileWatch : testing::Test {
    void SetUp() override {
        path = folder / "notes.txt";
        Write(path, "first");
        // Written a while ago: a save within the file system's clock tick would keep its time.
        std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) - 10s);
        ASSERT_TRUE(watchers.AddFolder(QString::fromStdString(path), [this] { ++calls; }));
        // The time saves are measured against is read on the worker.
        ASSERT_TRUE(Looked());
    }
    // Serves the event loop until the worker answered every look at a file's time.
    bool Looked() {
        return testsupport::WaitFor([&] {
            QCoreApplication::processEvents();
            return !watchers.LooksPending();
        });
    }
    panetest::TempFolder folder;
    seams::ManualScheduler clock;
    NFWManager watchers{clock};
    std::string path;
    int calls = 0;
};

}  // namespace

TEST_F(FileWatch, ThreeEditorSavesInQuickSuccessionGiveOneCallASecondAfterTheLast) {
    SaveByRename(path, "second");
    ASSERT_TRUE(Arrived(clock));
    clock.advance(400ms);
    ASSERT_TRUE(Looked());
    SaveByRename(path, "third");
    clock.advance(400ms);
    ASSERT_TRUE(Looked());
    SaveByRename(path, "fourth");
    ASSERT_TRUE(Arrived(clock));
    Settle(clock, folder);
    clock.advance(999ms);
    ASSERT_TRUE(Looked());
    EXPECT_EQ(calls, 0);
    clock.advance(1ms);
    ASSERT_TRUE(Looked());
    EXPECT_EQ(calls, 1);
    clock.advance(10s);
    ASSERT_TRUE(Looked());
    EXPECT_EQ(calls, 1);
    // The watch lives on through the replacements: the next save is one more call.
    SaveByRename(path, "fifth");
    // Made within the file system's clock tick of the fourth, it could keep that one's time.
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + 1s);
    ASSERT_TRUE(Arrived(clock));
    clock.advance(NFWManager::kSettleDelay);
    ASSERT_TRUE(Looked());
    EXPECT_EQ(calls, 2);
}

// The file's time is read on the worker: a save made at once, before that
// read may have answered, is still one call.
TEST_F(FileWatch, ASaveRightAfterTheWatchBeganIsStillACall) {
    const std::string other = folder / "other.txt";
    Write(other, "first");
    std::filesystem::last_write_time(other, std::filesystem::last_write_time(other) - 10s);
    int saves = 0;
    ASSERT_TRUE(watchers.AddFolder(QString::fromStdString(other), [&] { ++saves; }));
    SaveByRename(other, "saved at once");
    ASSERT_TRUE(Arrived(clock));
    ASSERT_TRUE(Looked());
    clock.advance(NFWManager::kSettleDelay);
    ASSERT_TRUE(Looked());
    EXPECT_EQ(saves, 1);
}

TEST_F(FileWatch, APermissionChangeAloneGivesNoCall) {
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    Settle(clock, folder);
    clock.advance(5s);
    ASSERT_TRUE(Looked());
    EXPECT_EQ(calls, 0);
}

TEST_F(FileWatch, AWriteThatKeepsTheModificationTimeGivesNoCall) {
    struct stat before;
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    Write(path, "other");
    // The time is put back as it was: for the watcher nothing changed.
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    ASSERT_TRUE(Arrived(clock));
    clock.advance(5s);
    ASSERT_TRUE(Looked());
    EXPECT_EQ(calls, 0);
}

TEST_F(FileWatch, APathIsWatchedOnceAndOnlyAWatchedPathCanBeRemoved) {
    const QString watched = QString::fromStdString(path);
    EXPECT_FALSE(watchers.AddFolder(watched, [] {}));
    EXPECT_EQ(watchers.Count(), 1u);
    EXPECT_FALSE(watchers.RemoveFolder(QString::fromStdString(folder / "other.txt")));
    // A check already due is dropped with its watch.
    Write(path, "changed");
    ASSERT_TRUE(Arrived(clock));
    EXPECT_TRUE(watchers.RemoveFolder(watched));
    clock.advance(5s);
    ASSERT_TRUE(Looked());
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(watchers.Watches(watched));
}

namespace {

struct FolderWatch : testing::Test {
    void SetUp() override {
        ASSERT_EQ(mkdir((folder / "sub").c_str(), 0700), 0);
        ASSERT_EQ(mkdir((folder / "other").c_str(), 0700), 0);
    }
    QString Path(const std::string& name = "") const {
        return QString::fromStdString(name.empty() ? folder.path() : folder / name);
    }
    panetest::TempFolder folder;
    seams::ManualScheduler clock;
    QStringList reported;
    SCEvents events{clock, [this](const QString& path) { reported << path; }};
};

}  // namespace

TEST_F(FolderWatch, AFileCreatedIsReportedOnceTwoSecondsAfterTheFirstChange) {
    ASSERT_TRUE(events.StartWatchingPaths({Path() + "/"}));
    EXPECT_EQ(events.WatchedPaths(), QStringList{Path()});
    Write(folder / "new.txt", "1");
    ASSERT_TRUE(Arrived(clock));
    Write(folder / "new.txt", "12");
    Write(folder / "more.txt", "1");
    clock.advance(1999ms);
    EXPECT_TRUE(reported.isEmpty());
    clock.advance(1ms);
    EXPECT_EQ(reported, QStringList{Path()});
    clock.advance(10s);
    EXPECT_EQ(reported, QStringList{Path()});
}

TEST_F(FolderWatch, ASubFolderChangeIsNotReportedTwoFoldersEachReportTheirOwn) {
    ASSERT_TRUE(events.StartWatchingPaths({Path(), Path("other")}));
    Write(folder / "sub/inner.txt", "x");
    Write(folder / "other/a.txt", "x");
    ASSERT_TRUE(Arrived(clock));
    events.FlushEventStreamSync();
    EXPECT_EQ(reported, QStringList{Path("other")});
    reported.clear();
    Write(folder / "top.txt", "x");
    ASSERT_TRUE(Arrived(clock));
    clock.advance(SCEvents::kNotificationLatency);
    EXPECT_EQ(reported, QStringList{Path()});
}

TEST_F(FolderWatch, StartAndStopAnswerAsTheyDid) {
    EXPECT_FALSE(events.StartWatchingPaths({}));
    EXPECT_FALSE(events.IsWatchingPaths());
    EXPECT_FALSE(events.StopWatchingPaths());
    ASSERT_TRUE(events.StartWatchingPaths({Path()}));
    EXPECT_FALSE(events.StartWatchingPaths({Path("other")}));
    Write(folder / "a.txt", "x");
    ASSERT_TRUE(Arrived(clock));
    // What was gathered goes with the stop.
    EXPECT_TRUE(events.StopWatchingPaths());
    clock.advance(5s);
    EXPECT_TRUE(reported.isEmpty());
    EXPECT_FALSE(events.FlushEventStreamSync());
}

namespace {

// An overflow record as the kernel writes one when its queue is full.
std::vector<char> OverflowRecord() {
    inotify_event overflow{};
    overflow.wd = -1;
    overflow.mask = IN_Q_OVERFLOW;
    std::vector<char> bytes(sizeof overflow);
    std::memcpy(bytes.data(), &overflow, sizeof overflow);
    return bytes;
}

}  // namespace

// Two panes on two folders: one inotify instance for both, and each hears
// of a change in its own folder, whichever pane's read took the records.
TEST_F(FolderWatch, TwoWatchersShareOneInstanceAndEachReportsItsOwnFolder) {
    QStringList otherReported;
    SCEvents other{clock, [&](const QString& path) { otherReported << path; }};
    ASSERT_TRUE(events.StartWatchingPaths({Path("sub")}));
    ASSERT_TRUE(other.StartWatchingPaths({Path("other")}));
    browser::InotifySource probe([](const plat::InotifyWatcher::Event&) {});
    EXPECT_GE(probe.Fd(), 0);
    Write(folder / "sub/a.txt", "x");
    Write(folder / "other/b.txt", "x");
    ASSERT_TRUE(Arrived(clock, 2));
    clock.advance(SCEvents::kNotificationLatency);
    EXPECT_EQ(reported, QStringList{Path("sub")});
    EXPECT_EQ(otherReported, QStringList{Path("other")});
    // One watcher stopping leaves the other's watch working.
    ASSERT_TRUE(events.StopWatchingPaths());
    Write(folder / "other/c.txt", "x");
    ASSERT_TRUE(Arrived(clock));
    ASSERT_TRUE(other.FlushEventStreamSync());
    EXPECT_EQ(otherReported, (QStringList{Path("other"), Path("other")}));
}

// When the kernel drops events, every watched folder is reported, so each
// pane lists what it shows again.
TEST_F(FolderWatch, AnOverflowReportsEveryWatchedFolder) {
    QStringList otherReported;
    SCEvents other{clock, [&](const QString& path) { otherReported << path; }};
    ASSERT_TRUE(events.StartWatchingPaths({Path(), Path("sub")}));
    ASSERT_TRUE(other.StartWatchingPaths({Path("other")}));
    plat::InotifyWatcher* shared = browser::InotifySource::SharedWatcher();
    ASSERT_NE(shared, nullptr);
    const std::vector<char> record = OverflowRecord();
    browser::InotifySource::HandOut(shared->EventsOf(record.data(), record.size()));
    clock.advance(SCEvents::kNotificationLatency);
    EXPECT_EQ(reported, (QStringList{Path(), Path("sub")}));
    EXPECT_EQ(otherReported, QStringList{Path("other")});
}
