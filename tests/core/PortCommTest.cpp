/*
 * Exercises the channel that carries progress, names, transcript lines and questions from a sender
 * to a port, and the pipe that brings answers back. The port's callback stores messages in
 * `delivered`, but they arrive only while the test thread serves its run loop, through Take,
 * ProcessPending or RunUntil. Simple senders share that thread and use a clock set by hand, so
 * rates and times come out exact. Later fixtures keep the queue full, swap the pipe's contents or
 * start real workers, which block on a question until Signal writes an answer.
 */
#include "core/PortComm.h"
#include "core/ProgressWord.h"

#include <gtest/gtest.h>

#include "support/WaitFor.h"
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/XThread.h"
#include "platform/RunLoop.h"

namespace {

using testsupport::kGenerousSeconds;
// Far above the LastProgressTime of 0 that a new sender starts with, so its first progress message
// is not held back by the throttle.
constexpr double kStartTime = 1000.0;
constexpr std::uint64_t kTwentyHours = 20 * 3600;  // 72000: 6464 in 16 bits

using testsupport::WaitFor;

// A sender on the test thread with a clock the test moves by hand.
class TestComm : public CPortComm {
public:
    TestComm() : CPortComm(kPortCommEngine) {
        // The clock reads clockNow through `this`, so the object has to stay where it was built;
        // MakeComm therefore hands it out behind a pointer.
        SetClock([this] { return clockNow; });
        // These tests read each message as soon as it is sent; batching has tests of its own.
        SPortCommTimings timings = Timings();
        timings.messageBatchDelay = 0;
        SetTimings(timings);
    }
    // Counting the calls lets a test tell a send that was retried from one that gave up at its
    // first time-out.
    bool UserStopRequest() override {
        ++stopAsks;
        return stop.load();
    }
    using CPortComm::PipeReadEnd;

    std::atomic<bool> stop{false};
    std::atomic<int> stopAsks{0};
    // Unlike the two members above, this is a plain double, so a test must not move it while
    // another thread is sending.
    double clockNow = kStartTime;
};

struct Delivered {
    std::int32_t id;
    // Empty when the message came without a payload, which is not the same as a payload of no
    // bytes.
    std::optional<plat::Data> payload;
};

// Reads the 32-bit word at an index, counted in words and not bytes. A missing or short payload
// marks the test as failed but still returns 0, so the caller's own comparison runs as well.
std::uint32_t WordOf(const Delivered& message, std::size_t index) {
    std::uint32_t word = 0;
    EXPECT_TRUE(PortPayload::ReadWord(message.payload ? &*message.payload : nullptr, index, &word));
    return word;
}

// A receiving port on the test thread that records every message.
class PortCommTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The running test's name is part of the port name, because a name that is already taken
        // would be refused.
        portName = plat::UString::Lit(std::string("pc.") +
                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        port = CPortComm::CreateCommPort(this, portName, &PortCommTest::Receive);
        ASSERT_TRUE(port);
        // The sender comes after the port: SetPortName looks the port up at once and prints an
        // error if nobody listens under that name.
        comm = MakeComm();
    }
    void TearDown() override {
        // Release first, then drain. Messages still queued are delivered by ProcessPending, and
        // after the release GetDestObject gives them null instead of a fixture about to be
        // destroyed.
        CPortComm::ReleaseCommPort(port);
        plat::RunLoop::Current().ProcessPending();
    }

    // `info` is not the fixture itself but a cell that leads to it, which is why it goes through
    // GetDestObject and is not cast directly.
    static void Receive(plat::LocalPort&, std::int32_t id, const plat::Data* payload, void* info) {
        auto* self = static_cast<PortCommTest*>(CPortComm::GetDestObject(info));
        if (!self) return;  // released: nobody to tell
        Delivered message{id, std::nullopt};
        // The bytes are copied because the tests look at `delivered` after this callback has
        // returned.
        if (payload) message.payload = *payload;
        self->delivered.push_back(message);
    }

    // Each call gives a sender with counters and throttles of its own on the same port, so a loop
    // over cases can start afresh each time.
    std::unique_ptr<TestComm> MakeComm() {
        auto made = std::make_unique<TestComm>();
        made->SetPortName(portName);
        return made;
    }

    // Delivers what is queued and hands it over.
    std::vector<Delivered> Take() {
        plat::RunLoop::Current().ProcessPending();
        std::vector<Delivered> taken;
        // The swap leaves `delivered` empty, so the next Take returns only what came after this
        // one.
        taken.swap(delivered);
        return taken;
    }

    plat::UString portName;
    CPortComm::PortRef port;
    std::vector<Delivered> delivered;
    std::unique_ptr<TestComm> comm;
};

// ---- Pure computations

TEST(PortProgress, WordLayouts) {
    using namespace PortProgress;
    // The seconds go in the upper 16 bits and wrap: 72000 - 65536 = 6464. The lower half is cut
    // the same way, so 0x12345 becomes 0x2345 and cannot spill into the seconds.
    EXPECT_EQ(WordA(kTwentyHours, 37), (6464u << 16) | 37u);
    EXPECT_EQ(WordA(5, 0x12345), (5u << 16) | 0x2345u);
    // Here the lower half holds two percents of 8 bits each, job before item; 0x1FF is cut to 0xFF
    // and 0x1AB to 0xAB.
    EXPECT_EQ(WordB(kTwentyHours, 0x1FF, 0x1AB), (6464u << 16) | (0xFFu << 8) | 0xABu);
    EXPECT_EQ(WordB(3, 25, 50), (3u << 16) | (25u << 8) | 50u);
    EXPECT_EQ(WordC(2), (2u << 16) | 0xFFFFu);
    // The fraction is dropped and the rest wraps at 32 bits, so 4294967296 + 7.9 gives 7. A
    // negative rate becomes 0 instead of wrapping to a huge one.
    EXPECT_EQ(RateWord(4294967296.0 + 7.9), 7u);
    EXPECT_EQ(RateWord(-5), 0u);
}

