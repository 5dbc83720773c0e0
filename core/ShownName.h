// The name a listing entry shows. Most server names are plain ASCII and show as
// themselves: for those the entry keeps no second copy in UTF-16 until someone
// reads it, which in a listing of a million entries is most of its memory and
// one allocation per line. Otherwise it holds a given text, or none, as a
// CString does; none and the empty text differ.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "core/CString.h"
#include "core/XString.h"
#include "platform/UString.h"

class CShownName {
public:
    // None; `name` is the entry's own name, which the lazy form reads.
    explicit CShownName(const XString* name);
    // The other's value for an entry named `name`; a name shown as itself stays so.
    CShownName(const XString* name, const CShownName& other);
    CShownName(const XString* name, CShownName&& other) noexcept;
    CShownName(const CShownName&) = delete;
    CShownName(CShownName&&) = delete;
    ~CShownName() = default;

    // The other's value as it reads now: the two entries' names may differ.
    CShownName& operator=(const CShownName& other);
    CShownName& operator=(CString value);
    CShownName& operator=(const char* ascii);  // a byte above 127 gives none, as CString's
    CShownName& operator=(std::nullptr_t);
    // Move assignment keeps this object's name: see FileInfoClass.
    void TakeValue(CShownName&& other) noexcept;

    // From now on the entry's name, read as ASCII, is what it shows (made when first read).
    // The name must hold only bytes below 128.
    void ShowTheName();
    // The same when every byte of the name is below 128; none otherwise (as CString's
    // assignment from ASCII).
    void ShowTheNameIfAscii();
    bool ShowsTheName() const { return State() == kFromName; }
    // Makes the text its own, so that a later change of the name leaves it as it reads now.
    void Keep() { (void)Get(); }

    // The text, or null for none.
    const plat::UString* Get() const;
    std::string ToUTF8() const;  // "" for none
    bool IsEmpty() const;
    std::size_t Length() const;
    bool IsValueTheSame(const plat::UString* str) const;
    bool IsValueTheSame(const plat::UString& str) const { return IsValueTheSame(&str); }
    bool IsValueTheSame(const CString& other) const { return IsValueTheSame(other.Get()); }
    bool operator==(const CString& other) const { return IsValueTheSame(other.Get()); }
    operator CString() const;

private:
    enum EState : std::uintptr_t { kNone = 0, kGiven = 1, kFromName = 2, kMaking = 3 };
    static constexpr std::uintptr_t kStateBits = 3;

    EState State() const { return static_cast<EState>(fNameAndState.load(std::memory_order_acquire) & kStateBits); }
    const XString* Name() const {
        return reinterpret_cast<const XString*>(fNameAndState.load(std::memory_order_relaxed) & ~kStateBits);
    }
    void SetState(EState state, std::memory_order order = std::memory_order_release);
    // Into the room fText has, or new room.
    void SetText(plat::UString&& text) const;
    // Waits for a reader on another thread that is making the text; the state it leaves.
    EState Settled() const;
    void MakeFromName() const;

    // The text when given, or once made from the name; none until then, so that an entry
    // showing its ASCII name holds one word here rather than an empty text. Once made it
    // stays (set empty when cleared): a text handed out by Get keeps its place.
    mutable std::unique_ptr<plat::UString> fText;
    // The entry's name, with the state in its low bits (an XString is aligned far beyond them):
    // one word, so a listing entry is no larger than with a CString.
    mutable std::atomic<std::uintptr_t> fNameAndState;
};
