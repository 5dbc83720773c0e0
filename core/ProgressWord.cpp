/*
 * Unpacks a progress word into percent and seconds left; the message number decides which bits
 * give the percent and whether a rate is kept.
 */
#include "core/ProgressWord.h"

#include <algorithm>

#include "core/PortComm.h"

namespace {

constexpr std::uint32_t kFullPercent = 100;

int PercentOf(unsigned messageId, std::uint32_t word, bool* job) {
    // Returns before *job is written, so a word without percentages leaves the caller's flag at
    // its default, false.
    if ((word & 0xFFFF) == kNoPercents) return kUnknown;
    *job = messageId == kMsgJobProgress || messageId == kMsgJobProgressRate;
    if (!*job) return int(std::min(word & 0xFF, kFullPercent));
    // Message 6 with 0x001E3250 gives 0x32, 50 percent; the item's 0x50 is ignored, and 0x001E
    // means 30 seconds.
    const std::uint32_t overall = (word >> 8) & 0xFF;
    return overall == kNoOverallPercent ? kUnknown : int(std::min(overall, kFullPercent));
}

}  // namespace

SProgressReading ReadProgressWord(unsigned messageId, std::uint32_t word, std::optional<std::uint32_t> rate) {
    SProgressReading reading;
    reading.percent = PercentOf(messageId, word, &reading.jobPercent);
    const std::uint32_t seconds = word >> 16;
    const bool secondsKnown = seconds != kNoSecondsLeft;
    const bool withoutRate = messageId == kMsgProgress || messageId == kMsgJobProgress;
    if (secondsKnown && withoutRate) {
        reading.seconds = int(seconds);
    } else if (secondsKnown || messageId == kMsgProgressRate) {
        reading.seconds = int(seconds);
        reading.rate = rate;
    }
    return reading;
}
