// An immutable-by-value Unicode text of UTF-16 code units: the platform
// layer's string. Lengths and indexes count UTF-16 units.
//
// Where the engine needs "a string or none", it uses `const UString*` (null is
// none) or `std::optional<UString>`.
#pragma once

#include <compare>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Encoding.h"

namespace plat {

class UString {
public:
    UString() = default;
    explicit UString(std::u16string units) : units_(std::move(units)) {}
    explicit UString(std::u16string_view units) : units_(units) {}

    // UTF-8 text; invalid UTF-8 gives nothing.
    static std::optional<UString> FromUTF8(std::string_view utf8);
    // Bytes in a named encoding; text invalid in that encoding gives nothing.
    static std::optional<UString> FromBytes(std::string_view bytes, TextEncoding encoding);
    // Convenience for literals and known-good UTF-8 (invalid input gives "").
    static UString Lit(std::string_view utf8);

    const std::u16string& Units() const { return units_; }
    std::size_t Length() const { return units_.size(); }
    bool Empty() const { return units_.empty(); }
    char16_t At(std::size_t index) const { return index < units_.size() ? units_[index] : 0; }

    std::string ToUTF8() const;  // unpaired surrogates become U+FFFD
    // Bytes in `encoding`; nothing when a unit cannot be represented and
    // lossByte is 0.
    std::optional<std::string> ToBytes(TextEncoding encoding, char lossByte = 0) const;

    // Index of the first (last) occurrence of `what`, or -1. An empty `what`
    // is never found.
    long Find(const UString& what, std::size_t from = 0) const;
    long FindBackwards(const UString& what) const;
    bool HasPrefix(const UString& prefix) const;
    bool HasSuffix(const UString& suffix) const;

    UString Substring(std::size_t start, std::size_t length = std::u16string::npos) const;
    UString operator+(const UString& other) const { return UString(units_ + other.units_); }
    UString& operator+=(const UString& other) {
        units_ += other.units_;
        return *this;
    }

    // Exact comparison of the units (no case or width folding).
    bool operator==(const UString& other) const = default;
    std::strong_ordering operator<=>(const UString& other) const = default;

private:
    std::u16string units_;
};

// A format argument: a C string (for %s placeholders), an object text (for %@),
// or a number (for %d, %u, %ld, %lld, %lu, %llu, %x, %f, %g).
struct FormatArg {
    enum class Kind { CString, Object, Signed, Unsigned, Double };
    Kind kind;
    std::string cstring;  // bytes read as UTF-8
    UString object;
    long long signedValue = 0;
    unsigned long long unsignedValue = 0;
    double doubleValue = 0;

    static FormatArg Str(std::string_view bytes);
    static FormatArg Obj(const UString& text);
    static FormatArg Int(long long value);
    static FormatArg UInt(unsigned long long value);
    static FormatArg Real(double value);
};

// Fills a printf-like template. Understands %@, %s, %c, the integer and float
// conversions with flags, width and precision, positional forms such as %1$@,
// and %%. Returns nothing when the template asks for an argument that is
// missing or of the wrong kind, or is malformed.
std::optional<UString> Format(const UString& templ, const std::vector<FormatArg>& args);

}  // namespace plat
