// Local and remote path rules. Everything works on UTF-16 units, so lengths
// and positions match the platform string's.
#include "core/PathUtil.h"

#include <cstring>
#include <string>

namespace pathutil {

namespace {

using Units = std::u16string;
using plat::UString;

constexpr char16_t kSlash = u'/';
constexpr char16_t kBackslash = u'\\';
constexpr char16_t kColon = u':';
constexpr char16_t kDot = u'.';
constexpr char16_t kOpenBracket = u'[';
constexpr char16_t kCloseBracket = u']';

bool Contains(const Units& s, char16_t c) { return s.find(c) != Units::npos; }
bool EndsWith(const Units& s, char16_t c) { return !s.empty() && s.back() == c; }
bool StartsWith(const Units& s, char16_t c) { return !s.empty() && s.front() == c; }

// Drops trailing "/" but keeps a lone root "/".
Units StripTrailingSlashes(Units s) {
    while (s.size() > 1 && s.back() == kSlash) s.pop_back();
    return s;
}

Units CollapseSlashes(const Units& s) {
    Units out;
    out.reserve(s.size());
    for (char16_t c : s) {
        // The test looks at the output, not the input, so a run of any length shrinks to one
        // slash: "a///b" gives "a/b".
        if (c == kSlash && EndsWith(out, kSlash)) continue;
        out.push_back(c);
    }
    return out;
}

}  // namespace

// --- Local paths ---

UString LastPathComponent(const UString& path) {
    Units s = StripTrailingSlashes(path.Units());
    // The root is its own last component; the split below would give an empty name for it.
    if (s == u"/") return UString(s);
    std::size_t slash = s.rfind(kSlash);
    return slash == Units::npos ? UString(s) : UString(s.substr(slash + 1));
}

// "/a/b/" gives "/a", "/a" gives "/", and a bare name without a slash gives an empty string. The
// root stays the root.
UString StringByDeletingLastPathComponent(const UString& path) {
    Units s = StripTrailingSlashes(path.Units());
    if (s == u"/") return UString(s);
    std::size_t slash = s.rfind(kSlash);
    if (slash == Units::npos) return UString();
    // A doubled separator leaves slashes at the end of the parent: "/a//b" is cut to "/a/" and
    // then to "/a".
    Units parent = StripTrailingSlashes(s.substr(0, slash));
    if (parent.empty()) return UString(Units(1, kSlash));
    return UString(parent);
}

UString StringByAppendingPathComponent(const UString& path, const UString& component) {
    Units joined = path.Units();
    // An empty path gets no slash, so that joining "b" to it stays relative. Surplus slashes are
    // left to the clean-up below: "a/" and "/b/" join as "a///b/" and end as "a/b".
    if (!joined.empty() && !component.Empty()) joined.push_back(kSlash);
    joined += component.Units();
    return UString(StripTrailingSlashes(CollapseSlashes(joined)));
}

bool NSPathToUnix(const UString& path, char* buffer, std::size_t maxLen) {
    if (buffer == nullptr || maxLen == 0) return false;
    std::string utf8 = path.ToUTF8();
    // The limit counts UTF-8 bytes and the closing zero. A path that does not fit is never cut
    // short: the buffer then holds an empty string.
    if (utf8.size() + 1 > maxLen) {
        buffer[0] = '\0';
        return false;
    }
    std::memcpy(buffer, utf8.c_str(), utf8.size() + 1);
    return true;
}

// --- Remote paths ---

ESrvTypes GuessPathType(const UString& path) {
    const Units& s = path.Units();
    // The order decides mixed paths: one slash makes "a\b/c" a Unix path. A plain name such as
    // "pub" matches nothing and stays a guess, which the switches below handle in their default
    // branch, like Unix.
    if (Contains(s, kSlash)) return kSrvTypeUnix;
    if (Contains(s, kBackslash)) return kSrvTypeDOS;
    if (Contains(s, kOpenBracket) && Contains(s, kCloseBracket)) return kSrvTypeVMS;
    return kSrvTypeGuess;
}

ESrvTypes ResolvePathType(const UString& path, ESrvTypes type) {
    // A path with a leading slash is treated by Unix rules even when the caller says VMS.
    if (type == kSrvTypeVMS) return StartsWith(path.Units(), kSlash) ? kSrvTypeUnix : kSrvTypeVMS;
    if (type == kSrvTypeGuess) return GuessPathType(path);
    return type;
}

namespace {

UString WithFinalSeparator(const UString& path, char16_t separator) {
    Units s = path.Units();
    if (!EndsWith(s, separator)) s.push_back(separator);
    return UString(s);
}

}  // namespace

UString StringByAddingFinishedSlash(const UString& path) {
    if (path.Empty()) return UString();
    switch (GuessPathType(path)) {
        // A path in brackets has no separator to add, so it comes back unchanged.
        case kSrvTypeVMS: return path;
        case kSrvTypeDOS: return WithFinalSeparator(path, kBackslash);
        default: return WithFinalSeparator(path, kSlash);
    }
}

UString StringByAddingFinishedSlash(const UString& path, ESrvTypes type) {
    if (path.Empty()) return UString();
    // The given type is taken as it is, without ResolvePathType: with the VMS type even "/a" comes
    // back unchanged. Only a guess looks at the path.
    switch (type) {
        case kSrvTypeVMS: return path;
        case kSrvTypeDOS: return WithFinalSeparator(path, kBackslash);
        case kSrvTypeGuess: return StringByAddingFinishedSlash(path);
        default: return WithFinalSeparator(path, kSlash);
    }
}

namespace {

// "[A.B]" + "C" gives "[A.B.C]"; a path without "]" is joined like a local one.
UString AppendVMSFolder(const UString& path, const UString& component) {
    const Units& s = path.Units();
    std::size_t bracket = s.rfind(kCloseBracket);
    if (bracket == Units::npos) return StringByAppendingPathComponent(path, component);
    // Text after the last bracket is dropped, so "[A]F.TXT" and "C" give "[A.C]".
    Units out = s.substr(0, bracket);
    out.push_back(kDot);
    out += component.Units();
    out.push_back(kCloseBracket);
    return UString(out);
}

}  // namespace

UString StringByAppendingRemotePathComponent(const UString& path, const UString& component,
                                             ESrvTypes type) {
    switch (ResolvePathType(path, type)) {
        // The separator is added only when absent: both "C:\a" and "C:\a\" with "b" give "C:\a\b".
        case kSrvTypeDOS: return WithFinalSeparator(path, kBackslash) + component;
        case kSrvTypeVMS: return AppendVMSFolder(path, component);
        default: return StringByAppendingPathComponent(path, component);
    }
}

UString StringByAppendingRemotePathComponent(const UString& path, const UString& component,
                                             bool vmsFile) {
    // A file name follows the bracket directly, "[A.B]F.TXT", while a folder goes inside it.
    if (vmsFile) return path + component;
    return AppendVMSFolder(path, component);
}

namespace {

bool IsDriveRoot(const Units& s, std::size_t maxLength) {
    // With a limit of 3, "C:" and "C:\" are roots and "C:\a" is not.
    return s.size() <= maxLength && s.size() >= 2 && s[1] == kColon;
}

UString LastDOSComponent(const UString& path) {
    const Units& s = path.Units();
    if (IsDriveRoot(s, 3)) return path;
    Units trimmed = s;
    // "C:\a\" loses its final backslash first, so that the last component is "a" and not empty.
    if (trimmed.size() >= 4 && EndsWith(trimmed, kBackslash)) trimmed.pop_back();
    std::size_t separator = trimmed.rfind(kBackslash);
    if (separator == Units::npos) return path;
    return UString(trimmed.substr(separator + 1));
}

UString LastVMSComponent(const UString& path) {
    const Units& s = path.Units();
    std::size_t bracket = s.rfind(kCloseBracket);
    std::size_t dot = s.rfind(kDot);
    // Text after the bracket is a file: "[A.B]F.TXT" gives "F.TXT". This test comes first because
    // the last dot may belong to the file name.
    if (bracket != Units::npos && bracket + 1 < s.size()) return UString(s.substr(bracket + 1));
    // "[A.B]" gives "B", the text between the last dot and the bracket. "[A]" has no dot and falls
    // through to the local rule, which returns it whole.
    if (bracket != Units::npos && dot != Units::npos && dot < bracket)
        return UString(s.substr(dot + 1, bracket - dot - 1));
    return LastPathComponent(path);
}

}  // namespace

UString LastRemotePathComponent(const UString& path, ESrvTypes type) {
    switch (ResolvePathType(path, type)) {
        case kSrvTypeDOS: return LastDOSComponent(path);
        case kSrvTypeVMS: return LastVMSComponent(path);
        default: return LastPathComponent(path);
    }
}

namespace {

UString UnixParent(Units parent) {
    // For "/a/b" the caller passes "/a/", which becomes "/a". The length test keeps the "/" left
    // from "/a".
    if (parent.size() >= 2 && EndsWith(parent, kSlash)) parent.pop_back();
    return UString(parent);
}

UString DOSParent(const UString& path, Units parent) {
    if (IsDriveRoot(path.Units(), 3)) return path;
    // "C:\a\" is shortened to "C:\a", but "C:\" has three units and keeps its backslash, as a
    // drive root needs it.
    if (parent.size() >= 4 && EndsWith(parent, kBackslash)) parent.pop_back();
    return UString(parent);
}

UString VMSParent(const UString& path, Units parent) {
    if (EndsWith(parent, kDot)) {
        // For "[A.B]" the rest is "[A.", and turning its dot into a bracket gives "[A]". For
        // "[A.B]F.TXT" the rest is already "[A.B]".
        parent.back() = kCloseBracket;
        return UString(parent);
    }
    // A top folder such as "[A]" is its own last component, so nothing is left before it and the
    // path is returned as its own parent.
    return parent.empty() ? path : UString(parent);
}

}  // namespace

UString SuperRemotePathComponent(const UString& path, ESrvTypes type) {
    if (path.Length() < 2) return path;
    UString last = LastRemotePathComponent(path, type);
    // The search runs from the end because a name can repeat: "/a/a" must be cut at the second
    // "a". A trailing separator goes with the part cut off.
    long at = path.FindBackwards(last);
    if (at < 0) return path;
    Units parent = path.Units().substr(0, static_cast<std::size_t>(at));
    switch (ResolvePathType(path, type)) {
        case kSrvTypeDOS: return DOSParent(path, std::move(parent));
        case kSrvTypeVMS: return VMSParent(path, std::move(parent));
        default: return UnixParent(std::move(parent));
    }
}

namespace {

bool IsAbsoluteDOS(const Units& s) {
    if (s.size() >= 3) return s[1] == kColon && s[2] == kBackslash;
    if (s.size() == 2) return s[0] == kBackslash;
    return false;
}

bool IsAbsoluteVMS(const Units& s) {
    // A path ending in a file name is not absolute by this rule, whatever its folder.
    if (!EndsWith(s, kCloseBracket)) return false;
    // "[A.B]" is absolute, "[.B]" is relative to the current folder.
    if (StartsWith(s, kOpenBracket)) return s.size() < 2 || s[1] != kDot;
    return s.find(u":[") != Units::npos;
}

}  // namespace

bool IsAbsolutePath(const UString& path, ESrvTypes type) {
    switch (ResolvePathType(path, type)) {
        case kSrvTypeDOS: return IsAbsoluteDOS(path.Units());
        case kSrvTypeVMS: return IsAbsoluteVMS(path.Units());
        default: return StartsWith(path.Units(), kSlash);
    }
}

namespace {

// The characters a URL path may hold as they are (RFC 3986 pchar and "/").
bool IsPathSafe(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    // strchr also finds the closing zero of its text, hence the second test. The percent sign is
    // not in the set, so "%20" in a name is escaped to "%2520".
    return std::strchr("-._~!$&'()*+,;=:@/", c) != nullptr && c != '\0';
}

std::string PercentEscaped(const std::string& utf8) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Escaping works on single UTF-8 bytes: U+00E9 becomes "%C3%A9". The unsigned type keeps both
    // hex indexes between 0 and 15.
    for (unsigned char c : utf8) {
        if (IsPathSafe(c)) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        }
    }
    return out;
}

