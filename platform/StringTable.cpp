// ".strings" tables: the parser, the resource folder and the cached lookup of
// localized texts.
#include "platform/StringTable.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <unistd.h>

#ifndef OSTREL_SOURCE_RESOURCE_DIR
// Used when the build passes no folder of its own; being relative, it resolves against the
// process's working directory.
#define OSTREL_SOURCE_RESOURCE_DIR "resources"
#endif

namespace plat {

namespace {

constexpr const char* kResourceEnvVar = "OSTREL_RESOURCES";
constexpr const char* kInstalledResourceDir = "../share/ostrel";
constexpr const char* kLanguageDir = "en.lproj";
constexpr const char* kTableSuffix = ".strings";

// The characters that may form a word without quotes. Since '=' and ';' are not among them, they
// end a word: a=b; reads as the key a and the value b.
bool IsUnquotedChar(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'_' || c == u'$' || c == u'+' || c == u'/' || c == u':' || c == u'.' || c == u'-';
}

// Returns 0 to 15, or -1 for anything else. That includes the 0 that Peek gives past the end, so
// Unicode needs no length check of its own.
int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// A recursive-descent reader of  "key" = "value";  entries with comments.
class Parser {
public:
    // Holds a view, not a copy: the text must outlive the parser. Parse keeps the decoded units in
    // a local for that reason.
    explicit Parser(std::u16string_view text) : s_(text) {}

    // Reads entries until the text runs out between two of them, which is the one successful end.
    // On failure the map still holds the entries read before the error, so the caller has to
    // discard it, as Parse does.
    bool Run(std::map<std::string, UString, std::less<>>& entries) {
        while (true) {
            if (!SkipBlanks()) return false;
            if (pos_ >= s_.size()) return true;
            std::u16string key, value;
            if (!Token(key, "a key")) return false;
            if (!SkipBlanks()) return false;
            if (Peek() == u';') {  // "key"; alone means the text is the key
                ++pos_;
                value = key;
            } else {
                if (!Expect(u'=')) return false;
                if (!SkipBlanks() || !Token(value, "a value") || !SkipBlanks() || !Expect(u';')) {
                    return false;
                }
            }
            entries[UTF8FromUnits(key)] = UString(std::move(value));  // a later entry wins
        }
    }

    const std::string& Error() const { return error_; }

private:
    // Gives 0 past the end, so looking ahead is harmless. A 0 can also be a real unit of the text,
    // which is why callers that must know the difference test pos_ as well.
    char16_t Peek(std::size_t ahead = 0) const {
        return pos_ + ahead < s_.size() ? s_[pos_ + ahead] : 0;
    }

    bool Fail(int line, const std::string& what) {
        error_ = "line " + std::to_string(line) + ": " + what;
        return false;
    }

    // Steps over one unit and keeps the line count right. Code that changes pos_ directly does so
    // over characters already known not to be newlines; anything that may be a newline has to go
    // through here.
    void Advance() {
        if (s_[pos_] == u'\n') ++line_;
        ++pos_;
    }

    // Skips white space and comments; false for an unterminated comment.
    bool SkipBlanks() {
        while (pos_ < s_.size()) {
            char16_t c = Peek();
            // 0xFEFF is the byte-order mark; one left between tokens counts as white space.
            if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0xFEFF) {
                Advance();
            } else if (c == u'/' && Peek(1) == u'/') {
                while (pos_ < s_.size() && Peek() != u'\n') Advance();
            } else if (c == u'/' && Peek(1) == u'*') {
                // An unterminated comment is reported at the line where it opened, not at the end
                // of the text where the search gave up.
                int start = line_;
                pos_ += 2;
                while (pos_ < s_.size() && !(Peek() == u'*' && Peek(1) == u'/')) Advance();
                if (pos_ >= s_.size()) return Fail(start, "unterminated comment");
                pos_ += 2;
            } else {
                return true;
            }
        }
        return true;
    }

    bool Expect(char16_t c) {
        if (Peek() == c && pos_ < s_.size()) {
            ++pos_;
            return true;
        }
        std::string what = "expected \"";
        // The narrowing loses nothing, because the callers pass just '=' and ';'.
        what += static_cast<char>(c);
        what += pos_ >= s_.size() ? "\" before the end of the text" : "\"";
        return Fail(line_, what);
    }

