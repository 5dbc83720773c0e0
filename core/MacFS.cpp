// Local file-system services over POSIX paths.
#include "core/MacFS.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <langinfo.h>
#include <unicode/udat.h>
#include <map>
#include <mutex>
#include <optional>

#include "core/CString.h"
#include "core/LocalTimeCache.h"
#include "core/XFileInfo.h"
#include "core/XString.h"
#include "core/XThread.h"
#include "platform/StringTable.h"

// Null until MakeSharedTextConverters has run, and still null after it for a converter that could
// not be made. Static pointers in that function own the objects, so code that uses these must not
// delete them.
plat::TextConverter* gFullUniNameConverter = nullptr;
plat::TextConverter* gFullRealNameConverter = nullptr;
plat::TextConverter* gUnicodeISOConverter = nullptr;
plat::TextConverter* gISOUnicodeConverter = nullptr;

namespace {

// --- Constants ---

constexpr const char* kDisksViewKey = "MsgDisksView";
constexpr std::uint64_t kBlockBytes = 512;             // unit of st_blocks
constexpr std::size_t kFlushScratchToServer = 767;     // flush room, local -> server
constexpr std::size_t kFlushScratchFromServer = 255;   // flush room, server -> local
constexpr std::size_t kUniStr255Bytes = 510;           // 255 UTF-16 units
constexpr std::size_t kUniStr255Units = 255;
constexpr std::size_t kPascalMax = 255;
constexpr std::uint64_t kFractionScale = 65536;        // UTCDateTime fraction units
constexpr std::uint64_t kNanosPerSecond = 1000000000;
constexpr int kYearPivot2000 = 50;                     // listing years below: 20xx
constexpr int kYearWritten = 1900;                     // listing years above: as is
constexpr std::size_t kDateTextBytes = 256;
constexpr mode_t kPermissionBits = 07777;
constexpr const char* kFolderMetadataName = ".DS_Store";

// --- Local names: UTF-8 bytes ---

// A local 8-bit name as text. File names are bytes here; one that is not
// UTF-8 reads each byte as the character of the same number, so that every
// name shows.
plat::UString LocalText(std::string_view bytes) {
    // The fallback covers the whole name, not just the bad byte: "a" followed by a lone byte 0xE9
    // is not UTF-8 and gives the two units U+0061 and U+00E9.
    if (auto text = plat::UString::FromUTF8(bytes)) return *text;
    std::u16string units;
    for (unsigned char c : bytes) units.push_back(c);
    return plat::UString(units);
}

std::string LocalBytes(const plat::UString& text) { return text.ToUTF8(); }

plat::UString DisksViewText() { return plat::LocalizedString(kDisksViewKey); }

// --- Paths ---

bool Lstat(const std::string& path, struct stat& st) {
    // lstat describes a link as itself, so a broken link still counts as existing. Exists, RefPath
    // and SpecToRef inherit this.
    return !path.empty() && lstat(path.c_str(), &st) == 0;
}

bool Exists(const std::string& path) {
    struct stat st;
    return Lstat(path, st);
}

std::string Leaf(const std::string& path) {
    // The search below would leave an empty name for the root, so "/" is its own leaf; VolumeName
    // relies on this.
    if (path == "/") return path;
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Parent(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return std::string();
    // An item directly under the root needs its own case: for "/tmp" the slash is at 0, and substr
    // would give an empty path instead of "/". A bare name has no parent here and gave an empty
    // string above, which Lstat refuses.
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string Join(const std::string& folder, std::string_view name) {
    std::string out = folder;
    // Avoids a double slash under the root: "/" and "tmp" give "/tmp", so that paths stay
    // comparable as plain strings. An empty folder counts as the root.
    if (out.empty() || out.back() != '/') out.push_back('/');
    out.append(name);
    return out;
}

std::optional<std::string> RealPath(const std::string& path) {
    // With a null buffer realpath allocates the result itself, so it must go back through free. It
    // fails when a component of the path is missing.
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return std::nullopt;
    std::string out(resolved);
    std::free(resolved);
    return out;
}

// The absolute form of a path with its folders resolved but its last
// component kept as it is, so a final link stays the link itself.
std::optional<std::string> Canonical(std::string path) {
    if (path.empty()) return std::nullopt;
    if (path.front() != '/') {
        char* cwd = getcwd(nullptr, 0);
        if (cwd == nullptr) return std::nullopt;
        path = Join(cwd, path);
        std::free(cwd);
    }
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path == "/") return path;
    std::string leaf = Leaf(path);
    // A final "." or ".." names a folder rather than an entry of one, so keeping it as the leaf
    // would leave the path unresolved. Here the whole path is resolved and must exist.
    if (leaf == "." || leaf == "..") return RealPath(path);
    // Only the parent has to exist, so callers that need the item check Exists themselves. With
    // /a/link pointing at the folder /b, "/a/link/" gives /a/link, because the end slash is gone
    // by now, while "/a/link/x" gives /b/x.
    auto folder = RealPath(Parent(path));
    if (!folder) return std::nullopt;
    return Join(*folder, leaf);
}

// The path of an existing item (the reference's own path), or nothing.
std::optional<std::string> RefPath(const plat::FSRef& ref) {
    if (!Exists(ref.path)) return std::nullopt;
    return ref.path;
}

bool IsDisksRoot(const plat::FSSpec& spec) { return spec.volume == 0; }

// The path of an FSSpec, which need not exist; nothing for the disks root.
std::optional<std::string> SpecPath(const plat::FSSpec& spec) {
    if (IsDisksRoot(spec) || spec.path.empty()) return std::nullopt;
    return spec.path;
}

std::optional<plat::FSRef> SpecToRef(const plat::FSSpec& spec) {
    auto path = SpecPath(spec);
    if (!path || !Exists(*path)) return std::nullopt;
    return plat::FSRef{*path};
}

// All or nothing: text that does not fit with its terminator leaves an empty string rather than a
// cut one. A size of 4 takes "abc" but refuses "abcd".
bool CopyToBuffer(std::string_view text, char* buffer, std::size_t size) {
    if (buffer == nullptr || size == 0) return false;
    if (text.size() >= size) {
        buffer[0] = '\0';
        return false;
    }
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return true;
}

// --- Volumes ---

// The device of an item, or of its folder when the item does not exist.
std::optional<dev_t> DeviceOf(const std::string& path) {
    struct stat st;
    if (Lstat(path, st)) return st.st_dev;
    // This lets MakeSpec describe an item that is still to be created. Only one level up is tried,
    // so a missing folder gives nothing.
    if (Lstat(Parent(path), st)) return st.st_dev;
    return std::nullopt;
}

// The mount point holding an item: the highest folder above it on the same
// device.
std::optional<std::string> VolumeRootOf(const std::string& path) {
    auto device = DeviceOf(path);
    if (!device) return std::nullopt;
    std::string current = Exists(path) ? path : Parent(path);
    // For /mnt/usb/a/b with a device mounted at /mnt/usb, `current` climbs from b to a to /mnt/usb
    // and stops there, because /mnt is on another device. A parent that lstat cannot read also
    // ends the climb, at the last folder reached.
    while (current != "/") {
        std::string parent = Parent(current);
        struct stat st;
        if (!Lstat(parent, st) || st.st_dev != *device) break;
        current = parent;
    }
    return current;
}

// A volume's name is its mount point's last component; the root file
// system is named "/".
std::string VolumeName(const std::string& root) { return Leaf(root); }

// Volume numbers: one small number per device, stable for the run. 0 is the
// disks root, so numbering starts at 1.
std::optional<std::int16_t> VolumeNumber(dev_t device) {
    // The table is shared by all threads, so the lookup and the insertion must happen under one
    // lock; otherwise two threads could give the same number to two devices.
    static std::mutex mutex;
    static std::map<dev_t, std::int16_t> numbers;
    std::lock_guard<std::mutex> lock(mutex);
    auto found = numbers.find(device);
    if (found != numbers.end()) return found->second;
    // The numbers run up to 32767; one more would not fit the signed 16 bits of FSSpec's volume.
    if (numbers.size() >= static_cast<std::size_t>(INT16_MAX)) return std::nullopt;
    // Entries are never erased, so size() + 1 is a number not yet given out. Erasing one would let
    // a number be used for two devices.
    auto number = static_cast<std::int16_t>(numbers.size() + 1);
    numbers.emplace(device, number);
    return number;
}

// The volume comes from the device of the item itself, so a path and its parent get different
// numbers when the item is a mount point.
std::optional<plat::FSSpec> MakeSpec(const std::string& path) {
    auto device = DeviceOf(path);
    if (!device) return std::nullopt;
    auto volume = VolumeNumber(*device);
    if (!volume) return std::nullopt;
    return plat::FSSpec{*volume, path};
}

// The components of a path from its volume down: the volume's name first,
// then each name below the mount point, each with its own path.
struct Component {
    std::string name;
    std::string path;
};

std::optional<std::vector<Component>> ComponentsFromVolume(const std::string& path) {
    auto root = VolumeRootOf(path);
    if (!root) return std::nullopt;
    std::vector<Component> out{{VolumeName(*root), *root}};
    // substr throws when its start lies past the end, hence the min.
    std::string rest = path.substr(std::min(root->size(), path.size()));
    std::string current = *root;
    std::size_t start = 0;
    // For /mnt/usb/a with root /mnt/usb the rest is "/a": the empty stretch before the slash is
    // skipped and the list becomes usb, a. With root "/" the rest has no leading slash, and the
    // same test still holds, also for doubled slashes.
    while (start < rest.size()) {
        auto end = rest.find('/', start);
        if (end == std::string::npos) end = rest.size();
        if (end > start) {
            std::string name = rest.substr(start, end - start);
            current = Join(current, name);
            out.push_back({name, current});
        }
        start = end + 1;
    }
    return out;
}

// --- Catalog ---

plat::UTCDateTime FileTime(const struct timespec& t) {
    // tv_nsec is below 1000000000, so the result stays below 65536 and fits 16 bits: half a
    // second, 500000000, gives 32768. The product is taken in 64 bits because it would overflow
    // 32.
    auto fraction = static_cast<std::uint16_t>(static_cast<std::uint64_t>(t.tv_nsec) *
                                               kFractionScale / kNanosPerSecond);
    return plat::UnixToUTCDateTime(t.tv_sec, fraction);
}

// Fraction 1 is about 15258.8 ns: rounded up to 15259, FileTime turns it back into 1, while 15258
// would come back as 0. The largest fraction, 65535, gives 999984742, still below a full second,
// which utimensat would refuse.
struct timespec UnixTime(const plat::UTCDateTime& date) {
    struct timespec t{};
    t.tv_sec = static_cast<time_t>(plat::UTCDateTimeToUnix(date));
    // Rounded up, so that reading the time back gives the same fraction.
    t.tv_nsec = static_cast<long>((static_cast<std::uint64_t>(date.fraction) * kNanosPerSecond +
                                   kFractionScale - 1) /
                                  kFractionScale);
    return t;
}

void FillCatalog(const struct stat& st, std::uint32_t requestBits, SCatalogInfo& info) {
    info = SCatalogInfo{};
    info.isFolder = S_ISDIR(st.st_mode);
    info.isLink = S_ISLNK(st.st_mode);
    info.contentModDate = FileTime(st.st_mtim);
    // Folders carry no sizes; the resource part never exists here.
    if ((requestBits & kCatInfoDataSizes) != 0 && !info.isFolder) {
        info.dataLogicalSize = static_cast<std::uint64_t>(st.st_size);
        // The space really allocated: less than the logical size for a sparse file, often more for
        // others because whole blocks are used.
        info.dataPhysicalSize = static_cast<std::uint64_t>(st.st_blocks) * kBlockBytes;
    }
}

// The item's own catalog record (a link is not followed).
bool ReadCatalog(const std::string& path, std::uint32_t requestBits, SCatalogInfo& info) {
    struct stat st;
    if (!Lstat(path, st)) return false;
    FillCatalog(st, requestBits, info);
    return true;
}

// The record of what a link leads to, following every link on the way.
bool ReadTargetCatalog(const std::string& path, std::uint32_t requestBits, SCatalogInfo& info) {
    // stat fails for a link whose target is missing, and the callers use that failure to tell a
    // broken link.
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0) return false;
    FillCatalog(st, requestBits, info);
    return true;
}

std::uint32_t RequestBits(ESizeCalcSize mode) {
    std::uint32_t bits = 0;
    CMacFS::SetSizeFlags(mode, bits);
    return bits;
}

// --- Conversions ---

// Runs a converter under the one converter mutex.
plat::ConvertStatus LockedConvert(plat::TextConverter& converter, const void* in,
                                  std::size_t inBytes, void* out, std::size_t capacity,
                                  std::size_t* written, std::size_t* used = nullptr) {
    CCMutex& mutex = CMacFS::Mutex();
    // The lock is released by hand, so nothing that can return early may be put between Lock and
    // Unlock.
    mutex.Lock();
    plat::ConvertStatus status = converter.Convert(in, inBytes, out, capacity, written, used);
    mutex.Unlock();
    return status;
}

std::size_t LockedFlush(plat::TextConverter& converter, void* out, std::size_t capacity) {
    CCMutex& mutex = CMacFS::Mutex();
    mutex.Lock();
    std::size_t count = converter.Flush(out, capacity);
    mutex.Unlock();
    return count;
}

// A usable conversion: all converted, or as much as the output could hold.
bool IsUsable(plat::ConvertStatus status) {
    // kOutputFull counts, so a name too long for its record is cut, not refused. A caller that
    // must not cut a name has to test for kOK instead.
    return status == plat::ConvertStatus::kOK || status == plat::ConvertStatus::kOutputFull;
}

// Cuts UTF-8 text to at most `limit` bytes without splitting a character.
std::string_view CutUTF8(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text;
    // text[end] is the first byte left out. Continuation bytes look like 10xxxxxx, so `end` moves
    // back until that byte starts a character: "aé" is 61 C3 A9, and a limit of 2 gives "a".
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

// Bytes as Windows Latin-1 text; the five bytes that code page leaves
// undefined read as the character of the same number.
// Encodings whose bytes below 0x80 are the ASCII characters, one unit each.
bool IsAsciiCompatible(plat::TextEncoding encoding) {
    // An encoding missing here only loses the shortcut in ServerBytesToUnits; one listed wrongly
    // would give wrong names there.
    return encoding == plat::kEncodingUTF8 || encoding == plat::kEncodingISOLatin1 ||
           encoding == plat::kEncodingWindowsLatin1 || encoding == plat::kEncodingASCII ||
           encoding == plat::kEncodingMacRoman;
}

bool IsAscii(std::string_view bytes) {
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

plat::UString WindowsLatin1Text(std::string_view bytes) {
    // ASCII is itself in Windows Latin-1; most names need no converter.
    if (IsAscii(bytes)) return plat::UString(std::u16string(bytes.begin(), bytes.end()));
    // The whole name is tried first. Only when that fails is each byte decoded alone, so one
    // undefined byte does not spoil the rest of the name.
    if (auto whole = plat::DecodeBytes(bytes, plat::kEncodingWindowsLatin1)) {
        return plat::UString(*whole);
    }
    std::u16string units;
    for (char c : bytes) {
        auto one = plat::DecodeBytes(std::string_view(&c, 1), plat::kEncodingWindowsLatin1);
        units.push_back(one && one->size() == 1 ? (*one)[0]
                                                : static_cast<char16_t>(static_cast<unsigned char>(c)));
    }
    return plat::UString(units);
}

// Converts the server's bytes to UTF-16 with room to grow; nothing when the
// converter rejects them.
std::optional<std::u16string> ServerBytesToUnits(plat::TextConverter& converter,
                                                 std::string_view bytes) {
    // Most names are plain ASCII: they need no converter (nor its lock) to become units.
    if (converter.To() == plat::kEncodingUTF16 && IsAsciiCompatible(converter.From()) && IsAscii(bytes))
        return std::u16string(bytes.begin(), bytes.end());
    // The 16 spare units only make a second round less likely. On kOutputFull the buffer doubles
    // and the input is converted again from its first byte.
    std::u16string units(bytes.size() + 16, u'\0');
    while (true) {
        std::size_t written = 0;
        plat::ConvertStatus status = LockedConvert(converter, bytes.data(), bytes.size(),
                                                   units.data(), units.size() * sizeof(char16_t),
                                                   &written);
        if (status == plat::ConvertStatus::kOutputFull) {
            units.resize(units.size() * 2);
            continue;
        }
        if (status != plat::ConvertStatus::kOK) return std::nullopt;
        units.resize(written / sizeof(char16_t));
        char16_t scratch[kFlushScratchFromServer];
        std::size_t flushed = LockedFlush(converter, scratch, sizeof scratch);
        units.append(scratch, flushed / sizeof(char16_t));
        return units;
    }
}

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }

// UTF-16 to 8-bit text of at most `limit` bytes; a character the target
// lacks, or a malformed one, becomes "?".
std::string UnitsToBytesLossy(plat::TextConverter& converter, std::u16string_view units,
                              std::size_t limit) {
    std::string out(limit, '\0');
    std::size_t outPos = 0;
    std::size_t pos = 0;
    while (pos < units.size() && outPos < limit) {
        std::size_t written = 0;
        std::size_t used = 0;
        // Each round converts as far as it can, and the loop relies on `written` and `used`
        // telling how far that was when the converter stops at a bad character. One "?" then takes
        // that character's place and the next round goes on behind it.
        plat::ConvertStatus status =
            LockedConvert(converter, units.data() + pos, (units.size() - pos) * sizeof(char16_t),
                          out.data() + outPos, limit - outPos, &written, &used);
        outPos += written;
        pos += used / sizeof(char16_t);
        if (status == plat::ConvertStatus::kOK || status == plat::ConvertStatus::kOutputFull) break;
        // With no room left, the "?" below would land past the limit.
        if (outPos >= limit) break;
        out[outPos++] = '?';
        // A surrogate pair is one character, so both halves are skipped together and give one "?",
        // not two.
        pos += (IsHighSurrogate(units[pos]) && pos + 1 < units.size()) ? 2 : 1;
    }
    out.resize(outPos);
    return out;
}

// The converter to use: the given one, or a temporary one made here.
struct ConverterChoice {
    // Points to the caller's converter or to the one `temporary` owns, so the choice must live as
    // long as the pointer is used. It stays null when no converter could be made, and callers test
    // for that.
    plat::TextConverter* converter = nullptr;
    std::unique_ptr<plat::TextConverter> temporary;
};

ConverterChoice ChooseConverter(plat::TextConverter* given, plat::TextEncoding from,
                                plat::TextEncoding to) {
    ConverterChoice choice;
    if (given != nullptr) {
        choice.converter = given;
    } else {
        choice.temporary = plat::TextConverter::Make(from, to);
        // Returning the struct by value keeps this pointer good: moving a unique_ptr does not move
        // the object it owns.
        choice.converter = choice.temporary.get();
    }
    return choice;
}

// Local 8-bit text to UTF-16 into a 255-unit record.
bool BytesToUniStr255(std::string_view bytes, plat::HFSUniStr255& uni,
                      plat::TextConverter* given) {
    ConverterChoice choice = ChooseConverter(given, plat::kEncodingUTF8, plat::kEncodingUTF16);
    if (choice.converter == nullptr) return false;
    std::size_t written = 0;
    plat::ConvertStatus status = LockedConvert(*choice.converter, bytes.data(), bytes.size(),
                                               uni.unicode, kUniStr255Bytes, &written);
    if (!IsUsable(status)) return false;
    // The converter counts bytes, while the record's length counts UTF-16 units. It is set only on
    // success.
    uni.length = static_cast<std::uint16_t>(written / sizeof(char16_t));
    return true;
}

// --- Dates as text ---

std::string FormatLocalTime(const plat::UTCDateTime& date, const char* format) {
    time_t seconds = static_cast<time_t>(plat::UTCDateTimeToUnix(date));
    struct tm local{};
    if (localtime_r(&seconds, &local) == nullptr) return std::string();
    char text[kDateTextBytes];
    // strftime returns 0 when the text does not fit, so an overlong date reads as an empty string,
    // not a cut one.
    std::size_t length = std::strftime(text, sizeof text, format, &local);
    return std::string(text, length);
}

// The locale's time format without its seconds field.
std::string TimeFormatWithoutSeconds() {
    std::string format = nl_langinfo(T_FMT);
    // The separator goes with the seconds, so the longer forms are tried first: "%H:%M:%S" becomes
    // "%H:%M", where removing only "%S" would leave a colon at the end.
    for (const char* seconds : {":%S", ".%S", "%S"}) {
        auto at = format.find(seconds);
        if (at != std::string::npos) {
            format.erase(at, std::strlen(seconds));
            break;
        }
    }
    return format.empty() ? std::string("%H:%M") : format;
}

// --- Forks ---

int OpenFlags(int permission) {
    switch (permission) {
        case kForkRead: return O_RDONLY;
        case kForkWrite: return O_WRONLY;
        // Any other permission asks for both reading and writing; for kForkCurrent,
        // OpenForPermission may then settle for reading.
        default: return O_RDWR;
    }
}

// Opens for the permission; "whatever is allowed" falls back to reading
// when writing is refused.
// Opens without blocking: a named pipe or a device at the path must never
// hold the thread in open(); Open2GBDF refuses them once opened.
int OpenForPermission(const std::string& path, int permission) {
    // O_NOCTTY keeps a terminal at the path from becoming the process's controlling one, and
    // O_CLOEXEC keeps the descriptor out of programs started later. Open2GBDF takes O_NONBLOCK off
    // again.
    int fd = open(path.c_str(), OpenFlags(permission) | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0 && permission == kForkCurrent && (errno == EACCES || errno == EROFS)) {
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    }
    return fd;
}

// Writes or reads `count` bytes, resuming after interruptions and short
// transfers; the error code and the bytes done come out.
template <class Op>
int TransferAll(std::uint32_t count, std::uint32_t& done, Op op) {
    done = 0;
    while (done < count) {
        // `op` gets the bytes done so far and the bytes left, and returns what read or write
        // returned. If 100 bytes are wanted and the first call moves 60, the next one gets 60 and
        // 40.
        ssize_t n = op(done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return CMacFS::ErrnoToError(errno);
        }
        // For a read this is the end of the file; `done` then tells how much came before it.
        if (n == 0) return kErrEOF;
        done += static_cast<std::uint32_t>(n);
    }
    return kNoErr;
}

int WriteFork(int fork, std::uint32_t count, const void* data, std::uint32_t& done) {
    if (data == nullptr && count > 0) return kErrParam;
    const char* bytes = static_cast<const char*>(data);
    return TransferAll(count, done, [&](std::uint32_t at, std::uint32_t left) {
        return write(fork, bytes + at, left);
    });
}

int ReadFork(int fork, std::uint32_t count, void* data, std::uint32_t& done) {
    if (data == nullptr && count > 0) return kErrParam;
    char* bytes = static_cast<char*>(data);
    return TransferAll(count, done, [&](std::uint32_t at, std::uint32_t left) {
        return read(fork, bytes + at, left);
    });
}

void SetText(CString& out, const plat::UString& text) { out = text; }

// The date alone in the current locale's style (its own field order and
// month names), in the local time zone; nothing when the locale data fails.
std::optional<plat::UString> LocaleDateText(const plat::UTCDateTime& date, UDateFormatStyle style) {
    constexpr double kMillisPerSecond = 1000.0;
    constexpr int32_t kTextCapacity = 256;
    UErrorCode status = U_ZERO_ERROR;
    // Null locale and null zone select ICU's defaults at the time of the call. Nothing is kept
    // between calls, so a changed default shows in the next date.
    UDateFormat* format = udat_open(UDAT_NONE, style, nullptr, nullptr, -1, nullptr, -1, &status);
    if (U_FAILURE(status) || format == nullptr) return std::nullopt;
    // ICU counts milliseconds since 1970 as a double. The date's fraction of a second is dropped,
    // which a text without a time never shows.
    const UDate when = static_cast<double>(plat::UTCDateTimeToUnix(date)) * kMillisPerSecond;
    UChar text[kTextCapacity];
    const int32_t length = udat_format(format, when, text, kTextCapacity, nullptr, &status);
    udat_close(format);
    if (U_FAILURE(status) || length <= 0 || length >= kTextCapacity) return std::nullopt;
    return plat::UString(std::u16string(reinterpret_cast<const char16_t*>(text), static_cast<std::size_t>(length)));
}

}  // namespace

// ===================== Shared converters and the mutex =====================

bool MakeSharedTextConverters() {
    // Several threads may call this at once: call_once makes the others wait until the pointers
    // are set. A converter that could not be made is not tried again, so later calls return false
    // as well.
    static std::once_flag once;
    static std::unique_ptr<plat::TextConverter> fullUni, fullReal, unicodeISO, isoUnicode;
    std::call_once(once, [] {
        fullUni = plat::TextConverter::Make(plat::kEncodingUTF8, plat::kEncodingUTF16);
        fullReal = plat::TextConverter::Make(plat::kEncodingUTF16, plat::kEncodingUTF8);
        unicodeISO = plat::TextConverter::Make(plat::kEncodingUTF16, plat::kEncodingISOLatin1);
        isoUnicode = plat::TextConverter::Make(plat::kEncodingISOLatin1, plat::kEncodingUTF16);
        gFullUniNameConverter = fullUni.get();
        gFullRealNameConverter = fullReal.get();
        gUnicodeISOConverter = unicodeISO.get();
        gISOUnicodeConverter = isoUnicode.get();
    });
    return gFullUniNameConverter && gFullRealNameConverter && gUnicodeISOConverter &&
           gISOUnicodeConverter;
}

CCMutex& CMacFS::Mutex() {
    // Made on first use and never destroyed, so worker threads still running
    // at exit never touch a destroyed mutex.
    static CCMutex* mutex = new CCMutex();
    return *mutex;
}

// ===================== Paths and references =====================

bool CMacFS::RefToNSPath(const plat::FSRef& ref, CString& path) {
    auto p = RefPath(ref);
    if (!p) return false;
    SetText(path, LocalText(*p));
    return true;
}

bool CMacFS::SpecToNSPath(const plat::FSSpec& spec, CString& path) {
    auto ref = SpecToRef(spec);
    return ref && RefToNSPath(*ref, path);
}

bool CMacFS::NSPathToRef(const plat::UString& path, plat::FSRef& ref) {
    // The stored path is absolute with its folders resolved, which is what Parent, VolumeRootOf
    // and the string comparison in EqualFSSpec build on. `ref` is left unchanged on failure.
    auto canonical = Canonical(LocalBytes(path));
    if (!canonical || !Exists(*canonical)) return false;
    ref.path = *canonical;
    return true;
}

bool CMacFS::NSPathToSpec(const plat::UString& path, plat::FSSpec& spec) {
    // The localized name of the disks view stands for the disks root, so it is compared before the
    // text is read as a path. Volume 0 with an empty path is how that root is written.
    if (path == DisksViewText()) {
        spec = plat::FSSpec{0, std::string()};
        return true;
    }
    plat::FSRef ref;
    if (!NSPathToRef(path, ref)) return false;
    auto made = MakeSpec(ref.path);
    if (!made) return false;
    spec = *made;
    return true;
}

std::int16_t CMacFS::VolumeOfDevice(dev_t device) {
    // Past the table's end (never in practice) the first volume stands in.
    return VolumeNumber(device).value_or(1);
}

bool CMacFS::MakeSpecFromPath(const char* path, plat::FSSpec* spec, plat::FSRef* ref) {
    if (path == nullptr) return false;
    auto canonical = Canonical(path);
    if (!canonical || !Exists(*canonical)) return false;
    std::optional<plat::FSSpec> made;
    // Made before either result is written, so a failure leaves both `spec` and `ref` as they
    // were.
    if (spec != nullptr) {
        made = MakeSpec(*canonical);
        if (!made) return false;
        *spec = *made;
    }
    if (ref != nullptr) ref->path = *canonical;
    return true;
}

bool CMacFS::GetRealPath(const plat::FSRef& ref, char* buffer, std::size_t size) {
    auto path = RefPath(ref);
    return path && CopyToBuffer(*path, buffer, size);
}

bool CMacFS::GetRealPath(const plat::FSSpec& spec, char* buffer, std::size_t size) {
    // Unlike the FSRef form, this does not look at the disk, so it also gives the path of an item
    // that does not exist yet.
    auto path = SpecPath(spec);
    return path && CopyToBuffer(*path, buffer, size);
}

bool CMacFS::MakePath(const plat::FSRef& ref, CString& path) {
    auto p = RefPath(ref);
    if (!p) return false;
    auto components = ComponentsFromVolume(*p);
    if (!components) return false;
    plat::UString joined;
    for (std::size_t i = 0; i < components->size(); ++i) {
        if (i > 0) joined += plat::UString::Lit(":");
        joined += LocalText((*components)[i].name);
    }
    // Appended to whatever `path` already holds: /mnt/usb/a on a volume mounted at /mnt/usb adds
    // "usb:a".
    path += joined;
    return true;
}

bool CMacFS::MakePath(const plat::FSSpec& spec, CString& path) {
    auto ref = SpecToRef(spec);
    return ref && MakePath(*ref, path);
}

bool CMacFS::MakePath(const plat::FSRef& ref, char* buffer, std::size_t size) {
    auto p = RefPath(ref);
    if (!p || buffer == nullptr || size == 0) return false;
    auto components = ComponentsFromVolume(*p);
    if (!components) return false;
    // Whole components only, and none after one that does not fit: a path
    // with a middle part missing would name another item.
    std::string out;
    for (std::size_t i = 0; i < components->size(); ++i) {
        // The volume ends in ":" and the later names are joined by "/": /mnt/usb/a/b on a volume
        // mounted at /mnt/usb gives "usb:a/b". The second component gets no slash because the
        // colon already separates it.
        std::string piece = (*components)[i].name;
        if (i == 0) piece += ':';
        else if (i > 1) piece.insert(piece.begin(), '/');
        // The 1 is for the terminator. When a piece does not fit, the buffer keeps the ones before
        // it and so names a folder above the item; only the false result tells the caller.
        if (out.size() + piece.size() + 1 > size) {
            CopyToBuffer(out, buffer, size);
            return false;
        }
        out += piece;
    }
    return CopyToBuffer(out, buffer, size);
}

bool CMacFS::MakePath(const plat::FSSpec& spec, char* buffer, std::size_t size) {
    auto ref = SpecToRef(spec);
    return ref && MakePath(*ref, buffer, size);
}

bool CMacFS::MakeSplitPath(plat::Array& components, const plat::FSRef& ref, bool namesOnly) {
    std::vector<SPathInfo> table;
    if (!MakeSplitPath(ref, table, namesOnly)) return false;
    plat::Array out;
    for (const SPathInfo& item : table) {
        // With namesOnly the array holds plain strings, otherwise dictionaries with the name under
        // "n" and the bytes from SpecToData under "f".
        if (namesOnly) {
            out.emplace_back(LocalText(item.name));
        } else {
            plat::Dictionary entry;
            entry["n"] = plat::Value(LocalText(item.name));
            entry["f"] = plat::Value(SpecToData(item.spec));
            out.emplace_back(std::move(entry));
        }
    }
    components = std::move(out);
    return true;
}

bool CMacFS::MakeSplitPath(const plat::FSRef& ref, std::vector<SPathInfo>& components,
                           bool namesOnly) {
    auto p = RefPath(ref);
    if (!p) return false;
    auto fromVolume = ComponentsFromVolume(*p);
    if (!fromVolume) return false;
    std::vector<SPathInfo> out;
    // Walked backwards, so the item itself comes first and its volume last: /mnt/usb/a on a volume
    // mounted at /mnt/usb gives a, usb.
    for (auto it = fromVolume->rbegin(); it != fromVolume->rend(); ++it) {
        SPathInfo item;
        item.name = it->name;
        if (!namesOnly) {
            auto spec = MakeSpec(it->path);
            if (!spec) return false;
            item.spec = *spec;
        }
        out.push_back(std::move(item));
    }
    components = std::move(out);
    return true;
}

bool CMacFS::MakeMacPath(const plat::FSSpec& spec, plat::UString& path) {
    if (IsDisksRoot(spec)) {
        path = DisksViewText();
        return true;
    }
    auto p = SpecPath(spec);
    if (!p) return false;
    auto root = VolumeRootOf(*p);
    if (!root) return false;
    plat::UString volume = LocalText(VolumeName(*root));
    // A mount point is the volume itself and has no leaf to add. Anything else shows as the
    // volume, "::" and the last name, with the folders between left out: "usb::b" for
    // /mnt/usb/a/b.
    if (*root == *p) {
        path = volume;
        return true;
    }
    std::string leaf = Leaf(*p);
    path = volume + plat::UString::Lit("::") +
           (leaf.empty() ? plat::UString::Lit("?") : LocalText(leaf));
    return true;
}

bool CMacFS::GetParent(const plat::FSRef& ref, plat::FSRef& parent) {
    auto p = RefPath(ref);
    // The root has no parent. Parent would return "/" again, and a caller climbing upwards would
    // never stop.
    if (!p || *p == "/") return false;
    std::string folder = Parent(*p);
    if (!Exists(folder)) return false;
    parent.path = folder;
    return true;
}

bool CMacFS::GetParent(const plat::FSSpec& spec, plat::FSSpec& parent) {
    auto p = SpecPath(spec);
    if (!p || *p == "/") return false;
    // MakeSpec looks the device up again, since the parent of a mount point lies on another volume
    // and needs that volume's number.
    auto made = MakeSpec(Parent(*p));
    if (!made) return false;
    parent = *made;
    return true;
}

bool CMacFS::GetName(const plat::FSRef& ref, CString& name) {
    auto p = RefPath(ref);
    if (!p) return false;
    SetText(name, LocalText(Leaf(*p)));
    return true;
}

bool CMacFS::GetName(const plat::FSSpec& spec, CString& name) {
    auto text = GetName(spec);
    if (!text) return false;
    SetText(name, *text);
    return true;
}

std::optional<plat::UString> CMacFS::GetName(const plat::FSSpec& spec) {
    if (IsDisksRoot(spec)) return DisksViewText();
    auto p = SpecPath(spec);
    if (!p) return std::nullopt;
    return LocalText(Leaf(*p));
}

bool CMacFS::GetName(const plat::FSSpec& spec, char* buffer, std::size_t size) {
    auto text = GetName(spec);
    return text && CopyToBuffer(LocalBytes(*text), buffer, size);
}

bool CMacFS::IsFolder(const plat::FSRef& ref) {
    // A link to a folder is not a folder here; GetAttrAndSize looks through the link for that.
    struct stat st;
    return Lstat(ref.path, st) && S_ISDIR(st.st_mode);
}

bool CMacFS::IsFolder(const plat::FSSpec& spec) {
    // The disks root holds the volumes, so it shows as a folder.
    if (IsDisksRoot(spec)) return true;
    auto p = SpecPath(spec);
    return p && IsFolder(plat::FSRef{*p});
}

bool CMacFS::IsTrashFolder(const plat::FSSpec& spec) {
    auto p = SpecPath(spec);
    if (!p) return false;
    // The user's trash lies in the data folder: $XDG_DATA_HOME, else
    // ~/.local/share. Items sit in its "files" folder, so both count.
    std::string dataHome;
    // A relative XDG_DATA_HOME is ignored, as the base directory specification asks, and HOME is
    // used instead.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
        dataHome = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        dataHome = Join(home, ".local/share");
    } else {
        return false;
    }
    // Specs made from paths have their folders resolved, so this path needs the same treatment; a
    // home reached through a link would otherwise never compare equal. There is no result when the
    // data folder is missing.
    auto trash = Canonical(Join(dataHome, "Trash"));
    if (!trash) return false;
    return *p == *trash || *p == Join(*trash, "files");
}

