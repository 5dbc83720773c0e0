// The local search of the worker threads, and the local permission tree: finds
// items whose names match a "*" pattern, and sets permission bits on
// everything below a folder. Both walk with the one folder walker over the
// local disk (its depth limit, its stop, folder handles whatever the length of
// a full path); links are never followed.
//
// A finder belongs to one owner and runs on its thread, and reports only
// through the callbacks it is given. A search looks at the entries of a folder
// a run at a time as it is listed, by their names and kinds alone; when a run
// is long, a few helper threads match the names and read the statuses of the
// hits with it (the disk's answer to each status is most of a search's time),
// and the callbacks then follow in the walk's order on the finder's thread.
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
#include "engine/LocalLocation.h"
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
    // Walks the folder; false when stopped (by the callback, or by the walk's depth limit with its
    // notice). A folder that cannot be read has nothing found in it.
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
    // The last walk's notices (a tree deeper than the walk goes), one line each.
    const std::string& Notices() const { return notices_; }
    bool Recurse() const { return recurse_; }

private:
    class CHelpers;
    class CFindVisitor;
    class CAttrVisitor;
    struct SRun;
    // Matches the names of a run and reads the statuses the search needs (on the helpers when it
    // is long).
    void LookAtRun(int folderFd, const CLocalLocation::SItemRun& items, SRun& run);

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
    std::string notices_;
};
