/*
 * Implements an 8-bit string over a std::string, along with wildcard matching, a bounded copy and
 * the editing of Unix, DOS and VMS paths. C string arguments mostly pass through View, which makes
 * null an empty text, and the substring methods go through Slice, which clamps their ranges. Path
 * methods given kSrvTypeGuess let GuessPathType or the separators in the text decide.
 * ExtractFileName, LastPathComponent and SuperPathComponent look like queries but may cut a
 * trailing separator from the string they are called on.
 */
#include "core/XString.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/Encoding.h"

namespace {

constexpr char kSlash = '/';
constexpr char kBackslash = '\\';
constexpr char kVMSOpen = '[';
constexpr char kVMSClose = ']';
constexpr char kVMSDot = '.';
constexpr char kDriveColon = ':';

// TrimWhite drops bytes below this value taken as signed chars.
constexpr int kFirstNonWhite = 33;

// ShrinkPathName keeps texts up to this length and otherwise both ends.
constexpr std::size_t kShrinkLimit = 49;
constexpr std::size_t kShrinkKeep = 25;
constexpr const char* kShrinkEllipsis = " ... ";

// Byte that replaces characters Mac OS Roman cannot represent.
constexpr char kLossByte = '?';

// A drive root "C:\" keeps its backslash: only longer texts lose one.
constexpr std::size_t kMinDOSLengthForTrim = 4;

// A string_view must not be built from a null pointer, so null becomes the empty view here.
std::string_view View(const char* s) {
    return s ? std::string_view(s) : std::string_view();
}

// Bytes from 128 up are negative as signed chars and so count as white too: 0xE9 is -23, below 33.
// The first byte kept is 33, "!".
bool IsWhiteByte(char c) {
    return static_cast<signed char>(c) < kFirstNonWhite;
}

}  // namespace

// --- Construction and conversion ---

namespace {

// Never reads outside the source: a negative start counts as 0, a start past the end gives an
// empty slice, and a negative length means up to the end. From "abcdef", start 2 and length 3 give
// "cde", while start 9 gives "".
std::string_view Slice(std::string_view source, int start, int length) {
    std::size_t from = start < 0 ? 0 : std::min<std::size_t>(start, source.size());
    std::size_t count = source.size() - from;
    if (length >= 0) count = std::min<std::size_t>(count, length);
    return source.substr(from, count);
}

}  // namespace

// Made at once from the bytes, not assigned into an empty string: listings make millions.
XString::XString(const char* src, int start, int length) : text_(Slice(View(src), start, length)) {}

XString::XString(const plat::Data& data) {
    // The text is zero-terminated: bytes after an embedded zero are unreachable.
    auto end = std::find(data.begin(), data.end(), std::uint8_t{0});
    text_.assign(data.begin(), end);
}

XString& XString::operator=(const char* src) {
    // Assigning from our own buffer is safe: assign copies before releasing.
    text_.assign(View(src));
    return *this;
}

XString& XString::operator=(const plat::UString* str) {
    if (!str) {
        // Null empties the text; the overload below needs an object to convert.
        text_.clear();
        return *this;
    }
    return *this = *str;
}

XString& XString::operator=(const plat::UString& str) {
    std::optional<std::string> bytes = str.ToBytes(plat::kEncodingMacRoman, kLossByte);
    // With a loss byte the conversion only fails on an internal converter
    // error; an empty text is the safe result then.
    text_ = bytes ? std::move(*bytes) : std::string();
    return *this;
}

plat::Data XString::Description() const {
    // The bytes go out without a terminating zero.
    return plat::Data(text_.begin(), text_.end());
}

plat::UString XString::ToUString() const {
    // Every byte has a Mac OS Roman character, so this cannot fail in practice.
    std::optional<plat::UString> s = plat::UString::FromBytes(text_, plat::kEncodingMacRoman);
    return s ? *s : plat::UString();
}

// --- Concatenation ---

XString& XString::operator+=(const char* src) {
    text_.append(View(src));
    return *this;
}

XString& XString::operator+=(const XString& other) {
    text_.append(other.text_);
    return *this;
}

XString& XString::operator+=(char c) {
    text_.push_back(c);
    return *this;
}

XString operator+(const XString& a, const XString& b) {
    XString r(a);
    r += b;
    return r;
}

XString operator+(const XString& a, const char* b) {
    XString r(a);
    r += b;
    return r;
}

XString operator+(const char* a, const XString& b) {
    XString r(a);
    r += b;
    return r;
}

XString operator+(const XString& a, char c) {
    XString r(a);
    r += c;
    return r;
}

XString operator+(char c, const XString& a) {
    XString r;
    r += c;
    r += a;
    return r;
}

