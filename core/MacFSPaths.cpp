// Paths and references: local paths as volumes, references and display paths.
#include "core/MacFS.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

#include "core/CString.h"
#include "core/MacFSSupport.h"
#include "platform/StringTable.h"

using namespace macfs;

namespace {

constexpr const char* kDisksViewKey = "MsgDisksView";
// EmptyFolder passes over this file, so a folder holding nothing else counts as having no items.
constexpr const char* kFolderMetadataName = ".DS_Store";

plat::UString DisksViewText() { return plat::LocalizedString(kDisksViewKey); }

// The root is its own leaf, because cutting after its slash would leave an empty name.
std::string Leaf(const std::string& path) {
    if (path == "/") return path;
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Parent(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return std::string();
    // The slash is kept only when it is the whole parent: "/usr" gives "/", "/usr/bin" gives
    // "/usr". The root gives itself, so callers climbing upwards need their own stop.
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string Join(const std::string& folder, std::string_view name) {
    std::string out = folder;
    // Adds a slash only where one is missing, so "/" and "usr" give "/usr" and not "//usr".
    if (out.empty() || out.back() != '/') out.push_back('/');
    out.append(name);
    return out;
}

// The absolute form of a path with its folders resolved but its last
// component kept as it is, so a final link stays the link itself.
std::optional<std::string> Canonical(std::string path) {
    if (path.empty()) return std::nullopt;
    if (path.front() != '/') {
        // With a null buffer getcwd allocates the string itself, which is why it is freed once
        // Join has copied it.
        char* cwd = getcwd(nullptr, 0);
        if (cwd == nullptr) return std::nullopt;
        path = Join(cwd, path);
        std::free(cwd);
    }
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path == "/") return path;
    std::string leaf = Leaf(path);
    // "." and ".." name a folder by its position, so they can't be kept as a last component and
    // the whole path is resolved instead.
    if (leaf == "." || leaf == "..") return RealPath(path);
    auto folder = RealPath(Parent(path));
    if (!folder) return std::nullopt;
    // If /link leads to /data, "/link/a" becomes "/data/a" even when "a" is itself a link. The
    // last component isn't checked for existence here; NSPathToRef and MakeSpecFromPath do that
    // themselves.
    return Join(*folder, leaf);
}

// The path of an existing item (the reference's own path), or nothing.
std::optional<std::string> RefPath(const plat::FSRef& ref) {
    if (!Exists(ref.path)) return std::nullopt;
    return ref.path;
}

bool CopyToBuffer(std::string_view text, char* buffer, std::size_t size) {
    if (buffer == nullptr || size == 0) return false;
    // All or nothing: text that doesn't fit with its terminator leaves an empty string rather than
    // a cut path. "abc" needs a size of 4.
    if (text.size() >= size) {
        buffer[0] = '\0';
        return false;
    }
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return true;
}

// The device of an item, or of its folder when the item does not exist.
std::optional<dev_t> DeviceOf(const std::string& path) {
    struct stat st;
    if (Lstat(path, st)) return st.st_dev;
    // Falls back one level only; if the folder is missing as well, there is no device.
    if (Lstat(Parent(path), st)) return st.st_dev;
    return std::nullopt;
}

// The mount point holding an item: the highest folder above it on the same
// device.
std::optional<std::string> VolumeRootOf(const std::string& path) {
    auto device = DeviceOf(path);
    if (!device) return std::nullopt;
    // The climb has to start from something that exists, so a missing item is replaced by its
    // folder.
    std::string current = Exists(path) ? path : Parent(path);
    while (current != "/") {
        std::string parent = Parent(current);
        struct stat st;
        // Crossing to another device means the current folder is the mount point. With a volume at
        // /mnt/usb, "/mnt/usb/a/b" climbs to /mnt/usb and stops there, because /mnt lies on a
        // different device.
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
    // One lock covers both the lookup and the insertion, so two threads asking for a new device
    // can't give it two numbers or share one between devices.
    static std::mutex mutex;
    static std::map<dev_t, std::int16_t> numbers;
    std::lock_guard<std::mutex> lock(mutex);
    auto found = numbers.find(device);
    if (found != numbers.end()) return found->second;
    if (numbers.size() >= static_cast<std::size_t>(INT16_MAX)) return std::nullopt;
    // Entries are never removed, so size plus one is always unused: the first device seen gets 1,
    // the next 2. The numbers follow the order of first use and can differ in another run.
    auto number = static_cast<std::int16_t>(numbers.size() + 1);
    numbers.emplace(device, number);
    return number;
}

// The volume number comes from the item's device and the path is stored as given, so callers pass
// one that is already canonical.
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
    // What lies below the mount point. It starts with a slash for "/mnt/usb" but not for "/",
    // whose own slash is already cut off; min keeps substr in range when the path is shorter than
    // the root.
    std::string rest = path.substr(std::min(root->size(), path.size()));
    std::string current = *root;
    std::size_t start = 0;
    while (start < rest.size()) {
        auto end = rest.find('/', start);
        if (end == std::string::npos) end = rest.size();
        // Skips the empty piece before a leading slash, which would otherwise become a nameless
        // component.
        if (end > start) {
            std::string name = rest.substr(start, end - start);
            current = Join(current, name);
            out.push_back({name, current});
        }
        start = end + 1;
    }
    return out;
}

}  // namespace

// Replaces the text in path, unlike MakePath with a CString, which appends.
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
    auto canonical = Canonical(LocalBytes(path));
    if (!canonical || !Exists(*canonical)) return false;
    ref.path = *canonical;
    return true;
}

