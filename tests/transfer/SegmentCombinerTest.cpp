// The joins left for the next start: an entry of "Combine Info" is joined
// and removed, kept as waiting after a failed write, kept marked after a stop,
// and never leads the join outside the parts folder.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/resource.h>

#include <csignal>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "engine/SegmentParts.h"
#include "transfer/CombineList.h"
#include "transfer/SegmentCombiner.h"
#include "transfer/SegmentStore.h"

namespace {

namespace fs = std::filesystem;

// Each test plays a program start that finds joins left over from an earlier run. The fixture
// makes a temporary folder holding a parts folder and the path of a list file. Tests write part
// files with Part and an entry with Store, then give a SegmentCombiner its own CombineList on the
// same path. The list file is thus the one link between setup, combiner and check, so the parts
// and the entry must be written before combining starts. Stored then tells what the run left of
// the entry.
class Combiner : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's in place, so this must be a writable array
        // and not a pointer to a literal.
        char folder[] = "/tmp/segmentcombiner.XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        root = folder;
        parts = root + "/Segments";
        fs::create_directory(parts);
        listPath = root + "/Ostrel TM.plist";
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    // A part of one record at `start`.
    void Part(const std::string& name, std::uint64_t start, const std::string& bytes) {
        std::ofstream out(parts + "/" + name, std::ios::binary);
        unsigned char header[segmentparts::kHeaderSize];
        // The header carries the record's offset in the joined file and its length: "world" at 6
        // gives start 6, length 5. The stream closes on return, so the part is complete on disk
        // before a combiner reads it.
        segmentparts::EncodeHeader(start, bytes.size(), header);
        out.write(reinterpret_cast<const char*>(header), sizeof header);
        out << bytes;
    }
    void Store(const std::string& destination, const CombineList::SEntry& entry) {
        CombineList list(listPath);
        list.Record(destination, entry);
    }
    std::optional<CombineList::SEntry> Stored(const std::string& destination) {
        // A new list object reads the file again, so the answer is what was saved and not what the
        // combiner's own list holds in memory. A list that does not load also gives nullopt.
        CombineList list(listPath);
        // Held over both Locked calls, which leave the locking to their caller.
        std::lock_guard<std::mutex> guard(list.Mutex());
        if (!list.LoadLocked()) return std::nullopt;
        return list.EntryLocked(destination);
    }
    void RunToTheEnd(SegmentCombiner& combiner) {
        combiner.StartCombining();
        // The deadline keeps a join that hangs from blocking the test run: after 30 seconds the
        // loop ends, StopCombining is called and the checks that follow decide.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (combiner.Active() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        combiner.StopCombining();
    }
    std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string root;
    std::string parts;
    std::string listPath;
};

// A download joins into its working file: the join that makes it whole gives that file the
// destination's name; one whose download has ranges left (its row) leaves both as they are.
TEST_F(Combiner, AJoinIntoAWorkingFileRenamesItOnlyWhenTheDownloadIsWhole) {
    for (const bool rangesLeft : {false, true}) {
        SCOPED_TRACE(rangesLeft ? "ranges left" : "whole");
        // Each pass has its own destination, so the file finished in the first pass cannot be
        // taken for a result of the second.
        const std::string destination = root + "/movie" + (rangesLeft ? "-left" : "") + ".bin";
        const std::string working = segmentparts::WorkingPath(destination);
        std::ofstream(destination).flush();  // the empty stand-in
        std::ofstream(working).flush();
        Part("part.w1", 0, "hello ");
        Part("part.w2", 6, "world");
        Store(destination, {{"part.w1", "part.w2", "", ""}, CombineList::kWaiting});
        const std::string database = root + "/ftp.Segments";
        {
            // This block closes the store before the combiner is given the same database by its
            // path.
            SegmentStore store;
            ASSERT_TRUE(store.OpenFile(database)) << store.Problem();
            SegmentStore::SSegmentRow row;
            row.filePath = destination;
            row.fileSize = 20;
            row.server = CServerInfo();
            // The range starts at 0, is 20 bytes long and has 11 read, the length of "hello
            // world", so 9 bytes are still to come.
            row.segments[0] = {true, 0, 20, 11, 0};
            // In the other pass the database exists but has no row for this destination, and that
            // absence is what makes the download count as whole.
            if (rangesLeft) {
                ASSERT_TRUE(store.StoreSegInfo(destination.c_str(), row)) << store.Problem();
            }
        }
        CombineList list(listPath);
        SegmentCombiner combiner(list, parts);
        combiner.SetSegmentDatabase(database);
        RunToTheEnd(combiner);
        EXPECT_FALSE(Stored(destination));
        if (rangesLeft) {
            EXPECT_EQ(Read(working), "hello world");
            EXPECT_EQ(Read(destination), "");
        } else {
            EXPECT_FALSE(fs::exists(working));
            EXPECT_EQ(Read(destination), "hello world");
        }
    }
}

