#include "core/Reply.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/Token.h"

namespace {

// Codes never need more digits; the cap keeps absurd numbers from overflowing.
constexpr int kMaxCodeDigits = 9;
constexpr std::size_t kCodeLength = 3;       // the digits of a reply code
constexpr std::size_t kMultiLineMarkAt = 3;  // "220-": the "-" after the code
constexpr std::size_t kMultiLineTextAt = 4;  // the text after "220-"

// The decimal number at the start of `text`, reading at most `maxBytes`
// bytes; 0 when the first byte is not a digit.
int LeadingNumber(const char* text, std::size_t maxBytes) {
    int value = 0;
    std::size_t limit = std::min<std::size_t>(maxBytes, kMaxCodeDigits);
    for (std::size_t i = 0; i < limit && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// A token's number: leading blanks and tabs skipped, then its digits.
int TokenNumber(const char* token, std::size_t length) {
    std::size_t skipped = std::strspn(token, " \t");
    return LeadingNumber(token + skipped, length - std::min(skipped, length));
}

// Turns the first CR into a LF and ends the text right after it.
void CutAtCarriageReturn(char* text) {
    char* cr = std::strchr(text, '\r');
    if (cr == nullptr) return;
    cr[0] = '\n';
    cr[1] = '\0';  // within the text: the terminator is at cr + 1 or later
}

}  // namespace

CReply::CReply(bool withBuffer) {
    if (withBuffer) message_ = std::make_unique<char[]>(kMessageCapacity + 1);  // zero-filled
}

CReply::CReply(const char* text, bool withBuffer) : CReply(withBuffer) {
    Decode(text);
}

CReply::CReply(const CReply& other) {
    *this = other;
}

CReply& CReply::operator=(const CReply& other) {
    if (this == &other) return *this;
    code_ = other.code_;
    class_ = other.class_;
    multiLine_ = other.multiLine_;
    empty_ = other.empty_;
    if (other.message_) {
        if (!message_) message_ = std::make_unique<char[]>(kMessageCapacity + 1);
        const char* source = other.message_.get();
        SetMessage(source, strnlen(source, kMessageCapacity));
    } else {
        message_.reset();
    }
    return *this;
}

int CReply::ClassOf(int code) {
    return code > 99 ? code / 100 : code / 10;
}

void CReply::SetCode(int code) {
    code_ = code;
    class_ = ClassOf(code);
}

void CReply::SetMessage(const char* text, std::size_t length) {
    if (!message_) return;
    length = std::min(length, kMessageCapacity);
    std::memmove(message_.get(), text, length);
    message_[length] = '\0';
}

void CReply::Decode(const char* text) {
    if (text == nullptr) text = "";
    int leading = LeadingNumber(text, strnlen(text, kCodeLength));
    CToken tokens(text);
    char* token = tokens.GetNextToken(leading != 0 ? " \t\r\n" : "\r\n");
    multiLine_ = false;
    if (token == nullptr || token[0] == '\0') {
        empty_ = true;
        return;
    }
    empty_ = false;
    std::size_t tokenLength = std::strlen(token);
    if (tokenLength > kMultiLineMarkAt && token[kMultiLineMarkAt] == '-') {
        multiLine_ = true;
        code_ = LeadingNumber(token, kCodeLength);
    } else {
        code_ = TokenNumber(token, tokenLength);
    }
    class_ = ClassOf(code_);
    if (!message_) return;
    if (leading == 0) {
        SetMessage(text, std::strlen(text));
    } else if (multiLine_) {
        // A leading number means the text starts with the token "NNN-...".
        SetMessage(text + kMultiLineTextAt, std::strlen(text + kMultiLineTextAt));
    } else {
        const char* rest = tokens.GetNextToken("\r\n");
        if (rest == nullptr) rest = "";
        SetMessage(rest, std::strlen(rest));
    }
}

void CReply::AppendToMessage(char* text, bool prepend) {
    if (!message_) return;
    char* current = message_.get();
    if (std::strlen(current) > kAppendLimit) return;
    CutAtCarriageReturn(current);
    if (text == nullptr) return;
    CutAtCarriageReturn(text);
    std::string joined = prepend ? std::string(text) + current : std::string(current) + text;
    if (joined.size() > kAppendedCapacity) joined.resize(kAppendedCapacity);
    SetMessage(joined.data(), joined.size());
}

void CReply::Reset() {
    code_ = 0;
    class_ = 0;
    multiLine_ = false;
    empty_ = false;
    if (message_) message_[0] = '\0';
}
