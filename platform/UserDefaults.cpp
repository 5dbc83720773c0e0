/*
 * Keeps keyed values in memory and saves them as an XML property list, using libplist for the file
 * format. Loading reads and parses the whole file and replaces the stored dictionary; a file that
 * cannot be used is renamed aside, and saving is refused if that fails too. Lookups try the stored
 * values first and then the registered defaults, which are not written out. Changes are checked
 * when they are set, because the later conversion to nodes has no way to report a bad value, and
 * they reach the disk only through Synchronize. One mutex guards the dictionaries and the flags
 * that decide whether a save is needed. The binary property-list functions at the end share the
 * same node conversions.
 */
#include "platform/UserDefaults.h"
#include "platform/PropertyListBytes.h"

#include <fcntl.h>
#include <plist/plist.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>

namespace plat {
namespace {

// Property-list dates count seconds from 2001-01-01 in a signed 32-bit number.
constexpr double kSecondsFrom1970To2001 = 978307200.0;
// ToNode casts the seconds to 32 bits, so CheckValue compares them with these bounds first. They
// reach from December 1932 to January 2069.
constexpr double kMinStoredDateSeconds = std::numeric_limits<std::int32_t>::min();
constexpr double kMaxStoredDateSeconds = std::numeric_limits<std::int32_t>::max();

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;
constexpr const char* kCorruptSuffix = ".corrupt-";
// Bounds the search for a free name in KeepAside, so that Load cannot loop without end.
constexpr int kMaxAsideAttempts = 100;

void Diagnose(const std::string& text) {
    std::fprintf(stderr, "UserDefaults: %s\n", text.c_str());
}

// Reads errno, so it must run right after the call that failed, before a close or another call can
// change it.
std::string ErrnoText(const char* what, const std::string& path) {
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

// ---- What the file can hold ----

bool IsStorableUnit(char16_t u) {
    // XML 1.0 cannot hold the other control characters below the space, not even as character
    // references.
    constexpr char16_t kTab = 0x09, kLineFeed = 0x0A, kReturn = 0x0D, kSpace = 0x20;
    return u >= kSpace || u == kTab || u == kLineFeed || u == kReturn;
}

// Walks the units pair by pair. D83D followed by DE00 passes as one character; DE00 alone, or D83D
// at the end of the text, is refused, since neither has a UTF-8 form.
bool CheckText(const UString& text, std::string* why) {
    const std::u16string& units = text.Units();
    for (std::size_t i = 0; i < units.size(); ++i) {
        char16_t u = units[i];
        if (!IsStorableUnit(u)) {
            *why = "a text holds a control character the file cannot keep";
            return false;
        }
        bool high = u >= 0xD800 && u <= 0xDBFF;
        bool low = u >= 0xDC00 && u <= 0xDFFF;
        if (low || (high && (i + 1 >= units.size() || units[i + 1] < 0xDC00 ||
                             units[i + 1] > 0xDFFF))) {
            *why = "a text holds an unpaired surrogate";
            return false;
        }
        // Steps over the low half just checked; otherwise the next turn would take it for an
        // unpaired one.
        if (high) ++i;
    }
    return true;
}

// A zero byte in a key is refused as a control character, which matters because DictionaryToNode
// passes keys on as C strings that end at the first zero.
bool CheckKey(std::string_view key, std::string* why) {
    std::optional<UString> text = UString::FromUTF8(key);
    if (!text) {
        *why = "a key is not valid UTF-8";
        return false;
    }
    return CheckText(*text, why);
}

// Declared ahead because dictionaries and values check each other recursively.
bool CheckValue(const Value& value, std::string* why);

bool CheckDictionary(const Dictionary& dict, std::string* why) {
    for (const auto& [key, item] : dict) {
        if (!CheckKey(key, why) || !CheckValue(item, why)) return false;
    }
    return true;
}

bool CheckValue(const Value& value, std::string* why) {
    switch (value.GetKind()) {
        // No node kind stands for an empty value, and ToNode would return null for it. Set removes
        // the key for a top-level empty value, so through Set this case is met only inside arrays
        // and dictionaries.
        case Value::Kind::None:
            *why = "a container holds an empty value";
            return false;
        case Value::Kind::String:
            return CheckText(*value.AsString(), why);
        case Value::Kind::Date: {
            // Floors just as ToNode does, so the number tested is the number stored. 2147483647.5
            // becomes 2147483647 and still fits.
            double since2001 = std::floor(value.AsDate()->seconds - kSecondsFrom1970To2001);
            // Written as a negated range test so that NaN is refused as well: its comparisons are
            // all false.
            if (!(since2001 >= kMinStoredDateSeconds && since2001 <= kMaxStoredDateSeconds)) {
                *why = "a date lies outside the range the file can hold";
                return false;
            }
            return true;
        }
        case Value::Kind::Array:
            for (const Value& item : *value.AsArray()) {
                if (!CheckValue(item, why)) return false;
            }
            return true;
        case Value::Kind::Dictionary:
            return CheckDictionary(*value.AsDictionary(), why);
        // Bool, Integer, Real and Data pass without a check.
        default:
            return true;
    }
}

// ---- Values to and from property-list nodes ----

plist_t ToNode(const Value& value);

// Each child node passes into the ownership of its parent, so the caller frees only the root.
plist_t DictionaryToNode(const Dictionary& dict) {
    plist_t node = plist_new_dict();
    for (const auto& [key, item] : dict) plist_dict_set_item(node, key.c_str(), ToNode(item));
    return node;
}

// Only called on values that passed CheckValue.
plist_t ToNode(const Value& value) {
    switch (value.GetKind()) {
        case Value::Kind::Bool:
            return plist_new_bool(*value.AsBool() ? 1 : 0);
        case Value::Kind::Integer:
            // Negative numbers travel as their 64-bit two's complement pattern: -1 is handed over
            // as 18446744073709551615, and FromNode casts it back to -1.
            return plist_new_uint(static_cast<std::uint64_t>(*value.AsInteger()));
        case Value::Kind::Real:
            return plist_new_real(*value.AsReal());
        case Value::Kind::String:
            return plist_new_string(value.AsString()->ToUTF8().c_str());
        case Value::Kind::Data: {
            const Data& data = *value.AsData();
            return plist_new_data(reinterpret_cast<const char*>(data.data()), data.size());
        }
        case Value::Kind::Date: {
            // Floor rounds towards the past on both sides of 2001: 1.9 seconds becomes 1 and -0.5
            // becomes -1. The fraction is lost, so a date read back can be up to a second earlier
            // than the one set.
            double since2001 = std::floor(value.AsDate()->seconds - kSecondsFrom1970To2001);
            return plist_new_date(static_cast<std::int32_t>(since2001), 0);
        }
        case Value::Kind::Array: {
            plist_t node = plist_new_array();
            for (const Value& item : *value.AsArray()) plist_array_append_item(node, ToNode(item));
            return node;
        }
        case Value::Kind::Dictionary:
            return DictionaryToNode(*value.AsDictionary());
        case Value::Kind::None:
            break;
    }
    return nullptr;
}

Value FromNode(plist_t node, int* dropped);

// Entries that cannot be converted are left out and counted in *dropped, so one odd entry does not
// cost the rest. Nested containers add to the same counter.
Dictionary NodeToDictionary(plist_t node, int* dropped) {
    Dictionary dict;
    plist_dict_iter iter = nullptr;
    plist_dict_new_iter(node, &iter);
    for (;;) {
        char* key = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(node, iter, &key, &item);
        // A null item marks the end of the iteration. The key is a copy that must be freed on each
        // turn, while the item still belongs to the tree.
        if (!item) {
            std::free(key);
            break;
        }
        Value value = FromNode(item, dropped);
        if (!key || value.IsNone()) {
            ++*dropped;
        } else {
            dict[key] = std::move(value);
        }
        std::free(key);
    }
    std::free(iter);
    return dict;
}

// Gives an empty Value for text that is not UTF-8. A null text from the library is read as "".
Value TextFromNode(plist_t node, int* dropped) {
    char* text = nullptr;
    plist_get_string_val(node, &text);
    std::optional<UString> converted = UString::FromUTF8(text ? text : "");
    std::free(text);
    if (!converted) return Value();  // the caller counts it as dropped
    return Value(std::move(*converted));
}

Value DataFromNode(plist_t node) {
    char* bytes = nullptr;
    std::uint64_t length = 0;
    plist_get_data_val(node, &bytes, &length);
    // With no bytes the length is taken as 0, so both ends of the range are null and the Data is
    // empty.
    Data data(bytes, bytes + (bytes ? length : 0));
    std::free(bytes);
    return Value(std::move(data));
}

// Builds a Value with its own copies, so the tree can be freed afterwards. An empty result means
// the node has no counterpart here. The container around it does the counting; for a top-level
// node nobody does.
Value FromNode(plist_t node, int* dropped) {
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            std::uint8_t b = 0;
            plist_get_bool_val(node, &b);
            return Value(b != 0);
        }
        case PLIST_UINT: {
            std::uint64_t u = 0;
            plist_get_uint_val(node, &u);
            return Value(static_cast<long long>(static_cast<std::int64_t>(u)));
        }
        case PLIST_REAL: {
            double d = 0;
            plist_get_real_val(node, &d);
            return Value(d);
        }
        case PLIST_STRING:
            return TextFromNode(node, dropped);
        case PLIST_DATA:
            return DataFromNode(node);
        case PLIST_DATE: {
            std::int32_t sec = 0, usec = 0;
            plist_get_date_val(node, &sec, &usec);
            // Moves the date to the 1970 epoch and keeps the microseconds a file may carry: 0 s
            // and 500000 us become 978307200.5.
            return Value(Date{sec + usec / 1e6 + kSecondsFrom1970To2001});
        }
        case PLIST_ARRAY: {
            Array array;
            for (std::uint32_t i = 0; i < plist_array_get_size(node); ++i) {
                Value item = FromNode(plist_array_get_item(node, i), dropped);
                if (item.IsNone()) {
                    ++*dropped;
                } else {
                    array.push_back(std::move(item));
                }
            }
            return Value(std::move(array));
        }
        case PLIST_DICT:
            return Value(NodeToDictionary(node, dropped));
        default:
            return Value();  // keys, UIDs: not kinds of ours; the caller counts it
    }
}

// ---- Files ----

// Reads the whole file; nullopt with the reason, *missing telling a file that
// does not exist from one that cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path, bool* missing, std::string* error) {
    *missing = false;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *missing = errno == ENOENT;
        *error = ErrnoText("cannot open", path);
        return std::nullopt;
    }
    struct stat st {};
    // Opening a folder for reading can succeed, so the kind of file is tested on the open
    // descriptor, which also rules out a swap between test and read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::size_t>(st.st_size) > UserDefaults::kMaxFileBytes) {
        *error = "not a regular file of a sensible size: " + path;
        ::close(fd);
        return std::nullopt;
    }
    std::string bytes;
    char buffer[8192];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *error = ErrnoText("cannot read", path);
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
        // Checked again while reading, because the file may have grown since fstat.
        if (bytes.size() > UserDefaults::kMaxFileBytes) {
            *error = "file too large: " + path;
            ::close(fd);
            return std::nullopt;
        }
    }
    ::close(fd);
    return bytes;
}

