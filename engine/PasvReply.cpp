// Reading the address of a 227 reply.
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/FtpConnection.h"

namespace {

// The host is four pieces joined by dots; a reply that runs out before the fourth is refused.
constexpr std::size_t kHostPieces = 4;
constexpr std::size_t kMaxPieceLength = 3;
constexpr long kMaxByte = 255;

// The next run of bytes not in `delimiters`, skipping delimiters before it.
bool NextPiece(const char*& cursor, const char* delimiters, std::string* piece) {
    cursor += std::strspn(cursor, delimiters);
    if (!*cursor) return false;
    const std::size_t length = std::strcspn(cursor, delimiters);
    piece->assign(cursor, length);
    cursor += length;
    return true;
}

// Keeps the digits a piece ends with, so words before the address drop out: "227 Entering Passive
// Mode (192" gives "192".
std::string TrailingDigits(const std::string& piece) {
    std::size_t start = piece.size();
    while (start > 0 && piece[start - 1] >= '0' && piece[start - 1] <= '9') --start;
    return piece.substr(start);
}

// "010" becomes "10"; a run of zeros or a value above 255 stays as written.
std::string WithoutLeadingZeros(const std::string& digits) {
    if (digits.size() < 2 || digits[0] != '0') return digits;
    // The explicit base 10 makes "010" ten, not octal eight.
    const long value = std::strtol(digits.c_str(), nullptr, 10);
    if (value == 0 || value > kMaxByte) return digits;
    return std::to_string(value);
}

bool ReadPortByte(const char*& cursor, long* value) {
    std::string piece;
    // The closing parenthesis ends a piece too; left in it, "1)" would have no trailing digits.
    if (!NextPiece(cursor, ",.)", &piece)) return false;
    const std::string digits = TrailingDigits(piece);
    // Without this check strtol would turn a missing number into a valid byte 0.
    if (digits.empty()) return false;
    *value = std::strtol(digits.c_str(), nullptr, 10);
    return *value <= kMaxByte;
}

}  // namespace

bool ParsePasvReply(const char* text, XString* host, int* port) {
    const char* cursor = text ? text : "";
    std::string joined;
    for (std::size_t index = 0; index < kHostPieces; ++index) {
        std::string piece;
        if (!NextPiece(cursor, ",.", &piece)) return false;
        if (index) joined += '.';
        joined += WithoutLeadingZeros(TrailingDigits(piece)).substr(0, kMaxPieceLength);
    }
    long high = 0, low = 0;
    if (!ReadPortByte(cursor, &high) || !ReadPortByte(cursor, &low)) return false;
    *host = joined.c_str();
    *port = static_cast<int>(high * 256 + low);
    return true;
}
