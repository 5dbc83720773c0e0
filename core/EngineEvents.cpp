/*
 * Turns a numbered message and its raw bytes into one call on the owner, made directly on the
 * caller's thread. Progress messages go through ReadProgressPayload, which can also be used alone;
 * the others are read in the switch. Senders are passed on as the pointers found in the payload,
 * and texts as views into its bytes, so an owner that keeps a text must copy it.
 */
#include "core/EngineEvents.h"

#include <cstring>

#include "core/PortComm.h"

std::optional<SProgressEvent> ReadProgressPayload(unsigned id, const plat::Data* payload) {
    SProgressEvent event;
    event.id = id;
    // The first word is required; the second is optional, and its absence leaves `rate` empty
    // rather than 0.
    if (!payload || !PortPayload::ReadWord(payload, 0, &event.word)) return std::nullopt;
    std::uint32_t rate = 0;
    // Messages 5 and 6 carry no rate word.
    if (PortPayload::ReadWord(payload, 1, &rate)) event.rate = rate;
    // Done last, since the interpretation takes both the word and the rate.
    event.reading = ReadProgressWord(id, event.word, event.rate);
    return event;
}

void ReadEngineMessage(std::int32_t id, const plat::Data* payload, EngineEvents& owner) {
    switch (id) {
        case kMsgQuestion: {
            CPortComm* sender = nullptr;
            void* request = nullptr;
            std::uint32_t question = CPortComm::kNoQuestion;
            // A payload too short to name its sender cannot be answered at all.
            if (!payload || !PortPayload::ReadQuestion(payload, &sender, &request, &question) || !sender) return;
            owner.EngineQuestion(*sender, request, question);
            return;
        }
        case kMsgEndOfJob: {
            CPortComm* sender = nullptr;
            // An unreadable payload still reports the end, with a null sender, so the owner does
            // not miss that the job is over.
            if (!payload || !PortPayload::ReadEndOfJob(payload, &sender)) sender = nullptr;
            owner.EngineEnded(sender);
            return;
        }
        case kMsgProgress:
        case kMsgJobProgress:
        case kMsgProgressRate:
        case kMsgJobProgressRate:
            if (auto progress = ReadProgressPayload(static_cast<unsigned>(id), payload)) owner.EngineProgress(*progress);
            return;
        case kMsgItemName: {
            if (!payload) return;
            // The name may or may not carry its terminating zero.
            const auto* bytes = reinterpret_cast<const char*>(payload->data());
            // strnlen stops at the first zero or at the payload's end, so it never reads past an
            // unterminated name.
            owner.EngineItemName(std::string_view(bytes, strnlen(bytes, payload->size())));
            return;
        }
        case kMsgTranscript:
            // The whole payload is the text, zeros included; an empty one makes no call.
            if (payload && !payload->empty())
                owner.EngineTranscript(
                    std::string_view(reinterpret_cast<const char*>(payload->data()), payload->size()));
            return;
        case kMsgSegmentQuery: return;  // answered on the worker's side
        case kMsgRateAndTimeLeft: {
            std::uint32_t word = 0;
            std::uint32_t rate = 0;
            // Unlike a progress message, this one needs both words: with either absent nothing is
            // reported.
            if (!payload || !PortPayload::ReadWord(payload, 0, &word) || !PortPayload::ReadWord(payload, 1, &rate))
                return;
            owner.EngineRateAndTimeLeft(word, rate);
            return;
        }
        case kMsgSegmentsIndeterminate:
        case kMsgSegmentsRemoveAll:
        case kMsgSegmentsLayout:
        // Handed on unread, and possibly null: the owner has to check the payload itself.
        case kMsgSegmentProgress: owner.EngineSegments(static_cast<unsigned>(id), payload); return;
        case kMsgItemsReady: {
            CPortComm* sender = nullptr;
            // As with the end of a job, the owner is told even when no sender can be read.
            if (!payload || !PortPayload::ReadEndOfJob(payload, &sender)) sender = nullptr;
            owner.EngineItemsReady(sender);
            return;
        }
        default: return;
    }
}
