// A pane's folder may lie on a network mount that hangs, where a stat waits as
// long as the mount does. This binary puts its own stat calls in front of the
// C library's: each one the main thread makes for a path under the folder the
// test names is noted, as the question a hung mount would never answer, and
// then passed on. Workers may ask freely.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <QCoreApplication>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "PaneFixture.h"
#include "browser/NFileBrowser.h"
#include "support/LocalFolders.h"
#include "support/PaneServices.h"
#include "support/WaitFor.h"

namespace {

struct MainThreadLooks {
    std::mutex mutex;
    std::string folder;  // none: nothing is noted
    std::vector<std::string> paths;
    std::thread::id mainThread;
};

MainThreadLooks& Looks() {
    static MainThreadLooks looks;
    return looks;
}

// Runs before main(), on the main thread.
const bool gMainThreadKnown = [] {
    Looks().mainThread = std::this_thread::get_id();
    return true;
}();

void Note(const char* path) {
    if (!path) return;
    MainThreadLooks& looks = Looks();
    std::lock_guard<std::mutex> lock(looks.mutex);
    if (looks.folder.empty() || std::this_thread::get_id() != looks.mainThread) return;
    const std::string asked = path;
    if (asked.compare(0, looks.folder.size(), looks.folder) == 0) looks.paths.push_back(asked);
}

template <typename Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int statx(int dirfd, const char* path, int flags, unsigned int mask, struct statx* out) noexcept {
    static const auto next = Next<int (*)(int, const char*, int, unsigned int, struct statx*)>("statx");
    Note(path);
    return next(dirfd, path, flags, mask, out);
}

int stat(const char* path, struct stat* out) noexcept {
    static const auto next = Next<int (*)(const char*, struct stat*)>("stat");
    Note(path);
    return next(path, out);
}

int stat64(const char* path, struct stat64* out) noexcept {
    static const auto next = Next<int (*)(const char*, struct stat64*)>("stat64");
    Note(path);
    return next(path, out);
}

int lstat(const char* path, struct stat* out) noexcept {
    static const auto next = Next<int (*)(const char*, struct stat*)>("lstat");
    Note(path);
    return next(path, out);
}

int lstat64(const char* path, struct stat64* out) noexcept {
    static const auto next = Next<int (*)(const char*, struct stat64*)>("lstat64");
    Note(path);
    return next(path, out);
}

}  // extern "C"

namespace {

using namespace browser;

class HungMount : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gMainThreadKnown);
        mkdir((folder / "docs").c_str(), 0755);
        mkdir((folder / "docs/inner").c_str(), 0755);
        panetest::WriteFile(folder / "docs/inner/deep.txt");
        panetest::WriteFile(folder / "docs/a.txt");
        pane = std::make_unique<NFileBrowser>(testsupport::PaneServices(owner, clock));
        pane->SetType(kPaneLocal);
        pane->SetupBrowser(true);
    }
    void TearDown() override { Watch(std::string()); }
    static void Watch(const std::string& prefix) {
        std::lock_guard<std::mutex> lock(Looks().mutex);
        Looks().folder = prefix;
        Looks().paths.clear();
    }
    static std::vector<std::string> Noted() {
        std::lock_guard<std::mutex> lock(Looks().mutex);
        return Looks().paths;
    }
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

}  // namespace
