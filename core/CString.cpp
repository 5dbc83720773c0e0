// CString: construction, conversion, joining, comparison and search.
// Localized messages and the path operations are in CStringMessages.cpp and
// CStringPaths.cpp.
#include "core/CString.h"

#include <algorithm>

namespace {

constexpr char16_t kMaxAscii = 0x7F;
constexpr std::size_t kUniStrCapacity = 255;
// Stands for a character that Mac OS Roman lacks when a text goes to XString.
constexpr char kMacRomanLossByte = '?';

std::optional<plat::UString> FromUniStr(const plat::HFSUniStr255& name) {
    // A length past the array is clamped rather than read beyond it.
    std::size_t length = std::min<std::size_t>(name.length, kUniStrCapacity);
    // Built from an explicit count, so a length of 0 gives a present, empty string, not none.
    return plat::UString(std::u16string_view(name.unicode, length));
}

}  // namespace

CString::CString(const char* macRoman) {
    if (macRoman != nullptr) str_ = plat::UString::FromBytes(macRoman, plat::kEncodingMacRoman);
}

CString::CString(const plat::UString* str) {
    if (str != nullptr) str_ = *str;
}

CString::CString(const plat::HFSUniStr255& name) : str_(FromUniStr(name)) {}

CString& CString::operator=(std::nullptr_t) {
    str_.reset();
    return *this;
}

// The old text goes first and the new one is stored only after the whole scan, so null or a byte
// above 127 leaves none, not a partial text. The constructor differs: it reads such bytes as Mac
// OS Roman.
CString& CString::operator=(const char* ascii) {
    str_.reset();
    if (ascii == nullptr) return *this;
    std::u16string units;
    for (const char* p = ascii; *p != '\0'; ++p) {
        // Plain char may be signed; without the cast a byte above 127 could be negative and pass
        // the test below.
        auto byte = static_cast<unsigned char>(*p);
        if (byte > kMaxAscii) return *this;  // not ASCII: the conversion fails, none
        units.push_back(byte);
    }
    str_ = plat::UString(std::move(units));
    return *this;
}

// `str` may be this object's own string, as Get() hands it out; that case leaves the text alone.
CString& CString::operator=(const plat::UString* str) {
    if (str == nullptr) {
        str_.reset();
    } else if (str != Get()) {
        str_ = *str;
    }
    return *this;
}

CString& CString::operator=(const plat::UString& str) { return *this = &str; }

CString& CString::operator=(const plat::HFSUniStr255& name) {
    str_ = FromUniStr(name);
    return *this;
}

// A failed conversion gives the same "" as none.
CString::operator XString() const {
    if (!str_) return XString("");
    std::string bytes = str_->ToBytes(plat::kEncodingMacRoman, kMacRomanLossByte).value_or("");
    return XString(bytes.c_str());
}

std::string CString::ToUTF8() const { return str_ ? str_->ToUTF8() : std::string(); }

// Appending null changes nothing, so none stays none, while none plus an empty string becomes a
// present, empty string.
CString& CString::operator+=(const plat::UString* str) {
    if (str == nullptr) return *this;
    if (str_) {
        *str_ += *str;
    } else {
        str_ = *str;
    }
    return *this;
}

CString& CString::operator-=(const plat::UString* suffix) {
    if (str_ && suffix != nullptr && str_->HasSuffix(*suffix)) {
        // HasSuffix has shown the suffix is no longer than the text, so the subtraction cannot
        // wrap: "file.txt" less ".txt" keeps 8 - 4 = 4 units. A text equal to the suffix becomes
        // empty, not none.
        str_ = str_->Substring(0, str_->Length() - suffix->Length());
    }
    return *this;
}

bool CString::IsValueTheSame(const plat::UString* str) const {
    if (!str_ || str == nullptr) return !str_ && str == nullptr;
    return *str_ == *str;
}

long CString::Find(const plat::UString* what) const {
    if (!str_ || what == nullptr) return -1;
    return str_->Find(*what);
}

long CString::FindRev(const plat::UString* what) const {
    if (!str_ || what == nullptr) return -1;
    return str_->FindBackwards(*what);
}

bool CString::CopyToUnicode(char16_t* buffer) const {
    if (!str_ || buffer == nullptr) return false;
    std::copy(str_->Units().begin(), str_->Units().end(), buffer);
    return true;
}

bool CString::CopyToUnicode(char16_t* buffer, std::size_t capacity) const {
    // A buffer of exactly Length() units is enough, as no terminator is written. None falls
    // through to the call below, which returns false.
    if (str_ && capacity < str_->Length()) return false;
    return CopyToUnicode(buffer);
}

void CString::GetUniStr(const plat::UString* str, plat::HFSUniStr255* name) {
    if (name == nullptr) return;
    std::size_t count = str == nullptr ? 0 : std::min(str->Length(), kUniStrCapacity);
    if (count > 0) std::copy_n(str->Units().begin(), count, name->unicode);
    // Units past the count keep their old contents, so readers must go by `length`; a text of 300
    // units gives 255.
    name->length = static_cast<std::uint16_t>(count);
}

CString operator+(const CString& a, const CString& b) {
    CString joined = a;
    joined += b;
    return joined;
}

// The wrapping turns a null pointer into none, which the main overload joins as nothing.
CString operator+(const plat::UString* a, const CString& b) { return CString(a) + b; }
CString operator+(const CString& a, const plat::UString* b) { return a + CString(b); }
CString operator+(const plat::UString& a, const CString& b) { return CString(a) + b; }
CString operator+(const CString& a, const plat::UString& b) { return a + CString(b); }
