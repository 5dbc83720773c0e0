// The platform string: conversions, search and slicing. Format lives in
// UStringFormat.cpp.
#include "platform/UString.h"

namespace plat {

std::optional<UString> UString::FromUTF8(std::string_view utf8) {
    auto units = UnitsFromUTF8(utf8);
    if (!units) return std::nullopt;
    return UString(std::move(*units));
}

std::optional<UString> UString::FromBytes(std::string_view bytes, TextEncoding encoding) {
    auto units = DecodeBytes(bytes, encoding);
    if (!units) return std::nullopt;
    return UString(std::move(*units));
}

// Bad UTF-8 and a truly empty text look alike to the caller here; use FromUTF8 where the
// difference matters.
UString UString::Lit(std::string_view utf8) { return FromUTF8(utf8).value_or(UString()); }

std::string UString::ToUTF8() const { return UTF8FromUnits(units_); }

std::optional<std::string> UString::ToBytes(TextEncoding encoding, char lossByte) const {
    return EncodeUnits(units_, encoding, lossByte);
}

// A `from` equal to the length is accepted and finds nothing. Searching "abcb" for "b" from 2
// gives 3, counted from the start of the text and not from `from`.
long UString::Find(const UString& what, std::size_t from) const {
    if (what.Empty() || from > units_.size()) return -1;
    std::size_t at = units_.find(what.units_, from);
    return at == std::u16string::npos ? -1 : static_cast<long>(at);
}

// Matches may overlap: "aa" in "aaa" is found at 1.
long UString::FindBackwards(const UString& what) const {
    if (what.Empty()) return -1;
    std::size_t at = units_.rfind(what.units_);
    return at == std::u16string::npos ? -1 : static_cast<long>(at);
}

bool UString::HasPrefix(const UString& prefix) const {
    return units_.size() >= prefix.units_.size() &&
           units_.compare(0, prefix.units_.size(), prefix.units_) == 0;
}

bool UString::HasSuffix(const UString& suffix) const {
    // The size test must come first: with a longer suffix the subtraction below would wrap round,
    // and compare would throw std::out_of_range.
    return units_.size() >= suffix.units_.size() &&
           units_.compare(units_.size() - suffix.units_.size(), suffix.units_.size(), suffix.units_) == 0;
}

UString UString::Substring(std::size_t start, std::size_t length) const {
    // substr throws when the start lies past the end, so that case gives an empty text instead. A
    // length reaching past the end is cut short by substr. Units are counted, so a cut can fall
    // inside a surrogate pair.
    if (start >= units_.size()) return UString();
    return UString(units_.substr(start, length));
}

FormatArg FormatArg::Str(std::string_view bytes) {
    FormatArg arg{};
    arg.kind = Kind::CString;
    // Copies the bytes, so the argument stays valid after the caller's buffer is gone.
    arg.cstring = std::string(bytes);
    return arg;
}

FormatArg FormatArg::Obj(const UString& text) {
    FormatArg arg{};
    arg.kind = Kind::Object;
    arg.object = text;
    return arg;
}

FormatArg FormatArg::Int(long long value) {
    FormatArg arg{};
    arg.kind = Kind::Signed;
    arg.signedValue = value;
    return arg;
}

FormatArg FormatArg::UInt(unsigned long long value) {
    FormatArg arg{};
    arg.kind = Kind::Unsigned;
    arg.unsignedValue = value;
    return arg;
}

FormatArg FormatArg::Real(double value) {
    FormatArg arg{};
    arg.kind = Kind::Double;
    arg.doubleValue = value;
    return arg;
}

}  // namespace plat