    // A quoted string or an unquoted word.
    bool Token(std::u16string& out, const char* what) {
        if (Peek() == u'"' && pos_ < s_.size()) return Quoted(out);
        if (pos_ < s_.size() && IsUnquotedChar(Peek())) {
            while (pos_ < s_.size() && IsUnquotedChar(Peek())) out.push_back(s_[pos_++]);
            return true;
        }
        return Fail(line_, std::string("expected ") + what);
    }

    // Reads up to the closing quote and appends to `out`. A raw newline inside the quotes is kept
    // as part of the string, so ordinary characters go through Advance to be counted.
    bool Quoted(std::u16string& out) {
        int start = line_;
        ++pos_;  // the opening quote
        while (pos_ < s_.size()) {
            char16_t c = Peek();
            if (c == u'"') {
                ++pos_;
                return true;
            }
            if (c == u'\\') {
                if (!Escape(out)) return false;
            } else {
                out.push_back(c);
                Advance();
            }
        }
        return Fail(start, "unterminated string");
    }

    // Entered with pos_ on the backslash; on success pos_ is left just after the escape. An
    // unknown escape fails the whole parse instead of being copied through.
    bool Escape(std::u16string& out) {
        ++pos_;  // the backslash
        if (pos_ >= s_.size()) return Fail(line_, "escape at the end of the text");
        char16_t c = s_[pos_];
        switch (c) {
            case u'"': case u'\'': case u'\\': out.push_back(c); break;
            case u'n': out.push_back(u'\n'); break;
            case u't': out.push_back(u'\t'); break;
            case u'r': out.push_back(u'\r'); break;
            case u'U':
            case u'u': return Unicode(out);
            default: return Fail(line_, "unknown escape");
        }
        Advance();
        return true;
    }

    // \UXXXX: exactly four hexadecimal digits, one UTF-16 unit.
    bool Unicode(std::u16string& out) {
        constexpr int kDigits = 4;
        char16_t unit = 0;
        // pos_ is still on the U, so the digits are at offsets 1 to 4. For \U00E9 the unit goes 0,
        // 0, 14, then 14 * 16 + 9 = 233. Four digits cannot overflow 16 bits.
        for (int k = 1; k <= kDigits; ++k) {
            int d = HexDigit(Peek(k));
            if (d < 0) return Fail(line_, "\\U needs four hexadecimal digits");
            unit = static_cast<char16_t>(unit * 16 + d);
        }
        // Four digits plus the U itself. A character beyond U+FFFF takes two such escapes, one for
        // each surrogate.
        pos_ += kDigits + 1;
        out.push_back(unit);
        return true;
    }

    std::u16string_view s_;
    std::size_t pos_ = 0;
    int line_ = 1;
    std::string error_;
};

// The line (1-based) of the first bytes that are not UTF-8.
int FirstInvalidUTF8Line(std::string_view text) {
    int line = 1;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        if (!UnitsFromUTF8(text.substr(start, end - start))) return line;
        ++line;
        start = end + 1;
    }
    return line;
}

// The table's text as UTF-16: UTF-16 with a byte-order mark, else UTF-8.
std::optional<std::u16string> TableUnits(std::string_view text, std::string* error) {
    auto fail = [&](const std::string& what) {
        if (error) *error = what;
        return std::nullopt;
    };
    auto starts = [&](const char* bom) { return text.substr(0, std::strlen(bom)) == bom; };
    if (starts("\xFF\xFE") || starts("\xFE\xFF")) {
        TextEncoding enc = starts("\xFF\xFE") ? kEncodingUTF16LE : kEncodingUTF16BE;
        auto units = DecodeBytes(text.substr(2), enc);
        // The mark is two bytes, so an odd total means the text after it ends in half a unit.
        if (!units || text.size() % 2 != 0) return fail("the text is not valid UTF-16");
        return units;
    }
    if (starts("\xEF\xBB\xBF")) text.remove_prefix(3);
    auto units = UnitsFromUTF8(text);
    if (!units) return fail("line " + std::to_string(FirstInvalidUTF8Line(text)) + ": not valid UTF-8");
    return units;
}

// --- resource folder and cache ---

