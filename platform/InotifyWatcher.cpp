/*
 * Turns the kernel's inotify records into events for the watch ids handed out here. Several ids
 * can share one kernel watch on a folder: fWatches maps an id to that kernel watch and a file
 * name, and fFolderUsers counts the ids on it. ReadEvents drains the descriptor, EventsOf cuts
 * each buffer into records, and Dispatch matches a record to the ids it concerns. WatchWarmer is
 * separate and has a descriptor of its own. The maps have no lock, so calls on one watcher must
 * not overlap.
 */
#include "platform/InotifyWatcher.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <iterator>

namespace plat {

namespace {

// Everything a save, a replacement or a removal can do to a folder's entries.
constexpr std::uint32_t kFolderMask = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO |
                                      IN_CREATE | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

std::uint32_t FileBits(std::uint32_t mask) {
    std::uint32_t bits = 0;
    // IN_MODIFY does not say whether the file grew or was overwritten, so both bits are reported.
    if (mask & IN_MODIFY) bits |= InotifyWatcher::kWrite | InotifyWatcher::kExtend;
    if (mask & IN_CLOSE_WRITE) bits |= InotifyWatcher::kWrite;
    if (mask & IN_ATTRIB) bits |= InotifyWatcher::kAttributes;
    if (mask & (IN_MOVED_TO | IN_CREATE | IN_MOVED_FROM)) bits |= InotifyWatcher::kRename;
    if (mask & IN_DELETE) bits |= InotifyWatcher::kDelete;
    return bits;
}

// Splits at the last slash: "/etc/hosts" gives "/etc" and "hosts", "/hosts" gives "/", and a bare
// "hosts" gives ".". A path ending in a slash leaves the name empty, which AddFile refuses.
std::string ParentOf(const std::string& path, std::string* name) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        *name = path;
        return ".";
    }
    *name = path.substr(slash + 1);
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

InotifyWatcher::InotifyWatcher() = default;

InotifyWatcher::~InotifyWatcher() {
    if (fFd >= 0) close(fFd);
}

int InotifyWatcher::AddWatch(const std::string& folder, std::string name) {
    if (fFd < 0) fFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fFd < 0) return -1;
    // The same folder gives the same inotify watch: ours share it.
    const int wd = inotify_add_watch(fFd, folder.c_str(), kFolderMask);
    if (wd < 0) return -1;
    // A new folder's count starts at 0 and becomes 1 here; Remove counts it down again.
    ++fFolderUsers[wd];
    const int id = fNextId++;
    fWatches[id] = Watch{wd, std::move(name)};
    return id;
}

int InotifyWatcher::AddFile(const std::string& path) {
    std::string name;
    const std::string folder = ParentOf(path, &name);
    if (name.empty()) return -1;
    return AddWatch(folder, std::move(name));
}

int InotifyWatcher::AddFolder(const std::string& path) {
    if (path.empty()) return -1;
    return AddWatch(path, std::string());
}

void InotifyWatcher::Remove(int id) {
    const auto found = fWatches.find(id);
    if (found == fWatches.end()) return;
    const int wd = found->second.folder;
    fWatches.erase(found);
    const auto users = fFolderUsers.find(wd);
    // While other ids still use the folder, the kernel watch must stay, or they would fall silent.
    if (users == fFolderUsers.end() || --users->second > 0) return;
    fFolderUsers.erase(users);
    inotify_rm_watch(fFd, wd);
}

void InotifyWatcher::Dispatch(int folder, std::uint32_t mask, const std::string& name, std::vector<Event>& out) {
    const bool self = (mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0;
    for (const auto& [id, watch] : fWatches) {
        if (watch.folder != folder) continue;
        std::uint32_t bits = 0;
        if (self) {
            // The folder itself went: neither it nor a file in it is watched any more.
            bits = kRevoke;
        } else if (watch.name.empty()) {
            bits = FileBits(mask);
            // A file written in the folder changes the folder's content.
            if (bits & (kRename | kDelete)) bits |= kWrite;
        } else if (watch.name == name) {
            bits = FileBits(mask);
        }
        if (bits) out.push_back(Event{id, bits});
    }
    // Runs after the loop above, so each id still gets its kRevoke before its entry is erased. A
    // later Remove of such an id finds nothing and returns.
    if (!(mask & IN_IGNORED)) return;
    // The kernel may give the number to a new watch: ours on it are gone.
    fFolderUsers.erase(folder);
    for (auto it = fWatches.begin(); it != fWatches.end();) it = it->second.folder == folder ? fWatches.erase(it) : std::next(it);
}

std::vector<InotifyWatcher::Event> InotifyWatcher::ReadEvents() {
    std::vector<Event> out;
    if (fFd < 0) return out;
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t got = read(fFd, buffer, sizeof buffer);
        if (got <= 0) break;  // EAGAIN: nothing more for now
        std::vector<Event> events = EventsOf(buffer, std::size_t(got));
        out.insert(out.end(), events.begin(), events.end());
    }
    return out;
}

std::vector<InotifyWatcher::Event> InotifyWatcher::EventsOf(const char* records, std::size_t size) {
    std::vector<Event> out;
    for (std::size_t at = 0; at + sizeof(inotify_event) <= size;) {
        inotify_event header;
        // Copied out because records made up by a caller need not be aligned for the struct.
        std::memcpy(&header, records + at, sizeof header);
        // The name is padded with null bytes, so strnlen finds its real end; the cap keeps a
        // cut-off record from being read past the buffer.
        const std::size_t nameRoom = std::min<std::size_t>(header.len, size - at - sizeof(inotify_event));
        const char* nameStart = records + at + sizeof(inotify_event);
        const std::string name = nameRoom ? std::string(nameStart, strnlen(nameStart, nameRoom)) : std::string();
        if (header.mask & IN_Q_OVERFLOW) {
            // Which changes were lost is unknown: every watch hears of it.
            for (const auto& [id, watch] : fWatches) out.push_back(Event{id, kOverflow});
        } else {
            Dispatch(header.wd, header.mask, name, out);
        }
        // The step uses the full padded length: a 16-byte header with len 16 moves on by 32.
        at += sizeof(inotify_event) + header.len;
    }
    return out;
}

WatchWarmer::~WatchWarmer() {
    if (fFd >= 0) close(fFd);
}

bool WatchWarmer::Hold(const std::string& folder) {
    // The old folder's watch goes with its instance.
    if (fFd >= 0) close(fFd);
    fFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fFd < 0) return false;
    return inotify_add_watch(fFd, folder.c_str(), IN_ATTRIB | IN_ONLYDIR) >= 0;
}

}  // namespace plat
