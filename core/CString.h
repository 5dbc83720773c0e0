// The engine's handle on a platform string: display names, local paths and
// above all the user-visible messages. A message is a key looked up in the
// localized string tables; its text is a format template filled with
// Insert1Param, Insert2Params or Insert3Params, where a missing argument
// shows as "?".
//
// A CString holds a string or none; none and the empty string differ.
// Lengths and indexes count UTF-16 units. Operations that take a platform
// string take `const plat::UString*` (null is none) or a reference.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/XString.h"
#include "platform/FileRef.h"
#include "platform/UString.h"

class CString {
public:
    CString() = default;
    CString(std::nullptr_t) {}
    CString(const char* macRoman);  // the bytes read as Mac OS Roman; null gives none
    CString(const plat::UString* str);
    CString(const plat::UString& str) : str_(str) {}
    CString(plat::UString&& str) : str_(std::move(str)) {}
    CString(const plat::HFSUniStr255& name);
    CString(const CString&) = default;
    CString(CString&&) noexcept = default;
    ~CString() = default;

    CString& operator=(std::nullptr_t);
    CString& operator=(const char* ascii);  // a byte above 127 gives none
    CString& operator=(const plat::UString* str);
    CString& operator=(const plat::UString& str);
    CString& operator=(const plat::HFSUniStr255& name);
    CString& operator=(const CString&) = default;
    CString& operator=(CString&&) noexcept = default;

    // The text in Mac OS Roman; "?" for a character it lacks; "" for none.
    operator XString() const;

    // The string, or null for none.
    const plat::UString* Get() const { return str_ ? &*str_ : nullptr; }
    // Gives the string away (none stays none), leaving none.
    std::optional<plat::UString> Take() && {
        std::optional<plat::UString> taken = std::move(str_);
        str_.reset();
        return taken;
    }
    std::string ToUTF8() const;  // "" for none

    CString& operator+=(const plat::UString* str);
    CString& operator+=(const plat::UString& str) { return *this += &str; }
    CString& operator+=(const CString& other) { return *this += other.Get(); }
    // Removes `suffix` from the end when the text ends with it.
    CString& operator-=(const plat::UString* suffix);
    CString& operator-=(const plat::UString& suffix) { return *this -= &suffix; }

    // Both none, or both present and equal unit by unit.
    bool IsValueTheSame(const plat::UString* str) const;
    bool IsValueTheSame(const plat::UString& str) const { return IsValueTheSame(&str); }
    bool IsValueTheSame(const CString& other) const { return IsValueTheSame(other.Get()); }
    bool operator==(const plat::UString* str) const { return IsValueTheSame(str); }
    bool operator==(const plat::UString& str) const { return IsValueTheSame(&str); }
    bool operator==(const CString& other) const { return IsValueTheSame(other.Get()); }

    bool IsEmpty() const { return !str_ || str_->Empty(); }
    std::size_t Length() const { return str_ ? str_->Length() : 0; }
    // The unit at `index`, or 0 past the end.
    char16_t GetChar(std::size_t index) const { return str_ ? str_->At(index) : 0; }
    // Index of the first (last) occurrence, or -1 (also for none or empty).
    long Find(const plat::UString* what) const;
    long Find(const plat::UString& what) const { return Find(&what); }
    long FindRev(const plat::UString* what) const;
    long FindRev(const plat::UString& what) const { return FindRev(&what); }

    // Copies every unit, without a terminator; `buffer` holds Length() units.
    // False for none.
    bool CopyToUnicode(char16_t* buffer) const;
    // The same, refusing a buffer of fewer than Length() units.
    bool CopyToUnicode(char16_t* buffer, std::size_t capacity) const;
    // At most 255 units of `str` into `name`; null gives length 0.
    static void GetUniStr(const plat::UString* str, plat::HFSUniStr255* name);
    static void GetUniStr(const plat::UString& str, plat::HFSUniStr255* name) { GetUniStr(&str, name); }

    // --- Localized messages ---

    // The localized text of `key`, or the key itself. False only for a null key.
    bool GetFromRes(const char* key);
    // Fill the current text as a template; null arguments show as "?". False,
    // with the text unchanged, when there is no text or the template cannot
    // be filled. The C-string form fills a %s placeholder, the others %@.
    bool Insert1Param(const char* param);
    bool Insert1Param(const plat::UString* param);
    bool Insert1Param(const plat::UString& param) { return Insert1Param(&param); }
    bool Insert2Params(const plat::UString* p1, const plat::UString* p2);
    bool Insert2Params(const plat::UString& p1, const plat::UString& p2) { return Insert2Params(&p1, &p2); }
    bool Insert3Params(const plat::UString* p1, const plat::UString* p2, const plat::UString* p3);
    bool Insert3Params(const plat::UString& p1, const plat::UString& p2, const plat::UString& p3) {
        return Insert3Params(&p1, &p2, &p3);
    }

    // --- Paths ---

    // Appends "\" when the text has "\" and no "/", else "/", unless already there.
    void AddFinishedSlash();
    void RemoveFinishedSlash(ESrvTypes type);
    // [a.b] gives [a.b.name]; other texts get a separator and name.
    void AddVMSSubDir(const plat::UString* name);
    void AddVMSSubDir(const plat::UString& name) { AddVMSSubDir(&name); }
    // "name -> target" (a listing's link text) gives "name".
    void RemoveLinkDest();

    // Computed by the application's path functions (core/PathUtil.h); none
    // stays none.
    CString LastRemotePathComponent(ESrvTypes type) const;
    CString LastPathComponent() const;
    CString SuperPathComponent() const;
    CString StringByAppendingPathComponent(const plat::UString* component) const;
    CString StringByAppendingPathComponent(const plat::UString& component) const {
        return StringByAppendingPathComponent(&component);
    }
    void AppendPathComponent(const plat::UString* component);
    void AppendPathComponent(const plat::UString& component) { AppendPathComponent(&component); }

private:
    bool Fill(const std::vector<plat::FormatArg>& args);

    std::optional<plat::UString> str_;
};

// Joined texts; when one side is none, a copy of the other; both none, none.
CString operator+(const CString& a, const CString& b);
CString operator+(const plat::UString* a, const CString& b);
CString operator+(const CString& a, const plat::UString* b);
CString operator+(const plat::UString& a, const CString& b);
CString operator+(const CString& a, const plat::UString& b);
