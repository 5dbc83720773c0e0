// Sizes of local folder trees, walked by the one folder walker over the local
// disk: the bytes of the regular files below a folder by a size rule, the
// blocks they take on the disk, and the files and folders met. A link is an
// item of its own that adds nothing and is never followed; the walk's depth
// and loop limits hold, and what was counted up to a limit stays with its
// notice. Each item is looked at once, through its folder's handle, as the
// folder is listed.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <utility>

#include "core/MacFS.h"

class CLocalSizes {
public:
    // What a stopped walk gives.
    static constexpr std::uint64_t kStopped = UINT64_MAX;

    // The size rule each file is counted by.
    void SetSizeRule(ESizeCalcSize rule) { fRule = rule; }
    ESizeCalcSize SizeRule() const { return fRule; }
    // Whether a file with several names (hard links) adds its bytes once, under the first name
    // met, as a disk-usage count does; off, every name adds them (what a copy or an upload
    // writes). The names met since the last Reset are remembered, so the items of one list
    // share them.
    void SetCountEachFileOnce(bool once) { fOnce = once; }
    // Asked before each item: true stops the walk.
    void SetStopTest(std::function<bool()> test) { fStopTest = std::move(test); }

    // Starts a count over: the counters, the files counted and the notices.
    void Reset(std::uint32_t files = 0, std::uint32_t folders = 0);
    // Adds items met outside a walk to the counters.
    void CountItems(std::uint32_t files, std::uint32_t folders) {
        fFiles += files;
        fFolders += folders;
    }
    // What one item that is not a folder adds, as a walk counts it: its bytes by the rule when
    // it is a regular file not counted before (returned; its blocks on the disk are added to
    // `physical`). It is not counted as a file here.
    std::uint64_t AddItem(const struct stat& status, std::uint64_t& physical);

    // The bytes of the regular files below `path` (a link given as the folder is sized through
    // it); kStopped when stopped; 0 when it cannot be listed. PhysicalSize then holds their
    // blocks on the disk.
    std::uint64_t FolderSize(const std::string& path);

    std::uint64_t PhysicalSize() const { return fPhysical; }
    std::uint32_t Files() const { return fFiles; }
    std::uint32_t Folders() const { return fFolders; }
    // The walk's notices since Reset (a tree deeper than the walk goes), one line each.
    const std::string& Notices() const { return fNotices; }

private:
    class CVisitor;
    // One file on the system: its device and its number there.
    struct SFileId {
        dev_t device;
        ino_t number;
        bool operator==(const SFileId&) const = default;
    };
    struct SFileIdHash {
        std::size_t operator()(const SFileId& id) const noexcept {
            return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(id.number) ^
                                              (static_cast<std::uint64_t>(id.device) << 32));
        }
    };
    bool FirstTimeCounted(const struct stat& status);

    ESizeCalcSize fRule = kSizeDataLogical;
    bool fOnce = false;
    std::function<bool()> fStopTest;
    std::unordered_set<SFileId, SFileIdHash> fCounted;  // files of several names already added
    std::uint64_t fPhysical = 0;
    std::uint32_t fFiles = 0;
    std::uint32_t fFolders = 0;
    std::string fNotices;
};