TEST(PortProgress, PercentsRatesAndSecondsLeft) {
    using namespace PortProgress;
    struct Case {
        const char* what;
        double actual;
        double expected;
    };
    // An item shows at least 1 percent, so 5 of 1000 gives 1 and not 0. 999 of 1000 is cut to 99,
    // which keeps 100 for a finished item. Divisors of zero, such as an unknown total, no elapsed
    // time or no rate, give 0. 1000 bytes at 3 per second are cut from 333.3 to 333 seconds.
    const Case cases[] = {
        {"item percent when nothing moved", double(ItemPercent(0, 1000)), 1},
        {"item percent below one", double(ItemPercent(5, 1000)), 1},
        {"item percent truncates", double(ItemPercent(999, 1000)), 99},
        {"item percent done", double(ItemPercent(1000, 1000)), 100},
        {"job percent", double(JobPercent(500, 2000)), 25},
        {"job percent of an unknown total", double(JobPercent(500, 0)), 0},
        {"rate", Rate(500, 2), 250},
        {"rate with no time passed", Rate(500, 0), 0},
        {"rate 0 counts as the minimum", RateAtLeastMinimum(0, 10), kMinimumRate},
        {"seconds left", double(SecondsLeft(1000, 3)), 333},
        {"seconds left without a rate", double(SecondsLeft(1000, 0)), 0},
        {"seconds left when overshot", double(SecondsLeft(-10, 3)), 0},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(c.actual, c.expected) << c.what;
}

TEST(PortPayload, SizesAndRoundTrips) {
    int request = 0;
    // An address that is only carried and compared, never followed. It differs from &request, so a
    // reader that swapped the two pointers would be noticed.
    const CPortComm* sender = reinterpret_cast<const CPortComm*>(&request + 1);
    const plat::Data question = PortPayload::Question(sender, &request);
    EXPECT_EQ(question.size(), 2 * sizeof(void*));
    CPortComm* readSender = nullptr;
    void* readRequest = nullptr;
    ASSERT_TRUE(PortPayload::ReadQuestion(&question, &readSender, &readRequest));
    EXPECT_EQ(readSender, sender);
    EXPECT_EQ(readRequest, &request);

    EXPECT_EQ(PortPayload::EndOfJob(sender).size(), sizeof(void*));
    EXPECT_EQ(PortPayload::Words(1).size(), 4u);
    EXPECT_EQ(PortPayload::Words(1, 2).size(), 8u);

    const plat::Data segment = PortPayload::SegmentProgress(3, 1234.5);
    // Four bytes of segment number and eight of double lie side by side without padding; a plain
    // struct of the two could be 16 bytes long.
    ASSERT_EQ(segment.size(), 12u);
    std::uint32_t segmentNumber = 0;
    double value = 0;
    ASSERT_TRUE(PortPayload::ReadSegmentProgress(&segment, &segmentNumber, &value));
    EXPECT_EQ(segmentNumber, 3u);
    EXPECT_EQ(value, 1234.5);
    // A reader takes null for a message without payload and refuses it, just as it refuses one too
    // short for its fields.
    EXPECT_FALSE(PortPayload::ReadSegmentProgress(nullptr, &segmentNumber, &value));
    const plat::Data tooShort{1, 2, 3};
    EXPECT_FALSE(PortPayload::ReadQuestion(&tooShort, &readSender, &readRequest));
}

// ---- Throttles

TEST_F(PortCommTest, ProgressWithinTheIntervalIsDroppedButItsBytesAreCounted) {
    struct Case {
        double gap;
        bool delivered;
    };
    // Progress messages are kept 0.5 s apart: 0.3 s after the first the second is dropped, after
    // 0.6 s it goes out. Both counters reach 200 either way, because bytes are added before or
    // apart from any sending.
    for (const Case c : {Case{0.3, false}, Case{0.6, true}}) {
        auto sender = MakeComm();
        sender->ResetJobCounters(10000);
        sender->clockNow = kStartTime + 1;
        sender->ForwardProgress(100, 10000, false);
        ASSERT_EQ(Take().size(), 1u);
        sender->clockNow += c.gap;
        sender->ForwardProgress(100, 10000, false);
        EXPECT_EQ(Take().size(), c.delivered ? 1u : 0u) << "gap " << c.gap;
        EXPECT_EQ(sender->JobBytes(), 200);
        EXPECT_EQ(sender->ItemBytes(), 200);
    }
}

TEST_F(PortCommTest, ANameSoonAfterAnotherIsDroppedButReportedAsSent) {
    struct Case {
        double gap;
        bool delivered;
    };
    // The limit for names lies between these two gaps. A dropped name still returns kSent, so a
    // caller cannot learn from the result whether it was shown.
    for (const Case c : {Case{0.05, false}, Case{0.3, true}}) {
        auto sender = MakeComm();
        EXPECT_EQ(sender->ForwardName(kMsgItemName, plat::UString::Lit("first")), kSent);
        ASSERT_EQ(Take().size(), 1u);
        sender->clockNow += c.gap;
        EXPECT_EQ(sender->ForwardName(kMsgItemName, plat::UString::Lit("Grüße")), kSent);
        const auto messages = Take();
        ASSERT_EQ(messages.size(), c.delivered ? 1u : 0u) << "gap " << c.gap;
        if (c.delivered) {
            // The payload is the bare UTF-8 text without a terminating zero: seven bytes for these
            // five letters, as "ü" and "ß" take two each.
            const std::string utf8 = "Grüße";
            EXPECT_EQ(messages[0].payload, plat::Data(utf8.begin(), utf8.end()));
        }
    }
}

// The clock stands still between the two lines and both arrive, so transcript text is not thinned
// out as item names are. A line's first byte travels with its text, and a null text is turned
// down.
TEST_F(PortCommTest, TranscriptTextGoesOutWhole) {
    EXPECT_EQ(comm->ForwardName(kMsgTranscript, "\x04USER anonymous"), kSent);
    EXPECT_EQ(comm->ForwardName(kMsgTranscript, "\x04PASS"), kSent);
    const auto messages = Take();
    ASSERT_EQ(messages.size(), 2u);
    const std::string text = "\x04USER anonymous";
    EXPECT_EQ(messages[0].id, kMsgTranscript);
    EXPECT_EQ(messages[0].payload, plat::Data(text.begin(), text.end()));
    EXPECT_EQ(comm->ForwardName(kMsgTranscript, static_cast<const char*>(nullptr)), kNotSent);
}

TEST_F(PortCommTest, TranscriptLinesWaitForTheirBatchAndTheEndOfTheJobTakesThemAlongInOrder) {
    SPortCommTimings timings = comm->Timings();
    timings.messageBatchDelay = kGenerousSeconds * 10;  // never due within the test
    comm->SetTimings(timings);
    const std::vector<std::string> lines = {"\x04SSH2_FXP_OPEN\r", "\x03SSH2_FXP_HANDLE\r", "\x06Received 4096 B\r"};
    for (const std::string& line : lines) EXPECT_EQ(comm->ForwardName(kMsgTranscript, line.c_str()), kSent);
    EXPECT_TRUE(Take().empty()) << "the lines went one by one";
    // The end message sends the waiting lines ahead of itself. If it overtook them, a receiver
    // that closes the job on that message would get its last lines too late.
    EXPECT_EQ(comm->ForwardEotMsg(), kSent);
    const auto messages = Take();
    ASSERT_EQ(messages.size(), lines.size() + 1);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(messages[i].id, kMsgTranscript);
        EXPECT_EQ(messages[i].payload, plat::Data(lines[i].begin(), lines[i].end()));
    }
    EXPECT_EQ(messages.back().id, kMsgEndOfJob);
}