// --- Substrings and characters ---

XString XString::Left(int n) const {
    // The clamp matters: Slice reads a negative length as "up to the end", so Left(-1) would
    // return the whole text instead of none.
    return XString(c_str(), 0, std::max(n, 0));
}

XString XString::Right(int n) const {
    // Clamped to the text's size, or the subtraction below would wrap around. Right(3) of "abcdef"
    // starts at 3 and gives "def"; Right(0) starts at the end and gives "".
    std::size_t count = std::min<std::size_t>(std::max(n, 0), text_.size());
    return XString(c_str(), static_cast<int>(text_.size() - count));
}

XString XString::Mid(int start, int length) const {
    return XString(c_str(), start, length);
}

XString XString::Mid(int start) const {
    return XString(c_str(), start);
}

char XString::CharacterAtIndex(int i) const {
    // Outside the text the result is 0, which a caller cannot tell from a zero byte stored in it.
    if (i < 0 || static_cast<std::size_t>(i) >= text_.size()) return 0;
    return text_[i];
}

void XString::SetCharacterAtIndex(int i, char c) {
    if (i < 0 || static_cast<std::size_t>(i) >= text_.size()) return;
    // Storing 0 does not shorten the text: methods that go by its size still see the bytes behind
    // it, while those that read through c_str() stop there.
    text_[i] = c;
}

void XString::TrimWhite() {
    auto first = std::find_if_not(text_.begin(), text_.end(), IsWhiteByte);
    // A text of white bytes only has to leave here. The search from the back would end at the
    // start, before `first`, and the two would not form a range.
    if (first == text_.end()) {
        text_.clear();
        return;
    }
    auto last = std::find_if_not(text_.rbegin(), text_.rend(), IsWhiteByte).base();
    // Built as a new string before the assignment, because both iterators point into text_.
    text_ = std::string(first, last);
}

XString XString::ShrinkPathName() const {
    // Without zero bytes inside, a longer text always comes out as 25 + 5 + 25 = 55 bytes, so a
    // caller with a fixed buffer needs room for 55 and the terminator, not for 49.
    if (text_.size() <= kShrinkLimit) return *this;
    XString r(text_.substr(0, kShrinkKeep).c_str());
    r += kShrinkEllipsis;
    r += text_.substr(text_.size() - kShrinkKeep).c_str();
    return r;
}

// --- Search and comparison ---