// The parser accepts a file cut short, so a complete file must end its
// top-level element.
bool EndsWithClosingTag(const std::string& text) {
    static const std::string kClosing = "</plist>";
    // Trailing blanks and line ends are ignored. For "</plist>" and a line feed, end is 7, so end
    // + 1 is 8, the length of the tag, and the comparison starts at 0.
    std::size_t end = text.find_last_not_of(" \t\r\n");
    return end != std::string::npos && end + 1 >= kClosing.size() &&
           text.compare(end + 1 - kClosing.size(), kClosing.size(), kClosing) == 0;
}

// Parses the text into a dictionary; nullopt when it is not a plist whose
// top level is a dictionary.
std::optional<Dictionary> ParseDictionary(const std::string& text, int* dropped) {
    if (text.size() > UserDefaults::kMaxFileBytes || !EndsWithClosingTag(text)) return std::nullopt;
    plist_t root = nullptr;
    plist_from_xml(text.data(), static_cast<std::uint32_t>(text.size()), &root);
    if (!root) return std::nullopt;
    std::optional<Dictionary> result;
    // Another top-level kind leaves the result empty, and the tree is freed either way. The
    // dictionary holds copies and does not depend on it.
    if (plist_get_node_type(root) == PLIST_DICT) result = NodeToDictionary(root, dropped);
    plist_free(root);
    return result;
}

