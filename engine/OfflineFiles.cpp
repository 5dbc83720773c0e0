// Record listings, link-name files and the cached listing's path.
#include "engine/OfflineFiles.h"

#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/MacFS.h"

namespace OfflineFiles {

namespace {

// A packed time holds the high seconds in bits 0 to 15, the low seconds in bits 16 to 47 and the
// fraction in bits 48 to 63. Cached listings store this number, so another layout would misread
// existing files.
constexpr int kLowSecondsShift = 16;
constexpr int kFractionShift = 48;
constexpr const char* kUpFolderName = "..";

bool HoldsAny(const char* text, const char* bytes) {
    return std::strpbrk(text, bytes) != nullptr;
}

// A whole unsigned decimal field; a leading "-" wraps as strtoull does, so
// signed and unsigned writers read back the same 64 bits.
bool ParseNumber(const char* field, std::uint64_t* value) {
    if (field == nullptr || *field == '\0') return false;
    // strtoull reports overflow through errno and does not clear it on success, so an older error
    // would otherwise reject a good field.
    errno = 0;
    char* end = nullptr;
    unsigned long long parsed = std::strtoull(field, &end, 10);
    if (errno != 0 || end == field || *end != '\0') return false;
    *value = parsed;
    return true;
}

// True when the line just read is cut short: no line feed although the
// file goes on.
bool LineTooLong(const char* line, FILE* file) {
    std::size_t length = std::strlen(line);
    // A shorter line was ended by its line feed or by the end of the file, so only a full buffer
    // without a line feed is in doubt.
    if (length < kRecordLineMax || line[length - 1] == '\n') return false;
    // Looks one byte ahead and puts it back: a last line that exactly fills the buffer is complete
    // even without a line feed.
    int next = std::fgetc(file);
    if (next == EOF) return false;
    std::ungetc(next, file);
    return true;
}

// Cuts the line in place, so the fields point into the caller's buffer and the line cannot be
// parsed twice. Returns null for a record with a missing or malformed field.
std::unique_ptr<FileInfoClass> ParseRecord(char* line, const RemoteNameConverter& convert) {
    char* cursor = line;
    char* name = StrTokR(&cursor, kRecordSeparator);
    char* user = StrTokR(&cursor, kRecordSeparator);
    char* time = StrTokR(&cursor, kRecordSeparator);
    char* size = StrTokR(&cursor, kRecordSeparator);
    char* attributes = StrTokR(&cursor, kRecordSeparator);
    // Testing the last field covers all five: once StrTokR runs out, the cursor is null and each
    // later call returns null too.
    if (attributes == nullptr) return nullptr;
    std::uint64_t packedTime = 0;
    std::uint64_t bytes = 0;
    std::uint64_t bits = 0;
    // The attributes are checked against 32 bits here because the cast below would silently drop
    // higher bits.
    if (!ParseNumber(time, &packedTime) || !ParseNumber(size, &bytes) ||
        !ParseNumber(attributes, &bits) || bits > UINT32_MAX)
        return nullptr;
    plat::UTCDateTime modTime = UnpackRecordTime(packedTime);
    auto entry = std::make_unique<FileInfoClass>(name, bytes, static_cast<std::uint32_t>(bits),
                                                 static_cast<const plat::UString*>(nullptr), &modTime, user, nullptr);
    if (convert) {
        convert(*entry);
    } else if (CMacFS::RemoteNameShowsAsItself(entry->name.str(), nullptr)) {
        // A cached listing of a million plain names holds no converted copy of each.
        entry->displayName.ShowTheName();
    } else {
        CString displayName;
        CMacFS::RemoteFileNameToMac(name, displayName, nullptr, false);
        entry->displayName = std::move(displayName);
    }
    return entry;
}

}  // namespace

// High seconds 1, low seconds 2 and fraction 3 give 0x0003000000020001. Each part is widened to 64
// bits before its shift; in 32 bits the low seconds would lose their upper half.
std::uint64_t PackRecordTime(const plat::UTCDateTime& time) {
    return static_cast<std::uint64_t>(time.highSeconds) |
           (static_cast<std::uint64_t>(time.lowSeconds) << kLowSecondsShift) |
           (static_cast<std::uint64_t>(time.fraction) << kFractionShift);
}

plat::UTCDateTime UnpackRecordTime(std::uint64_t packed) {
    plat::UTCDateTime time;
    time.highSeconds = static_cast<std::uint16_t>(packed & 0xFFFF);
    time.lowSeconds = static_cast<std::uint32_t>((packed >> kLowSecondsShift) & 0xFFFFFFFF);
    time.fraction = static_cast<std::uint16_t>(packed >> kFractionShift);
    return time;
}

// --- Record listings ---

bool FormatRecord(const FileInfoClass& entry, std::string* line) {
    // The backquote separates fields and the line feed ends a record, and there is no escape for
    // either, so a name or user holding one is refused.
    const char* const kUnstorable = "`\n";
    if (entry.name.IsEmpty() || HoldsAny(entry.name.c_str(), kUnstorable) ||
        HoldsAny(entry.user.c_str(), kUnstorable))
        return false;
    // An empty field would be skipped on reading and shift the rest: the time would be taken for
    // the user and the record would come up one field short.
    const char* user = entry.user.IsEmpty() ? kDefaultUser : entry.user.c_str();
    std::vector<char> buffer(kRecordLineMax + 1);
    int length = std::snprintf(buffer.data(), buffer.size(), "`%s`%s`%llu`%llu`%u`\n",
                               entry.name.c_str(), user,
                               static_cast<unsigned long long>(PackRecordTime(entry.modTime)),
                               static_cast<unsigned long long>(entry.size),
                               static_cast<unsigned>(entry.attributes));
    // snprintf returns the length the whole record needs, so a larger value means the buffer holds
    // a cut one. The limit includes the line feed and matches what ReadOffline accepts.
    if (length < 0 || static_cast<std::size_t>(length) > kRecordLineMax) return false;
    line->assign(buffer.data(), static_cast<std::size_t>(length));
    return true;
}

// False can mean two things: a failed write, which stops at once, or an entry that could not be
// stored, after which the others are still written.
bool WriteOffline(CFileInfoList* list, FILE* file) {
    if (list == nullptr || file == nullptr) return false;
    bool everyEntry = true;
    std::string line;
    FileInfoClass* entry = nullptr;
    // The loop has no step of its own; moving the index on is left to Get.
    for (int index = 0; list->AreMoreFiles(index);) {
        if (!list->Get(entry, index) || entry == nullptr) continue;
        // The parent folder's entry is left out on purpose and does not turn the result false.
        if (std::strcmp(entry->name.c_str(), kUpFolderName) == 0) continue;
        if (!FormatRecord(*entry, &line)) {
            everyEntry = false;
            continue;
        }
        if (std::fwrite(line.data(), 1, line.size(), file) != line.size()) return false;
    }
    return everyEntry;
}

// Entries go into the list as they are read, so after false the list still holds the records
// before the bad one.
bool ReadOffline(CFileInfoList* list, FILE* file, const RemoteNameConverter& convert) {
    if (list == nullptr || file == nullptr) return false;
    std::vector<char> line(kRecordLineMax + 1);
    while (std::fgets(line.data(), static_cast<int>(line.size()), file) != nullptr) {
        // Must come before ParseRecord, which overwrites separators with terminators and so spoils
        // the length test.
        if (LineTooLong(line.data(), file)) return false;
        std::unique_ptr<FileInfoClass> entry = ParseRecord(line.data(), convert);
        if (!entry) return false;
        list->Add(entry.release());
    }
    // fgets returns null both at the end and on a read error; only a clean end counts as success.
    return std::feof(file) != 0 && std::ferror(file) == 0;
}

char* StrTokR(char** cursor, const char* separators) {
    if (cursor == nullptr || separators == nullptr) return nullptr;
    while (*cursor != nullptr) {
        // strsep returns an empty field between adjacent separators and sets the cursor to null
        // after the last one. Skipping the empty ones turns "`a`b`" into "a", "b" and then null.
        char* field = strsep(cursor, separators);
        if (field != nullptr && *field != '\0') return field;
    }
    return nullptr;
}

// --- Link-name files ---

bool AddLinkToFile(const char* name, FILE* file) {
    // A line feed inside a name would read back as two names.
    if (file == nullptr || name == nullptr || *name == '\0' || std::strchr(name, '\n') != nullptr)
        return false;
    // Besides appending, the seek is what C requires between reading a stream and writing to it.
    if (std::fseek(file, 0, SEEK_END) != 0) return false;
    return std::fprintf(file, "%s\n", name) >= 0;
}

bool LinkFileContainsFileName(const char* name, FILE* file) {
    if (name == nullptr || file == nullptr) return false;
    std::rewind(file);
    char* raw = nullptr;
    std::size_t capacity = 0;
    bool found = false;
    // Whole lines, so that the tail of a long name is never taken for a name.
    for (ssize_t length; !found && (length = getline(&raw, &capacity, file)) >= 0;) {
        if (length > 0 && raw[length - 1] == '\n') raw[length - 1] = '\0';
        // Only the first kLinkNameCompared bytes count, so two names that agree that far are taken
        // as the same.
        found = std::strncmp(raw, name, kLinkNameCompared) == 0;
    }
    // getline allocates and grows this buffer, and it must be freed even when no line was read.
    std::free(raw);
    return found;
}

// Gives the path of the listing, not of the link-name file, and an empty text when not connected,
// without asking the cache.
XString OfflineListName(OfflineCacheService* cache, bool connected, const char* server,
                        const char* user, const char* folder) {
    if (!connected || cache == nullptr) return "";
    return cache->getOfflineName(server, user, folder, 0);
}

}  // namespace OfflineFiles