int XString::Find(const char* what) const {
    // Null is never found, but an empty text is found at 0.
    if (!what) return -1;
    std::size_t pos = text_.find(what);
    return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

int XString::Find(char c) const {
    std::size_t pos = text_.find(c);
    return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

int XString::FindRev(char c) const {
    std::size_t pos = text_.rfind(c);
    return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

XString XString::Subst(const char* from, const char* to) const {
    std::string_view needle = View(from);
    // An empty text would match at each position, so there is nothing sensible to replace.
    if (needle.empty()) return *this;
    std::string_view replacement = View(to);
    std::string result = text_;
    // Each replacement searches again from the start, so text it joins up
    // counts too ("aab", "ab" -> "b" gives "b"). Where the replacement holds
    // the searched text that would never end: then the search goes on after
    // the inserted text. A rewrite that keeps growing stops at a bound.
    const bool restart = replacement.find(needle) == std::string_view::npos;
    std::size_t pos = result.find(needle);
    // With "a" -> "aa", "aba" becomes "aaba", and the search goes on at 2 and gives "aabaa". The
    // size is tested before each replacement, so the result may pass the limit by one replacement,
    // and later matches then stay as they are.
    while (pos != std::string::npos && result.size() <= kSubstResultLimit) {
        result.replace(pos, needle.size(), replacement);
        pos = result.find(needle, restart ? 0 : pos + replacement.size());
    }
    XString r;
    r.text_ = std::move(result);
    return r;
}

bool XString::operator==(const char* s) const {
    return text_ == View(s);
}

bool XString::operator>(const char* s) const {
    if (!s) return !text_.empty();
    // std::string compares bytes as unsigned values, so "Z" sorts before "a" and bytes above 127
    // sort after all of ASCII.
    return text_.compare(s) > 0;
}

bool XString::operator<(const char* s) const {
    if (!s) return false;
    return text_.compare(s) < 0;
}

// Either side may be the pattern, so callers need not know which one holds the wildcards. The
// price is that a "*" or "?" in a plain name works as a wildcard too.
bool operator&(const XString& a, const XString& b) {
    return WildChardMatch(a.c_str(), b.c_str()) || WildChardMatch(b.c_str(), a.c_str());
}

// --- Free functions ---

bool WildChardMatch(const char* pattern, const char* text) {
    // "*" (one or more bytes) is "?" followed by a zero-or-more star; on that
    // form a greedy match that only backtracks to the latest star is exact and
    // takes at most pattern length x text length steps.
    constexpr int kAny = -1;
    // Both marks are negative, so they cannot collide with a byte, which is stored as 0 to 255.
    constexpr int kStar = -2;
    std::vector<int> tokens;
    for (unsigned char c : View(pattern)) {
        if (c == '*') {
            // The first token demands one byte, so "a*" matches "ab" but not "a".
            tokens.push_back(kAny);
            tokens.push_back(kStar);
        } else if (c == '?') {
            tokens.push_back(kAny);
        } else {
            tokens.push_back(c);
        }
    }
    std::string_view t = View(text);
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t p = 0, i = 0, starP = kNone, starI = 0;
    while (i < t.size()) {
        if (p < tokens.size() &&
            (tokens[p] == kAny || tokens[p] == static_cast<unsigned char>(t[i]))) {
            ++p;
            ++i;
        } else if (p < tokens.size() && tokens[p] == kStar) {
            // The star starts out matching nothing; its place and the text position are kept for a
            // retry.
            starP = p++;
            starI = i;
        } else if (starP != kNone) {
            // Dead end: the latest star takes one byte more and matching resumes behind it. For
            // "a*c" on "abcc" the first "c" uses up the pattern too early, so the star takes it
            // and the second "c" completes the match.
            p = starP + 1;
            i = ++starI;
        } else {
            return false;
        }
    }
    while (p < tokens.size() && tokens[p] == kStar) ++p;
    // Stars left over match nothing, but any other token left over still needs a byte, so the
    // match fails.
    return p == tokens.size();
}

// `size` is the whole destination including the terminator: with size 4, "abcdef" is cut to "abc".
// At most size - 1 source bytes are read, so the source needs no terminator within that range. A
// null source gives an empty text.
void safestrcpy(char* destination, const char* source, std::size_t size) {
    if (!destination || size == 0) return;
    std::size_t n = source ? strnlen(source, size - 1) : 0;
    if (n) std::memcpy(destination, source, n);
    destination[n] = 0;
}

// --- Remote paths ---

ESrvTypes XString::GuessPathType() const {
    // The order decides mixed texts: "/a\b" is Unix because a slash is looked for first. A plain
    // "name" shows no type and returns kSrvTypeGuess, so callers must cope with that answer after
    // asking.
    if (text_.find(kSlash) != std::string::npos) return kSrvTypeUnix;
    if (text_.find(kBackslash) != std::string::npos) return kSrvTypeDOS;
    std::size_t open = text_.find(kVMSOpen);
    // Testing the first "[" is enough: if no "]" follows it, none follows a later one either.
    if (open != std::string::npos && text_.find(kVMSClose, open + 1) != std::string::npos)
        return kSrvTypeVMS;
    return kSrvTypeGuess;
}

bool XString::IsAbsolutePath(ESrvTypes type) const {
    // A VMS server may be addressed with slash paths as well; a leading slash marks those.
    if (type == kSrvTypeVMS && !text_.empty() && text_[0] == kSlash) type = kSrvTypeUnix;
    if (type == kSrvTypeGuess) type = GuessPathType();
    // Has to precede the tests below, which read the first byte.
    if (text_.empty()) return false;
    if (type == kSrvTypeVMS) {
        // A bracket that opens with a dot is relative.
        for (std::size_t open = text_.find(kVMSOpen); open != std::string::npos;
             open = text_.find(kVMSOpen, open + 1)) {
            // "DISK:[dir]" is absolute and "[.dir]" is relative; a "[" that is never closed does
            // not count.
            bool dotted = open + 1 < text_.size() && text_[open + 1] == kVMSDot;
            if (!dotted && text_.find(kVMSClose, open + 1) != std::string::npos) return true;
        }
        return false;
    }
    if (type == kSrvTypeDOS) {
        if (text_[0] == kBackslash) return true;
        // "C:\" and longer are absolute, while "C:dir" lacks the backslash and is not.
        return text_.size() >= 3 && text_[1] == kDriveColon && text_[2] == kBackslash;
    }
    return text_[0] == kSlash;
}

bool XString::IsFinishedBySlash() const {
    return !text_.empty() && text_.back() == kSlash;
}

// Returns 0 for unrelated, 1 for the same path and 2 for an item below `parent`, with `rest` as
// the path from there. `rest` is emptied first, so it must be neither this string nor the one
// `parent` points into.
int XString::IsSubFolderFor(const char* parent, XString* rest) const {
    if (rest) *rest = "";
    std::string_view p = View(parent);
    if (text_.empty() || p.empty()) return 0;
    if (text_.size() == p.size()) return text_ == p ? 1 : 0;
    if (text_.size() < p.size() || text_.compare(0, p.size(), p) != 0) return 0;
    // The byte after the shared start must be a slash: "/a/bc" is not below "/a/b", but "/a/b/c"
    // is, with rest "c". A parent other than "/" must therefore come without its trailing slash.
    if (text_[p.size()] == kSlash) {
        if (rest) *rest = text_.c_str() + p.size() + 1;
        return 2;
    }
    // The root already ends in its slash, so "/usr" has no second one to find; its rest is "usr".
    if (p == "/" && text_[0] == kSlash) {
        if (rest) *rest = text_.c_str() + 1;
        return 2;
    }
    return 0;
}

void XString::RemoveFinishedSlash(ESrvTypes type) {
    // Keeps the root "/" from becoming an empty path. Only one separator is removed per call, so
    // "a//" becomes "a/".
    if (text_.size() < 2) return;
    bool unixLike = type == kSrvTypeGuess || type == kSrvTypeUnix || type == kSrvTypeOther;
    if (unixLike && text_.back() == kSlash) {
        text_.pop_back();
        return;
    }
    bool dosLike = type == kSrvTypeGuess || type == kSrvTypeDOS;
    if (dosLike && text_.size() >= kMinDOSLengthForTrim && text_.back() == kBackslash)
        text_.pop_back();
}

void XString::RemoveFinishedBracket() {
    if (!text_.empty() && text_.back() == kVMSClose) text_.pop_back();
}

void XString::AddFinishedSlash(const char* separator) {
    // An empty path stays empty; a slash added to it would turn it into the root.
    if (text_.empty() || !separator || !*separator) return;
    // The kind of slash already in the text decides whether it counts as finished, so "a/b/" gets
    // nothing more even when `separator` is a backslash.
    char tested = separator[0];
    if (text_.find(kSlash) != std::string::npos)
        tested = kSlash;
    else if (text_.find(kBackslash) != std::string::npos)
        tested = kBackslash;
    if (text_.back() != tested) text_ += separator;
}

void XString::AppendRemotePathComponent(const char* name, ESrvTypes type, bool isFile) {
    if (type == kSrvTypeVMS) {
        // On a VMS server a path that begins with a slash is extended the Unix way, matching
        // IsAbsolutePath. Only the bracket form uses `isFile`.
        if (text_.empty() || text_[0] != kSlash) {
            AddVMSSubDirOrFile(name, isFile);
            return;
        }
        type = kSrvTypeUnix;
    }
    if (type == kSrvTypeGuess) type = GuessPathType();
    // An empty path gets no separator, so the name stays relative. A type still unknown after
    // guessing uses "/".
    if (!text_.empty()) AddFinishedSlash(type == kSrvTypeDOS ? "\\" : "/");
    *this += name;
}

void XString::AddVMSSubDirOrFile(const char* name, bool isFile) {
    if (!name || !*name) return;
    if (text_.empty()) {
        text_ = name;
        return;
    }
    // Without a closing bracket, files and folders are joined alike: "[a.b" and "c" give "[a.b.c".
    if (text_.back() != kVMSClose) {
        text_ += kVMSDot;
        text_ += name;
        return;
    }
    // The bracket comes off and goes back in the right place: "[a.b]" becomes "[a.b]x.txt" for the
    // file "x.txt" and "[a.b.c]" for the folder "c".
    text_.pop_back();
    if (isFile) {
        text_ += kVMSClose;
        text_ += name;
    } else {
        text_ += kVMSDot;
        text_ += name;
        text_ += kVMSClose;
    }
}

XString XString::ExtractFileName() {
    // Changes this string: "/a/b/" is left as "/a/b" and "b" is returned. Without the cut, the
    // text after the last slash would be empty.
    RemoveFinishedSlash(kSrvTypeGuess);
    int slash = FindRev(kSlash);
    if (slash < 0) return *this;
    return Mid(slash + 1);
}

XString XString::LastPathComponent() {
    // Returns "/" as itself, where ExtractFileName would give an empty name.
    if (text_.size() <= 1) return *this;
    return ExtractFileName();
}

// "/a/b/" gives "/a", "/a" gives "/", and both "/" and a name without a slash give themselves. A
// loop that climbs to the top must therefore stop when the result no longer changes.
XString XString::SuperPathComponent() {
    if (text_.size() <= 1) return *this;
    RemoveFinishedSlash(kSrvTypeGuess);
    int slash = FindRev(kSlash);
    if (slash < 0) return *this;
    if (slash == 0) return XString("/");
    return Left(slash);
}
