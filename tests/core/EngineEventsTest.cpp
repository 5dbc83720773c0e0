// The one reader of the workers' messages: each message becomes its one call,
// and a payload too short for its message becomes none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/EngineEvents.h"
#include "core/PortComm.h"

namespace {

// Writes each call down as text, so one comparison shows which call came, with which values, and
// that no other followed. An empty list means the message was dropped.
struct Heard final : EngineEvents {
    std::vector<std::string> calls;
    void EngineQuestion(CPortComm&, void*, std::uint32_t question) override {
        calls.push_back("question " + std::to_string(question));
    }
    void EngineEnded(CPortComm* sender) override { calls.push_back(sender ? "end" : "end without sender"); }
    void EngineProgress(const SProgressEvent& progress) override {
        calls.push_back("progress " + std::to_string(progress.id) + " " + std::to_string(progress.reading.percent) +
                        (progress.rate ? " rate" : ""));
    }
    void EngineItemName(std::string_view name) override { calls.push_back("name " + std::string(name)); }
    void EngineTranscript(std::string_view text) override { calls.push_back("text " + std::string(text)); }
    // Only the upper half of the word is recorded, so 9 << 16 reads as 9.
    void EngineRateAndTimeLeft(std::uint32_t word, std::uint32_t rate) override {
        calls.push_back("rate " + std::to_string(word >> 16) + " " + std::to_string(rate));
    }
    void EngineSegments(unsigned id, const plat::Data*) override { calls.push_back("segments " + std::to_string(id)); }
};

struct Sender final : CPortComm {
    Sender() : CPortComm(kPortCommEngine) {}
    bool UserStopRequest() override { return false; }
};

// Copies by range, so a zero byte inside the text is kept.
plat::Data Bytes(const std::string& text) { return plat::Data(text.begin(), text.end()); }

TEST(EngineEvents, EachMessageIsReadOnceIntoItsCall) {
    Sender sender;
    int request = 0;
    const plat::Data question = PortPayload::Question(&sender, &request, 7);
    const plat::Data end = PortPayload::EndOfJob(&sender);
    // The percentage sits in a different byte for each message: an item's in the lowest, here 42,
    // and a job's in the one above, here 60. The job word also carries 42 at the bottom, so
    // reading the wrong byte would show.
    const plat::Data itemWord = PortPayload::Words(0xFFFF0000u | 42u);
    const plat::Data jobWord = PortPayload::Words(0x00050000u | (60u << 8) | 42u, 1000);
    const plat::Data rate = PortPayload::Words(9u << 16, 512);
    // The length of 10 takes in the zero and "junk"; the name must stop at the zero and arrive as
    // "a.txt".
    const plat::Data name = Bytes(std::string("a.txt\0junk", 10));
    const plat::Data text = Bytes("230 in");
    const plat::Data shortWord = Bytes("ab");
    const plat::Data empty;
    // The payloads are only pointed to, so the locals above must outlive the table.
    struct SCase {
        std::int32_t id;
        const plat::Data* payload;
        std::vector<std::string> heard;
    };
    // A missing payload is no reason to drop every message: the end of a job still arrives, with a
    // null sender, and so does a segment layout. A rate message with one word instead of two gives
    // no call, nor do an empty transcript, a segment query or the unknown id 99.
    const SCase cases[] = {
        {kMsgQuestion, &question, {"question 7"}},
        {kMsgQuestion, &shortWord, {}},
        {kMsgQuestion, nullptr, {}},
        {kMsgEndOfJob, &end, {"end"}},
        {kMsgEndOfJob, nullptr, {"end without sender"}},
        {kMsgProgress, &itemWord, {"progress 5 42"}},
        {kMsgJobProgressRate, &jobWord, {"progress 8 60 rate"}},
        {kMsgProgress, &shortWord, {}},
        {kMsgItemName, &name, {"name a.txt"}},
        {kMsgTranscript, &text, {"text 230 in"}},
        {kMsgTranscript, &empty, {}},
        {kMsgSegmentQuery, &text, {}},
        {kMsgRateAndTimeLeft, &rate, {"rate 9 512"}},
        {kMsgRateAndTimeLeft, &itemWord, {}},
        {kMsgSegmentsLayout, nullptr, {"segments 15"}},
        {kMsgSegmentProgress, &end, {"segments 16"}},
        {99, &text, {}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.id);
        // A new listener for each message keeps calls from an earlier case out of the comparison.
        Heard heard;
        ReadEngineMessage(c.id, c.payload, heard);
        EXPECT_EQ(heard.calls, c.heard);
    }
}

}  // namespace
