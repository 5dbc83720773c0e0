/*
 * Turns styled text into records with a fixed-width header and parses a stream of them back. The
 * writer clamps style and length so that the header is always six digits, and the reader relies on
 * that width, since nothing else marks where a record ends.
 */
#include "transcript/TraceRecord.h"

#include <cstdlib>

namespace tracefile {

namespace {

constexpr int kStyleDigits = 2;
constexpr int kLengthDigits = 4;
constexpr int kHighestStyle = 99;

// The decimal value of `count` digit bytes; -1 when one is not a digit.
int DigitsValue(const char* bytes, int count) {
    int value = 0;
    for (int i = 0; i < count; ++i) {
        if (bytes[i] < '0' || bytes[i] > '9') {
            return -1;
        }
        // Leading zeros add nothing: "0012" goes 0, 0, 1, 12.
        value = value * 10 + (bytes[i] - '0');
    }
    return value;
}

}  // namespace

std::string Record(int style, std::string_view text) {
    if (style < 0 || style > kHighestStyle) {
        style = kFallbackStyle;
    }
    // A greater length would need a fifth digit, which the header has no room for.
    if (text.size() > kLongestText) {
        text = text.substr(0, kLongestText);
    }
    // The extra byte is for the terminating zero of snprintf and is not copied into the record.
    // Style 3 with "hi" gives "030002hi".
    char header[kHeaderBytes + 1];
    std::snprintf(header, sizeof header, "%02u%04u", static_cast<unsigned>(style),
                  static_cast<unsigned>(text.size()));
    std::string record(header, kHeaderBytes);
    record.append(text);
    return record;
}

std::vector<STraceRecord> ReadRecords(std::FILE* stream) {
    std::vector<STraceRecord> records;
    if (stream == nullptr) {
        return records;
    }
    std::rewind(stream);
    // Four digits state at most 9999, so this one buffer takes the text of any record.
    std::string text(kLongestText, '\0');
    for (;;) {
        char style[kStyleDigits];
        char length[kLengthDigits];
        if (std::fread(style, 1, kStyleDigits, stream) != kStyleDigits ||
            std::fread(length, 1, kLengthDigits, stream) != kLengthDigits) {
            break;
        }
        const int styleValue = DigitsValue(style, kStyleDigits);
        const int size = DigitsValue(length, kLengthDigits);
        // Bytes that are not a header are damage too: stop there.
        if (styleValue < 0 || size <= 0) {
            break;
        }
        if (std::fread(text.data(), 1, static_cast<std::size_t>(size), stream) != static_cast<std::size_t>(size)) {
            break;
        }
        records.push_back(STraceRecord{styleValue, text.substr(0, static_cast<std::size_t>(size))});
    }
    return records;
}

}  // namespace tracefile
