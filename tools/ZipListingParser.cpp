/*
 * Turns the text listing of a zip or tar archive into the entries of one folder level. Output
 * arrives in blocks through ParseListingFrom, which cuts it into lines; a line that reads as a
 * member is counted towards folder sizes, then placed as an entry of its own or as the folder that
 * leads to it. Names already shown are remembered across blocks, so a folder appears once however
 * many members lie in it. Finish must follow the last block, because it decodes an unended line
 * and only then fills in the folder sizes.
 */
#include "tools/ZipListingParser.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "core/CString.h"
#include "tools/ZipNames.h"

namespace {

using listing::CListingWords;

// A mode text: "-rw-r--r--", zipinfo's "-rw-a--" for FAT members, tar's
// "hrw-r--r--" for hard links, with an ACL mark at the end at most.
constexpr std::size_t kShortestMode = 7;
// "-rw-r--r--" has ten characters, and a mark such as "+" makes eleven.
constexpr std::size_t kLongestMode = 11;
constexpr std::string_view kModeKinds = "-dlhbcps?";
constexpr std::string_view kModeLetters = "-rwxsStTlLaAhHdD+.@?";
// The texts after a link's name in tar listings.
constexpr std::string_view kSymlinkArrow = " -> ";
constexpr std::string_view kHardLinkText = " link to ";

// Tells member lines from the rest of the output: zipinfo's "Archive:" has a fitting length, but
// "A" is no kind, so that heading is dropped.
bool LooksLikeMode(const char* word) {
    if (!word) return false;
    const std::string_view mode = word;
    if (mode.size() < kShortestMode || mode.size() > kLongestMode) return false;
    if (kModeKinds.find(mode.front()) == std::string_view::npos) return false;
    for (char c : mode.substr(1))
        if (kModeLetters.find(c) == std::string_view::npos) return false;
    return true;
}

// Leaves `value` untouched on failure; a sign or an empty word is refused.
bool Number(const char* word, int& value) {
    if (!word || !*word || !CListingParser::OnlyDigits(word)) return false;
    value = std::atoi(word);
    return true;
}

// Old zipinfo versions print sizes past 2 GiB as negative 32-bit numbers.
bool ReadSize(const char* word, std::uint64_t& size) {
    if (!word || !*word) return false;
    if (word[0] == '-') {
        if (!word[1] || !CListingParser::OnlyDigits(word + 1)) return false;
        // "-1294967296" gives 3000000000: the digits are negated and cut to 32 bits, which is
        // 4294967296 - 1294967296.
        size = static_cast<std::uint32_t>(-std::strtoll(word + 1, nullptr, 10));
        return true;
    }
    if (!CListingParser::OnlyDigits(word)) return false;
    size = std::strtoull(word, nullptr, 10);
    return true;
}

// Only the shown text is decoded; the entry's own name keeps the listing's spelling, from which
// Finish builds the path it looks up.
plat::UString DisplayName(EZipType type, const std::string& name) {
    const std::string bytes = zipnames::MemberBytes(type, name);
    if (std::optional<plat::UString> text = plat::UString::FromUTF8(bytes)) return *text;
    // Names from archives made on other systems: shown in Latin 1 rather than not at all.
    return plat::UString::FromBytes(bytes, plat::kEncodingISOLatin1).value_or(plat::UString());
}

// A "." or ".." between the slashes of a member's path.
bool HasDotComponent(std::string_view path) {
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) slash = path.size();
        const std::string_view component = path.substr(start, slash - start);
        // Whole components are compared, so "a/../b" and "./a" match while "a..b" does not.
        if (component == "." || component == "..") return true;
        start = slash + 1;
    }
    return false;
}

}  // namespace

// The columns of one line before it is placed; the name is still the member's full path, with a
// tar link's target cut off.
struct CZipListingParser::SLine {
    std::string permissions;
    std::uint32_t attributes = 0;
    std::string user;
    std::string group;
    std::uint64_t size = 0;
    FTIME_T time;
    std::string name;
};

CZipListingParser::CZipListingParser(EZipType type, std::optional<std::string> folder)
    : fType(type), fZip(type == kZipZip), fFolder(std::move(folder)) {
    // A member "../x" must not make a second parent entry.
    fNames.insert(kParentName);
}

// Prepares the same parser for another pass. Names, sizes and a half-skipped line from the
// previous pass would otherwise hide entries or add to the new totals. No folder means the
// archive's top.
void CZipListingParser::SetLevel(std::optional<std::string> folder, bool findRepeats) {
    fFolder = std::move(folder);
    fFindsRepeats = findRepeats;
    fRepeatedMembers = false;
    fDottedMembers = false;
    fCounter.Clear();
    fSkippingLongLine = false;
    fPaths.clear();
    fNames.clear();
    fNames.insert(kParentName);
}

