// A pane's folder may lie on a network mount that hangs, where a stat waits as
// long as the mount does: every main-thread stat under the test's folder is
// noted (support/MainThreadStats.h), as the question a hung mount would never answer.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <QCoreApplication>

#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "PaneFixture.h"
#include "browser/LocalFolderReads.h"
#include "browser/NFileBrowser.h"
#include "support/LocalFolders.h"
#define OSTREL_MAIN_THREAD_STAT_HOOKS
#include "support/MainThreadStats.h"
#include "support/PaneServices.h"
#include "support/WaitFor.h"

namespace {

using namespace browser;

class HungMount : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testsupport::MainThreadKnown());
        mkdir((folder / "docs").c_str(), 0755);
        mkdir((folder / "docs/inner").c_str(), 0755);
        panetest::WriteFile(folder / "docs/inner/deep.txt");
        panetest::WriteFile(folder / "docs/a.txt");
        pane = std::make_unique<NFileBrowser>(testsupport::PaneServices(owner, clock));
        pane->SetType(kPaneLocal);
        pane->SetupBrowser(true);
    }
    void TearDown() override { Watch(std::string()); }
    static void Watch(const std::string& prefix) { testsupport::WatchMainThreadStats(prefix); }
    static std::vector<std::string> Noted() { return testsupport::MainThreadStatsNoted(); }
    bool Serve(const std::function<bool()>& done) {
        return testsupport::WaitFor([&] {
            QCoreApplication::processEvents();
            return done();
        });
    }

    panetest::TempFolder folder;
    panetest::FakeOwner owner;
    seams::ManualScheduler clock;
    std::unique_ptr<NFileBrowser> pane;
};

// Shown, a sub-folder opened, the pane turned remote and back: the folders
// are read and watched with no look at them from the main thread.
TEST_F(HungMount, APaneShowsOpensAndWatchesItsFoldersWithoutLookingAtThemItself) {
    const std::string docs = folder / "docs";
    Watch(docs);
    std::vector<NFileBrowser::ELocalShow> ends;
    pane->ShowLocalFolderAsync(plat::FSSpec{1, docs}, QString(),
                               [&](NFileBrowser::ELocalShow shown) { ends.push_back(shown); });
    ASSERT_TRUE(Serve([&] { return !ends.empty(); }));
    ASSERT_EQ(ends, std::vector<NFileBrowser::ELocalShow>{NFileBrowser::ELocalShow::kShown});

    NFileBrowserRow* inner = pane->GetRowNamed(QStringLiteral("inner"));
    ASSERT_NE(inner, nullptr);
    ASSERT_TRUE(pane->canFetchMore(pane->IndexOfRow(inner)));
    pane->fetchMore(pane->IndexOfRow(inner));
    ASSERT_TRUE(Serve([&] { return inner->Listed(); }));
    pane->Expand(inner);
    EXPECT_NE(pane->GetRowNamed(QStringLiteral("inner/deep.txt")), nullptr);
    EXPECT_EQ(pane->WatchedPaths(), (QStringList{QString::fromStdString(docs), QString::fromStdString(docs + "/inner")}));

    pane->SetType(kPaneRemote);
    pane->SetType(kPaneLocal);
    EXPECT_EQ(Noted(), std::vector<std::string>{});
}

// A change of the shown folder is read again, and a folder gone from disk
// leaves for its parent, with every look at the disk on the worker.
TEST_F(HungMount, AChangedOrVanishedFolderIsLookedAtOnTheWorkerAlone) {
    const std::string docs = folder / "docs";
    ASSERT_TRUE(pane->ShowLocalFolder(plat::FSSpec{1, docs}));
    Watch(folder.path());
    panetest::WriteFile(docs + "/b.txt");
    bool merged = false;
    pane->FolderChanged(QString::fromStdString(docs), [&] { merged = true; });
    ASSERT_TRUE(Serve([&] { return merged; }));
    EXPECT_NE(pane->GetRowNamed(QStringLiteral("b.txt")), nullptr);

    std::filesystem::remove_all(docs);
    pane->FolderChanged(QString::fromStdString(docs));
    ASSERT_TRUE(Serve([&] { return pane->CurrentDirSpec().path == folder.path(); })) << pane->CurrentDirSpec().path;
    EXPECT_EQ(panetest::TopNames(*pane), std::vector<QString>{});  // docs was all the parent held
    EXPECT_EQ(Noted(), std::vector<std::string>{});
}

// Asked whether its folder changed since it was read (as after making an
// alias, for every local pane), the pane has the worker look at the folder's time.
TEST_F(HungMount, AskingWhetherTheFolderChangedIsAnsweredByTheWorker) {
    const std::string docs = folder / "docs";
    // The folder's time a while back, so a file added now moves it.
    const timespec earlier[2] = {{time(nullptr) - 60, 0}, {time(nullptr) - 60, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, docs.c_str(), earlier, 0), 0);
    ASSERT_TRUE(pane->ShowLocalFolder(plat::FSSpec{1, docs}));
    Watch(folder.path());
    const auto ask = [&] {
        std::optional<bool> read;
        pane->RefreshIfChanged([&](bool again) { read = again; });
        EXPECT_TRUE(Serve([&] { return read.has_value(); }));
        return read.value_or(false);
    };
    EXPECT_FALSE(ask());
    panetest::WriteFile(docs + "/b.txt");
    EXPECT_TRUE(ask());
    EXPECT_NE(pane->GetRowNamed(QStringLiteral("b.txt")), nullptr);
    EXPECT_EQ(Noted(), std::vector<std::string>{});
}

// Looks asked in order hand over in that order, whichever ends first: the
// first is held on its disk until the second's is handed back (its look is
// gone from the worker once the token it holds went).
TEST_F(HungMount, LooksAskedInOrderHandOverInOrderWhenALaterOneEndsFirst) {
    std::vector<int> handed;
    QObject receiver;
    browser::LocalFolderReads looks(receiver);
    std::promise<void> letFirstGo;
    std::shared_future<void> firstMayGo = letFirstGo.get_future().share();
    looks.AskInOrder([firstMayGo, &handed]() -> std::function<void()> {
        firstMayGo.wait();
        return [&handed] { handed.push_back(1); };
    });
    auto token = std::make_shared<int>(0);
    const std::weak_ptr<int> secondLooked = token;
    looks.AskInOrder([token = std::move(token), &handed]() -> std::function<void()> {
        return [&handed] { handed.push_back(2); };
    });
    looks.AskInOrder([&handed]() -> std::function<void()> { return [&handed] { handed.push_back(3); }; });
    ASSERT_TRUE(testsupport::WaitFor([&] { return secondLooked.expired(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(handed, std::vector<int>{}) << "a later look handed over before the first";
    letFirstGo.set_value();
    ASSERT_TRUE(Serve([&] { return handed.size() == 3; }));
    EXPECT_EQ(handed, (std::vector<int>{1, 2, 3}));
}

}  // namespace