std::mutex gMutex;
std::string gTestResourceDir;
// Guarded by gMutex, as is gTestResourceDir.
std::map<std::string, std::optional<StringTable>> gTables;  // by path; nullopt: unreadable

// <folder of the executable>/../share/ostrel when it exists; computed once.
const std::string& InstalledResourceDir() {
    static const std::string dir = [] {
        std::error_code ec;
        auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (ec) return std::string();
        // For an executable at /usr/bin/app this gives /usr/bin/../share/ostrel, normalized below
        // to /usr/share/ostrel.
        auto candidate = exe.parent_path() / kInstalledResourceDir;
        return std::filesystem::is_directory(candidate, ec) ? candidate.lexically_normal().string()
                                                             : std::string();
    }();
    return dir;
}

// Turns a key without an entry into displayable text: bytes that are not valid UTF-8 are read as
// Mac Roman, and if that fails too the result is empty.
UString KeyAsText(std::string_view key) {
    if (auto text = UString::FromUTF8(key)) return *text;
    return UString::FromBytes(key, kEncodingMacRoman).value_or(UString());
}

// Loads the table at `path` on first use; the caller holds gMutex.
const StringTable* CachedTable(const std::string& path) {
    auto it = gTables.find(path);
    if (it == gTables.end()) {
        std::string error;
        auto table = StringTable::Load(path, &error);
        if (!table) std::fprintf(stderr, "Cannot load string table %s\n", error.c_str());
        // A failed load is stored as well, so a missing table is reported once and not retried at
        // each lookup. The returned pointer is good until gTables is cleared, so callers use it
        // under the lock.
        it = gTables.emplace(path, std::move(table)).first;
    }
    return it->second ? &*it->second : nullptr;
}

}  // namespace

std::optional<StringTable> StringTable::Parse(std::string_view text, std::string* error) {
    auto units = TableUnits(text, error);
    if (!units) return std::nullopt;
    Parser parser(*units);
    StringTable table;
    if (!parser.Run(table.entries_)) {
        if (error) *error = parser.Error();
        return std::nullopt;
    }
    return table;
}

std::optional<StringTable> StringTable::Load(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    if (!in || !(content << in.rdbuf())) {
        if (error) *error = path + ": cannot be read";
        return std::nullopt;
    }
    std::string parseError;
    auto table = Parse(content.str(), &parseError);
    if (!table && error) *error = path + ": " + parseError;
    return table;
}

// The map's transparent comparison lets the view be looked up without building a string. The
// pointer belongs to the table; null means no entry.
const UString* StringTable::Find(std::string_view key) const {
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second;
}

std::string ResourceDir() {
    {
        std::lock_guard lock(gMutex);
        if (!gTestResourceDir.empty()) return gTestResourceDir;
    }
    const char* env = std::getenv(kResourceEnvVar);
    // An empty variable counts as unset.
    if (env != nullptr && *env != '\0') return env;
    if (!InstalledResourceDir().empty()) return InstalledResourceDir();
    return OSTREL_SOURCE_RESOURCE_DIR;
}

// An empty `dir` brings back the normal search. The cache is dropped so that tables are read again
// even under a path used before.
void SetResourceDirForTesting(const std::string& dir) {
    std::lock_guard lock(gMutex);
    gTestResourceDir = dir;
    gTables.clear();
}

UString LocalizedString(std::string_view key, std::string_view table) {
    // The path is built before locking because ResourceDir takes gMutex itself, and locking it
    // twice on one thread would deadlock.
    std::string path = ResourceDir() + "/" + kLanguageDir + "/" + std::string(table) + kTableSuffix;
    std::lock_guard lock(gMutex);
    if (const StringTable* strings = CachedTable(path)) {
        // Copied while the lock is held, since the table may be dropped once it is released.
        if (const UString* text = strings->Find(key)) return *text;
    }
    return KeyAsText(key);
}

// Tells a real entry from the key that LocalizedString falls back to; a table that cannot be
// loaded counts as having no entries.
bool HasLocalizedString(std::string_view key, std::string_view table) {
    std::string path = ResourceDir() + "/" + kLanguageDir + "/" + std::string(table) + kTableSuffix;
    std::lock_guard lock(gMutex);
    const StringTable* strings = CachedTable(path);
    return strings != nullptr && strings->Find(key) != nullptr;
}

}  // namespace plat
