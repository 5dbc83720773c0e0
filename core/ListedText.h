// A short text most entries of a listing share: the owner, the group and the permissions.
// Each value is one word, a counted pointer to an unchangeable copy; a text made on a thread
// that made the same text a moment ago shares that copy, so a listing of a million entries
// by a handful of owners holds a handful of texts instead of a million of each.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/XString.h"

class CListedText {
public:
    CListedText() = default;                                     // ""
    CListedText(const char* text) : fRep(Make(text ? std::string_view(text) : std::string_view())) {}  // null: ""
    explicit CListedText(std::string_view text) : fRep(Make(text)) {}
    CListedText(const XString& text) : fRep(Make(text.str())) {}
    CListedText(const CListedText& other) noexcept : fRep(Share(other.fRep)) {}
    CListedText(CListedText&& other) noexcept : fRep(other.fRep) { other.fRep = nullptr; }
    ~CListedText() { Release(fRep); }

    CListedText& operator=(const CListedText& other) noexcept;
    CListedText& operator=(CListedText&& other) noexcept;
    CListedText& operator=(const char* text) { return Assign(text ? std::string_view(text) : std::string_view()); }
    CListedText& operator=(const XString& text) { return Assign(text.str()); }
    CListedText& Assign(std::string_view text);

    const char* c_str() const { return fRep ? fRep->Text() : ""; }
    std::size_t Length() const { return fRep ? fRep->length : 0; }
    bool IsEmpty() const { return fRep == nullptr; }
    std::string_view View() const { return fRep ? std::string_view(fRep->Text(), fRep->length) : std::string_view(); }
    std::string str() const { return std::string(View()); }
    XString ToXString() const { return XString(View()); }
    // The byte at `i`, or 0 when `i` is not below the length (as XString's).
    char CharacterAtIndex(int i) const {
        return i >= 0 && static_cast<std::size_t>(i) < Length() ? fRep->Text()[i] : '\0';
    }

    bool operator==(const CListedText& other) const { return fRep == other.fRep || View() == other.View(); }
    bool operator==(const XString& other) const { return View() == other.str(); }
    bool operator==(const char* text) const { return View() == (text ? std::string_view(text) : std::string_view()); }
    bool operator==(std::string_view text) const { return View() == text; }

    // Texts longer than this are not looked for among the recent ones (names of owners and
    // permission texts are far shorter).
    static constexpr std::size_t kSharedLengthLimit = 64;

private:
    struct Rep {
        std::atomic<std::uint32_t> refs;
        std::uint32_t length;
        // The text and its terminator follow the header in the same allocation.
        const char* Text() const { return reinterpret_cast<const char*>(this + 1); }
        char* Text() { return reinterpret_cast<char*>(this + 1); }
    };
    friend struct CListedTextRecent;

    static Rep* Make(std::string_view text);
    static Rep* Share(Rep* rep) noexcept {
        if (rep) rep->refs.fetch_add(1, std::memory_order_relaxed);
        return rep;
    }
    static void Release(Rep* rep) noexcept;

    Rep* fRep = nullptr;  // none for ""
};

inline bool operator==(const XString& a, const CListedText& b) { return b == a; }