// Adds a UTC time stamp to the path, and from the second attempt on a counter, so files set aside
// within the same second get names ending in "-1", "-2" and so on.
std::string AsideName(const std::string& path, int attempt) {
    char stamp[32];
    std::time_t now = std::time(nullptr);
    std::tm utc {};
    gmtime_r(&now, &utc);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    std::string name = path + kCorruptSuffix + stamp;
    if (attempt > 0) name += "-" + std::to_string(attempt);
    return name;
}

// Renames a bad file aside under a name not yet taken; the new name or nullopt.
std::optional<std::string> KeepAside(const std::string& path, std::string* error) {
    for (int attempt = 0; attempt < kMaxAsideAttempts; ++attempt) {
        std::string aside = AsideName(path, attempt);
        struct stat st {};
        // rename would silently replace an existing file, so a taken name is skipped. lstat does
        // not follow links, so a dangling link counts as taken too.
        if (::lstat(aside.c_str(), &st) == 0) continue;
        if (::rename(path.c_str(), aside.c_str()) == 0) return aside;
        *error = ErrnoText("cannot rename aside", path);
        return std::nullopt;
    }
    *error = "no free name to keep aside " + path;
    return std::nullopt;
}

// "/a/b" gives "/a", "/a" gives "/", and a bare name gives ".".
std::string ParentFolder(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// mkdir -p; folders it creates get mode 0700 whatever the umask.
bool MakeFolders(const std::string& folder, std::string* error) {
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        // Searching from pos + 1 steps over a leading slash. "/a/b" is handled as "/a" and then,
        // once no slash is left, as the whole path, which ends the loop.
        pos = folder.find('/', pos + 1);
        std::string part = folder.substr(0, pos);
        if (part.empty()) continue;
        if (::mkdir(part.c_str(), kFolderMode) == 0) {
            if (::chmod(part.c_str(), kFolderMode) != 0) {
                *error = ErrnoText("cannot set the mode of", part);
                return false;
            }
            continue;
        }
        struct stat st {};
        // An existing folder is accepted with its mode unchanged, and stat follows links, so a
        // link to a folder will do. errno is tested first, before stat can overwrite it.
        if (errno != EEXIST || ::stat(part.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            *error = ErrnoText("cannot create the folder", part);
            return false;
        }
    }
    return true;
}

// write may take fewer bytes than asked, so the loop goes on from where it stopped. A result of 0
// counts as failure, since retrying could loop for ever.
bool WriteAll(int fd, const char* bytes, std::size_t length) {
    while (length > 0) {
        ssize_t n = ::write(fd, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

// Temp file in the same folder, written, flushed to disk, then renamed over
// the old file, so a crash leaves either the old or the new file whole.
bool WriteAtomically(const std::string& path, const char* bytes, std::size_t length,
                     std::string* error) {
    std::string folder = ParentFolder(path);
    if (!MakeFolders(folder, error)) return false;
    // The temporary file sits beside the target because rename is atomic only within one file
    // system. mkstemp replaces the X's in place, so temp then holds the real name.
    std::string temp = path + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        *error = ErrnoText("cannot create a temporary file beside", path);
        return false;
    }
    // The data must be on the disk before the rename below; otherwise a crash could leave the new
    // name on an empty or partial file.
    bool ok = ::fchmod(fd, kFileMode) == 0 && WriteAll(fd, bytes, length) && ::fsync(fd) == 0;
    if (!ok) *error = ErrnoText("cannot write", temp);
    // Some file systems report a write error only at close. The `ok` test keeps an earlier message
    // from being overwritten.
    if (::close(fd) != 0 && ok) {
        *error = ErrnoText("cannot close", temp);
        ok = false;
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        *error = ErrnoText("cannot replace", path);
        ok = false;
    }
    if (!ok) {
        ::unlink(temp.c_str());  // best effort: the temp file is ours and useless now
        return false;
    }
    int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        // Makes the rename durable; some file systems refuse, and the data is
        // already written, so a failure here is not worth failing the save.
        (void)::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

// An empty HOME counts as unset; the user's entry in the password database comes next.
std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home && *home) return home;
    struct passwd* pw = ::getpwuid(::getuid());
    return pw && pw->pw_dir ? pw->pw_dir : "/tmp";
}

}  // namespace

// ---- UserDefaults ----

UserDefaults::UserDefaults(std::string path) : path_(std::move(path)) { Load(); }

// Built on the first call, which loads the file. C++ makes this initialisation safe when several
// threads arrive at once.
UserDefaults& UserDefaults::Standard() {
    static UserDefaults standard(DefaultPath());
    return standard;
}

std::string UserDefaults::DefaultPath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // Only an absolute path counts; anything else is ignored as the XDG rules ask.
    std::string base = (config && config[0] == '/') ? std::string(config) : HomeFolder() + "/.config";
    return base + "/" + kFolderName + "/" + kFileName;
}