bool EndsWithText(const std::string& s, const char* suffix) {
    std::size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// The URL is built with the host "localhost/" so the path's own first "/"
// doubles; the trailing "/" are then brought back to what the path had.
std::string TrimURLEnd(std::string url, bool pathEndsWithSlash) {
    std::size_t cut = 0;
    // The longest ending is tested first, since "///" also ends with the shorter ones. "/a//" ends
    // with two slashes and loses one, giving "/a/".
    if (EndsWithText(url, "///")) cut = pathEndsWithSlash ? 2 : 3;
    else if (EndsWithText(url, "//")) cut = pathEndsWithSlash ? 1 : 2;
    else if (EndsWithText(url, "/") && !pathEndsWithSlash) cut = 1;
    url.resize(url.size() - cut);
    return url;
}

}  // namespace

UString PathWithPercents(const UString& path) {
    static constexpr std::size_t kAfterSchemeSlashes = 7;  // past "ftp://"
    Units rooted = path.Units();
    // A relative path gains a leading slash that stays in the result: "a b" gives "/a%20b".
    if (!StartsWith(rooted, kSlash)) rooted.insert(rooted.begin(), kSlash);
    std::string url = "ftp://localhost/" + PercentEscaped(UString(rooted).ToUTF8());
    url = TrimURLEnd(std::move(url), EndsWith(path.Units(), kSlash));
    std::size_t slash = url.find('/', kAfterSchemeSlashes);
    // Only an empty path gets here: it was rooted as "/", and both slashes after the host were
    // then trimmed.
    if (slash == std::string::npos) return path;
    // Only the slash after the host is skipped; the path's own first slash follows it and is kept.
    return UString::Lit(url.substr(slash + 1));
}

}  // namespace pathutil
