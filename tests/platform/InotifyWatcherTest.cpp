// The inotify watcher on real files: what an editor's save, a chmod, a
// removal and a folder's changes report.
#include "platform/InotifyWatcher.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

using plat::InotifyWatcher;

namespace {

class Folder {
public:
    Folder() {
        std::string pattern = "/tmp/ostrel-inotify-XXXXXX";
        if (mkdtemp(pattern.data())) fPath = pattern;
    }
    ~Folder() {
        const std::string command = "rm -rf '" + fPath + "'";
        if (!fPath.empty()) (void)std::system(command.c_str());
    }
    std::string operator/(const std::string& name) const { return fPath + "/" + name; }
    const std::string& path() const { return fPath; }

private:
    std::string fPath;
};

void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// Every bit reported per watch until `until` has reported something. The
// kernel keeps the order of its records, so what a test did before the
// change `until` sees has arrived by then: no test waits to see nothing.
std::map<int, std::uint32_t> Collect(InotifyWatcher& watcher, int until) {
    std::map<int, std::uint32_t> bits;
    // The records come at once; the deadline only allows for a loaded machine.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!bits.count(until) && std::chrono::steady_clock::now() < deadline) {
        for (const auto& event : watcher.ReadEvents()) bits[event.id] |= event.bits;
        if (!bits.count(until)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return bits;
}

std::uint32_t BitsFor(InotifyWatcher& watcher, int id) { return Collect(watcher, id)[id]; }

}  // namespace

TEST(InotifyWatcher, AnEditorSaveByRenameIsSeenAndTheWatchGoesOn) {
    Folder folder;
    Write(folder / "notes.txt", "one");
    InotifyWatcher watcher;
    EXPECT_EQ(watcher.Fd(), -1) << "no descriptor before the first watch";
    const int id = watcher.AddFile(folder / "notes.txt");
    ASSERT_GT(id, 0);
    ASSERT_GE(watcher.Fd(), 0);
    for (const char* text : {"two", "three"}) {
        Write(folder / "notes.txt.new", text);
        ASSERT_EQ(std::rename((folder / "notes.txt.new").c_str(), (folder / "notes.txt").c_str()), 0);
        const std::uint32_t bits = BitsFor(watcher, id);
        EXPECT_TRUE(bits & InotifyWatcher::kRename) << bits;
        EXPECT_FALSE(bits & InotifyWatcher::kRevoke) << bits;
    }
    // A write in place is seen on the file that replaced the first one.
    Write(folder / "notes.txt", "four");
    EXPECT_TRUE(BitsFor(watcher, id) & InotifyWatcher::kWrite);
}

TEST(InotifyWatcher, APermissionChangeReportsAttributesOnly) {
    Folder folder;
    Write(folder / "a.txt", "a");
    InotifyWatcher watcher;
    const int id = watcher.AddFile(folder / "a.txt");
    ASSERT_GT(id, 0);
    ASSERT_EQ(chmod((folder / "a.txt").c_str(), 0640), 0);
    EXPECT_EQ(BitsFor(watcher, id), std::uint32_t{InotifyWatcher::kAttributes});
    // Records of one change can arrive apart: a later write shows none was left behind.
    const int marker = watcher.AddFile(folder / "marker");
    Write(folder / "marker", "m");
    EXPECT_EQ(Collect(watcher, marker)[id], 0u);
}

TEST(InotifyWatcher, OtherFilesOfTheFolderAreNotReportedForAWatchedFile) {
    Folder folder;
    Write(folder / "a.txt", "a");
    InotifyWatcher watcher;
    const int a = watcher.AddFile(folder / "a.txt");
    const int b = watcher.AddFile(folder / "b.txt");
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    Write(folder / "c.txt", "c");
    Write(folder / "b.txt", "b");
    auto bits = Collect(watcher, b);
    EXPECT_NE(bits[b], 0u);
    EXPECT_EQ(bits[a], 0u);
    // Removing one watch of a shared folder keeps the other one.
    watcher.Remove(b);
    Write(folder / "a.txt", "aa");
    EXPECT_TRUE(BitsFor(watcher, a) & InotifyWatcher::kWrite);
}

TEST(InotifyWatcher, AFolderSeesItsOwnEntriesNotThoseOfItsSubFolders) {
    Folder folder;
    ASSERT_EQ(mkdir((folder / "sub").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((folder / "other").c_str(), 0700), 0);
    InotifyWatcher watcher;
    const int id = watcher.AddFolder(folder.path());
    const int other = watcher.AddFolder(folder / "other");
    ASSERT_GT(id, 0);
    Write(folder / "sub/inner.txt", "x");
    Write(folder / "other/marker.txt", "x");
    EXPECT_EQ(Collect(watcher, other)[id], 0u);
    Write(folder / "new.txt", "x");
    EXPECT_TRUE(BitsFor(watcher, id) & InotifyWatcher::kWrite);
}

TEST(InotifyWatcher, AFolderThatGoesEndsItsWatches) {
    Folder folder;
    ASSERT_EQ(mkdir((folder / "sub").c_str(), 0700), 0);
    InotifyWatcher watcher;
    const int id = watcher.AddFolder(folder / "sub");
    ASSERT_GT(id, 0);
    ASSERT_EQ(rmdir((folder / "sub").c_str()), 0);
    EXPECT_TRUE(BitsFor(watcher, id) & InotifyWatcher::kRevoke);
    EXPECT_EQ(watcher.AddFile(folder / "missing/x.txt"), -1);
    watcher.Remove(id);  // already gone: nothing happens
}

// The kernel's queue overflowed: every watch hears of it, whatever it
// watches; a record cut short by the end of the read gives nothing.
TEST(InotifyWatcher, AnOverflowRecordReachesEveryWatch) {
    Folder folder;
    Write(folder / "a.txt", "a");
    InotifyWatcher watcher;
    const int folderId = watcher.AddFolder(folder.path());
    const int fileId = watcher.AddFile(folder / "a.txt");
    ASSERT_GT(folderId, 0);
    ASSERT_GT(fileId, 0);
    inotify_event overflow{};
    overflow.wd = -1;
    overflow.mask = IN_Q_OVERFLOW;
    std::vector<char> records(sizeof overflow);
    std::memcpy(records.data(), &overflow, sizeof overflow);
    EXPECT_EQ(watcher.EventsOf(records.data(), records.size()),
              (std::vector<InotifyWatcher::Event>{{folderId, InotifyWatcher::kOverflow},
                                                  {fileId, InotifyWatcher::kOverflow}}));
    inotify_event named{};
    named.wd = -1;
    named.mask = IN_Q_OVERFLOW;
    named.len = 64;  // promises a name the read does not hold
    records.assign(sizeof named, 0);
    std::memcpy(records.data(), &named, sizeof named);
    EXPECT_EQ(watcher.EventsOf(records.data(), records.size()).size(), 2u);
    EXPECT_TRUE(watcher.EventsOf(records.data(), sizeof named - 1).empty());
}