// Reads and parses without the lock and takes it only to put the new state in place. Calling it
// again discards changes not yet saved, since both the stored dictionary and the dirty flag are
// replaced. Registered defaults stay.
UserDefaults::LoadReport UserDefaults::Load() {
    LoadReport report;
    std::string error;
    bool missing = false;
    std::optional<Dictionary> loaded;
    std::optional<std::string> text;
    // An empty path means values kept in memory only; Synchronize then has nothing to write.
    if (path_.empty())
        missing = true;
    else
        text = ReadWholeFile(path_, &missing, &error);
    if (missing) {
        report.status = LoadStatus::Missing;
    } else if (text && (loaded = ParseDictionary(*text, &report.droppedEntries))) {
        report.status = LoadStatus::Loaded;
    } else {
        // Still empty when the file was read but did not parse, as only ReadWholeFile fills it in.
        if (error.empty()) error = "not a property-list dictionary: " + path_;
        std::string renameError;
        std::optional<std::string> aside = KeepAside(path_, &renameError);
        // Once the bad file is out of the way, saving may create a new one. If it could not be
        // moved, Blocked makes Synchronize refuse, so its contents are not overwritten.
        report.status = aside ? LoadStatus::KeptAside : LoadStatus::Blocked;
        report.keptAsPath = aside.value_or("");
        report.message = aside ? error + "; kept as " + *aside
                               : error + "; " + renameError + "; saving is refused";
        Diagnose(report.message);
    }
    // Dropped entries do not mark the state as dirty. They stay in the file until the next write,
    // which is formed from the stored dictionary alone.
    if (report.droppedEntries > 0) {
        Diagnose(std::to_string(report.droppedEntries) + " stored entries of an unknown kind ignored in " +
                 path_);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    stored_ = loaded.value_or(Dictionary());
    // False after Missing or KeptAside, which makes the next Synchronize write a file even if
    // nothing was changed.
    fileExists_ = report.status == LoadStatus::Loaded;
    dirty_ = false;
    lastLoad_ = report;
    return report;
}

UserDefaults::LoadReport UserDefaults::LastLoad() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastLoad_;
}

