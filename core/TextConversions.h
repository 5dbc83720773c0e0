// Small text conversions of the engine: four-character codes, localized
// texts as 8-bit text, byte counts and file dates for display.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/XString.h"
#include "platform/FileRef.h"
#include "platform/UString.h"

// Four bytes of a four-character code, the first the most significant (all
// read unsigned). Null gives 0.
std::uint32_t StrToUInt32(const char* code);
// The inverse: four bytes and a terminator in a buffer of the calling thread,
// overwritten by that thread's next call.
const char* UInt32ToStr(std::uint32_t value);

// The localized text of `key` (the key itself when there is none) in Mac OS
// Roman; characters Mac OS Roman lacks become "?".
XString TextFromResource(const char* key);

// "1,234,567 B": the decimal digits with `thousandsSeparator` after every
// three digits from the right (none when the separator is 0), a blank and
// `byteChar`. The engine passes gpThSep() and gpByteText().
plat::UString ConvertSizeToBytes(std::uint64_t size, char thousandsSeparator, char byteChar);
// The same with the byte sign as UTF-8 text (a character outside ASCII whole).
plat::UString ConvertSizeToBytes(std::uint64_t size, char thousandsSeparator, std::string_view byteText);

// The size text every view shows: 1000 gives "1000 B", 1001 "1 kB",
// 1,572,864 "1.5 MB", 1,610,612,736 "1.50 GB" (a "." whatever the locale).
// Here, the lowest layer, so that panes, the queue, tools and sheets all
// include the same rule.
std::string FormatSize(double bytes);
inline std::string FormatSize(std::uint64_t bytes) { return FormatSize(static_cast<double>(bytes)); }

// The file date as the short local date and the time with seconds, joined by
// one blank; "?" when either cannot be made (or for a null date).
plat::UString ConvertUTCDateToString(const plat::UTCDateTime* date);