TEST_F(PortCommTest, ABatchOfTranscriptLinesArrivesWithinItsDelayWithoutAnyOtherMessage) {
    SPortCommTimings timings = comm->Timings();
    timings.messageBatchDelay = kMessageBatchDelay;
    comm->SetTimings(timings);
    EXPECT_EQ(comm->ForwardName(kMsgTranscript, "\x04SSH2_FXP_STAT\r"), kSent);
    EXPECT_EQ(comm->ForwardName(kMsgTranscript, "\x03SSH2_FXP_ATTRS\r"), kSent);
    // Nothing else is sent, so only the batch's own delay can bring the lines. The wait ends once
    // `delivered` holds something, and the count of 2 straight afterwards shows that they came
    // together.
    ASSERT_TRUE(plat::RunLoop::Current().RunUntil([&] { return !delivered.empty(); }, kGenerousSeconds));
    EXPECT_EQ(delivered.size(), 2u) << "one wake brings the whole batch";
}

// ---- Progress messages through ForwardProgress

TEST_F(PortCommTest, ProgressOfMinusOneChangesAndSendsNothing) {
    comm->ForwardProgress(-1, 1000, false);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(comm->JobBytes(), 0);
    // The time stays 0 as well, so a call with -1 does not hold back the next real progress
    // message.
    EXPECT_EQ(comm->LastProgressTime(), 0);

    TestComm unconnected;  // no port: bytes are counted, but -1 is not a count
    unconnected.ForwardProgress(-1, 1000, false);
    unconnected.ForwardProgress(300, 1000, false);
    EXPECT_EQ(unconnected.JobBytes(), 300);
    EXPECT_EQ(unconnected.ItemBytes(), 300);
}

TEST_F(PortCommTest, TwentyHoursLeftSendsTheCountModulo65536) {
    comm->ResetJobCounters(0);
    comm->clockNow = kStartTime + 1;
    // Two sends of one byte leave 72000 of the 72002 bytes. The first send only starts the
    // estimate; one byte in the second after it makes 72000 seconds, which the 16-bit field
    // carries as 6464.
    comm->ForwardProgress(1, kTwentyHours + 2, false);
    comm->clockNow += 1;  // then 1 byte in 1 s: 1 byte per second
    comm->ForwardProgress(1, kTwentyHours + 2, false);
    const auto messages = Take();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].id, kMsgProgress);
    EXPECT_EQ(WordOf(messages[1], 0) >> 16, 6464u);
}

TEST_F(PortCommTest, NothingMovedSendsItemPercentOneAndNoTimeLeft) {
    comm->ResetJobCounters(0);
    comm->clockNow = kStartTime + 1;
    comm->ForwardProgress(0, 1000, false);
    const auto messages = Take();
    ASSERT_EQ(messages.size(), 1u);
    const std::uint32_t word = WordOf(messages[0], 0);
    // The 1 is the lowest item percent and not a sign of progress. The upper half holds
    // kNoSecondsLeft, which a receiver has to tell from a real count of seconds.
    EXPECT_EQ(word & 0xFFFF, 1u);
    EXPECT_EQ(word >> 16, kNoSecondsLeft);
}

// A log-in of two seconds and a first short read say nothing of the pace:
// no time is estimated until bytes have flowed for a moment, and then from
// the pace since they began.
TEST_F(PortCommTest, TheTimeLeftWaitsForBytesToFlowAndCountsFromTheFirstBytes) {
    constexpr std::uint64_t kTotal = 20'000'000;
    comm->ResetJobCounters(0);
    struct Step {
        double at;
        int bytes;
        std::uint32_t seconds;
    };
    // The steps are at least 0.6 s apart, so each one sends a message. In the last, the first
    // 65,536 bytes only mark the start: 5,000,000 bytes in 1.5 s are 3,333,333 per second, and
    // 14,934,464 left take 4.48 s, cut to 4. Counted from the start of the job, log-in included,
    // it would be 10.
    const Step steps[] = {
        {2.0, 65'536, kNoSecondsLeft},     // the first bytes, after the log-in
        {2.6, 2'000'000, kNoSecondsLeft},  // still within the warm-up
        {3.5, 3'000'000, 4},               // 5,000,000 in 1.5 s: 14,934,464 left
    };
    for (const Step& step : steps) {
        comm->clockNow = kStartTime + step.at;
        comm->ForwardProgress(step.bytes, kTotal, false);
        const auto messages = Take();
        ASSERT_EQ(messages.size(), 1u) << step.at;
        EXPECT_EQ(messages[0].id, kMsgProgress) << step.at;
        EXPECT_EQ(WordOf(messages[0], 0) >> 16, step.seconds) << step.at;
    }
}

TEST_F(PortCommTest, ARateMessageGoesOutAtMostEveryFourSeconds) {
    comm->ResetJobCounters(0);
    comm->clockNow = kStartTime + 0.5;
    comm->ForwardProgress(1000, 100000, false);
    ASSERT_EQ(Take().size(), 1u);
    comm->clockNow = kStartTime + 4.5;
    comm->ForwardProgress(8000, 100000, false);  // 9000 bytes in 4.5 s
    auto messages = Take();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].id, kMsgProgressRate);
    // The rate counts from ResetJobCounters and not from the first bytes: 9000 bytes in 4.5 s are
    // 2000 per second. It travels in the second word, which plain progress messages do not need.
    EXPECT_EQ(WordOf(messages[0], 1), 2000u);
    EXPECT_EQ(comm->LastRate(), 2000);

    // One second is enough for the next progress message but not for the next rate, so the plain
    // kind goes out.
    comm->clockNow += 1;
    comm->ForwardProgress(1000, 100000, false);
    messages = Take();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].id, kMsgProgress);
}