void CZipListingParser::AddParentEntry(CFileInfoList& listing, const plat::FSSpec& archive) const {
    auto* parent = new FileInfoClass(kParentName, 0, kFileAttrFolder | kFileAttrInArchive,
                                     static_cast<const FTIME_T*>(nullptr), nullptr, nullptr, nullptr);
    // At the top the parent entry leads out of the archive, so it loses the in-archive flag and
    // points to the archive file instead.
    if (!fFolder) {
        parent->attributes = kFileAttrFolder;
        parent->SetInfo(&archive);
    }
    parent->displayName = CString(plat::UString::Lit(kParentName));
    listing.Add(parent);
}

// Decodes the complete lines and moves the unfinished rest to the front, returning its length; the
// caller must put the next bytes right after it. With "ab\ncd" the line "ab" is decoded, "cd"
// moves to the front and 2 is returned.
std::size_t CZipListingParser::ParseListingFrom(char* buffer, std::size_t length, CFileInfoList& listing) {
    std::size_t start = 0;
    while (start < length) {
        char* end = static_cast<char*>(std::memchr(buffer + start, '\n', length - start));
        if (!end) break;
        *end = '\0';
        if (fSkippingLongLine)
            fSkippingLongLine = false;
        else
            DecodeLine(buffer + start, listing);
        start = static_cast<std::size_t>(end - buffer) + 1;
    }
    std::size_t carried = length - start;
    // A line that never ends within the buffer cannot be read: it is skipped up to its end.
    if (carried + 1 >= kBufferBytes) {
        // The flag outlives this call: later bytes up to the next line feed are the tail of the
        // same line and must not be decoded as a new one.
        fSkippingLongLine = true;
        return 0;
    }
    std::memmove(buffer, buffer + start, carried);
    return carried;
}

// Writes a zero at rest[length], so the buffer needs one byte beyond the rest; ParseListingFrom
// keeps what it carries short enough for that.
void CZipListingParser::Finish(char* rest, std::size_t length, CFileInfoList& listing) {
    if (length > 0 && !fSkippingLongLine) {
        rest[length] = '\0';
        DecodeLine(rest, listing);
    }
    int index = 0;
    FileInfoClass* entry = nullptr;
    while (listing.Get(entry, index)) {
        if (!(entry->attributes & kFileAttrFolder) || !(entry->attributes & kFileAttrInArchive)) continue;
        if (std::strcmp(entry->name.c_str(), kParentName) == 0) continue;
        const std::string path = fFolder ? *fFolder + entry->name.c_str() : std::string(entry->name.c_str());
        // Replaces the size taken from whichever line first brought the folder in. For level
        // "docs/" and entry "a" the total is looked up under "docs/a".
        entry->size = fCounter.SizeFor(path);
    }
    fCounter.Clear();
}

bool CZipListingParser::DecodeLine(char* line, CFileInfoList& listing) {
    SLine parsed;
    if (!ReadColumns(line, parsed)) return false;
    // Counted before placing, since files deeper than this level, which get no entry of their own,
    // still add to their folder's size.
    if (!(parsed.attributes & kFileAttrFolder)) fCounter.AddFile(parsed.name, parsed.size);
    if (fFindsRepeats && !fPaths.insert(parsed.name).second) fRepeatedMembers = true;
    if (HasDotComponent(parsed.name)) fDottedMembers = true;
    Place(parsed, listing);
    return true;
}

// Columns are taken strictly from left to right, each read starting where the last one stopped. A
// column that does not fit rejects the line before anything is counted or placed.
bool CZipListingParser::ReadColumns(char* line, SLine& parsed) const {
    CListingWords words(line);
    const char* mode = words.Next();
    if (!LooksLikeMode(mode)) return false;
    parsed.permissions = mode;
    if (mode[0] == 'l') parsed.attributes = kFileAttrLink;
    if (mode[0] == 'd') parsed.attributes = kFileAttrFolder;

    std::string owner;
    if (fZip) {
        // The version that made the member and its system.
        if (!words.Next() || !words.Next()) return false;
    } else {
        const char* second = words.Next();
        if (!second) return false;
        // GNU tar's numeric owners, as in "1000/1000", hold a slash and so are not mistaken for a
        // link count.
        if (OnlyDigits(second)) {
            // BSD tar: a link count, the owner, then the group, which stands for both.
            if (!words.Next()) return false;
            const char* group = words.Next();
            if (!group) return false;
            owner = group;
        } else {
            owner = second;  // GNU tar: "owner/group"
        }
    }
    if (!ReadSize(words.Next(), parsed.size)) return false;
    if (!(fZip ? ReadZipDate(words, parsed.time) : ReadTarDate(words, parsed.time))) return false;

    std::string name = words.Rest();
    if (name.empty()) return false;
    if (!fZip) {
        const std::string_view cut = mode[0] == 'l' ? kSymlinkArrow : mode[0] == 'h' ? kHardLinkText : std::string_view();
        if (!cut.empty()) {
            // A hard link line "a link to b" leaves the name "a"; a match at the very start is
            // ignored, as it would leave no name.
            const std::size_t at = name.find(cut);
            if (at != std::string::npos && at > 0) name.resize(at);
        }
    }
    parsed.name = std::move(name);
    // "root/wheel" is split in two; without a slash the whole word serves as user and group.
    const std::size_t slash = owner.find('/');
    parsed.user = owner.substr(0, slash);
    parsed.group = slash == std::string::npos ? owner : owner.substr(slash + 1);
    return true;
}

