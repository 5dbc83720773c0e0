// The rules of the link expiry picker: the moment it starts on, the text
// that says how long a link stays valid, and the value it answers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace window {

// The picker starts 12 hours and 1 minute ahead, so its text first reads 12 hours and 0 minutes.
inline constexpr std::int64_t kDefaultExpirySeconds = 43260;
// An answer below this is no moment: the picker answers 0.
inline constexpr std::int64_t kLeastExpiry = 60;

// The text's key ("TimeMsg1", "TimeMsg2" or "TimeMsg3") and its numbers in order.
struct SExpiryText {
    const char* key;
    std::vector<int> numbers;
};

// For a moment `secondsAhead` from now (truncated toward zero).
SExpiryText ExpiryText(double secondsAhead);

// What the picker answers: the chosen moment in whole seconds since 1970,
// or 0 when it was closed or the moment lies before kLeastExpiry.
std::int64_t ExpiryAnswer(bool accepted, double chosenSince1970);

// `format` with each "%d" replaced by the next number.
std::string FillNumbers(const std::string& format, const std::vector<int>& numbers);

}  // namespace window