// A rate message's seconds are read as they stand: without an estimate yet
// the rate waits, and the plain message goes.
TEST_F(PortCommTest, NoRateMessageGoesOutBeforeTheEstimate) {
    comm->ResetJobCounters(0);
    comm->clockNow = kStartTime + 4.5;
    // Long enough after the reset for a rate of 2000, but these are the first bytes, and the
    // estimate only starts counting with them.
    comm->ForwardProgress(9000, 100000, false);
    const auto messages = Take();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].id, kMsgProgress);
    EXPECT_EQ(WordOf(messages[0], 0) >> 16, kNoSecondsLeft);
}

TEST_F(PortCommTest, SeveralItemsSendJobAndItemPercent) {
    comm->ResetJobCounters(2000);
    comm->clockNow = kStartTime + 1;
    // True as the last argument picks the layout with two percents, the job's and the item's, in
    // place of the item's alone.
    comm->ForwardProgress(500, 1000, true);
    auto messages = Take();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].id, kMsgJobProgress);
    // Job 25 %, item 50 %; no time left yet.
    EXPECT_EQ(WordOf(messages[0], 0), (kNoSecondsLeft << 16) | (25u << 8) | 50u);

    comm->clockNow = kStartTime + 5;
    // The two figures count from different starts. The time left uses the 4 s since the first
    // bytes, 125 per second, so 1000 bytes take 8 s; the rate uses the 5 s since the reset and
    // comes to 200.
    comm->ForwardProgress(500, 1000, true);
    messages = Take();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].id, kMsgJobProgressRate);
    // 1000 bytes left at 500 bytes in 4 s; the rate is 1000 bytes in 5 s.
    EXPECT_EQ(WordOf(messages[0], 0), (8u << 16) | (50u << 8) | 100u);
    EXPECT_EQ(WordOf(messages[0], 1), 200u);
}

TEST_F(PortCommTest, RateAndTimeLeftWhileNothingMovedSendsNoTimeAndNoRate) {
    comm->ResetJobCounters(5000);
    comm->clockNow = kStartTime;  // no time passed, nothing moved
    // An item size of 0 leaves no item percent to work out, so the message with only rate and time
    // goes out.
    comm->ForwardProgress(0, 0, false);
    const auto messages = Take();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].id, kMsgRateAndTimeLeft);
    EXPECT_EQ(WordOf(messages[0], 0), PortProgress::WordC(kNoSecondsLeft));
    // A rate of exactly 0 is sent here, not the minimum that RateAtLeastMinimum puts in its place.
    EXPECT_EQ(WordOf(messages[0], 1), 0u);
    EXPECT_EQ(comm->LastRate(), 0);
}

TEST_F(PortCommTest, RateAndTimeLeftUsesTheSegmentedBytesInSegmentMode) {
    comm->ResetJobCounters(1500);
    comm->SetJobBytes(1);  // ignored in segment mode
    comm->SetSegmentMode(true);
    // In this mode the count is set from outside, and the calls to ForwardProgress pass 0 bytes.
    // They still send, because the rate is taken from the segmented count.
    comm->SetSegmentedJobBytes(500);
    comm->clockNow = kStartTime + 1;
    comm->ForwardProgress(0, 0, false);
    comm->SetSegmentedJobBytes(1000);
    comm->clockNow = kStartTime + 2;
    comm->ForwardProgress(0, 0, false);
    const auto messages = Take();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(WordOf(messages[0], 0), PortProgress::WordC(kNoSecondsLeft));
    EXPECT_EQ(WordOf(messages[1], 0), PortProgress::WordC(1));  // 500 left at 500/s
    // From the first message to the second 500 bytes came in 1 s, so the remaining 500 of 1500
    // need 1 s. The rate is 1000 bytes over the 2 s since the reset. Both messages have this
    // layout although they lie only 1 s apart, so the four-second limit on rates does not apply to
    // them.
    EXPECT_EQ(WordOf(messages[1], 1), 500u);
}

// ---- Segment progress

TEST_F(PortCommTest, SegmentProgressFlushSendsAtOnceAndClearsTheBytes) {
    comm->clockNow = kStartTime;
    comm->ForwardSegmentProgress(400, 2);  // first: the throttle is open
    ASSERT_EQ(Take().size(), 1u);
    comm->ForwardSegmentProgress(300, 2);  // within 0.5 s: kept
    EXPECT_TRUE(Take().empty());
    // Only the 300 kept bytes: the 400 were cleared when their message went out. A segment message
    // carries what came since the last one, not a running total.
    EXPECT_EQ(comm->JobBytes(), 300);
    // Here -1 means "send what is left", while ForwardProgress ignores it. It is not added to the
    // count, so the value is 300 and not 299.
    comm->ForwardSegmentProgress(-1, 2);  // flush
    const auto messages = Take();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].id, kMsgSegmentProgress);
    std::uint32_t segment = 0;
    double value = 0;
    ASSERT_TRUE(PortPayload::ReadSegmentProgress(&*messages[0].payload, &segment, &value));
    EXPECT_EQ(segment, 2u);
    EXPECT_EQ(value, 300.0);
    EXPECT_EQ(comm->JobBytes(), 0);
}

TEST_F(PortCommTest, SegmentZeroWithoutBytesSendsOneHundred) {
    // For segment 0 without bytes the value is a fixed 100 and no byte count, so a receiver must
    // not add it to a total.
    comm->ForwardSegmentProgress(0, 0);
    const auto messages = Take();
    ASSERT_EQ(messages.size(), 1u);
    std::uint32_t segment = 9;
    double value = 0;
    ASSERT_TRUE(PortPayload::ReadSegmentProgress(&*messages[0].payload, &segment, &value));
    EXPECT_EQ(segment, 0u);
    EXPECT_EQ(value, 100.0);
    comm->ForwardSegmentProgress(0, 0);  // within 0.5 s
    EXPECT_TRUE(Take().empty());
}

// ---- Ports, retries and time-outs

