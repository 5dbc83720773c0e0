// A tokenizer over its own copy of a text: the delimiters may change from
// call to call, and the caller learns when the last token ran to the end of
// the text (it may be the start of a line still being received).
#pragma once

#include <cstddef>
#include <memory>

class CToken {
public:
    // Copies the text; an empty or null text gives no copy, and every read
    // then returns null.
    explicit CToken(const char* text);
    CToken(const CToken&) = delete;
    CToken& operator=(const CToken&) = delete;
    ~CToken() = default;

    // The next run of bytes not in `delimiters` (null counts as ""), after
    // skipping delimiters; null at the end. The token is terminated inside
    // the copy and stays valid as long as this object. `rest`, when given,
    // gets 0, or the token's length when the token ran to the end of the copy.
    char* GetNextToken(const char* delimiters, int* rest = nullptr);

private:
    std::unique_ptr<char[]> buffer_;  // length_ + 1 bytes, or none
    std::size_t cursor_ = 0;
    std::size_t length_ = 0;
};
