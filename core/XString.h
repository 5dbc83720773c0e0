// The engine's 8-bit text: server replies, command arguments, remote paths,
// user names and passwords. The bytes carry no implied encoding; conversions
// from platform strings produce Mac OS Roman.
//
// An XString is never null: a null source or a null assignment gives the
// empty text "", so every operation is safe on any value.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/UString.h"
#include "platform/Value.h"

// The syntax of a remote path.
enum ESrvTypes {
    kSrvTypeGuess = 0,  // undetermined: each operation guesses from the text
    kSrvTypeUnix = 1,   // "/"
    kSrvTypeDOS = 2,    // drive form: letter, colon, backslash
    kSrvTypeVMS = 3,    // [a.b]file
    kSrvTypeOther = 4   // treated like Unix by every path operation
};

class XString {
public:
    // Copies `src` from byte `start` (-1 means 0; past the end means the end)
    // for at most `length` bytes (-1 means to the end). A null source gives "".
    XString(const char* src = nullptr, int start = -1, int length = -1);
    // The data's bytes up to the first zero byte (the text is zero-terminated).
    explicit XString(const plat::Data& data);
    // The bytes of `text`, which need no terminator.
    explicit XString(std::string_view text) : text_(text) {}
    XString(const XString& other) = default;
    XString(XString&& other) noexcept = default;
    ~XString() = default;

    XString& operator=(const char* src);  // null gives ""
    // The bytes of `text`, which need no terminator.
    XString& Assign(std::string_view text) {
        text_.assign(text);
        return *this;
    }
    XString& operator=(const XString& other) = default;
    XString& operator=(XString&& other) noexcept = default;
    // The string converted to Mac OS Roman; null gives "". Characters that
    // Mac OS Roman cannot represent become "?".
    XString& operator=(const plat::UString* str);
    XString& operator=(const plat::UString& str);

    // The bytes without the terminating zero.
    plat::Data Description() const;
    // The text read as Mac OS Roman (every byte maps to a character).
    plat::UString ToUString() const;

    const char* c_str() const { return text_.c_str(); }
    std::size_t Length() const { return text_.size(); }
    bool IsEmpty() const { return text_.empty(); }
    const std::string& str() const { return text_; }

    XString& operator+=(const char* src);  // null changes nothing
    XString& operator+=(const XString& other);
    XString& operator+=(char c);

    XString Left(int n) const;
    XString Right(int n) const;
    XString Mid(int start, int length) const;
    XString Mid(int start) const;

    // The byte at `i`, or 0 when `i` is not below the length.
    char CharacterAtIndex(int i) const;
    // Sets the byte when `i` is below the length, else does nothing.
    void SetCharacterAtIndex(int i, char c);

    // Removes leading and trailing bytes below 33 as signed chars (space,
    // controls and every byte from 0x80 up).
    void TrimWhite();
    // At most 49 bytes: the text; else first 25 + " ... " + last 25 bytes.
    XString ShrinkPathName() const;

    // Byte index of the first (last) occurrence, or -1.
    int Find(const char* what) const;
    int Find(char c) const;
    int FindRev(char c) const;

    // A copy with every occurrence of `from` replaced by `to`, searching again
    // from the start after each one (after the inserted text when `to` holds
    // `from`). A null or empty `from` gives the copy unchanged; a null `to`
    // counts as "".
    XString Subst(const char* from, const char* to) const;
    // Subst stops replacing once its result is longer than this.
    static constexpr std::size_t kSubstResultLimit = 1 << 20;

    // Byte comparisons; a null C string counts as "".
    bool operator==(const char* s) const;
    bool operator!=(const char* s) const { return !(*this == s); }
    bool operator==(const XString& other) const { return text_ == other.text_; }
    bool operator!=(const XString& other) const { return text_ != other.text_; }
    // True when the text sorts after `s`; for a null `s`, when the text is not empty.
    bool operator>(const char* s) const;
    // True when the text sorts before `s`; false for a null `s`.
    bool operator<(const char* s) const;
    bool operator>(const XString& other) const { return text_ > other.text_; }
    bool operator<(const XString& other) const { return text_ < other.text_; }

    // --- Remote paths ---
    ESrvTypes GuessPathType() const;
    bool IsAbsolutePath(ESrvTypes type) const;
    bool IsFinishedBySlash() const;
    // 0 not inside `parent`, 1 the same folder, 2 a folder below it; `rest`
    // (when given) receives the part below `parent`.
    int IsSubFolderFor(const char* parent, XString* rest = nullptr) const;
    void RemoveFinishedSlash(ESrvTypes type);
    void RemoveFinishedBracket();
    // `separator` is a one-character text.
    void AddFinishedSlash(const char* separator);
    void AppendRemotePathComponent(const char* name, ESrvTypes type, bool isFile);
    void AddVMSSubDirOrFile(const char* name, bool isFile);
    // The next three first remove a final "/" from the text itself.
    XString ExtractFileName();
    XString LastPathComponent();
    XString SuperPathComponent();

private:
    std::string text_;
};

XString operator+(const XString& a, const XString& b);
XString operator+(const XString& a, const char* b);
XString operator+(const char* a, const XString& b);
XString operator+(const XString& a, char c);
XString operator+(char c, const XString& a);

// True when either text matches the other taken as a wildcard pattern.
bool operator&(const XString& a, const XString& b);

// "?" matches one byte, "*" matches ONE OR MORE bytes, any other byte itself.
// Null arguments count as "".
bool WildChardMatch(const char* pattern, const char* text);

// Copies at most size - 1 bytes and always terminates; a null source gives "".
// Size must be at least 1.
void safestrcpy(char* destination, const char* source, std::size_t size);
