/*
 * Holds the text shown for a name, which can be derived from the name on demand. One atomic word
 * carries the pointer to the name together with the state, and fText carries the text. In the
 * state kFromName the name's own bytes answer ToUTF8, Length, IsEmpty and comparisons; Get makes
 * the UTF-16 text once, with one reader doing the work and others waiting in Settled. Assignments
 * take no part in that exchange, so a writer needs the object to itself.
 */
#include "core/ShownName.h"

#include <memory>
#include <optional>
#include <thread>
#include <utility>

// Only the pointer is kept, so the name must outlive this object. SetState ORs the state into the
// address, whose low bits must therefore be zero.
CShownName::CShownName(const XString* name) : fNameAndState(reinterpret_cast<std::uintptr_t>(name)) {}

// For kFromName only the state is copied, so the text will come from this object's `name`, not
// from the other's.
CShownName::CShownName(const XString* name, const CShownName& other) : CShownName(name) {
    switch (other.Settled()) {
    case kFromName: SetState(kFromName); break;
    case kGiven:
        fText = std::make_unique<plat::UString>(*other.fText);
        SetState(kGiven);
        break;
    default: break;
    }
}

CShownName::CShownName(const XString* name, CShownName&& other) noexcept : CShownName(name) {
    TakeValue(std::move(other));
}

void CShownName::TakeValue(CShownName&& other) noexcept {
    const EState state = other.Settled();
    if (state == kGiven) {
        // Into the room this one has, so that a text it handed out before stays readable.
        if (fText) *fText = std::move(*other.fText);
        else fText = std::move(other.fText);
    }
    SetState(state);
    other.SetState(kNone);
}

void CShownName::SetText(plat::UString&& text) const {
    if (fText) *fText = std::move(text);
    else fText = std::make_unique<plat::UString>(std::move(text));
}

void CShownName::SetState(EState state, std::memory_order order) {
    fNameAndState.store(reinterpret_cast<std::uintptr_t>(Name()) | state, order);
}

CShownName::EState CShownName::Settled() const {
    EState state = State();
    while (state == kMaking) {
        std::this_thread::yield();
        state = State();
    }
    return state;
}

// Goes through CString, so a source in the state kFromName makes its text here and this object
// ends up with kGiven, unlike in the copy constructor.
CShownName& CShownName::operator=(const CShownName& other) {
    if (this != &other) *this = static_cast<CString>(other);
    return *this;
}

CShownName& CShownName::operator=(CString value) {
    // Moved, not copied: local listings give every entry its text this way.
    if (std::optional<plat::UString> text = std::move(value).Take()) {
        SetText(std::move(*text));
        SetState(kGiven);
    } else {
        *this = nullptr;
    }
    return *this;
}

CShownName& CShownName::operator=(const char* ascii) {
    CString value;
    value = ascii;
    return *this = std::move(value);
}

CShownName& CShownName::operator=(std::nullptr_t) {
    if (fText) *fText = plat::UString();
    SetState(kNone);
    return *this;
}

// The bytes are not checked: ToUTF8 hands them out unchanged, which matches the text Get makes
// only while they are ASCII.
void CShownName::ShowTheName() {
    if (fText) *fText = plat::UString();
    SetState(kFromName);
}

void CShownName::ShowTheNameIfAscii() {
    const std::string& bytes = Name()->str();
    for (const char byte : bytes) {
        // The cast matters where char is signed: the byte 0xC3 would be -61 there and pass for
        // ASCII.
        if (static_cast<unsigned char>(byte) >= 0x80) {
            *this = nullptr;
            return;
        }
    }
    ShowTheName();
}

void CShownName::MakeFromName() const {
    std::uintptr_t expected = reinterpret_cast<std::uintptr_t>(Name()) | kFromName;
    // One reader makes it; a reader on another thread meanwhile waits for it.
    if (!fNameAndState.compare_exchange_strong(expected, expected - kFromName + kMaking, std::memory_order_acquire))
        return;
    const std::string& bytes = Name()->str();
    std::u16string units(bytes.size(), u'\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) units[i] = static_cast<unsigned char>(bytes[i]);
    SetText(plat::UString(std::move(units)));
    // Stored after SetText with release order, so a thread that reads kGiven with acquire order
    // also sees the finished text.
    fNameAndState.store(expected - kFromName + kGiven, std::memory_order_release);
}

const plat::UString* CShownName::Get() const {
    EState state = State();
    if (state == kFromName) MakeFromName();
    state = Settled();
    return state == kGiven ? fText.get() : nullptr;
}

std::string CShownName::ToUTF8() const {
    if (State() == kFromName) return Name()->str();  // ASCII reads the same in UTF-8
    const plat::UString* text = Get();
    return text ? text->ToUTF8() : std::string();
}

bool CShownName::IsEmpty() const {
    if (State() == kFromName) return Name()->IsEmpty();
    const plat::UString* text = Get();
    return !text || text->Empty();
}

std::size_t CShownName::Length() const {
    if (State() == kFromName) return Name()->Length();
    const plat::UString* text = Get();
    return text ? text->Length() : 0;
}

bool CShownName::IsValueTheSame(const plat::UString* str) const {
    if (State() == kFromName) {
        // Unit by unit against the name's bytes, without making the text.
        if (!str) return false;
        const std::string& bytes = Name()->str();
        const std::u16string& units = str->Units();
        if (units.size() != bytes.size()) return false;
        for (std::size_t i = 0; i < bytes.size(); ++i)
            if (units[i] != static_cast<unsigned char>(bytes[i])) return false;
        return true;
    }
    const plat::UString* text = Get();
    // An unset text equals only a null `str`; an empty string is a different value.
    if (!text || !str) return !text && !str;
    return text->Units() == str->Units();
}

CShownName::operator CString() const {
    const plat::UString* text = Get();
    return text ? CString(*text) : CString();
}
