// One server reply: its three-digit code, the code's class, the text and
// whether the reply's first line opened a multi-line reply ("220-...").
#pragma once

#include <cstddef>
#include <memory>

class CReply {
public:
    // The most text a reply keeps (a terminator follows it).
    static constexpr std::size_t kMessageCapacity = 8192;
    // AppendToMessage adds nothing once the message is longer than this.
    static constexpr std::size_t kAppendLimit = 8190;
    // The most text AppendToMessage leaves in the message.
    static constexpr std::size_t kAppendedCapacity = 8191;

    // Code and class 0, both flags false; a text buffer only when asked for
    // (a reply without one keeps no text).
    explicit CReply(bool withBuffer = true);
    // As above, then Decode(text).
    CReply(const char* text, bool withBuffer);
    // Copies code, class and flags; the text (at most kMessageCapacity bytes)
    // only when the source has a buffer.
    CReply(const CReply& other);
    CReply& operator=(const CReply& other);
    CReply& operator=(const char* text) {
        Decode(text);
        return *this;
    }
    ~CReply() = default;

    // Reads one reply line (or a whole reply): the code, its class, the
    // multi-line flag and the text. A text without any token sets the empty
    // flag and keeps the previous code. A null text counts as "".
    void Decode(const char* text);
    // Adds one reply line before (prepend) or after the current text. The
    // line ends at its first CR, which becomes a LF; `text` is changed in
    // place accordingly (it must be writable, or null).
    void AppendToMessage(char* text, bool prepend);
    // Code 0, class 0, text empty, both flags false.
    void Reset();

    int Code() const { return code_; }
    // code / 100, or code / 10 for codes below 100.
    int Class() const { return class_; }
    bool IsMultiLine() const { return multiLine_; }
    // The last decoded text held no token.
    bool IsEmpty() const { return empty_; }
    bool HasBuffer() const { return message_ != nullptr; }
    // The reply's text; "" for a reply without a buffer (never null).
    const char* Message() const { return message_ ? message_.get() : ""; }
    // Sets the code and its class, as if such a reply had been read (the
    // engine marks its own failures this way).
    void SetCode(int code);

private:
    void SetMessage(const char* text, std::size_t length);
    static int ClassOf(int code);

    int code_ = 0;
    int class_ = 0;
    std::unique_ptr<char[]> message_;  // kMessageCapacity + 1 bytes, or none
    bool multiLine_ = false;
    bool empty_ = false;
};
