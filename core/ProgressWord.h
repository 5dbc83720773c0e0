// Reading the progress word of worker messages 5 to 8, for every layer that shows it.
#pragma once

#include <cstdint>
#include <optional>

inline constexpr int kUnknown = -1;
inline constexpr std::uint32_t kNoSecondsLeft = 0xFFFF;
inline constexpr std::uint32_t kNoOverallPercent = 0xFF;
inline constexpr std::uint32_t kNoPercents = 0xFFFF;  // low 16 bits of a word without percentages

struct SProgressReading {
    int percent = kUnknown;
    bool jobPercent = false;  // the percent is the whole job's (messages 6 and 8), else the item's
    int seconds = kUnknown;
    std::optional<std::uint32_t> rate;  // bytes per second as sent (0xFFFFFFFE: a link is followed)
    // Percent and seconds both unknown: what is shown stays.
    bool changesSomething() const { return percent != kUnknown || seconds != kUnknown; }
};

// `word` is the first word of the payload, `rate` the second (messages 7 and 8;
// none when the payload holds one word). No percent when the low 16 bits are all
// ones. Messages 6 and 8 (the job counted) read the job's percent in bits 8 to 15,
// none when 0xFF; messages 5 and 7 (a single item) read the item's in bits 0 to 7,
// at most 100. The seconds are bits 16 to 31. Messages 5 and 6 with known seconds
// carry no rate; otherwise a known time or message 7 takes the rate (message 7
// keeps its seconds as they stand, 0xFFFF included), and messages without either
// know neither.
SProgressReading ReadProgressWord(unsigned messageId, std::uint32_t word, std::optional<std::uint32_t> rate);
