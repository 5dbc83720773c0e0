/*
 * Carries a member name from the form a program printed to its real bytes, to display text, and to
 * the argument handed back to a program. DecodeEscapes does the decoding: ConvertName passes its
 * result on as UTF-8, while MemberBytes applies it to tar kinds alone, since a backslash in a zip
 * listing is part of the name. The functions keep no state, so the caller must know which form it
 * holds.
 */
#include "tools/ZipNames.h"

namespace zipnames {

namespace {

constexpr char kEscape = '\\';
// An octal escape needs this many characters after its backslash.
constexpr std::size_t kOctalEscapeRoom = 3;
constexpr int kMaxOctalDigits = 3;

bool IsOctal(char c) { return c >= '0' && c <= '7'; }

// The character of tar's one-letter escapes; 0 for none.
char NamedEscape(char letter) {
    switch (letter) {
        case '\\': return '\\';
        case 'n': return '\n';
        case 't': return '\t';
        case 'r': return '\r';
        case 'f': return '\f';
        case 'v': return '\v';
        case 'a': return '\a';
        case 'b': return '\b';
        // Zero can mean "none" because no letter escape yields a zero byte.
        default: return 0;
    }
}

}  // namespace

std::string DecodeEscapes(std::string_view listed) {
    std::string bytes;
    bytes.reserve(listed.size());
    std::size_t i = 0;
    while (i < listed.size()) {
        const char c = listed[i];
        if (c != kEscape || i + 1 >= listed.size()) {
            bytes.push_back(c);
            ++i;
            continue;
        }
        const char next = listed[i + 1];
        // The room is counted in characters, not digits: "\12" at the end of a name stays as it
        // is, while "\12x" gives byte 10 and then "x".
        if (IsOctal(next) && listed.size() - i - 1 >= kOctalEscapeRoom) {
            int value = 0;
            std::size_t j = i + 1;
            for (int digits = 0; digits < kMaxOctalDigits && j < listed.size() && IsOctal(listed[j]); ++digits, ++j)
                value = value * 8 + (listed[j] - '0');
            // Three digits reach 511, so the mask keeps the low eight bits: "\777" gives 255.
            bytes.push_back(static_cast<char>(value & 0xFF));
            i = j;
        } else if (const char named = NamedEscape(next)) {
            bytes.push_back(named);
            i += 2;
        } else {
            bytes.push_back(c);
            ++i;
        }
    }
    return bytes;
}

std::optional<plat::UString> ConvertName(std::string_view listed) {
    return plat::UString::FromUTF8(DecodeEscapes(listed));
}

std::string MemberBytes(EZipType type, std::string_view listed) {
    return IsTarKind(type) ? DecodeEscapes(listed) : std::string(listed);
}

// Expects decoded bytes: a listed "\056\056/x" shows its ".." component only after DecodeEscapes.
// Components are compared whole, so "a..b" passes and "a/.." does not.
bool IsContainedPath(std::string_view path) {
    if (path.empty() || path.front() == '/') return false;
    if (path.find('\n') != std::string_view::npos || path.find('\0') != std::string_view::npos) return false;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::string_view component =
            path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (component == "..") return false;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return true;
}

bool ShowsControlBytes(std::string_view listed) {
    // A caret without a fitting partner is passed over and the search goes on: in "x^a^A" only the
    // second one counts.
    for (std::size_t at = listed.find('^'); at != std::string_view::npos && at + 1 < listed.size();
         at = listed.find('^', at + 1)) {
        const char next = listed[at + 1];
        if ((next >= '@' && next <= '_') || next == '?') return true;
    }
    return false;
}

std::string WithoutFinalSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// For "/" the result is empty.
std::string LastComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string Operand(std::string_view path) {
    if (path.starts_with('-')) return "./" + std::string(path);
    return std::string(path);
}

std::string ExactPattern(std::string_view name) {
    std::string pattern;
    pattern.reserve(name.size() + 4);
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        // "-a[1]" becomes "\-a\[1]"; the "]" needs no escape once its "[" is literal.
        if (c == '\\' || c == '*' || c == '?' || c == '[' || (i == 0 && c == '-')) pattern.push_back(kEscape);
        pattern.push_back(c);
    }
    return pattern;
}

}  // namespace zipnames