TEST_F(PortCommTest, WithoutARemotePortEverySendReportsIt) {
    TestComm unconnected;
    // The lookup, and with it the error line, happens in SetPortName, so the capture only has to
    // surround that call. The sends below report the missing port through their results.
    testing::internal::CaptureStdout();
    unconnected.SetPortName(plat::UString::Lit("pc.nobody-listens"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "*** Port init error.\n");
    EXPECT_FALSE(unconnected.HasRemotePort());
    EXPECT_EQ(unconnected.ForwardMsg(kMsgSegmentQuery, nullptr, 0, true), kNoRemotePort);
    EXPECT_EQ(unconnected.ForwardEotMsg(), kNoRemotePort);
    EXPECT_EQ(unconnected.ForwardName(kMsgTranscript, "text"), kNoRemotePort);
    EXPECT_EQ(unconnected.ForwardName(kMsgItemName, plat::UString::Lit("x")), kNoRemotePort);
    // A question that cannot be sent can never be answered, so it returns cancel at once instead
    // of waiting at the pipe.
    EXPECT_EQ(unconnected.ForwardMsgAndWait(nullptr, nullptr, nullptr), kAnswerCancel);
}

TEST_F(PortCommTest, AReleasedPortFindsNoTargetAndRefusesSends) {
    ASSERT_EQ(comm->ForwardMsg(kMsgSegmentQuery, nullptr, 0, false), kSent);
    void* info = port->Info();
    EXPECT_EQ(CPortComm::GetDestObject(info), this);
    CPortComm::PortRef keep = port;  // so the cell can still be looked at
    // Releasing sets the caller's reference to null. TearDown will release the same member again,
    // so ReleaseCommPort has to accept a null port.
    CPortComm::ReleaseCommPort(port);
    EXPECT_EQ(port, nullptr);
    EXPECT_EQ(CPortComm::GetDestObject(info), nullptr);
    // The sender found the port earlier, so the result is kNotSent and not kNoRemotePort. An end
    // message is retried while a queue is full; a dead port has to be told apart from that, or
    // this call would not return.
    EXPECT_EQ(comm->ForwardEotMsg(), kNotSent) << "retries must not spin on a dead port";
    EXPECT_TRUE(Take().empty());
}

// A second creator under a taken name gets no port: sharing the first one's
// would hand it the first owner's messages.
TEST_F(PortCommTest, ATakenNameIsRefusedAndItsMessagesStayWithTheFirstOwner) {
    int otherTarget = 0;
    bool taken = false;
    // The last argument tells a taken name from other reasons for getting no port.
    CPortComm::PortRef second = CPortComm::CreateCommPort(&otherTarget, portName, &Receive, &taken);
    EXPECT_EQ(second, nullptr);
    EXPECT_TRUE(taken);
    EXPECT_EQ(CPortComm::GetDestObject(port->Info()), this);
    ASSERT_EQ(comm->ForwardEotMsg(), kSent);
    EXPECT_EQ(Take().size(), 1u);

    // Made under a name of its own making, a taken one is passed over for the next.
    const std::vector<plat::UString> names = {portName, plat::UString::Lit("pc.free")};
    std::size_t asked = 0;
    plat::UString got;
    // This overload asks the function for a name until one is free. The taken name comes first and
    // "pc.free" second, so it asks twice, and `got` receives the name that worked. The std::min
    // keeps further asks on the last entry instead of running past the list.
    CPortComm::PortRef own =
        CPortComm::CreateCommPort(&otherTarget, [&] { return names[std::min(asked++, names.size() - 1)]; }, &Receive, &got);
    ASSERT_TRUE(own);
    EXPECT_EQ(asked, 2u);
    EXPECT_EQ(got.ToUTF8(), "pc.free");
    EXPECT_EQ(CPortComm::GetDestObject(own->Info()), &otherTarget);
    // Every name taken: no port, and the asking ends.
    asked = 0;
    got = plat::UString();
    // The function keeps offering the same taken name, so only the limit of kPortNameTries ends
    // the loop. `got` stays empty, so it never names a port that was not made.
    EXPECT_EQ(CPortComm::CreateCommPort(&otherTarget, [&] { ++asked; return portName; }, &Receive, &got), nullptr);
    EXPECT_EQ(asked, std::size_t(CPortComm::kPortNameTries));
    EXPECT_TRUE(got.ToUTF8().empty());
    // The port points at a local variable, so it has to be released before this function returns.
    CPortComm::ReleaseCommPort(own);
}

// A port that holds one message, so the second send meets a full queue.
class FullPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The final 1 is the queue's length. The callback only counts, since these tests care
        // whether a message got through and not what it said.
        port = plat::LocalPort::Create(
            "pc.full", [this](plat::LocalPort&, std::int32_t, const plat::Data*, void*) { ++received; },
            nullptr, nullptr, 1);
        // Starting from a fresh struct also replaces the batch delay of 0 that TestComm had set.
        SPortCommTimings timings;
        timings.sendTimeout = 0.01;
        timings.transcriptSendTimeout = 0.01;
        comm.SetTimings(timings);
        comm.SetPortName(plat::UString::Lit("pc.full"));
        // Fills the only place. It stays taken until a test serves the run loop, because the port
        // is emptied on this same thread.
        ASSERT_EQ(comm.ForwardMsg(kMsgSegmentQuery, nullptr, 0, false), kSent);
    }
    void TearDown() override {
        // The callback uses `this`, so the port is shut before the loop runs for the last time and
        // the fixture goes away.
        port->Invalidate();
        plat::RunLoop::Current().ProcessPending();
    }

    std::shared_ptr<plat::LocalPort> port;
    std::atomic<int> received{0};
    TestComm comm;
};

TEST_F(FullPortTest, ProgressIsDroppedOnATimeOutWithoutAskingToStop) {
    // Progress soon goes stale, so these sends give up after one time-out. The false in the third
    // call asks for the same, and a stop count of 0 shows that no retry loop was entered.
    comm.ForwardProgress(100, 1000, false);
    comm.ForwardSegmentProgress(100, 1);
    EXPECT_EQ(comm.ForwardMsg(kMsgSegmentsLayout, nullptr, 0, false), kNotSent);
    EXPECT_EQ(comm.stopAsks.load(), 0);
}

