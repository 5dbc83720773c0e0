// Reading the progress words of worker messages 5 to 8 for a queued row.
#pragma once

#include <cstdint>

inline constexpr int kUnknown = -1;
inline constexpr std::uint32_t kNoSecondsLeft = 0xFFFF;
inline constexpr std::uint32_t kNoOverallPercent = 0xFF;

struct SRowProgress {
    int percent = kUnknown;
    int seconds = kUnknown;
    int rate = kUnknown;
    // Percent and seconds both unknown: the row keeps what it shows.
    bool changesRow() const { return percent != kUnknown || seconds != kUnknown; }
};

// `word` is the first word of the payload, `rate` the second (messages 7 and
// 8 only). The percent is the overall one (bits 8 to 15); none when the low
// 16 bits are all ones or the overall byte is 0xFF. The seconds are bits 16
// to 31. Messages 5 and 6 with known seconds carry no rate; otherwise a
// known time or message 7 takes the rate (message 7 keeps its seconds as
// they stand, 0xFFFF included), and messages without either know neither.
SRowProgress DecodeProgress(unsigned messageId, std::uint32_t word, std::uint32_t rate);
