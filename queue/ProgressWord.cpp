/*
 * Splits a packed progress word into percent, seconds and rate, leaving at kUnknown what the
 * message does not tell.
 */
#include "queue/ProgressWord.h"

#include "core/PortComm.h"

SRowProgress DecodeProgress(unsigned messageId, std::uint32_t word, std::uint32_t rate) {
    SRowProgress progress;
    // For word 0x003C1905 this is 0x19, so 25 percent; the upper half, 0x3C, gives 60 seconds.
    const std::uint32_t overall = (word >> 8) & 0xFF;
    if ((word & 0xFFFF) != 0xFFFF && overall != kNoOverallPercent) progress.percent = int(overall);
    const std::uint32_t seconds = word >> 16;
    const bool secondsKnown = seconds != kNoSecondsLeft;
    const bool withoutRate = messageId == kMsgProgress || messageId == kMsgJobProgress;
    if (secondsKnown && withoutRate) {
        progress.seconds = int(seconds);
    } else if (secondsKnown || messageId == kMsgProgressRate) {
        progress.seconds = int(seconds);
        // The rate travels as an unsigned word; the row keeps an int.
        progress.rate = rate > 0x7FFFFFFFu ? 0x7FFFFFFF : int(rate);
    }
    return progress;
}