// Neither the destination nor a working file exists beforehand, so the combiner has to make the
// file itself: segmentjoin::Join on its own returns kMissing for an absent destination.
TEST_F(Combiner, AnEntryIsJoinedIntoItsFileAndForgotten) {
    const std::string destination = root + "/movie.bin";
    Part("part.a", 0, "hello ");
    Part("part.b", 6, "world");
    Store(destination, {{"part.a", "part.b", "", ""}, CombineList::kWaiting});
    CombineList list(listPath);
    SegmentCombiner combiner(list, parts);
    RunToTheEnd(combiner);
    EXPECT_EQ(Read(destination), "hello world");
    EXPECT_FALSE(Stored(destination));
    EXPECT_FALSE(fs::exists(parts + "/part.a"));
}

TEST_F(Combiner, AJoinThatFailsKeepsTheEntryWaitingWithItsParts) {
    // Files of this process may not grow past a few blocks: the join's writes fail.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with an error the join can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    const std::string destination = root + "/capped.bin";
    Part("part.a", 0, std::string(70000, 'x'));
    // The entry starts as kCombining, so the kWaiting expected below can only come from the failed
    // run.
    Store(destination, {{"part.a", "", "", ""}, CombineList::kCombining});
    rlimit capped = saved;
    // The limit holds for the whole process, so it is lowered only after the 70000-byte part is
    // written. Only the soft limit changes, which lets the test raise it again.
    capped.rlim_cur = 8192;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &capped), 0);
    CombineList list(listPath);
    SegmentCombiner combiner(list, parts);
    RunToTheEnd(combiner);
    // Restored before the checks, because a failing ASSERT leaves the test at once and later tests
    // would inherit the limit.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    std::signal(SIGXFSZ, oldHandler);
    const std::optional<CombineList::SEntry> kept = Stored(destination);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->state, CombineList::kWaiting);
    EXPECT_TRUE(fs::exists(parts + "/part.a"));
}

TEST_F(Combiner, AStopAtQuitKeepsTheEntryMarkedAndSaved) {
    const std::string destination = root + "/large.bin";
    // 64 MiB gives the join enough work that the stop right after the start comes before its end.
    Part("part.a", 0, std::string(64u << 20, 'y'));
    Store(destination, {{"part.a", "", "", ""}, CombineList::kWaiting});
    CombineList list(listPath);
    SegmentCombiner combiner(list, parts);
    combiner.StartCombining();
    combiner.StopCombining();
    EXPECT_FALSE(combiner.Active());
    const std::optional<CombineList::SEntry> kept = Stored(destination);
    ASSERT_TRUE(kept);
    // Stored as kWaiting, so the mark was set by this run and outlived the stop.
    EXPECT_EQ(kept->state, CombineList::kCombining);
    EXPECT_TRUE(fs::exists(parts + "/part.a"));
    // The next start finishes it.
    SegmentCombiner next(list, parts);
    RunToTheEnd(next);
    // Exactly the part's length: whatever went in before the stop is written over, not added to.
    EXPECT_EQ(fs::file_size(destination), 64u << 20);
    EXPECT_FALSE(Stored(destination));
}

TEST_F(Combiner, WithoutEntriesNoThreadRunsAndNothingIsWritten) {
    CombineList list(listPath);
    SegmentCombiner combiner(list, parts);
    combiner.StartCombining();
    // Can be checked without waiting, since no thread was started that could still be running.
    EXPECT_FALSE(combiner.Active());
    combiner.StopCombining();
    EXPECT_FALSE(fs::exists(listPath));
}

TEST_F(Combiner, PartsNamedOutsideThePartsFolderAreNeverRead) {
    const std::string outside = root + "/precious";
    std::ofstream(outside) << "keep me";
    const std::string destination = root + "/out.bin";
    // Seen from the parts folder this name leads to the existing file above, so a combiner that
    // followed it would find something to join and remove.
    Store(destination, {{"../precious", "", "", ""}, CombineList::kWaiting});
    CombineList list(listPath);
    SegmentCombiner combiner(list, parts);
    RunToTheEnd(combiner);
    EXPECT_EQ(Read(outside), "keep me");
    // The entry is dropped and not kept waiting, so the name is not tried again at the next start.
    EXPECT_FALSE(Stored(destination));
}

}  // namespace