TEST_F(FullPortTest, RetriesEndWhenTheSenderIsToStop) {
    // Set before the sends, so each of the three gives up the first time it asks; that makes at
    // least three asks.
    comm.stop = true;
    EXPECT_EQ(comm.ForwardEotMsg(), kNotSent);
    EXPECT_EQ(comm.ForwardName(kMsgTranscript, "text"), kNotSent);
    EXPECT_EQ(comm.ForwardMsgAndWait(nullptr, nullptr, nullptr), kAnswerCancel);
    EXPECT_GE(comm.stopAsks.load(), 3);
}

TEST_F(FullPortTest, ARetriedMessageGoesThroughOnceThereIsRoom) {
    std::atomic<int> result{-1};
    // The send needs a thread of its own: it blocks until there is room, and only the test thread
    // can make room by serving the loop.
    std::thread worker([&] { result = comm.ForwardEotMsg(); });
    // The loop is not served before the second ask, so the send has surely met the full queue and
    // been retried. The two messages counted below are the one from SetUp and this one.
    ASSERT_TRUE(WaitFor([&] { return comm.stopAsks.load() >= 2; })) << "the send must be retried";
    ASSERT_TRUE(plat::RunLoop::Current().RunUntil([&] { return received.load() == 2; }, kGenerousSeconds));
    worker.join();
    EXPECT_EQ(result.load(), kSent);
}

// ---- The answer pipe

class AnswerPipeTest : public PortCommTest {
protected:
    void SetUp() override {
        PortCommTest::SetUp();
        ASSERT_EQ(comm->OpenPipe(), 0);
    }

    // Puts `bytes` behind the worker's read end and closes their writer, so
    // the worker reads exactly these bytes and then end-of-file.
    void ReplaceAnswersWith(const std::vector<std::uint32_t>& words, const std::string& tail) {
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        // An answer on the pipe is a code word, a length word and then the payload. These few
        // bytes fit into the pipe's buffer, so writing them before anyone reads does not block.
        ASSERT_EQ(write(ends[1], words.data(), words.size() * 4), ssize_t(words.size() * 4));
        ASSERT_EQ(write(ends[1], tail.data(), tail.size()), ssize_t(tail.size()));
        close(ends[1]);
        // dup2 closes the old read end and puts the new one under the same descriptor number, so
        // the sender reads the prepared bytes without being told. The extra descriptor is closed
        // afterwards.
        ASSERT_GE(dup2(ends[0], comm->PipeReadEnd()), 0);
        close(ends[0]);
    }
};

TEST_F(AnswerPipeTest, AnAnswerWithoutPayloadLeavesTheLengthAndClearsTheData) {
    comm->Signal(kAnswerYes, 0, nullptr);
    // Both outputs start with something in them, to show that the length is left alone while an
    // old buffer is cleared. A caller should therefore look at the data, not the length, to see
    // whether a payload came.
    unsigned length = 77;
    CPortComm::AnswerBuffer data(new char[1]);
    EXPECT_EQ(comm->WaitForSignal(&length, &data), int(kAnswerYes));
    EXPECT_EQ(length, 77u);
    EXPECT_EQ(data, nullptr);
}

TEST_F(AnswerPipeTest, APayloadComesBackZeroTerminated) {
    // Only the eight letters are sent. The zero that the string comparison below relies on is
    // added by the reader and not counted in the length.
    comm->Signal(kAnswerNewName, 8, "new-name");
    unsigned length = 0;
    CPortComm::AnswerBuffer data;
    EXPECT_EQ(comm->WaitForSignal(&length, &data), int(kAnswerNewName));
    ASSERT_EQ(length, 8u);
    ASSERT_NE(data, nullptr);
    EXPECT_STREQ(data.get(), "new-name");
}

// The payload has to be read even when nobody wants it. Left in the pipe, "abcd" would be taken
// for the code word of the next answer.
TEST_F(AnswerPipeTest, APayloadNobodyAsksForIsSkipped) {
    comm->Signal(kAnswerNewName, 4, "abcd");
    comm->Signal(kAnswerNo, 0, nullptr);
    EXPECT_EQ(comm->WaitForSignal(nullptr, nullptr), int(kAnswerNewName));
    EXPECT_EQ(comm->WaitForSignal(nullptr, nullptr), int(kAnswerNo));
}

TEST_F(AnswerPipeTest, AShortAnswerHandsBackNothingAndCancels) {
    // The length word promises 10 bytes but only 3 follow. The answer turns into cancel, and the
    // caller gets neither the part that came nor its length.
    ReplaceAnswersWith({kAnswerNewName, 10}, "abc");
    unsigned length = 0;
    CPortComm::AnswerBuffer data;
    testing::internal::CaptureStdout();
    EXPECT_EQ(comm->WaitForSignal(&length, &data), int(kAnswerCancel));
    // The 3 in the text is the number of bytes that did arrive.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Expected 10 bytes. Received error:3.\n");
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(length, 0u);
}

TEST_F(AnswerPipeTest, ABrokenPipeCancelsInsteadOfEndingTheProgram) {
    // With no bytes at all the reader meets the end of the pipe at the code word and returns
    // cancel.
    ReplaceAnswersWith({}, "");
    EXPECT_EQ(comm->WaitForSignal(nullptr, nullptr), int(kAnswerCancel));
    // Here the code word came whole and only the length breaks off, so the answer itself still
    // counts.
    ReplaceAnswersWith({kAnswerYes}, "\x01");  // half a length word
    EXPECT_EQ(comm->WaitForSignal(nullptr, nullptr), int(kAnswerYes));
}

TEST_F(AnswerPipeTest, AnOversizedAnswerIsRefused) {
    ReplaceAnswersWith({kAnswerNewName, kMaxAnswerLength + 1}, "xyz");
    unsigned length = 0;
    CPortComm::AnswerBuffer data;
    testing::internal::CaptureStdout();
    EXPECT_EQ(comm->WaitForSignal(&length, &data), int(kAnswerCancel));
    // Ends the capture; the text is not compared.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(data, nullptr);
}

// This sender never called OpenPipe, so the wait has nothing to read from and must not block.
TEST_F(PortCommTest, WaitingWithoutAPipeCancels) {
    EXPECT_EQ(comm->WaitForSignal(nullptr, nullptr), int(kAnswerCancel));
}