bool CMacFS::EqualFSSpec(const plat::FSSpec& a, const plat::FSSpec& b) {
    // A plain comparison with no look at the disk: two hard links to one file differ.
    return a.volume == b.volume && a.path == b.path;
}

bool CMacFS::GetItemID(const plat::FSSpec& spec, std::uint64_t& id) {
    auto p = SpecPath(spec);
    struct stat st;
    if (!p || !Lstat(*p, st)) return false;
    // Inode numbers are unique only within one file system, so ids should be compared together
    // with the volume.
    id = static_cast<std::uint64_t>(st.st_ino);
    return true;
}

bool CMacFS::GetVolumeRef(const plat::FSRef& ref, std::int16_t& volume) {
    auto p = RefPath(ref);
    if (!p) return false;
    auto spec = MakeSpec(*p);
    if (!spec) return false;
    volume = spec->volume;
    return true;
}

bool CMacFS::FileExists(const char* path) {
    struct stat st;
    // stat follows links, unlike Exists, so a broken link counts as missing here.
    return path != nullptr && stat(path, &st) == 0;
}

bool CMacFS::FileExists(const plat::FSSpec& spec) {
    auto p = SpecPath(spec);
    return p && FileExists(p->c_str());
}

bool CMacFS::FileExistsAtDir(const plat::UString& name, const plat::FSRef& folder,
                             plat::FSRef* child) {
    std::string bytes = LocalBytes(name);
    // A name must stay inside the folder: no separators, no "." or "..".
    if (bytes.empty() || bytes == "." || bytes == ".." || bytes.find('/') != std::string::npos) {
        return false;
    }
    if (!IsFolder(folder)) return false;
    std::string path = Join(folder.path, bytes);
    if (!Exists(path)) return false;
    if (child != nullptr) child->path = path;
    return true;
}

