/*
 * Cuts a private copy of a text into tokens in place: a read moves the cursor forward and turns
 * the delimiter behind its token into a zero byte, so text once passed is not read again.
 */
#include "core/Token.h"

#include <climits>
#include <cstring>

CToken::CToken(const char* text) {
    if (text == nullptr || text[0] == '\0') return;
    length_ = std::strlen(text);
    buffer_ = std::make_unique<char[]>(length_ + 1);
    std::memcpy(buffer_.get(), text, length_ + 1);
}

char* CToken::GetNextToken(const char* delimiters, int* rest) {
    if (rest != nullptr) *rest = 0;
    if (!buffer_) return nullptr;
    const char* delims = delimiters != nullptr ? delimiters : "";
    char* text = buffer_.get();
    // The copy holds no zero byte before length_, so strspn/strcspn stay inside it.
    std::size_t start = cursor_ + std::strspn(text + cursor_, delims);
    if (start >= length_) {
        cursor_ = length_;
        return nullptr;
    }
    std::size_t end = start + std::strcspn(text + start, delims);
    if (end >= length_) {
        cursor_ = length_;
        if (rest != nullptr) {
            std::size_t tokenLength = end - start;
            *rest = tokenLength > INT_MAX ? INT_MAX : static_cast<int>(tokenLength);
        }
    } else {
        text[end] = '\0';
        // Steps past the zero just written; left on it, the next read would stop there and return
        // an empty token.
        cursor_ = end + 1;
    }
    return text + start;
}
