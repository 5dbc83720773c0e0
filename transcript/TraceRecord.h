// The trace file of a transcript: records of a two-digit style, a four-digit
// text length and the UTF-8 text, with no header and no separators.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace tracefile {

inline constexpr int kHeaderBytes = 6;
inline constexpr std::size_t kLongestText = 9999;
// The style written for one outside 0..99.
inline constexpr int kFallbackStyle = 1;

struct STraceRecord {
    int style = 0;
    std::string text;
};

// The bytes of one record; a longer text keeps its first 9,999 bytes.
std::string Record(int style, std::string_view text);
// Every record from the stream's start up to the first incomplete one (or
// one of length 0, which the writer never makes).
std::vector<STraceRecord> ReadRecords(std::FILE* stream);

}  // namespace tracefile