bool CMacFS::FileExistsAtDir(const plat::FSRef& item, const plat::FSRef& folder) {
    auto p = RefPath(item);
    return p && FileExistsAtDir(LocalText(Leaf(*p)), folder, nullptr);
}

std::uint64_t CMacFS::UnixSize(const char* path) {
    struct stat st;
    // Zero stands both for an empty file and for one that cannot be read. For a link the size is
    // the length of the path it holds.
    if (path == nullptr || lstat(path, &st) != 0) return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

// The result is true when the folder holds something, not when it is empty. A folder that cannot
// be opened gives false, as an empty one does.
bool CMacFS::EmptyFolder(const char* path) {
    if (path == nullptr) return false;
    DIR* folder = opendir(path);
    if (folder == nullptr) return false;
    bool holdsItem = false;
    while (struct dirent* entry = readdir(folder)) {
        std::string_view name = entry->d_name;
        // The .DS_Store file that the macOS Finder leaves behind does not count, so a folder with
        // nothing else in it reads as holding no item.
        if (name != "." && name != ".." && name != kFolderMetadataName) {
            holdsItem = true;
            break;
        }
    }
    closedir(folder);  // a failed close of a read-only stream loses nothing
    return holdsItem;
}

bool CMacFS::IsHiddenName(std::string_view name) { return !name.empty() && name.front() == '.'; }

plat::Data CMacFS::SpecToData(const plat::FSSpec& spec) {
    // Made unsigned first so that the shift below works on plain bits. The layout is the volume,
    // low byte first, then the path without a terminator: volume 1 and "/a" give 01 00 2F 61.
    auto volume = static_cast<std::uint16_t>(spec.volume);
    plat::Data data(2 + spec.path.size());
    data[0] = static_cast<std::uint8_t>(volume & 0xFF);
    data[1] = static_cast<std::uint8_t>(volume >> 8);
    std::copy(spec.path.begin(), spec.path.end(), data.begin() + 2);
    return data;
}

bool CMacFS::DataToSpec(const plat::Data& data, plat::FSSpec& spec) {
    constexpr std::size_t kVolumeBytes = 2;
    // Two bytes alone are enough: they give an empty path, which with volume 0 is the disks root.
    // Whether the path exists is not checked.
    if (data.size() < kVolumeBytes) return false;
    spec.volume = static_cast<std::int16_t>(data[0] | (data[1] << 8));
    spec.path.assign(data.begin() + kVolumeBytes, data.end());
    return true;
}

// ===================== Names and text encodings =====================

bool CMacFS::GetRealFileName(const plat::UString& name, char* buffer, std::size_t capacity,
                             plat::TextConverter* converter) {
    if (buffer == nullptr) return false;
    // A caller without a converter gets ISO Latin-1. The result is true only when the server's
    // encoding took the whole name; after false the buffer holds the local UTF-8 form, or an empty
    // string when the flushed bytes did not fit.
    if (converter == nullptr) converter = gUnicodeISOConverter;
    if (converter != nullptr) {
        const std::u16string& units = name.Units();
        std::size_t written = 0;
        plat::ConvertStatus status =
            LockedConvert(*converter, units.data(), units.size() * sizeof(char16_t), buffer,
                          capacity, &written);
        // A name cut short would name another item on the server, so only
        // a whole conversion counts.
        if (status == plat::ConvertStatus::kOK) {
            buffer[written] = '\0';
            char scratch[kFlushScratchToServer];
            std::size_t flushed = LockedFlush(*converter, scratch, sizeof scratch);
            std::size_t room = capacity - written;
            if (flushed > room) {
                buffer[0] = '\0';
                return false;
            }
            std::memcpy(buffer + written, scratch, flushed);
            buffer[written + flushed] = '\0';
            return true;
        }
    }
    // The local form, cut to fit with its terminator.
    std::string local = LocalBytes(name);
    std::string_view cut = CutUTF8(local, capacity == 0 ? 0 : capacity - 1);
    std::memcpy(buffer, cut.data(), cut.size());
    buffer[cut.size()] = '\0';
    return false;
}

void CMacFS::RemoteFileNameToMac(const char* name, CString& out, plat::TextConverter* converter,
                                 bool percent) {
    if (name == nullptr) return;
    if (converter == nullptr) converter = gISOUnicodeConverter;
    std::string_view bytes(name);
    std::optional<std::u16string> units;
    // No units means that there is no converter or that it rejects the bytes. The whole name is
    // then read as Windows Latin-1, where each byte gives a character, so a listing entry still
    // gets a name.
    if (converter != nullptr) units = ServerBytesToUnits(*converter, bytes);
    plat::UString text = units ? plat::UString(std::move(*units)) : WindowsLatin1Text(bytes);
    // Escapes are decoded after the conversion, so each becomes the character of its number:
    // "%C3%A9" gives two characters. RemoteURLFileNameToMac decodes first, where the same escapes
    // are the two UTF-8 bytes of one "é".
    if (percent) {
        plat::UString decoded;
        ConvertPercent(text, decoded);
        text = decoded;
    }
    // Moved, not copied: listings make one display name per entry.
    out = CString(std::move(text));
}

void CMacFS::RemoteURLFileNameToMac(const char* name, CString& out) {
    if (name == nullptr) return;
    XString decoded;
    ConvertPercent(name, decoded);
    RemoteFileNameToMac(decoded.c_str(), out, gFullUniNameConverter, false);
}

// `uni.length` counts bytes in this method: on entry the room, which the caller must set before
// each call, and on return the text written. "abc" comes back as 6, while BytesToUniStr255 would
// store 3 units.
bool CMacFS::GetUniFileName(const char* name, plat::HFSUniStr255& uni,
                            plat::TextConverter* converter) {
    if (name == nullptr) return false;
    if (converter == nullptr) converter = gISOUnicodeConverter;
    if (converter == nullptr) return false;
    // Whole units only, within the record.
    std::size_t capacity = std::min<std::size_t>(uni.length, kUniStr255Bytes) & ~std::size_t{1};
    std::size_t written = 0;
    plat::ConvertStatus status =
        LockedConvert(*converter, name, std::strlen(name), uni.unicode, capacity, &written);
    if (!IsUsable(status)) return false;
    char scratch[kFlushScratchFromServer];
    std::size_t flushed = LockedFlush(*converter, scratch, sizeof scratch);
    // Only whole units of the flushed bytes are kept, and only as many as still fit; the rest is
    // dropped.
    std::size_t extra = std::min(flushed, capacity - written) & ~std::size_t{1};
    std::memcpy(reinterpret_cast<char*>(uni.unicode) + written, scratch, extra);
    uni.length = static_cast<std::uint16_t>(written + extra);
    return true;
}

// Gives 0 for anything that is not a hex digit, so callers must check first, as DecodePercents
// does with IsHexDigit.
int CMacFS::axtoi(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}

namespace {

bool IsHexDigit(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

// Decodes "%xx" escapes of a sequence of units; `Out` collects the result.
template <class Unit, class Out>
void DecodePercents(const Unit* text, std::size_t length, Out&& out) {
    for (std::size_t i = 0; i < length; ++i) {
        // The length test keeps both digits inside the text: "50%" and "%4" pass through as they
        // are, and "%41b" gives "Ab". `out` returns false to stop early.
        if (text[i] == '%' && i + 2 < length &&
            IsHexDigit(static_cast<char16_t>(text[i + 1])) &&
            IsHexDigit(static_cast<char16_t>(text[i + 2]))) {
            int value = 16 * CMacFS::axtoi(static_cast<char>(text[i + 1])) +
                        CMacFS::axtoi(static_cast<char>(text[i + 2]));
            if (!out(static_cast<Unit>(value))) return;
            // Steps over the digits, so a decoded "%" is not read again: "%2541" gives "%41", not
            // "A".
            i += 2;
        } else if (!out(text[i])) {
            return;
        }
    }
}

}  // namespace

void CMacFS::ConvertPercent(const char* text, XString& out) {
    std::string decoded;
    if (text != nullptr) {
        std::string_view in(text);
        // A decoded zero byte ends the text.
        DecodePercents(in.data(), in.size(), [&](char c) {
            if (c == '\0') return false;
            decoded.push_back(c);
            return true;
        });
    }
    out = decoded.c_str();
}

void CMacFS::ConvertPercent(const plat::UString& text, plat::UString& out) {
    std::u16string decoded;
    const std::u16string& units = text.Units();
    DecodePercents(units.data(), units.size(), [&](char16_t c) {
        decoded.push_back(c);
        return true;
    });
    out = plat::UString(decoded);
}

bool CMacFS::CToUniStr255(const char* text, plat::HFSUniStr255& uni,
                          plat::TextConverter* converter) {
    if (text == nullptr) return false;
    std::string_view bytes(text);
    // The local form is UTF-8: cut between characters.
    bool local = converter == nullptr || converter->From() == plat::kEncodingUTF8;
    // At most 255 bytes go in, and UTF-8 gives no more than one UTF-16 unit per byte, so a local
    // name cannot overflow the record.
    bytes = local ? CutUTF8(bytes, kPascalMax) : bytes.substr(0, std::min(bytes.size(), kPascalMax));
    return BytesToUniStr255(bytes, uni, converter);
}

bool CMacFS::PasToUniStr255(const unsigned char* pascal, plat::HFSUniStr255& uni,
                            plat::TextConverter* converter) {
    if (pascal == nullptr) return false;
    // The first byte is the length, so the text has at most 255 bytes and may hold zeros; no
    // terminator is looked for.
    std::string_view bytes(reinterpret_cast<const char*>(pascal + 1), pascal[0]);
    return BytesToUniStr255(bytes, uni, converter);
}

bool CMacFS::UniStr255ToC(const plat::HFSUniStr255& uni, char* buffer, std::size_t size,
                          plat::TextConverter* converter) {
    std::size_t count = std::min<std::size_t>(uni.length, kUniStr255Units);
    return UniStr255ToC(uni.unicode, count, buffer, size, converter);
}

bool CMacFS::UniStr255ToC(const char16_t* units, std::size_t count, char* buffer,
                          std::size_t size, plat::TextConverter* converter) {
    if (units == nullptr || buffer == nullptr || size == 0) return false;
    ConverterChoice choice = ChooseConverter(converter, plat::kEncodingUTF16, plat::kEncodingUTF8);
    if (choice.converter == nullptr) return false;
    // At most 255 bytes come out, even into a larger buffer, and one byte is kept for the
    // terminator. `size` is not 0 here, so the subtraction cannot wrap.
    std::size_t limit = std::min(kPascalMax, size - 1);
    std::string text = UnitsToBytesLossy(*choice.converter, std::u16string_view(units, count), limit);
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return true;
}

bool CMacFS::UniStr255ToPas(const plat::HFSUniStr255& uni, unsigned char* pascal256,
                            plat::TextConverter* converter) {
    if (pascal256 == nullptr) return false;
    ConverterChoice choice = ChooseConverter(converter, plat::kEncodingUTF16, plat::kEncodingUTF8);
    if (choice.converter == nullptr) return false;
    std::size_t count = std::min<std::size_t>(uni.length, kUniStr255Units);
    std::string text =
        UnitsToBytesLossy(*choice.converter, std::u16string_view(uni.unicode, count), kPascalMax);
    // The limit of 255 above makes the size fit the length byte and the text fit the 255 bytes
    // behind it.
    pascal256[0] = static_cast<unsigned char>(text.size());
    std::memcpy(pascal256 + 1, text.data(), text.size());
    return true;
}

// ===================== Sizes, dates and attributes =====================

void CMacFS::SetSizeFlags(ESizeCalcSize mode, std::uint32_t& requestBits) {
    switch (mode) {
        case kSizeDataLogical: requestBits |= kCatInfoDataSizes; break;
        case kSizeBothLogical:
        case kSizeBothPhysical: requestBits |= kCatInfoDataSizes | kCatInfoRsrcSizes; break;
        case kSizeNone:
        case kSizeRsrcSmaller: requestBits |= kCatInfoRsrcSizes; break;
        default: break;
    }
}

// `mode` must be the one the record was read for: FillCatalog does not fill in sizes that were not
// asked for.
std::uint64_t CMacFS::GetProperSize(ESizeCalcSize mode, const SCatalogInfo& info) {
    std::uint64_t size = 0;
    switch (mode) {
        case kSizeDataLogical: size = info.dataLogicalSize; break;
        case kSizeBothLogical: size = info.dataLogicalSize + info.rsrcLogicalSize; break;
        case kSizeBothPhysical: size = info.dataPhysicalSize + info.rsrcPhysicalSize; break;
        case kSizeRsrcSmaller:
            size = std::min(info.rsrcLogicalSize, info.rsrcPhysicalSize);
            break;
        default: size = 0; break;
    }
    // A size above kMaxReportedSize is reported as 0, the same as no size.
    return size > kMaxReportedSize ? 0 : size;
}

bool CMacFS::GetSize(const plat::FSRef& ref, std::uint64_t& size, ESizeCalcSize mode) {
    SCatalogInfo info;
    // Links are not followed, so a link gives its own size; GetDateSize can look through it.
    if (!ReadCatalog(ref.path, RequestBits(mode), info)) return false;
    size = GetProperSize(mode, info);
    return true;
}

bool CMacFS::GetSize(const plat::FSSpec& spec, std::uint64_t& size, ESizeCalcSize mode) {
    auto ref = SpecToRef(spec);
    return ref && GetSize(*ref, size, mode);
}

bool CMacFS::GetDateSize(const plat::FSRef& ref, plat::UTCDateTime& date, std::uint64_t& size,
                         ESizeCalcSize mode, bool followAlias) {
    std::uint32_t bits = RequestBits(mode);
    SCatalogInfo info;
    if (!ReadCatalog(ref.path, bits, info)) return false;
    // The date stays the link's own even when the size below comes from the target.
    date = info.contentModDate;
    size = info.isFolder ? 0 : GetProperSize(mode, info);
    SCatalogInfo target;
    // A link to a file reports its target's size; a broken link keeps its own.
    if (followAlias && info.isLink && ReadTargetCatalog(ref.path, bits, target)) {
        size = target.isFolder ? 0 : GetProperSize(mode, target);
    }
    return true;
}

bool CMacFS::GetAttrAndSize(const plat::FSRef& ref, std::uint32_t& attributes,
                            std::uint64_t* size, ESizeCalcSize mode, plat::UTCDateTime* date,
                            plat::FSRef* resolved) {
    SCatalogInfo info;
    if (!ReadCatalog(ref.path, RequestBits(mode), info)) return false;
    attributes = 0;
    if (info.isFolder) attributes |= kAttrFolder;
    // Starts as the item itself, so `resolved` also gets a path for a plain item or a broken link.
    plat::FSRef target = ref;
    // A link to a folder ends up with both kAttrAlias and kAttrFolder. `resolved` then holds the
    // real path, while size and date stay those of the link.
    if (info.isLink) {
        attributes |= kAttrAlias;
        SCatalogInfo targetInfo;
        // A broken link stays unresolved: it is reported as a link to no folder.
        if (ReadTargetCatalog(ref.path, 0, targetInfo)) {
            if (targetInfo.isFolder) attributes |= kAttrFolder;
            if (auto real = RealPath(ref.path)) target.path = *real;
        }
    }
    if (size != nullptr) *size = GetProperSize(mode, info);
    if (date != nullptr) *date = info.contentModDate;
    if (resolved != nullptr) *resolved = target;
    return true;
}

bool CMacFS::GetAttrAndSize(const plat::FSSpec& spec, std::uint32_t& attributes,
                            std::uint64_t* size, ESizeCalcSize mode, plat::UTCDateTime* date,
                            plat::FSRef* resolved) {
    auto ref = SpecToRef(spec);
    return ref && GetAttrAndSize(*ref, attributes, size, mode, date, resolved);
}

bool CMacFS::GetAttrDateSize(const plat::FSSpec& spec, std::uint32_t& attributes,
                             plat::UTCDateTime& date, std::uint64_t& size, ESizeCalcSize mode) {
    return GetAttrAndSize(spec, attributes, &size, mode, &date, nullptr);
}

bool CMacFS::GetAttrNameSize(const plat::FSSpec& spec, std::uint32_t& attributes,
                             plat::HFSUniStr255& name, std::uint64_t& size, ESizeCalcSize mode) {
    auto text = GetName(spec);
    // The disks root has a name but no catalog record, so it is refused here, while the CString
    // form accepts it.
    if (!text || IsDisksRoot(spec)) return false;
    if (!GetAttrAndSize(spec, attributes, &size, mode, nullptr, nullptr)) return false;
    const std::u16string& units = text->Units();
    std::size_t count = std::min(units.size(), kUniStr255Units);
    std::copy_n(units.begin(), count, name.unicode);
    name.length = static_cast<std::uint16_t>(count);
    return true;
}

bool CMacFS::GetAttrNameSize(const plat::FSSpec& spec, std::uint32_t& attributes, char* name,
                             std::size_t nameSize, std::uint64_t& size, ESizeCalcSize mode) {
    if (IsDisksRoot(spec)) return false;
    // Collected in locals so that `attributes` and `size` change only when the name fits its
    // buffer too.
    std::uint32_t attr = 0;
    std::uint64_t bytes = 0;
    if (!GetAttrAndSize(spec, attr, &bytes, mode, nullptr, nullptr)) return false;
    if (!GetName(spec, name, nameSize)) return false;
    attributes = attr;
    size = bytes;
    return true;
}

bool CMacFS::GetAttrNameSize(const plat::FSSpec& spec, std::uint32_t& attributes, CString& name,
                             std::uint64_t& size, ESizeCalcSize mode) {
    if (!IsDisksRoot(spec) && GetAttrAndSize(spec, attributes, &size, mode, nullptr, nullptr)) {
        return GetName(spec, name);
    }
    // The catalog could not be read: the name alone, with what can be had.
    bool named = GetName(spec, name);
    // The disks root ends up with kUnknownSize and kAttrFolder: SpecToRef finds no path for it,
    // but IsFolder accepts it.
    if (!GetSize(spec, size, mode)) size = kUnknownSize;
    attributes = IsFolder(spec) ? kAttrFolder : 0;
    return named;
}

bool CMacFS::GetModTime(const plat::FSRef& ref, plat::UTCDateTime& date) {
    SCatalogInfo info;
    if (!ReadCatalog(ref.path, 0, info)) return false;
    date = info.contentModDate;
    return true;
}

namespace {

// Sets the modification time of the item itself (a link is not followed);
// the access time is left alone.
bool SetModificationTime(const std::string& path, const plat::UTCDateTime& date) {
    if (path.empty()) return false;
    struct timespec times[2];
    times[0].tv_sec = 0;
    // utimensat takes the access time first and the modification time second; with UTIME_OMIT it
    // ignores tv_sec.
    times[0].tv_nsec = UTIME_OMIT;
    times[1] = UnixTime(date);
    return utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace

bool CMacFS::SetTime(const plat::FSRef& ref, const plat::UTCDateTime& date) {
    return SetModificationTime(ref.path, date);
}

bool CMacFS::SetDate(const plat::FSSpec& spec, const plat::UTCDateTime& date) {
    auto p = SpecPath(spec);
    return p && SetModificationTime(*p, date);
}

bool CMacFS::GetAttr(const plat::FSRef& ref, std::uint16_t& mode) {
    struct stat st;
    if (!Lstat(ref.path, st)) return false;
    // The file type bits come along with the permissions. SetAttr masks them off, so a value read
    // here can be passed back to it.
    mode = static_cast<std::uint16_t>(st.st_mode & 0xFFFF);
    return true;
}

bool CMacFS::GetAttr(const plat::FSSpec& spec, std::uint16_t& mode) {
    auto ref = SpecToRef(spec);
    return ref && GetAttr(*ref, mode);
}

bool CMacFS::SetAttr(const plat::FSRef& ref, std::uint16_t mode) {
    // Never through a link: one swapped in at the path would hand the mode
    // to whatever it points at. A link itself has no mode here, so it fails.
    return !ref.path.empty() &&
           fchmodat(AT_FDCWD, ref.path.c_str(), mode & kPermissionBits, AT_SYMLINK_NOFOLLOW) == 0;
}

std::uint16_t CMacFS::ProcessUmask() {
    // umask() can only be read by setting it, which races with other threads
    // creating files; the kernel reports it in the process status instead.
    constexpr std::uint16_t kUsualUmask = 022;
    std::FILE* status = std::fopen("/proc/self/status", "re");
    if (status == nullptr) return kUsualUmask;
    char line[256];
    // Keeps the usual value when no Umask line is found, as on kernels that do not report one.
    unsigned int mask = kUsualUmask;
    while (std::fgets(line, sizeof line, status) != nullptr)
        if (std::sscanf(line, "Umask: %o", &mask) == 1) break;
    std::fclose(status);
    return static_cast<std::uint16_t>(mask & 0777);
}

bool CMacFS::SetCreatorAndType(const plat::FSRef& ref, std::uint32_t creator,
                               std::uint32_t type) {
    return Exists(ref.path);
}

plat::Date CMacFS::UTCDateToDate(const plat::UTCDateTime& date) {
    // The fraction counts 65536ths of a second, so 32768 adds 0.5.
    double seconds = static_cast<double>(plat::UTCDateTimeToUnix(date)) +
                     static_cast<double>(date.fraction) / kFractionScale;
    return plat::Date{seconds};
}

plat::UTCDateTime CMacFS::DateToUTCDate(const plat::Date& date) {
    // floor rather than a cast keeps the fraction positive before 1970: -1.25 gives -2 and 0.75,
    // stored as 49152. A cast would give -1 and -0.25, which an unsigned fraction cannot hold.
    double whole = std::floor(date.seconds);
    auto fraction = static_cast<std::uint16_t>((date.seconds - whole) * kFractionScale);
    return plat::UnixToUTCDateTime(static_cast<std::int64_t>(whole), fraction);
}

plat::UTCDateTime CMacFS::FTimeToUTC(const FTIME_T& time) {
    struct tm local{};
    // The year may come in several forms: 24 becomes 2024, 99 becomes 1999, 124 (counted from
    // 1900) becomes 2024, and 2024 stays as it is.
    int year = time.year;
    if (year < kYearPivot2000) year += 2000;
    else if (year <= kYearWritten) year += 1900;
    // tm counts years from 1900 and months from 0, while LocalToUnix below takes the full year and
    // months 1 to 12.
    local.tm_year = year - 1900;
    local.tm_mon = time.month - 1;
    local.tm_mday = time.day;
    local.tm_hour = time.hour;
    local.tm_min = time.minute;
    local.tm_sec = time.second;
    local.tm_isdst = -1;  // the system decides daylight saving
    // Most times need no call into the C library's zone handling: listings hold many.
    if (const auto known = localtime_cache::LocalToUnix(year, time.month, time.day, time.hour,
                                                        time.minute, time.second)) {
        // As below: mktime's -1 outside 1969 is a failure.
        if (*known == -1 && year != 1969) return {};
        return plat::UnixToUTCDateTime(*known);
    }
    // Reached when the cache has no answer: a day on which the zone's offset changes, a year
    // outside its range, or a field out of its usual range, which mktime carries over (32 January
    // becomes 1 February).
    time_t seconds = mktime(&local);
    // mktime answers -1 also for one second before 1970 in UTC; a time it
    // cannot place reads as the zero date.
    if (seconds == static_cast<time_t>(-1) && local.tm_year + 1900 != 1969) return {};
    return plat::UnixToUTCDateTime(seconds);
}

bool CMacFS::UTCDateTimeOK(const plat::UTCDateTime& date) {
    // The zero date stands for no date; FTimeToUTC returns it when a time cannot be placed.
    return date.highSeconds != 0 || date.lowSeconds != 0 || date.fraction != 0;
}

void CMacFS::UTCDateToString(const plat::UTCDateTime& date, CString& out, int style) {
    constexpr int kStyleLong = 1;
    constexpr int kStyleMedium = 2;
    const UDateFormatStyle dateStyle = style == kStyleLong     ? UDAT_LONG
                                       : style == kStyleMedium ? UDAT_MEDIUM
                                                               : UDAT_SHORT;
    if (std::optional<plat::UString> text = LocaleDateText(date, dateStyle)) {
        SetText(out, *text);
        return;
    }
    // Without the locale's styles the C library's date form stands for all three.
    SetText(out, LocalText(FormatLocalTime(date, "%x")));
}

void CMacFS::UTCTimeToString(const plat::UTCDateTime& date, CString& out, bool withSeconds) {
    // nl_langinfo follows the locale set with setlocale, while the date texts above follow ICU's
    // default locale.
    std::string format = withSeconds ? std::string(nl_langinfo(T_FMT)) : TimeFormatWithoutSeconds();
    SetText(out, LocalText(FormatLocalTime(date, format.c_str())));
}

// ===================== Forks =====================

int CMacFS::Open2GBDF(const plat::FSRef& ref, int permission, int& fork) {
    if (ref.path.empty()) return kErrParam;
    int fd = OpenForPermission(ref.path, permission);
    if (fd < 0) return ErrnoToError(errno);
    struct stat st;
    // Only a regular file has a data fork: pipes and devices would block or never end.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);  // nothing was written through it
        // A folder opened for reading gets this far and is refused here as well.
        return kErrFileNotFound;
    }
    // O_NONBLOCK was only needed for the open itself. The flags are read first so that clearing
    // this one keeps the others.
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return ErrnoToError(errno);
    }
    // Set only on success; the caller then owns the descriptor and must give it to CloseFork.
    fork = fd;
    return kNoErr;
}

int CMacFS::Open2GBRF(const plat::FSRef& ref, int permission, int& fork) {
    return kErrFileNotFound;
}

// The descriptor must not be used or closed again after this, whatever the result: Linux releases
// it even when close reports an error, such as a delayed write that failed.
int CMacFS::CloseFork(int fork) { return close(fork) == 0 ? kNoErr : ErrnoToError(errno); }

bool CMacFS::DF2GWrite(int fork, std::uint32_t count, const void* data, std::int16_t& error) {
    std::uint32_t done = 0;
    // On failure some bytes may already be in the file. This form does not say how many; the one
    // below does through `actual`.
    int err = WriteFork(fork, count, data, done);
    error = static_cast<std::int16_t>(err);
    return err == kNoErr && done == count;
}

bool CMacFS::DF2GWrite(int fork, std::uint32_t count, const void* data, std::uint32_t* actual) {
    std::uint32_t done = 0;
    int err = WriteFork(fork, count, data, done);
    // The answer is the same without `actual`: TransferAll returns kNoErr only once all the bytes
    // are through.
    if (actual == nullptr) return err == kNoErr;
    *actual = done;
    return err == kNoErr && done == count;
}

bool CMacFS::DF2GRead(int fork, std::uint32_t count, void* data, std::uint32_t* actual) {
    std::uint32_t done = 0;
    // A read that meets the end early returns false with the shorter count in `actual`: 100 bytes
    // asked of a 30-byte file give false and 30.
    int err = ReadFork(fork, count, data, done);
    if (actual == nullptr) return err == kNoErr;
    *actual = done;
    return err == kNoErr && done == count;
}

int CMacFS::ErrnoToError(int err) {
    switch (err) {
        case 0: return kNoErr;
        // ENOTDIR means that a file stands where the path needs a folder, so the item cannot exist
        // either.
        case ENOENT:
        case ENOTDIR: return kErrFileNotFound;
        case EACCES:
        case EPERM: return kErrAccessDenied;
        case EROFS: return kErrWriteProtected;
        case ENOSPC:
        case EDQUOT: return kErrDiskFull;
        case EMFILE:
        case ENFILE: return kErrTooManyOpen;
        case EEXIST: return kErrDuplicateName;
        case EINVAL:
        case EBADF: return kErrParam;
        // This includes ENXIO, which O_NONBLOCK makes a write-only open of a named pipe return
        // when nobody reads from it.
        default: return kErrIO;
    }
}