// Merges into the earlier registrations; a key registered again takes the newer value.
void UserDefaults::RegisterDefaults(const Dictionary& defaults) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [key, value] : defaults) registered_[key] = value;
}

// The caller must hold mutex_. Locking here would deadlock with Get, as std::mutex is not
// recursive.
Value UserDefaults::GetLocked(std::string_view key) const {
    std::string k(key);
    if (auto it = stored_.find(k); it != stored_.end()) return it->second;
    if (auto it = registered_.find(k); it != registered_.end()) return it->second;
    return Value();
}

Value UserDefaults::Get(std::string_view key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return GetLocked(key);
}

// Registered defaults do not count, so this tells a value that was set or loaded from a fallback.
bool UserDefaults::HasStoredValue(std::string_view key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stored_.count(std::string(key)) != 0;
}

// Changes memory only; the file follows at the next Synchronize. A refused value leaves the old
// one in place.
bool UserDefaults::Set(std::string_view key, const Value& value, std::string* why) {
    if (value.IsNone()) {
        // Must run before the lock below is taken, because Remove locks the same mutex.
        Remove(key);
        return true;
    }
    std::string reason;
    // The comma expression records the reason and yields false, so an empty key skips the other
    // checks.
    bool storable = key.empty() ? (reason = "an empty key", false)
                                : CheckKey(key, &reason) && CheckValue(value, &reason);
    if (!storable) {
        Diagnose("refused to store \"" + std::string(key) + "\": " + reason);
        if (why) *why = reason;
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    stored_[std::string(key)] = value;
    dirty_ = true;
    return true;
}

// Tests a value as Set would, without storing it. An empty value fails here, although Set accepts
// one as a request to remove the key.
bool UserDefaults::IsStorable(const Value& value, std::string* why) {
    std::string reason;
    if (CheckValue(value, &reason)) return true;
    if (why) *why = reason;
    return false;
}

void UserDefaults::Remove(std::string_view key) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A registered default for the key shows through again afterwards. Removing a key that is not
    // stored causes no write.
    if (stored_.erase(std::string(key)) > 0) dirty_ = true;
}

