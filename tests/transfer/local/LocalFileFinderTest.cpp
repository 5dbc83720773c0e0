// The search worker: its hits wait in the finder for the window to take them;
// the window is told in batches, and takes every hit once, in the walk's order.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>

#include "LocalTrees.h"
#include "engine/LocalFinder.h"
#include "core/PortComm.h"
#include "platform/RunLoop.h"
#include "transfer/local/LocalFileFinder.h"

namespace localtest {
namespace {

constexpr double kLimitSeconds = 60.0;
// Batches by count only: no batch falls due by time during a test.
constexpr std::chrono::milliseconds kNeverByTime{std::chrono::hours(1)};

// The window's side: takes the hits when told and at the end.
class HitTaker {
public:
    explicit HitTaker(std::shared_ptr<CLocalFinder> finder) : fFinder(std::move(finder)) {
        static std::atomic<int> counter{0};
        fPortName = plat::UString::Lit("finder-test." + std::to_string(getpid()) + "." + std::to_string(++counter));
        fPort = CPortComm::CreateCommPort(this, fPortName, &HitTaker::Receive);
        fFinder->SetPortName(fPortName);
    }
    ~HitTaker() {
        plat::RunLoop::Current().ProcessPending();
        CPortComm::ReleaseCommPort(fPort);
    }
    HitTaker(const HitTaker&) = delete;
    HitTaker& operator=(const HitTaker&) = delete;

    bool WaitForEnd() { return plat::RunLoop::Current().RunUntil([this] { return fEnded; }, kLimitSeconds); }
    // Waits until at least `count` hits were taken.
    bool WaitForHits(std::size_t count) {
        return plat::RunLoop::Current().RunUntil([&] { return fTaken.size() >= count || fEnded; }, kLimitSeconds);
    }
    void Take() {
        for (SFoundItem& hit : fFinder->TakeFound()) fTaken.push_back(hit.item.path);
    }
    const std::vector<std::string>& Taken() const { return fTaken; }
    int Told() const { return fTold; }

private:
    static void Receive(plat::LocalPort&, std::int32_t id, const plat::Data*, void* info) {
        auto* self = static_cast<HitTaker*>(CPortComm::GetDestObject(info));
        if (!self) return;
        if (id == kMsgItemsReady) {
            ++self->fTold;
            self->Take();
        }
        if (id == kMsgEndOfJob) {
            self->Take();
            self->fEnded = true;
        }
    }

    std::shared_ptr<CLocalFinder> fFinder;
    plat::UString fPortName;
    CPortComm::PortRef fPort;
    bool fEnded = false;
    int fTold = 0;
    std::vector<std::string> fTaken;
};

// The walker's own order of the items a pattern matches below `folder`.
std::vector<std::string> WalkOrder(const std::string& folder, const char* pattern) {
    struct SCollect {
        std::vector<std::string> paths;
        static bool Found(void* context, const plat::FSSpec* item) {
            if (item) static_cast<SCollect*>(context)->paths.push_back(item->path);
            return false;
        }
    } collect;
    CMacFSFinder walker;
    walker.FindFileStart(plat::UString::Lit(pattern), &SCollect::Found, &collect, true);
    EXPECT_TRUE(walker.FindFiles(plat::FSSpec{1, folder}));
    return collect.paths;
}

class LocalFileFinderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fFolder.Ok());
        WriteFile(fFolder / "report.txt", "Hello World");
        WriteFile(fFolder / "report.md", "hello");
        WriteFile(fFolder / "old-report.txt", "helloworld");
        MakeFolder(fFolder / "hello");
        WriteFile(fFolder / "hello/report.txt", "say (HELLO) twice");
    }

    // The paths below the folder that were reported, sorted.
    std::vector<std::string> Find(const char* pattern, const char* text, bool recurse) {
        auto finder = std::make_shared<CLocalFinder>();
        HitTaker taker(finder);
        finder->SetFolder(plat::FSSpec{1, fFolder.Path()});
        finder->SetSearchForText(text, false, true);
        EXPECT_TRUE(finder->FindFile(plat::UString::Lit(pattern), recurse));
        EXPECT_TRUE(taker.WaitForEnd());
        EXPECT_TRUE(finder->IsFinished());
        fFoundNum = finder->GetFoundNum();
        std::vector<std::string> found;
        for (const std::string& hit : taker.Taken()) found.push_back(hit.substr(fFolder.Path().size() + 1));
        std::sort(found.begin(), found.end());
        return found;
    }

    TempFolder fFolder{kDiskBase};
    std::string fFoundNum;
};

