// The one reader of the workers' message vocabulary (PortComm.h): every
// client the program runs an engine for (a pane, a queue task, the Find
// window, an archive job) hands its port's messages to ReadEngineMessage,
// which reads each once and calls the owner with what it says.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/ProgressWord.h"
#include "platform/Value.h"

class CPortComm;

// A progress message (5 to 8) as read.
struct SProgressEvent {
    unsigned id = 0;
    std::uint32_t word = 0;
    std::optional<std::uint32_t> rate;  // the second word, when sent
    SProgressReading reading;
};

// What an owner hears; each call is optional, what it leaves out is dropped.
class EngineEvents {
public:
    virtual ~EngineEvents() = default;
    // Message 1: the sender waits for an answer to `question`.
    virtual void EngineQuestion(CPortComm& /*sender*/, void* /*request*/, std::uint32_t /*question*/) {}
    // Message 4; the sender is null when the payload names none.
    virtual void EngineEnded(CPortComm* /*sender*/) {}
    virtual void EngineProgress(const SProgressEvent& /*progress*/) {}
    // Message 9, without a terminating zero.
    virtual void EngineItemName(std::string_view /*name*/) {}
    // Message 10.
    virtual void EngineTranscript(std::string_view /*text*/) {}
    // Message 12: word C and the rate.
    virtual void EngineRateAndTimeLeft(std::uint32_t /*word*/, std::uint32_t /*rate*/) {}
    // Message 17: found items wait in the sender; null when the payload names none.
    virtual void EngineItemsReady(CPortComm* /*sender*/) {}
    // Messages 13 to 16, the segment bars'.
    virtual void EngineSegments(unsigned /*id*/, const plat::Data* /*payload*/) {}
};

// Reads one message and calls `owner`; a payload too short for its message calls nothing.
void ReadEngineMessage(std::int32_t id, const plat::Data* payload, EngineEvents& owner);
// A progress payload (5 to 8) as the reader reads it; none when it holds no word.
std::optional<SProgressEvent> ReadProgressPayload(unsigned id, const plat::Data* payload);