// Works on a copy taken under the lock, so the result stays valid if another thread changes the
// key. When a stored value is of an unsuitable kind the result is empty; the registered default is
// not tried, as Get has already chosen the stored value. The typed getters below follow the same
// pattern.
std::optional<bool> UserDefaults::GetBool(std::string_view key) const {
    Value v = Get(key);
    return v.AsBool() ? std::optional<bool>(*v.AsBool()) : std::nullopt;
}

std::optional<std::int64_t> UserDefaults::GetInteger(std::string_view key) const {
    Value v = Get(key);
    return v.AsInteger() ? std::optional<std::int64_t>(*v.AsInteger()) : std::nullopt;
}

std::optional<double> UserDefaults::GetReal(std::string_view key) const {
    Value v = Get(key);
    return v.AsReal() ? std::optional<double>(*v.AsReal()) : std::nullopt;
}

std::optional<UString> UserDefaults::GetString(std::string_view key) const {
    Value v = Get(key);
    return v.AsString() ? std::optional<UString>(*v.AsString()) : std::nullopt;
}

std::optional<Data> UserDefaults::GetData(std::string_view key) const {
    Value v = Get(key);
    return v.AsData() ? std::optional<Data>(*v.AsData()) : std::nullopt;
}

std::optional<Date> UserDefaults::GetDate(std::string_view key) const {
    Value v = Get(key);
    return v.AsDate() ? std::optional<Date>(*v.AsDate()) : std::nullopt;
}