TEST_F(LocalFileFinderTest, ALeadingOrTrailingStarLeavesThatEndOpen) {
    EXPECT_EQ(Find("report*", nullptr, true), (std::vector<std::string>{"hello/report.txt", "report.md", "report.txt"}));
    EXPECT_EQ(Find("*.txt", nullptr, true),
              (std::vector<std::string>{"hello/report.txt", "old-report.txt", "report.txt"}));
    EXPECT_EQ(Find("*.txt", nullptr, false), (std::vector<std::string>{"old-report.txt", "report.txt"}));
}

TEST_F(LocalFileFinderTest, TheContentSearchReportsOnlyFilesThatHoldTheText) {
    EXPECT_EQ(Find("*", "hello", true), (std::vector<std::string>{"hello/report.txt", "report.md", "report.txt"}));
    EXPECT_EQ(fFoundNum, "3 2") << "the hits, and the folders searched: the folder and hello";
}

// Hit counts around the batch size: every hit arrives once, in the walk's
// order, and the window is told once per full batch (the rest comes with the end).
TEST(LocalFileFinderBatches, EveryHitArrivesOnceInTheWalksOrderWithOneMessagePerFullBatch) {
    constexpr std::size_t kBatch = 4;
    const std::size_t counts[] = {0, 1, kBatch - 1, kBatch, kBatch + 1, 2 * kBatch, 2 * kBatch + 1, 10 * kBatch + 3};
    for (const std::size_t count : counts) {
        SCOPED_TRACE(count);
        TempFolder folder{kDiskBase};
        ASSERT_TRUE(folder.Ok());
        // Half in a subfolder, and files the pattern passes over between them.
        MakeFolder(folder / "sub");
        for (std::size_t i = 0; i < count; ++i) {
            WriteFile(folder / ((i % 2 ? "sub/hit-" : "hit-") + std::to_string(i) + ".txt"), "x");
            WriteFile(folder / ("other-" + std::to_string(i) + ".log"), "x");
        }
        const std::vector<std::string> expected = WalkOrder(folder.Path(), "*.txt");
        ASSERT_EQ(expected.size(), count);
        auto finder = std::make_shared<CLocalFinder>();
        HitTaker taker(finder);
        finder->SetBatching(SFindBatching{kBatch, kNeverByTime});
        finder->SetFolder(plat::FSSpec{1, folder.Path()});
        ASSERT_TRUE(finder->FindFile(plat::UString::Lit("*.txt"), true));
        ASSERT_TRUE(taker.WaitForEnd());
        EXPECT_EQ(taker.Taken(), expected);
        EXPECT_EQ(std::set<std::string>(taker.Taken().begin(), taker.Taken().end()).size(), count) << "none twice";
        EXPECT_EQ(taker.Told(), int(count / kBatch));
        EXPECT_EQ(finder->GetFoundNum(), std::to_string(count) + " 2");
    }
}

// A stop ends the walk; what was found before it is still there to take.
TEST(LocalFileFinderBatches, AStopEndsTheWalkAndKeepsWhatWasFound) {
    constexpr std::size_t kFiles = 3000;
    constexpr std::size_t kBatch = 10;
    TempFolder folder{kDiskBase};
    ASSERT_TRUE(folder.Ok());
    for (std::size_t i = 0; i < kFiles; ++i) WriteFile(folder / ("hit-" + std::to_string(i) + ".txt"), "");
    const std::vector<std::string> order = WalkOrder(folder.Path(), "*");
    auto finder = std::make_shared<CLocalFinder>();
    HitTaker taker(finder);
    finder->SetBatching(SFindBatching{kBatch, kNeverByTime});
    finder->SetFolder(plat::FSSpec{1, folder.Path()});
    ASSERT_TRUE(finder->FindFile(plat::UString::Lit("*"), true));
    ASSERT_TRUE(taker.WaitForHits(kBatch));
    finder->StopThread();
    ASSERT_TRUE(taker.WaitForEnd());
    const std::vector<std::string>& taken = taker.Taken();
    ASSERT_GE(taken.size(), kBatch);
    // Whatever the walk reached before it stopped: the walk's first hits, each once.
    ASSERT_LE(taken.size(), order.size());
    EXPECT_TRUE(std::equal(taken.begin(), taken.end(), order.begin()));
    EXPECT_EQ(finder->GetFoundNum().substr(0, finder->GetFoundNum().find(' ')), std::to_string(taken.size()));
}

}  // namespace
}  // namespace localtest
