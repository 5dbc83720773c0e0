// The engine message sink: a table of synthetic messages (ids 0 to 17) and
// what each shows through the window's status strip, then the question
// hand-off, the minimised window's title, the segment progress arithmetic,
// the keep-alive rule and the folder-size poll.
#include "window/EngineMessageSink.h"

#include <cstring>

#include <gtest/gtest.h>

#include "FakeSink.h"
#include "seams/ManualScheduler.h"
#include "window/TransferTexts.h"

namespace {

using wndtest::FakePane;
using wndtest::FakeWindow;
using wndtest::PipeSender;

// Feeds EngineMessageSink payloads built by PortPayload and reads the outcome from FakePane and
// FakeWindow, which record what was shown. PipeSender plays the worker behind a message and reads
// back the answer it gets. Timers run on a ManualScheduler, so a poll or keep-alive fires only
// when a test advances it, while rates and intervals use the separate clock in the config. The
// segment arithmetic is also tested directly, without a sink. Bytes makes a text payload without
// the terminating zero.
plat::Data Bytes(const char* text) { return plat::Data(text, text + std::strlen(text)); }

// The clock stands still at 100 seconds, which keeps computed rates and waits repeatable. A test
// that needs elapsed time replaces it.
EngineMessageSink::Config TestConfig() {
    EngineMessageSink::Config config;
    config.leftLabel = QStringLiteral("Time left:");
    config.mainTitle = QStringLiteral("Ostrel");
    config.clock = [] { return 100.0; };
    return config;
}

// Rows are filled by position and may stop early; the defaults then demand that the remaining
// displays stay untouched. A field inserted in the middle would shift the values of the longer
// rows.
struct MessageCase {
    const char* name;
    int id;
    plat::Data payload;
    int command;  // the pane's running command
    // What the status strip and the pane show afterwards ("" = untouched).
    QString status = {}, time = {}, rate = {}, leftLabel = {}, icon = {};
    // No value means the tab's progress was not set at all, which differs from a progress of 0.
    std::optional<double> tab = std::nullopt;
    std::vector<std::string> bars = {};
    std::vector<std::string> transcript = {};
};

class Messages : public ::testing::TestWithParam<MessageCase> {};

TEST_P(Messages, ShowWhatTheirIdAndPayloadSay) {
    const MessageCase& c = GetParam();
    seams::ManualScheduler clock;
    FakeWindow window;
    FakePane pane;
    pane.asyncCommand = c.command;
    // FakeWindow fills both of the first two constructor parameters. Sink, window and pane are new
    // for each row, so no icon or progress carries over from another message.
    EngineMessageSink sink(window, window, clock, TestConfig());
    sink.MainThreadResponseHandler(c.id, &c.payload, &pane);

    EXPECT_EQ(pane.status, c.status);
    EXPECT_EQ(pane.time, c.time);
    EXPECT_EQ(pane.rate, c.rate);
    EXPECT_EQ(pane.leftLabel, c.leftLabel);
    // An empty icon in the row stands for "Adownload", the icon a pane shows when the message
    // leaves it alone.
    EXPECT_EQ(pane.icon, c.icon.isEmpty() ? QStringLiteral("Adownload") : c.icon);
    EXPECT_EQ(pane.tabProgress, c.tab);
    EXPECT_EQ(pane.bars.calls, c.bars);
    EXPECT_EQ(pane.transcript, c.transcript);
    EXPECT_TRUE(window.miniTitles.empty());  // not minimised: the title is never touched
    EXPECT_TRUE(window.questions.empty());
    EXPECT_TRUE(window.ends.empty());
}

// With all bits set, the time half reads 0xFFFF and both percentage bytes 0xFF. Ids 5 and 8 then
// show nothing, but id 7 still takes the time at face value: 65535 seconds is 18:12:15.
const std::uint32_t kNoFigures = 0xFFFFFFFF;

// In the progress messages the first word holds the seconds left in its upper 16 bits, then the
// job's percentage, then the item's in the lowest byte. So 30u << 16 | 60u << 8 | 40 shows "30
// sec" and sets the tab to 60. A job byte of 0xFF leaves the tab alone, and 250 is held at 100. A
// second word is the rate in bytes per second, where 2048 gives "2.0 kB/s". Id 12 counts only
// while a transfer command runs: 10 and 38 show it, 5 and 0 ignore it.
INSTANTIATE_TEST_SUITE_P(
    Ids, Messages,
    ::testing::Values(
        MessageCase{"Zero", 0, PortPayload::Words(0x00010203), 10},
        MessageCase{"Two", 2, PortPayload::Words(1), 10},
        MessageCase{"Three", 3, PortPayload::Words(1), 10},
        MessageCase{"ItemProgress", 5, PortPayload::Words(90u << 16 | 40), 10, "", "1:30 min"},
        MessageCase{"JobProgress", 6, PortPayload::Words(30u << 16 | 60u << 8 | 40), 10, "", "30 sec", "", "", "", 60.0},
        MessageCase{"JobUnknownStillTimes", 6, PortPayload::Words(30u << 16 | 0xFFu << 8 | 40), 10, "", "30 sec"},
        MessageCase{"ItemProgressRate", 7, PortPayload::Words(3700u << 16 | 5, 2048), 10, "", "1:01:40", "2.0 kB/s"},
        MessageCase{"NoFiguresRate", 7, PortPayload::Words(kNoFigures, 512), 10, "", "18:12:15", "0.5 kB/s"},
        MessageCase{"NoFiguresItem", 5, PortPayload::Words(kNoFigures), 10},
        MessageCase{"NoFiguresJobRate", 8, PortPayload::Words(kNoFigures, 512), 10},
        MessageCase{"JobProgressRate", 8, PortPayload::Words(5u << 16 | 250u << 8 | 7, 3 * 1024 * 1024), 10, "",
                    "5 sec", "3.0 MB/s", "", "", 100.0},
        MessageCase{"Name", 9, Bytes("report.pdf"), 10, "report.pdf", "", "", "Time left:"},
        MessageCase{"Transcript", 10, Bytes("\x02" "220 ready"), 0, "", "", "", "", "", std::nullopt, {},
                    {"\x02" "220 ready"}},
        MessageCase{"SegmentQuery", 11, PortPayload::Words(1), 10},
        MessageCase{"RateDuringDownload", 12, PortPayload::Words(75u << 16 | 0xFFFF, 100), 10, "", "1:15 min",
                    "100.0 B/s", "", "Aklepsydra"},
        MessageCase{"RateDuringSiteToSite", 12, PortPayload::Words(1u << 16 | 0xFFFF, 100), 38, "", "1 sec",
                    "100.0 B/s", "", "Aklepsydra"},
        MessageCase{"RateWhileListing", 12, PortPayload::Words(75u << 16 | 0xFFFF, 100), 5},
        MessageCase{"RateWhenIdle", 12, PortPayload::Words(75u << 16 | 0xFFFF, 100), 0},
        MessageCase{"SegmentsIndeterminate", 13, plat::Data(), 10, "", "", "", "", "", std::nullopt,
                    {"indeterminate"}},
        MessageCase{"SegmentsRemoved", 14, plat::Data(), 10, "", "", "", "", "", std::nullopt, {"remove"}},
        MessageCase{"SegmentsLaidOut", 15, plat::Data(), 10, "", "", "", "", "", std::nullopt, {"layout"}},
        MessageCase{"Seventeen", 17, PortPayload::Words(1), 10}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EngineMessageSink, EveryDownloadCommandTakesTheRateMessage) {
    // The loop runs past the highest transfer command, so a command wrongly added to the set fails
    // as well as a missing one.
    for (int command = 0; command < 60; ++command) {
        const bool transfer = command == 10 || command == 11 || command == 22 || command == 23 || command == 36 ||
                              command == 37 || command == 38;
        EXPECT_EQ(EngineMessageSink::IsTransferCommand(command), transfer) << command;
    }
}

TEST(EngineMessageSink, HourglassGivesWayToTheNextProgressMessage) {
    seams::ManualScheduler clock;
    FakeWindow window;
    FakePane pane;
    pane.asyncCommand = 10;
    EngineMessageSink sink(window, window, clock, TestConfig());
    const plat::Data rate = PortPayload::Words(10u << 16 | 0xFFFF, 100);
    sink.MainThreadResponseHandler(kMsgRateAndTimeLeft, &rate, &pane);
    // The hourglass is already up when this second message arrives. Saving the current icon again
    // would store the hourglass, and the progress message would have nothing else to go back to.
    sink.MainThreadResponseHandler(kMsgRateAndTimeLeft, &rate, &pane);
    EXPECT_EQ(pane.icon, "Aklepsydra");
    ASSERT_TRUE(pane.pTransImage);
    EXPECT_EQ(*pane.pTransImage, "Adownload");  // remembered once, not the hourglass
    // The payload has no figures to show; the arrival of a progress message is enough to restore
    // the icon.
    const plat::Data progress = PortPayload::Words(kNoFigures);
    sink.MainThreadResponseHandler(kMsgProgress, &progress, &pane);
    EXPECT_EQ(pane.icon, "Adownload");
    EXPECT_FALSE(pane.pTransImage);
}

TEST(EngineMessageSink, QuestionIsHandedOnWithATokenThatAnswersTheWorker) {
    seams::ManualScheduler clock;
    FakeWindow window;
    FakePane pane;
    EngineMessageSink sink(window, window, clock, TestConfig());
    PipeSender worker(kPortCommEngine);
    int request = 42;
    // The payload carries the addresses of worker and request, not copies, so both must outlive
    // the handling of the message.
    const plat::Data payload = PortPayload::Question(&worker, &request);
    ASSERT_EQ(payload.size(), 2 * sizeof(void*));  // two 8-byte addresses; no question number

    sink.MainThreadResponseHandler(kMsgQuestion, &payload, &pane);
    ASSERT_EQ(window.questions.size(), 1u);
    EXPECT_EQ(window.questions[0].kind, kPortCommEngine);
    EXPECT_EQ(window.questions[0].request, &request);
    // The handler returns before there is an answer; the worker gets one only through the token.
    EXPECT_EQ(worker.ReadAnswer(), -1);  // nothing yet: the sheet is up
    window.tokens[0]->answer(kAnswerYes);
    EXPECT_EQ(worker.ReadAnswer(), static_cast<int>(kAnswerYes));

    // A question whose sheet goes away unanswered is cancelled.
    sink.MainThreadResponseHandler(kMsgQuestion, &payload, &pane);
    // Dropping the last hold on an open token sends the cancel, so a worker is not left waiting
    // for a sheet that is gone.
    window.tokens.clear();
    EXPECT_EQ(worker.ReadAnswer(), static_cast<int>(kAnswerCancel));

    // A payload cut short names no sender: nothing is shown.
    const plat::Data shortPayload(payload.begin(), payload.begin() + 4);
    // Four bytes are less than one address, so the sink must check the size before reading a
    // sender. The count stays at the two earlier questions.
    sink.MainThreadResponseHandler(kMsgQuestion, &shortPayload, &pane);
    EXPECT_EQ(window.questions.size(), 2u);
}

TEST(EngineMessageSink, EndOfJobGoesByTheSendersKind) {
    seams::ManualScheduler clock;
    FakeWindow window;
    FakePane pane;
    EngineMessageSink sink(window, window, clock, TestConfig());
    // Kind 7 matches none of the three known senders, and its end must reach no handler.
    PipeSender engine(kPortCommEngine), copier(kPortCommLocalWorker), archive(kPortCommArchive), other(7);
    // Stands for an icon saved under the hourglass, so that the engine's end has something to
    // drop.
    pane.pTransImage = QStringLiteral("Aupload");
    for (PipeSender* sender : {&engine, &copier, &archive, &other}) {
        const plat::Data payload = PortPayload::EndOfJob(sender);
        ASSERT_EQ(payload.size(), sizeof(void*));
        sink.MainThreadResponseHandler(kMsgEndOfJob, &payload, &pane);
    }
    EXPECT_EQ(window.ends, (std::vector<std::string>{"engine", "copier", "archive"}));
    EXPECT_FALSE(pane.pTransImage);  // dropped by the engine's end, not shown again
    EXPECT_EQ(pane.icons, (std::vector<QString>{QString(), QString()}));  // cleared by copier and archive
}

TEST(EngineMessageSink, MinimisedTitleJoinsLeftThenRightWhicheverReportedLast) {
    seams::ManualScheduler clock;
    FakeWindow window;
    FakePane left, right;
    left.record.name = CString("Alpha");
    right.record.name = CString("Beta");
    right.left = false;
    // The title is joined from both panes, so each must be able to reach the other. The left flag,
    // not the order of messages, decides whose name comes first.
    left.opposite = &right;
    right.opposite = &left;
    EngineMessageSink sink(window, window, clock, TestConfig());
    // Without this the sink leaves the minimised title alone, as the message table above expects.
    sink.SetUpdateMiniTitle(true);

    // The title takes its figure from the lowest byte, here 30 and 70. The job byte is 0.
    const plat::Data leftProgress = PortPayload::Words(0xFFFFu << 16 | 30);
    const plat::Data rightProgress = PortPayload::Words(0xFFFFu << 16 | 70);
    sink.MainThreadResponseHandler(kMsgProgress, &leftProgress, &left);
    EXPECT_EQ(window.miniTitles.back(), "Alpha (30%)");
    sink.MainThreadResponseHandler(kMsgProgress, &rightProgress, &right);
    EXPECT_EQ(window.miniTitles.back(), "Alpha (30%) | Beta (70%)");
    // The left pane reports again, and the right pane's part is rebuilt from the 70 stored in its
    // pProgress.
    sink.MainThreadResponseHandler(kMsgProgress, &leftProgress, &left);
    EXPECT_EQ(window.miniTitles.back(), "Alpha (30%) | Beta (70%)");
    EXPECT_EQ(right.pProgress, 70);

    PipeSender engine(kPortCommEngine);
    const plat::Data end = PortPayload::EndOfJob(&engine);
    sink.MainThreadResponseHandler(kMsgEndOfJob, &end, &right);
    // The engine's end removes the right pane's percentage but keeps its name, and the left pane's
    // figure is unaffected.
    EXPECT_EQ(window.miniTitles.back(), "Alpha (30%) | Beta");

    // A local pane's copy ends: a local opposite gives the plain title.
    left.type = DocumentPane::kLocal;
    PipeSender copier(kPortCommLocalWorker);
    const plat::Data copyEnd = PortPayload::EndOfJob(&copier);
    sink.MainThreadResponseHandler(kMsgEndOfJob, &copyEnd, &right);
    EXPECT_EQ(window.miniTitles.back(), "Ostrel (1)");
    // Title and progress are both reset, so nothing of the finished copy is left to join into a
    // later title.
    EXPECT_FALSE(right.pMiniTitle);
    EXPECT_EQ(right.pProgress, 0);
}

TEST(EngineMessageSink, DropletWindowShowsTheJobInItsTotalProgress) {
    seams::ManualScheduler clock;
    FakeWindow window;
    window.droplet = true;
    FakePane pane;
    EngineMessageSink sink(window, window, clock, TestConfig());
    // The job byte is 45 and the item byte 10. The window's total must follow the job, not the
    // item.
    const plat::Data progress = PortPayload::Words(0xFFFFu << 16 | 45u << 8 | 10);
    sink.MainThreadResponseHandler(kMsgJobProgress, &progress, &pane);
    EXPECT_EQ(window.totalProgress, 45.0);
    EXPECT_EQ(pane.tabProgress, 45.0);
}

TEST(EngineMessageSink, SegmentMessagesNeedTheBarsAndSwitchTheTitleFollowing) {
    seams::ManualScheduler clock;
    FakeWindow window;
    FakePane pane;
    EngineMessageSink sink(window, window, clock, TestConfig());
    // Segment messages carry no data, so a null payload must be accepted here.
    sink.MainThreadResponseHandler(kMsgSegmentsRemoveAll, nullptr, &pane);
    EXPECT_TRUE(sink.UpdateMiniTitle());
    sink.MainThreadResponseHandler(kMsgSegmentsLayout, nullptr, &pane);
    EXPECT_FALSE(sink.UpdateMiniTitle());
    // Removing the bars switched title following on above. That it now stays off shows the message
    // is ignored for a pane without bars.
    pane.withBars = false;
    sink.MainThreadResponseHandler(kMsgSegmentsRemoveAll, nullptr, &pane);
    EXPECT_FALSE(sink.UpdateMiniTitle());
}

TEST(EngineMessageSink, SegmentBytesAddUpAndReportTheJob) {
    seams::ManualScheduler clock;
    FakeWindow window;
    FakePane pane;
    EngineMessageSink::Config config = TestConfig();
    // Ten seconds after the start times set below, which gives the rate and the wait their whole
    // numbers.
    config.clock = [] { return 110.0; };
    EngineMessageSink sink(window, window, clock, config);
    SegmentJobStats& stats = pane.bars.stats;
    stats.fileSize = 1000;
    stats.jobTotal = 1000;
    stats.sizeCounted = true;
    // Ten percent of the bar is kept for joining the segments. The tab figure worked out below is
    // 47.5 and is cut to a whole 47.
    stats.combineShare = 10;
    stats.rateStart = stats.etaStart = 100.0;
    // The last reports lie ten seconds back, so this one is due and is not held back as too soon.
    stats.lastSend = stats.lastRateSend = 100.0;

    const plat::Data report = PortPayload::SegmentProgress(2, 500.0);
    // A 4-byte segment number is followed directly by an 8-byte double. A plain struct of the two
    // would usually be padded to 16 bytes.
    ASSERT_EQ(report.size(), 12u);
    sink.MainThreadResponseHandler(kMsgSegmentProgress, &report, &pane);
    ASSERT_EQ(pane.bars.updates.size(), 1u);
    EXPECT_EQ(pane.bars.updates[0], (std::pair<int, double>(2, 500.0)));
    EXPECT_DOUBLE_EQ(stats.jobBytes, 500);
    EXPECT_DOUBLE_EQ(pane.bars.altBytes, 500);
    // frac 0.5: (100 - 10 * 0.5) * 0.5 = 47; 500 bytes in 10 s: 50 B/s, 10 s left.
    EXPECT_EQ(pane.tabProgress, 47.0);
    EXPECT_EQ(pane.rate, "50.0 B/s");
    EXPECT_EQ(pane.time, "10 sec");
    // The send time moves to the current clock, so the wait for the next report is counted from
    // this one.
    EXPECT_DOUBLE_EQ(stats.lastSend, 110.0);
}

TEST(SegmentProgress, JoiningNeverDividesByZeroAndStaysWithinTheBar) {
    struct Case {
        bool counted;
        double share;
        double percent;
        int jobPercent;
    };
    // With a counted size, joining fills the share evenly: share 10 at 50 percent gives 90 + 5 =
    // 95. Without one the sum can overshoot, and it is held at 100. Shares of 0 and 150 are here
    // because they would upset a division or push the start of the bar below 0.
    const Case cases[] = {
        {true, 10, 0, 90},    // all bytes in: the bar stands at 100 minus the share
        {true, 10, 100, 100},
        {true, 10, 50, 95},
        {false, 20, 0, 80},
        {false, 20, 100, 100},
        {false, 15, 100, 100},  // 85 + 100 / 6 = 101, kept at 100
        {true, 0, 40, 100},     // no share: joining is done
        {false, 0, 40, 100},
        {false, 150, 40, 0},    // a share beyond the bar
        {true, 10, 400, 100},   // a percentage beyond 100
    };
    for (const Case& c : cases) {
        SegmentJobStats stats;
        stats.sizeCounted = c.counted;
        stats.combineShare = c.share;
        // Every byte has arrived, so whatever is still missing from the bar can come only from the
        // joining.
        stats.fileSize = stats.jobTotal = stats.jobBytes = stats.fileBytes = 1000;
        const std::uint32_t word = segmentprogress::ForJoining(stats, c.percent);
        // Joining gives no time left, which the upper half marks with 0xFFFF.
        EXPECT_EQ(word >> 16, 0xFFFFu) << c.share << " " << c.percent;
        EXPECT_EQ(static_cast<int>((word >> 8) & 0xFF), c.jobPercent) << c.counted << " " << c.share << " " << c.percent;
        EXPECT_LE(word & 0xFF, 100u);
    }
    // A job without a total, or a file of size 0, still gives whole percentages.
    SegmentJobStats empty;
    empty.sizeCounted = true;
    // Zero of zero bytes reads as a finished file, 100 percent, instead of a division by zero. The
    // job's byte need only stay within 100.
    const segmentprogress::Report report = segmentprogress::ForBytes(empty, true, 1.0);
    EXPECT_EQ(report.word & 0xFF, 100u);
    EXPECT_LE((report.word >> 8) & 0xFF, 100u);

    // A wait too long for 16 bits stays a figure instead of reading as "none".
    SegmentJobStats slow;
    slow.fileSize = 1e12;
    // One byte of 1e12 leaves a wait far beyond 65535 seconds. It is held at 0xFFFE, one below the
    // value that means no time.
    slow.fileBytes = slow.jobBytes = 1;
    const segmentprogress::Report crawl = segmentprogress::ForBytes(slow, false, 1000.0);
    EXPECT_EQ(crawl.word >> 16, 0xFFFEu);
    // The true share is far below one percent, yet the item reads 1 and not 0.
    EXPECT_EQ(crawl.word & 0xFF, 1u);
    EXPECT_EQ(crawl.id, static_cast<unsigned>(kMsgProgressRate));  // more than 4 s since the last rate
}

// A code without a protocol of its own gets the FTP engine, and is kept alive as FTP is.
TEST(EngineMessageSink, KeepAliveSendsNoopOnlyForFtpSftpAndFtps) {
    struct Case {
        int protocol;
        bool sends;
    };
    // Codes 7 and 20 are the ones without a protocol of their own, and they behave like 0. The
    // codes 4, 10, 11 and 12 must stay silent.
    const Case cases[] = {{0, true},   {1, true},   {2, true},   {4, false}, {10, false},
                          {11, false}, {12, false}, {7, true},   {20, true}};
    for (const Case& c : cases) {
        seams::ManualScheduler clock;
        FakeWindow window;
        FakePane pane;
        pane.record.protocol = static_cast<std::int16_t>(c.protocol);
        EngineMessageSink sink(window, window, clock, TestConfig());
        sink.ArmKeepAlive(&pane, 30);
        sink.ArmKeepAlive(&pane, 5);  // one timer per pane
        // Sixty seconds at an interval of 30 give exactly two commands. Had the second call
        // replaced the timer with one of 5 seconds there would be 12, and with both running 14.
        clock.advance(std::chrono::seconds(60));
        const std::vector<int> expected = c.sends ? std::vector<int>{28, 28} : std::vector<int>{};
        EXPECT_EQ(window.begun, expected) << c.protocol;
    }
    seams::ManualScheduler clock;
    FakeWindow window;
    FakePane pane;
    EngineMessageSink sink(window, window, clock, TestConfig());
    sink.ArmKeepAlive(&pane, 30);
    // A tick while the window closes must begin nothing.
    window.closing = true;
    clock.advance(std::chrono::seconds(30));
    pane.engine = false;
    // The window is open again, so only the missing engine can hold back the second tick.
    window.closing = false;
    clock.advance(std::chrono::seconds(30));
    EXPECT_TRUE(window.begun.empty());
    // The timer is dropped by hand; after that the scheduler must hold nothing that still refers
    // to the pane.
    sink.DropKeepAlive(&pane);
    EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST(EngineMessageSink, FolderSizePollShowsSizesAndADashForUnknownOnes) {
    seams::ManualScheduler clock;
    FakeWindow window;
    FakePane pane;
    EngineMessageSink sink(window, window, clock, TestConfig());
    seams::FakeFolderSizer& sizer = pane.sizer;
    sizer.waiting = {"/a", "/b", "/c"};
    // The poll comes every 200 ms, so each advance below is one look at the sizer.
    sink.StartCounterTimer(&pane);
    clock.advance(std::chrono::milliseconds(200));  // not finished yet
    EXPECT_TRUE(sizer.shown.empty());

    sizer.finished = true;
    sizer.result = 4096;
    clock.advance(std::chrono::milliseconds(200));
    EXPECT_EQ(sizer.shown["/a"], "4096");
    // The same poll that shows the size of "/a" also starts on the next waiting folder.
    EXPECT_EQ(sizer.sized, std::vector<std::string>{"/b"});

    sizer.finished = true;
    // A folder that could not be sized shows a dash, and the poll carries on with "/c".
    sizer.result = FolderSizer::kNoResult;
    clock.advance(std::chrono::milliseconds(200));
    EXPECT_EQ(sizer.shown["/b"], "-");

    sizer.finished = true;
    sizer.result = 1;
    sizer.stop = true;  // told to stop: what is left shows "-"
    // A folder queued after the stop must get its dash too, or it would wait for a size that never
    // comes.
    sizer.waiting.push_back("/d");
    clock.advance(std::chrono::milliseconds(200));
    EXPECT_EQ(sizer.shown["/c"], "-");
    EXPECT_EQ(sizer.shown["/d"], "-");
    // The list is sorted again once, at the end, and not after each folder.
    EXPECT_EQ(sizer.resorts, 1);
    EXPECT_FALSE(sink.CounterTimerRunning(&pane));
    // With nothing left to size, the poll removes its own timer.
    EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST(EngineMessageSink, TimeAndRateTextsFollowTheProgramsOneRule) {
    EXPECT_EQ(window::ConvertTimeLeft(0), "0 sec");
    EXPECT_EQ(window::ConvertTimeLeft(59), "59 sec");
    EXPECT_EQ(window::ConvertTimeLeft(61), "1:01 min");
    EXPECT_EQ(window::ConvertTimeLeft(3600), "1:00:00");
    EXPECT_EQ(window::ConvertTransRate(0, "link"), "0.0 B/s");
    EXPECT_EQ(window::ConvertTransRate(1536, "link"), "1.5 kB/s");
    // The largest 32-bit rate is one byte short of 4096 MB and rounds up to it. "link" appears in
    // none of these results, as it is used only for the special rate tested below.
    EXPECT_EQ(window::ConvertTransRate(0xFFFFFFFF, "link"), "4096.0 MB/s");
}

TEST(EngineMessageSink, ARateWhileALinkIsFollowedShowsTheLinkingText) {
    seams::ManualScheduler clock;
    FakeWindow window;
    FakePane pane;
    pane.asyncCommand = 10;
    EngineMessageSink::Config config = TestConfig();
    config.linkingText = QStringLiteral("following a link");
    EngineMessageSink sink(window, window, clock, config);
    // kRateFollowingLink takes the place of a real rate and selects the configured text. The 5
    // seconds in the first word are still shown as usual.
    const plat::Data rate = PortPayload::Words(5u << 16 | 0xFFFF, window::kRateFollowingLink);
    sink.MainThreadResponseHandler(kMsgRateAndTimeLeft, &rate, &pane);
    EXPECT_EQ(pane.rate, "following a link");
    EXPECT_EQ(pane.time, "5 sec");
}

}  // namespace
