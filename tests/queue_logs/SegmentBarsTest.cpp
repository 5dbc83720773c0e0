/*
 * Checks how a progress bar manager puts per-segment bars over one single bar, using fake bars
 * that just store what they are told. The tests write the action wanted for a segment into the
 * shared segment records and send the layout message, which acts on those records. Progress
 * messages then add bytes to a segment and move its bar. Segment numbers start at 1, while the
 * `segments` array behind them starts at 0.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/PortComm.h"
#include "queue/NFTPProgressbarManager.h"

namespace {

// A bar without a widget: the setters write plain fields that the tests read back. Copies are
// listed in `made` as raw pointers while the returned unique_ptr owns them, so an entry dangles
// once its bar is freed.
class FakeBar final : public SegmentBar {
public:
    explicit FakeBar(QRectF frame, std::vector<FakeBar*>* made) : frame(frame), made(made) {}
    QRectF frame;
    double value = 0;
    bool indeterminate = false;
    bool shown = true;
    int spins = 0;
    std::vector<FakeBar*>* made;

    QRectF Frame() const override { return frame; }
    void SetFrame(const QRectF& f) override { frame = f; }
    double Value() const override { return value; }
    void SetValue(double v) override { value = v; }
    bool IsIndeterminate() const override { return indeterminate; }
    void SetIndeterminate(bool on) override { indeterminate = on; }
    void SetShown(bool on) override { shown = on; }
    void StartProgress() override { ++spins; }
    void StopProgress() override {}
    void Redraw() override {}
    // Takes x and width from `at` but y and height from this bar, and comes out one narrower than
    // asked: a width of 52 gives 51. The raw pointer is noted before ownership leaves with the
    // return.
    std::unique_ptr<SegmentBar> DuplicateProgress(const QRectF& at) override {
        auto bar = std::make_unique<FakeBar>(QRectF(at.x(), frame.y(), at.width() - 1, frame.height()), made);
        made->push_back(bar.get());
        return bar;
    }
};

class SegmentBars : public testing::Test {
protected:
    void SetUp() override {
        // The 100.0 is the start against which `now` (110) is measured, so ten seconds have passed
        // in the estimate.
        manager.SetupProgressbarManagerForMTM({[] { return false; }, [] { return 100.0; }}, &single);
        manager.SetClock([this] { return now; });
    }
    // Lays out `count` equal segments of a 1,000,000-byte file each.
    void LayOut(int count, int action) {
        // The left edges are 10, 60, 110 and 160 for four segments.
        for (int segment = 1; segment <= count; ++segment) {
            manager.Segments().SetBar(segment, action, 10 + (segment - 1) * 50, 52, 1'000'000);
        }
        EXPECT_TRUE(manager.HandleMessage(kMsgSegmentsLayout, nullptr));
    }
    void Progress(std::uint32_t segment, double bytes) {
        const plat::Data payload = PortPayload::SegmentProgress(segment, bytes);
        EXPECT_TRUE(manager.HandleMessage(kMsgSegmentProgress, &payload));
    }

    // The order of these members matters: `single` takes the address of `made`, and `manager` is
    // given the address of `single`. Members are destroyed in reverse, so the manager goes before
    // what it points to.
    std::vector<FakeBar*> made;
    FakeBar single{QRectF(10, 6, 200, 14), &made};
    NFTPProgressbarManager manager;
    double now = 110;
};

TEST_F(SegmentBars, FourSegmentsGiveFourBarsOverTheSingleOne) {
    LayOut(4, kBarMake);
    ASSERT_EQ(manager.SegmentBars().size(), 4u);
    for (int segment = 1; segment <= 4; ++segment) {
        const QRectF frame = manager.BarOfSegment(segment)->Frame();
        EXPECT_EQ(frame.x(), 10 + (segment - 1) * 50);
        EXPECT_EQ(frame.width(), 51);
        EXPECT_EQ(frame.y(), single.frame.y());
        EXPECT_EQ(frame.height(), single.frame.height());
    }
}

TEST_F(SegmentBars, AQuarterOfTheRangeShowsTwentyFivePercentAndAnEstimate) {
    LayOut(2, kBarMake);
    Progress(2, 250'000);
    EXPECT_DOUBLE_EQ(manager.BarOfSegment(2)->Value(), 25.0);
    EXPECT_DOUBLE_EQ(manager.BarOfSegment(1)->Value(), 0.0);
    const SSegmentRecord& record = manager.Segments().segments[1];
    EXPECT_TRUE(record.durationChanged);
    EXPECT_EQ(record.estimatedDuration, 40u);  // 25,000 B/s over 1,000,000 B
    // Byte counts add up and the result tells whether the range is complete: 250,000 + 500,000
    // falls short, and another 250,000 reaches 1,000,000.
    EXPECT_FALSE(manager.UpdateProgress(2, 500'000));
    EXPECT_TRUE(manager.UpdateProgress(2, 250'000));
    // More than the range never draws past a full bar.
    EXPECT_TRUE(manager.UpdateProgress(2, 400'000));
    EXPECT_DOUBLE_EQ(manager.BarOfSegment(2)->Value(), 100.0);
}

TEST_F(SegmentBars, SegmentsOutsideOneToFourChangeNothing) {
    LayOut(4, kBarMake);
    // 0 and 5 lie just outside the range, and 0xFFFFFFFF becomes -1 when read as a signed int.
    // Progress still expects each message to be accepted.
    for (std::uint32_t segment : {0u, 5u, 0xFFFFFFFFu}) {
        Progress(segment, 500'000);
    }
    for (SegmentBar* bar : manager.SegmentBars()) {
        EXPECT_EQ(bar->Value(), 0);
    }
    EXPECT_EQ(single.value, 0);
    // Three bytes are too few even for the 32-bit segment number.
    const plat::Data shortPayload{1, 2, 3};
    manager.HandleMessage(kMsgSegmentProgress, &shortPayload);
    EXPECT_EQ(manager.BarOfSegment(1)->Value(), 0);
}

TEST_F(SegmentBars, ASecondLayoutOnlyMovesAndWidensKeepingTheHeight) {
    LayOut(1, kBarMake);
    // A height of 9 differs from the single bar's 14, so the check below can tell which of the two
    // a resize keeps.
    manager.BarOfSegment(1)->SetFrame(QRectF(10, 6, 51, 9));
    manager.Segments().SetBar(1, kBarResize, 30, 120, 1'000'000);
    manager.HandleMessage(kMsgSegmentsLayout, nullptr);
    EXPECT_EQ(made.size(), 1u);
    EXPECT_EQ(manager.BarOfSegment(1)->Frame(), QRectF(30, 6, 120, 9));
}

TEST_F(SegmentBars, RemovingAllRestoresTheSingleBarAtItsSavedPlace) {
    LayOut(3, kBarMake);
    // Moved after the layout: x and width must return to 10 and 200, while y stays at the new 8.
    single.frame = QRectF(40, 8, 90, 14);
    EXPECT_TRUE(manager.HandleMessage(kMsgSegmentsRemoveAll, nullptr));
    EXPECT_TRUE(manager.SegmentBars().empty());
    EXPECT_EQ(single.frame, QRectF(10, 8, 200, 14));
    EXPECT_EQ(single.spins, 1);
    for (FakeBar* bar : made) {
        (void)bar;  // freed with their records
    }
    EXPECT_EQ(manager.BarOfSegment(1), nullptr);
}

TEST_F(SegmentBars, IndeterminateReachesEveryBar) {
    LayOut(2, kBarMake);
    manager.HandleMessage(kMsgSegmentsIndeterminate, nullptr);
    EXPECT_TRUE(single.indeterminate);
    for (SegmentBar* bar : manager.SegmentBars()) {
        EXPECT_TRUE(bar->IsIndeterminate());
    }
    NFTPProgressbarManager bare;
    EXPECT_FALSE(bare.SetAllProgressIndicatorState(true));
}


TEST_F(SegmentBars, ARangeTakenOverCarriesItsBarOnWithTheNewSegment) {
    LayOut(4, kBarMake);
    Progress(3, 500'000);
    {
        // The fields are written directly, so the test takes the lock itself. The block ends
        // before the next manager call, because a std::mutex must not be locked twice by one
        // thread.
        std::lock_guard<std::mutex> guard(manager.Segments().lock);
        SSegmentRecord& taker = manager.Segments().segments[0];
        taker.action = kBarAdopt;
        taker.adopt = 3;
    }
    SegmentBar* third = manager.BarOfSegment(3);
    manager.HandleMessage(kMsgSegmentsLayout, nullptr);
    EXPECT_EQ(manager.BarOfSegment(1), third);
    EXPECT_EQ(manager.BarOfSegment(3), nullptr);
    // The 500,000 bytes counted for segment 3 came along with its bar, so 250,000 more make 75
    // percent.
    Progress(1, 250'000);
    EXPECT_DOUBLE_EQ(third->Value(), 75.0);
    // The bar segment 1 had before stays in the list, though no segment number leads to it now.
    EXPECT_EQ(manager.SegmentBars().size(), 4u);
}

TEST_F(SegmentBars, ASplitAddsABarBesideTheOldOneAndADroppedSegmentMovesNothing) {
    LayOut(2, kBarMake);
    Progress(1, 1'000'000);
    SegmentBar* first = manager.BarOfSegment(1);
    // The first segment is done and takes the upper half of the second one's rest.
    manager.Segments().SetBar(2, kBarResize, 60, 30, 600'000);
    manager.Segments().SetBar(1, kBarMake, 90, 22, 400'000);
    manager.HandleMessage(kMsgSegmentsLayout, nullptr);
    ASSERT_EQ(manager.SegmentBars().size(), 3u);
    EXPECT_NE(manager.BarOfSegment(1), first);
    EXPECT_DOUBLE_EQ(first->Value(), 100.0);
    EXPECT_EQ(manager.BarOfSegment(1)->Frame().x(), 90);
    // The new range counts from zero: 100,000 of 400,000 bytes is 25 percent.
    Progress(1, 100'000);
    EXPECT_DOUBLE_EQ(manager.BarOfSegment(1)->Value(), 25.0);
    {
        std::lock_guard<std::mutex> guard(manager.Segments().lock);
        manager.Segments().segments[1].action = kBarDrop;
    }
    SegmentBar* second = manager.BarOfSegment(2);
    manager.HandleMessage(kMsgSegmentsLayout, nullptr);
    Progress(2, 300'000);
    EXPECT_EQ(manager.BarOfSegment(2), nullptr);
    EXPECT_DOUBLE_EQ(second->Value(), 0.0);
}

}  // namespace
