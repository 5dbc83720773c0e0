// Watches local files and folders through one inotify descriptor. A watched
// file is followed through its folder, so an editor that writes a new file
// and renames it over the old one keeps the watch alive. Nothing here runs on
// its own: the owner serves Fd() from its event loop and calls ReadEvents()
// when it is readable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace plat {

class InotifyWatcher {
public:
    // What happened to a watched item, as file-event bits.
    enum EBits : std::uint32_t {
        kDelete = 0x01,
        kWrite = 0x02,
        kExtend = 0x04,
        kAttributes = 0x08,  // permissions, owner or times only
        kLink = 0x10,
        kRename = 0x20,      // renamed away, or another item renamed into its place
        kRevoke = 0x40,      // the watch itself ended (its folder went)
        kOverflow = 0x80,    // the kernel dropped events: anything may have changed
    };
    struct Event {
        int id = -1;
        std::uint32_t bits = 0;
        bool operator==(const Event&) const = default;
    };

    InotifyWatcher();
    ~InotifyWatcher();
    InotifyWatcher(const InotifyWatcher&) = delete;
    InotifyWatcher& operator=(const InotifyWatcher&) = delete;

    // -1 until the first watch, and when the system gave no descriptor
    // (nothing can be watched then). Made on first use: a user has few of them.
    int Fd() const { return fFd; }

    // A watch id, or -1 when the item's folder cannot be watched.
    int AddFile(const std::string& path);
    // Changes of the folder's own entries (not of those of its sub-folders).
    int AddFolder(const std::string& path);
    void Remove(int id);

    // What arrived since the last call, without waiting; one event per
    // watch and kernel record, in order.
    std::vector<Event> ReadEvents();
    // The events of kernel records as one read returns them; ReadEvents'
    // own, open so records can be made up (an overflow needs a flood).
    std::vector<Event> EventsOf(const char* records, std::size_t size);

private:
    struct Watch {
        int folder = -1;     // the inotify watch of the folder
        std::string name;    // the file's name in it; empty for a folder watch
    };
    int AddWatch(const std::string& folder, std::string name);
    void Dispatch(int folder, std::uint32_t mask, const std::string& name, std::vector<Event>& out);

    int fFd = -1;
    int fNextId = 1;
    std::map<int, Watch> fWatches;
    std::map<int, int> fFolderUsers;  // inotify watch -> how many of ours use it
};

// Keeps a watch on one folder on an inotify instance of its own, for a thread that may wait.
// The kernel's first watch on a folder marks every entry of it that it holds in memory, which
// takes tens of milliseconds for a folder of half a million entries just read; a later watch on
// the same folder, by any instance, finds them marked and is quick. Events of this instance are
// never read (it asks only for changes of the entries' attributes, and the kernel bounds the
// queue).
class WatchWarmer {
public:
    WatchWarmer() = default;
    ~WatchWarmer();
    WatchWarmer(const WatchWarmer&) = delete;
    WatchWarmer& operator=(const WatchWarmer&) = delete;
    // Holds `folder` in place of the one held before; false when it cannot be watched.
    bool Hold(const std::string& folder);

private:
    int fFd = -1;
};

}  // namespace plat