TEST_F(AnswerPipeTest, AskAgainResendsTheQuestionAndWaitingTimeMovesTheRateClocks) {
    // Answers written ahead are read in order: 3 asks again, 1 ends the wait.
    comm->Signal(kAnswerAskAgain, 0, nullptr);
    comm->Signal(kAnswerYes, 0, nullptr);
    int calls = 0;
    // Each reading moves the clock by 10 s. The expected shift of 10 holds only if the whole wait
    // reads it twice, before and after; a further reading for the repeated question would change
    // the sums below.
    comm->SetClock([&calls] { return kStartTime + 10.0 * calls++; });
    comm->SetRateStartTime(500);
    comm->SetEstimateStartTime(600);
    int request = 0;
    EXPECT_EQ(comm->ForwardMsgAndWait(&request, nullptr, nullptr), int(kAnswerYes));
    // Both start times move forward by the time spent waiting, so a slow answer from the user
    // neither lowers the rate nor lengthens the time left.
    EXPECT_EQ(comm->RateStartTime(), 510);  // the 10 s between the two clock reads
    EXPECT_EQ(comm->EstimateStartTime(), 610);
    const auto messages = Take();
    // The question and its repetition carry the same request, so the receiver must cope with
    // seeing one request twice.
    ASSERT_EQ(messages.size(), 2u);
    for (const Delivered& message : messages) {
        EXPECT_EQ(message.id, kMsgQuestion);
        CPortComm* sender = nullptr;
        void* sentRequest = nullptr;
        ASSERT_TRUE(PortPayload::ReadQuestion(&*message.payload, &sender, &sentRequest));
        EXPECT_EQ(sender, comm.get());
        EXPECT_EQ(sentRequest, &request);
    }
}

// ---- Worker threads talking to the main thread

// A worker like the engine's: a thread object that is also a channel.
class ChannelWorker : public CThread, public CPortComm {
public:
    explicit ChannelWorker(std::function<void(ChannelWorker&)> job)
        : CPortComm(kPortCommEngine), fJob(std::move(job)) {}
    // Ties the channel to the thread: StopThread also ends a send being retried or a wait for an
    // answer.
    bool UserStopRequest() override { return ThreadShouldStop(); }

    int request = 0;
    std::atomic<int> answer{-1};
    std::atomic<bool> done{false};
    // These two are plain members written by the worker. A test may read them once it has seen the
    // atomic `done`, which is set after the job has returned.
    unsigned answerLength = 0;
    AnswerBuffer answerData;

protected:
    int RunThreadFunc() override {
        fJob(*this);
        done = true;
        return 0;
    }

private:
    std::function<void(ChannelWorker&)> fJob;
};

void AskOnce(ChannelWorker& self) {
    self.answer = self.ForwardMsgAndWait(&self.request, &self.answerLength, &self.answerData);
}

class WorkerChannelTest : public PortCommTest {
protected:
    std::shared_ptr<ChannelWorker> Start(std::function<void(ChannelWorker&)> job) {
        auto worker = std::make_shared<ChannelWorker>(std::move(job));
        // The pipe and the port name come before the thread, because the job may ask its question
        // straight away, and without either of them the answer would be cancel.
        EXPECT_EQ(worker->OpenPipe(), 0);
        worker->SetPortName(portName);
        EXPECT_TRUE(worker->CreateThread(false));
        return worker;
    }
    // Serves the run loop until a question arrives; returns its sender.
    CPortComm* NextQuestion() {
        plat::RunLoop& loop = plat::RunLoop::Current();
        EXPECT_TRUE(loop.RunUntil([this] { return !delivered.empty(); }, kGenerousSeconds));
        if (delivered.empty()) return nullptr;
        // Takes only the oldest message and leaves the rest, so several questions are handed out
        // in the order they came.
        Delivered message = delivered.front();
        delivered.erase(delivered.begin());
        EXPECT_EQ(message.id, kMsgQuestion);
        CPortComm* sender = nullptr;
        void* request = nullptr;
        EXPECT_TRUE(PortPayload::ReadQuestion(message.payload ? &*message.payload : nullptr, &sender,
                                              &request));
        return sender;
    }
    void Finish(ChannelWorker& worker) {
        // `done` is set while the thread is still on its way out, so both are awaited before the
        // test lets go of the worker.
        ASSERT_TRUE(WaitFor([&] { return worker.done.load() && !worker.IsThreadRunning(); }));
    }
};

TEST_F(WorkerChannelTest, AQuestionBlocksTheWorkerUntilTheMainThreadAnswers) {
    auto worker = Start(AskOnce);
    CPortComm* sender = NextQuestion();
    // CPortComm is the worker's second base, so its address need not be the worker's own. The cast
    // gives the address that the question carries.
    ASSERT_EQ(sender, static_cast<CPortComm*>(worker.get()));
    // Gives a worker that wrongly does not wait the time to finish, so that the check below can
    // catch it.
    plat::RunLoop::Current().RunFor(0.05);
    EXPECT_FALSE(worker->done) << "the worker went on without an answer";

    // The job never sees this answer: ForwardMsgAndWait sends the question again and goes on
    // waiting, so `done` stays false.
    sender->Signal(kAnswerAskAgain, 0, nullptr);
    ASSERT_EQ(NextQuestion(), sender) << "answer 3 must ask again";
    EXPECT_FALSE(worker->done);

    sender->Signal(kAnswerNewName, 8, "new-name");
    Finish(*worker);
    EXPECT_EQ(worker->answer.load(), int(kAnswerNewName));
    EXPECT_EQ(worker->answerLength, 8u);
    ASSERT_NE(worker->answerData, nullptr);
    EXPECT_STREQ(worker->answerData.get(), "new-name");
}

TEST_F(WorkerChannelTest, AStopRequestEndsTheWaitWithCancel) {
    auto worker = Start(AskOnce);
    ASSERT_NE(NextQuestion(), nullptr);
    const auto stoppedAt = std::chrono::steady_clock::now();
    // No answer is written; the wait has to notice the stop by itself between its reads of the
    // pipe.
    worker->StopThread();
    Finish(*worker);
    const double waited =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - stoppedAt).count();
    EXPECT_LT(waited, 2.0) << "the wait notices a stop within one 0.5 s slice";
    EXPECT_EQ(worker->answer.load(), int(kAnswerCancel));
    EXPECT_EQ(worker->answerData, nullptr);
}