std::optional<Array> UserDefaults::GetArray(std::string_view key) const {
    Value v = Get(key);
    return v.AsArray() ? std::optional<Array>(*v.AsArray()) : std::nullopt;
}

std::optional<Dictionary> UserDefaults::GetDictionary(std::string_view key) const {
    Value v = Get(key);
    return v.AsDictionary() ? std::optional<Dictionary>(*v.AsDictionary()) : std::nullopt;
}

// Returns a snapshot without the registered defaults; changing it does not affect the stored
// values.
Dictionary UserDefaults::StoredValues() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stored_;
}

// Holds the lock through the disk write, so the dictionary cannot change between being converted
// and being marked as saved. Other threads wait meanwhile.
bool UserDefaults::Synchronize(std::string* error) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string reason;
    if (path_.empty()) {
        dirty_ = false;
        return true;
    }
    if (lastLoad_.status == LoadStatus::Blocked) {
        reason = "the file " + path_ + " could not be read nor kept aside; not overwriting it";
    } else if (!dirty_ && fileExists_) {
        return true;
    } else {
        // The whole dictionary is written each time, not just the changed keys.
        plist_t root = DictionaryToNode(stored_);
        char* xml = nullptr;
        std::uint32_t length = 0;
        plist_to_xml(root, &xml, &length);
        plist_free(root);
        if (!xml) {
            reason = "cannot form the property list";
        } else if (WriteAtomically(path_, xml, length, &reason)) {
            // Cleared only after a successful write, so a failed save is tried again by the next
            // call.
            dirty_ = false;
            fileExists_ = true;
        }
        if (xml) plist_to_xml_free(xml);
    }
    // An empty reason stands for success, so each failing branch above has to set one.
    if (reason.empty()) return true;
    Diagnose(reason);
    if (error) *error = reason;
    return false;
}

// ---- Binary property lists (PropertyListBytes.h) ----
// Beside the node conversions above, which they share with the defaults file.

Data BinaryPropertyList(const Value& value) {
    // The value is not checked here, so it has to be one CheckValue accepts; IsStorable tells the
    // caller beforehand. Dates lose their fraction of a second, as in the defaults file.
    plist_t node = ToNode(value);
    char* bytes = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(node, &bytes, &length);
    plist_free(node);
    Data out(bytes, bytes + (bytes ? length : 0));
    if (bytes) plist_to_bin_free(bytes);
    return out;
}

// Any top-level kind is taken, not just a dictionary. Bytes that do not parse give nullopt,
// whereas a parsed node of an unsupported kind gives an empty Value. Entries dropped inside
// containers are not reported.
std::optional<Value> ValueFromPropertyList(const Data& bytes) {
    if (bytes.empty()) return std::nullopt;
    plist_t node = nullptr;
    plist_from_bin(reinterpret_cast<const char*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()), &node);
    if (!node) return std::nullopt;
    int dropped = 0;
    Value value = FromNode(node, &dropped);
    plist_free(node);
    return value;
}

// Takes either format: binary data is recognised by libplist and handed on, and the rest is tried
// as XML.
std::optional<Value> ValueFromAnyPropertyList(const Data& bytes) {
    if (bytes.empty() || bytes.size() > UserDefaults::kMaxFileBytes) return std::nullopt;
    const char* text = reinterpret_cast<const char*>(bytes.data());
    const auto length = static_cast<std::uint32_t>(bytes.size());
    if (plist_is_binary(text, length)) return ValueFromPropertyList(bytes);
    // Cut-off XML must be caught here, before the parser turns it into a partial value.
    if (!EndsWithClosingTag(std::string(text, bytes.size()))) return std::nullopt;
    plist_t node = nullptr;
    plist_from_xml(text, length, &node);
    if (!node) return std::nullopt;
    int dropped = 0;
    Value value = FromNode(node, &dropped);
    plist_free(node);
    return value;
}

}  // namespace plat