// zipinfo: two more columns (text or binary, the method), then "yy-Mmm-dd hh:mm".
bool CZipListingParser::ReadZipDate(CListingWords& words, FTIME_T& time) const {
    if (!words.Next() || !words.Next()) return false;
    int year = 0, day = 0, hour = 0, minute = 0;
    if (!Number(words.Next(" \t-"), year)) return false;
    time.month = MonthStringToNumber(words.Next("-"));
    // Month 0 means the word is no month name.
    if (time.month == 0 || !Number(words.Next(), day)) return false;
    if (!Number(words.Next(":"), hour) || !Number(words.Next(), minute)) return false;
    time.year = year;
    time.day = day;
    time.hour = hour;
    time.minute = minute;
    time.second = 0;
    return true;
}

// GNU tar: "yyyy-mm-dd hh:mm" (":ss" with its full-time option); BSD tar:
// "Mmm dd yyyy", or "Mmm dd hh:mm" in the last half year.
bool CZipListingParser::ReadTarDate(CListingWords& words, FTIME_T& time) const {
    const char* first = words.Next(" \t-");
    if (!first) return false;
    // The first word picks the layout: a month name means BSD tar, otherwise it must be a year in
    // digits.
    if (const int month = MonthStringToNumber(first)) {
        time.month = month;
        if (!Number(words.Next(), time.day)) return false;
        const char* yearOrTime = words.Next();
        if (!yearOrTime) return false;
        if (std::strchr(yearOrTime, ':')) {
            fYears.ConvertYearOrTime(yearOrTime, time);
            fYears.CorrectCurrentYearTime(&time);
        } else if (!Number(yearOrTime, time.year)) {
            return false;
        }
        return true;
    }
    int month = 0;
    if (!Number(first, time.year) || !Number(words.Next("-"), month) || !Number(words.Next(), time.day)) return false;
    time.month = month;
    if (!Number(words.Next(":"), time.hour)) return false;
    if (!Number(words.Next(" \t:"), time.minute)) return false;
    time.second = 0;
    // The character that ended the minutes tells whether seconds follow: "10:30:15" gives 15,
    // while "10:30 " keeps 0.
    if (words.Ended() == ':' && !Number(words.Next(), time.second)) return false;
    return true;
}

void CZipListingParser::Place(const SLine& parsed, CFileInfoList& listing) {
    std::string_view name = parsed.name;
    // A member with a leading "/" is shown (and extracted) below the top without it.
    if (name.starts_with('/')) {
        fAbsoluteMembers = true;
        while (name.starts_with('/')) name.remove_prefix(1);
    }
    if (fFolder) {
        const std::string& folder = *fFolder;
        // The level's own line: its time goes to the parent entry.
        if (name == folder || std::string(name) + "/" == folder) {
            listing.SetUpDirTime(&parsed.time);
            return;
        }
        if (!name.starts_with(folder)) return;
        name.remove_prefix(folder.size());
    }
    // Below this level: the member's first folder stands for it, once.
    const std::size_t from = 0;
    const std::size_t slash = name.find('/', from);
    // At level "docs/", "docs/a/b.txt" is cut to "a/b.txt" and shows the folder "a". "docs/a/" is
    // cut to "a/", whose slash is last, so it goes on as the folder's own line.
    if (slash != std::string_view::npos && slash + 1 < name.size()) {
        AddEntry(parsed, std::string(name.substr(from, slash - from)), kFileAttrFolder, listing);
        return;
    }
    std::string own(name);
    if (own.size() > 1 && own.back() == '/') own.pop_back();
    AddEntry(parsed, own, parsed.attributes, listing);
}

void CZipListingParser::AddEntry(const SLine& parsed, const std::string& name, std::uint32_t attributes,
                                 CFileInfoList& listing) {
    // The first line to bring a name wins: if "a/b.txt" comes before "a/", the folder keeps the
    // time, owner and permissions of the file's line.
    if (name.empty() || fNames.contains(name)) return;
    if (name.front() == '.') attributes |= kFileAttrHidden;
    attributes |= kFileAttrInArchive;
    auto* entry = new FileInfoClass(name.c_str(), parsed.size, attributes, &parsed.time, parsed.user.c_str(),
                                    parsed.group.c_str(), parsed.permissions.c_str(),
                                    CString(DisplayName(fType, name)));
    // Remembered only once the listing has accepted the entry, so a refused name can still be
    // added by a later line.
    if (listing.Add(entry)) fNames.insert(name);
}