TEST_F(WorkerChannelTest, AJobEndsWithExactlyOneEndMessageFromItsSender) {
    auto worker = Start([](ChannelWorker& self) {
        self.ResetJobCounters(50000);
        // 50 calls of 1000 bytes make the 50000 checked at the end. They come faster than messages
        // may go out, so the total must hold although many of them send nothing.
        for (int i = 0; i < 50; ++i) self.ForwardProgress(1000, 50000, false);
        self.ForwardName(kMsgTranscript, "\x06done");
        self.ForwardEotMsg();
    });
    Finish(*worker);
    plat::RunLoop::Current().ProcessPending();
    int endMessages = 0;
    for (const Delivered& message : delivered) {
        if (message.id != kMsgEndOfJob) continue;
        ++endMessages;
        CPortComm* sender = nullptr;
        ASSERT_TRUE(PortPayload::ReadEndOfJob(&*message.payload, &sender));
        // The end message carries the sender's bare address. Using it here is fine because
        // `worker` still owns the object after its thread has ended.
        EXPECT_EQ(sender, static_cast<CPortComm*>(worker.get()));
        EXPECT_EQ(sender->GetKind(), kPortCommEngine);
    }
    EXPECT_EQ(endMessages, 1);
    EXPECT_EQ(delivered.back().id, kMsgEndOfJob);
    EXPECT_EQ(worker->JobBytes(), 50000);
}

// A worker whose stop request the test sets and clears; it asks twice, the
// second time once the test lets it go on.
class TwoQuestionWorker : public ChannelWorker {
public:
    TwoQuestionWorker()
        : ChannelWorker([](ChannelWorker& self) {
              // The cast holds because only this class passes this job. The job runs on the
              // thread, which is created after the constructor is done, so the members below are
              // ready by then.
              auto& me = static_cast<TwoQuestionWorker&>(self);
              me.first = me.ForwardMsgAndWait(&me.request, nullptr, nullptr);
              while (!me.goOn.load()) ShortWait(1000);
              me.second = me.ForwardMsgAndWait(&me.request, nullptr, nullptr);
          }) {}
    // A test can take `stop` back, which the second question needs: with the request still
    // standing, its wait would give up like the first.
    bool UserStopRequest() override { return stop.load() || ThreadShouldStop(); }
    std::atomic<bool> stop{false};
    std::atomic<bool> goOn{false};
    std::atomic<int> first{-1};
    std::atomic<int> second{-1};
};

TEST_F(WorkerChannelTest, ALateAnswerToAQuestionGivenUpOnNeverAnswersTheNextOne) {
    // The late answer comes before the next question, or while it waits.
    for (const bool whileNextWaits : {false, true}) {
        SCOPED_TRACE(whileNextWaits ? "while the next question waits" : "before the next question");
        // Messages from the first pass would otherwise be taken for this worker's questions.
        delivered.clear();
        auto worker = std::make_shared<TwoQuestionWorker>();
        ASSERT_EQ(worker->OpenPipe(), 0);
        worker->SetPortName(portName);
        ASSERT_TRUE(worker->CreateThread(false));
        plat::RunLoop& loop = plat::RunLoop::Current();
        auto nextQuestion = [&](std::uint32_t* number) {
            EXPECT_TRUE(loop.RunUntil([this] { return !delivered.empty(); }, kGenerousSeconds));
            if (delivered.empty()) return;
            const Delivered message = delivered.front();
            delivered.erase(delivered.begin());
            CPortComm* sender = nullptr;
            void* request = nullptr;
            EXPECT_TRUE(PortPayload::ReadQuestion(message.payload ? &*message.payload : nullptr, &sender,
                                                  &request, number));
        };
        // Starts as "no number", so the check below also fails if the question did not bring one.
        std::uint32_t firstNumber = CPortComm::kNoQuestion;
        nextQuestion(&firstNumber);
        EXPECT_NE(firstNumber, CPortComm::kNoQuestion);
        worker->stop = true;  // the user stops: the wait gives up
        // -1 is the value before any answer, so leaving it shows that the first wait has returned.
        ASSERT_TRUE(WaitFor([&] { return worker->first.load() != -1; }));
        EXPECT_EQ(worker->first.load(), int(kAnswerCancel));
        // Taken back before goOn lets the worker ask again.
        worker->stop = false;
        // This answer lies in the pipe before the second question is asked. It carries the first
        // question's number, and by that the reader knows to pass it over.
        if (!whileNextWaits) worker->Signal(kAnswerYes, 0, nullptr, firstNumber);  // "replace", too late
        worker->goOn = true;
        std::uint32_t secondNumber = CPortComm::kNoQuestion;
        nextQuestion(&secondNumber);
        EXPECT_NE(secondNumber, firstNumber);
        // The stale yes goes in ahead of the right answer, so the waiting worker reads it first.
        // It has to drop it and go on waiting for the no with its own number.
        if (whileNextWaits) worker->Signal(kAnswerYes, 0, nullptr, firstNumber);
        worker->Signal(kAnswerNo, 0, nullptr, secondNumber);
        Finish(*worker);
        EXPECT_EQ(worker->second.load(), int(kAnswerNo)) << "the late answer was read by the next question";
    }
}

// ---- Widget launcher reply

TEST(WidgetCommunicator, RepliesOncePerLaunchAndOnlyWhenALauncherWaits) {
    // The record and the process id are static and shared by the whole program, so the test sets
    // both before it relies on them.
    WidgetCommunicator::ClearRecord();
    WidgetCommunicator::sWidgetKWELLauncherPID = 0;
    // An id of 0 means that no launcher waits. Nothing is sent, and the record keeps the -1 it has
    // after being cleared.
    WidgetCommunicator::SendReplyCode(kWidgetFailed);
    EXPECT_EQ(WidgetCommunicator::LastSentCode(), -1);

    WidgetCommunicator::sWidgetKWELLauncherPID = 4242;
    // Replying also sets the id back to 0, and that alone limits a launch to one reply.
    WidgetCommunicator::SendReplyCode(kWidgetSucceeded);
    EXPECT_EQ(WidgetCommunicator::LastSentCode(), kWidgetSucceeded);
    EXPECT_EQ(WidgetCommunicator::LastSentPID(), 4242);
    EXPECT_EQ(WidgetCommunicator::sWidgetKWELLauncherPID.load(), 0);

    // The id was used up by the reply before, so this one goes nowhere and the record still shows
    // the first code.
    WidgetCommunicator::SendReplyCode(kWidgetWindowsClosed);
    EXPECT_EQ(WidgetCommunicator::LastSentCode(), kWidgetSucceeded) << "a second reply was sent";
}

}  // namespace