bool CMacFS::NSPathToSpec(const plat::UString& path, plat::FSSpec& spec) {
    // The localized name of the disks view stands for the disks root, so it is compared before the
    // text is treated as a path. That root has volume 0 and an empty path, and nothing on disk is
    // looked up.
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

// Either output may be null if it isn't wanted. Both are written only after the last step that can
// fail, so a false result leaves them as they were.
bool CMacFS::MakeSpecFromPath(const char* path, plat::FSSpec* spec, plat::FSRef* ref) {
    if (path == nullptr) return false;
    auto canonical = Canonical(path);
    if (!canonical || !Exists(*canonical)) return false;
    std::optional<plat::FSSpec> made;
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
    auto path = SpecPath(spec);
    return path && CopyToBuffer(*path, buffer, size);
}

// Joins the component names with colons, volume first: /usr/bin on the root volume gives
// "/:usr:bin".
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
    // Appends to what the caller already has in path, and only once all components are known.
    path += joined;
    return true;
}

bool CMacFS::MakePath(const plat::FSSpec& spec, CString& path) {
    auto ref = SpecToRef(spec);
    return ref && MakePath(*ref, path);
}

// The form differs from the CString one: a colon follows the volume and slashes separate the rest,
// so /usr/bin on the root volume gives "/:usr/bin".
bool CMacFS::MakePath(const plat::FSRef& ref, char* buffer, std::size_t size) {
    auto p = RefPath(ref);
    if (!p || buffer == nullptr || size == 0) return false;
    auto components = ComponentsFromVolume(*p);
    if (!components) return false;
    // Whole components only, and none after one that does not fit: a path
    // with a middle part missing would name another item.
    std::string out;
    for (std::size_t i = 0; i < components->size(); ++i) {
        std::string piece = (*components)[i].name;
        // The volume brings its own colon, so the second component needs no separator and slashes
        // start with the third.
        if (i == 0) piece += ':';
        else if (i > 1) piece.insert(piece.begin(), '/');
        // The extra 1 is for the terminator. On a misfit the buffer keeps the components that did
        // fit, and false tells the caller the path is incomplete.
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

// Wraps the table form below for callers that want plain values: bare names, or dictionaries with
// the name under "n" and the packed spec under "f". DataToSpec unpacks the latter.
bool CMacFS::MakeSplitPath(plat::Array& components, const plat::FSRef& ref, bool namesOnly) {
    std::vector<SPathInfo> table;
    if (!MakeSplitPath(ref, table, namesOnly)) return false;
    plat::Array out;
    for (const SPathInfo& item : table) {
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
    // Walks backwards, so the item itself comes first and its volume last, the opposite of the
    // order in MakePath.
    for (auto it = fromVolume->rbegin(); it != fromVolume->rend(); ++it) {
        SPathInfo item;
        item.name = it->name;
        // With namesOnly the spec keeps its default value and must not be used; it also saves a
        // device lookup for each component.
        if (!namesOnly) {
            auto spec = MakeSpec(it->path);
            if (!spec) return false;
            item.spec = *spec;
        }
        out.push_back(std::move(item));
    }
    // The caller's table is replaced only here, so a failure halfway leaves it unchanged.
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
    // A volume is shown by its name alone; without this check the root would come out as "/::/".
    if (*root == *p) {
        path = volume;
        return true;
    }
    std::string leaf = Leaf(*p);
    // Shows only the volume and the last name, with the folders between them left out: /usr/bin on
    // the root volume gives "/::bin". It is a text for display and can't be turned back into a
    // path.
    path = volume + plat::UString::Lit("::") +
           (leaf.empty() ? plat::UString::Lit("?") : LocalText(leaf));
    return true;
}

bool CMacFS::GetParent(const plat::FSRef& ref, plat::FSRef& parent) {
    auto p = RefPath(ref);
    // Parent("/") is "/" again, so without this check the root would count as its own parent and a
    // caller climbing upwards would never end.
    if (!p || *p == "/") return false;
    std::string folder = Parent(*p);
    if (!Exists(folder)) return false;
    parent.path = folder;
    return true;
}

bool CMacFS::GetParent(const plat::FSSpec& spec, plat::FSSpec& parent) {
    auto p = SpecPath(spec);
    if (!p || *p == "/") return false;
    // The volume is worked out anew and not copied from spec, because the parent of a mount point
    // lies on another device.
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

// The other spec overloads of GetName build on this one, so the disks root gets its localized name
// in all of them.
std::optional<plat::UString> CMacFS::GetName(const plat::FSSpec& spec) {
    if (IsDisksRoot(spec)) return DisksViewText();
    auto p = SpecPath(spec);
    if (!p) return std::nullopt;
    return LocalText(Leaf(*p));
}

bool CMacFS::GetName(const plat::FSSpec& spec, char* buffer, std::size_t size) {
    auto text = GetName(spec);
    // Fails with an empty buffer when the name doesn't fit, as CopyToBuffer never cuts.
    return text && CopyToBuffer(LocalBytes(*text), buffer, size);
}

bool CMacFS::IsFolder(const plat::FSRef& ref) {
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
    // Only an absolute XDG_DATA_HOME counts; an empty or relative one is ignored and HOME is used.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
        dataHome = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        dataHome = Join(home, ".local/share");
    } else {
        return false;
    }
    // Links among the folders above the trash are resolved, so that the plain text comparison
    // below can match a canonical spec path.
    auto trash = Canonical(Join(dataHome, "Trash"));
    if (!trash) return false;
    return *p == *trash || *p == Join(*trash, "files");
}

bool CMacFS::EqualFSSpec(const plat::FSSpec& a, const plat::FSSpec& b) {
    // Compares the stored text and doesn't look at the disk, so two paths that reach the same file
    // by different links are not equal.
    return a.volume == b.volume && a.path == b.path;
}

bool CMacFS::GetItemID(const plat::FSSpec& spec, std::uint64_t& id) {
    auto p = SpecPath(spec);
    struct stat st;
    if (!p || !Lstat(*p, st)) return false;
    // Inode numbers are unique only within one file system, so an id has to be compared together
    // with its volume.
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
    // stat follows links, so a link whose target is missing counts as not existing here.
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

// Looks only for an item of the same name in the folder; whether it is the same file isn't
// checked.
bool CMacFS::FileExistsAtDir(const plat::FSRef& item, const plat::FSRef& folder) {
    auto p = RefPath(item);
    return p && FileExistsAtDir(LocalText(Leaf(*p)), folder, nullptr);
}

std::uint64_t CMacFS::UnixSize(const char* path) {
    struct stat st;
    // lstat gives a link's own size, not its target's. A missing item also gives 0, so the result
    // can't be told apart from that of an empty file.
    if (path == nullptr || lstat(path, &st) != 0) return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

// Returns true when the folder holds at least one item and false when it is empty, in spite of the
// name. A null path or a folder that can't be opened gives false as well.
bool CMacFS::EmptyFolder(const char* path) {
    if (path == nullptr) return false;
    DIR* folder = opendir(path);
    if (folder == nullptr) return false;
    bool holdsItem = false;
    while (struct dirent* entry = readdir(folder)) {
        std::string_view name = entry->d_name;
        if (name != "." && name != ".." && name != kFolderMetadataName) {
            holdsItem = true;
            // One item settles the answer, so the rest of a large folder isn't read; leaving by
            // break still reaches closedir.
            break;
        }
    }
    closedir(folder);  // a failed close of a read-only stream loses nothing
    return holdsItem;
}

bool CMacFS::IsHiddenName(std::string_view name) { return !name.empty() && name.front() == '.'; }

plat::Data CMacFS::SpecToData(const plat::FSSpec& spec) {
    auto volume = static_cast<std::uint16_t>(spec.volume);
    // Two bytes for the volume, low byte first, then the path without a terminator. Volume 258 is
    // stored as 02 01. The path length isn't stored, as it follows from the size of the data.
    plat::Data data(2 + spec.path.size());
    data[0] = static_cast<std::uint8_t>(volume & 0xFF);
    data[1] = static_cast<std::uint8_t>(volume >> 8);
    std::copy(spec.path.begin(), spec.path.end(), data.begin() + 2);
    return data;
}

bool CMacFS::DataToSpec(const plat::Data& data, plat::FSSpec& spec) {
    constexpr std::size_t kVolumeBytes = 2;
    // Data too short for a volume leaves spec untouched. Exactly two bytes are valid and give an
    // empty path, which is how the disks root is packed.
    if (data.size() < kVolumeBytes) return false;
    spec.volume = static_cast<std::int16_t>(data[0] | (data[1] << 8));
    // The path is taken as it stands, without checking that the item still exists or that the
    // volume number matches it.
    spec.path.assign(data.begin() + kVolumeBytes, data.end());
    return true;
}
