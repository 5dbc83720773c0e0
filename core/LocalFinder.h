// The local folder walker of the worker threads: finds items whose names
// match a "*" pattern, adds up the size of a folder tree, and sets permission
// bits on everything below a folder.
//
// A walker belongs to one owner and runs on its thread, and reports only
// through the callbacks it is given. A search reads the entries of a folder a
// run at a time; when a run is long, a few helper threads match the names and
// read the statuses of its entries with it (the disk's answer to each status
// is most of a search's time), and the callbacks then follow in the folder's
// order on the walker's thread. Walks go folder by folder
// through open folder handles, so a tree may be as deep as the system allows
// whatever the length of its full paths.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/CString.h"
#include "core/MacFS.h"
#include "platform/FileRef.h"

class CMacFSFinder {
public:
    // Search callback: a null item for each entry before it is looked at (a
    // chance to stop), then each matching item. True asks the walk to stop.
    using FindCallback = bool (*)(void* context, const plat::FSSpec* item);
    // Stop callback of the permission walk: true stops the walk.
    using StopCallback = bool (*)(void* context);
    // Told of each item whose permission bits could not be set.
    using AttrErrorCallback = void (*)(void* context, const plat::FSRef& item);

    CMacFSFinder();
    ~CMacFSFinder();
    CMacFSFinder(const CMacFSFinder&) = delete;
    CMacFSFinder& operator=(const CMacFSFinder&) = delete;

    // Starts a count over: the counters and the totals.
    void ResetFinder(std::uint32_t files, std::uint32_t folders);

    // --- Search ---
    // Stores the callback, clears the counters and splits the pattern.
    bool FindFileStart(const plat::UString& pattern, FindCallback callback, void* context,
                       bool recurse);
    void SplitFileName(const plat::UString& pattern);
    // Case-insensitive match of the name against the pattern's parts; the end
    // of the name is not anchored. A null name matches nothing.
    bool SearchingFileMatch(const plat::UString* name) const;
    // Walks the folder; false when stopped or when a subfolder walk failed.
    bool FindFiles(const plat::FSSpec& folder);
    // How many threads besides the walker's read the entries of a long run
    // during a search (by default one fewer than the processors, at most
    // kMostStatusHelpers); 0 reads them all on the walker's thread.
    static constexpr unsigned kMostStatusHelpers = 3;
    void SetStatusHelpers(unsigned helpers) { statusHelpers_ = helpers; }
    // Called on a helper's thread each time it wakes for a run, before it takes any entries.
    void OnHelperWake(std::function<void()> hook) { helperWakes_ = std::move(hook); }

    // --- Permissions ---
    void ResetSetDirectoryAttr(std::uint16_t bits) { attribute_ = bits; }
    // Writes the permission bits to every item below the folder (not the
    // folder itself). False when stopped or when any item failed.
    bool SetDirectoryAttr(const plat::FSRef& folder, StopCallback stop, void* context,
                          AttrErrorCallback onError);

    std::uint32_t Folders() const { return folders_; }
    std::uint32_t Files() const { return files_; }
    // The folders the last search walked, its own included (read by the walking thread).
    std::uint32_t FoldersSearched() const { return searched_; }
    // During a search callback for an item: what the walk read of it (not
    // following a link), so the caller need not ask the disk again; else null.
    const struct stat* ItemStatus() const { return itemStatus_; }
    std::uint16_t Attribute() const { return attribute_; }
    bool Recurse() const { return recurse_; }

private:
    class CHelpers;
    struct SRun;
    bool FindInFolder(int folderFd, const std::string& path);
    // Matches the names of a run and reads the statuses the walk needs (on the helpers when it is long).
    void LookAtRun(int folderFd, SRun& run);
    bool SetAttrInFolder(int folderFd, const std::string& path, StopCallback stop, void* context,
                         AttrErrorCallback onError);

    std::uint32_t folders_ = 0;
    std::uint32_t files_ = 0;
    std::uint32_t searched_ = 0;
    const struct stat* itemStatus_ = nullptr;
    std::uint16_t attribute_ = 0;
    bool recurse_ = false;
    CString pattern_;
    FindCallback callback_ = nullptr;
    void* context_ = nullptr;
    std::vector<std::u32string> parts_;  // the pattern split at "*", case-folded
    unsigned statusHelpers_ = 0;
    std::unique_ptr<CHelpers> helpers_;  // during a search with helpers
    std::function<void()> helperWakes_;
    bool leadingStar_ = false;
    bool trailingStar_ = false;
};
