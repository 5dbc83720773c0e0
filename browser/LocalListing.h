// Reading the local disk for the panes: the entries of one folder, with
// their attribute bits and inode numbers, and a volume's capacity.
#pragma once

#include <dirent.h>

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/MacFS.h"

class CFileInfoList;

namespace browser {

struct SLocalListingOptions {
    bool showHidden = false;
    bool permissions = false;  // fill the permission text (attributes column)
    QStringList archiveExtensions = DefaultArchiveExtensions();

    static QStringList DefaultArchiveExtensions();
};

struct SListingResult {
    bool ok = false;
    int error = 0;        // errno of the failure
    QString message;      // what went wrong, for the user
};

// Empties the listing and fills it with the folder's direct entries. An
// entry that vanishes while it is read is left out; a folder that cannot be
// opened is a failure (never an empty folder).
SListingResult GetListing(CFileInfoList& listing, const std::string& folderPath,
                          const SLocalListingOptions& options);

// One read of a folder as a pane shows it: the folder itself (it must be a
// folder) and its entries. Touches no pane, so it may run on a worker.
struct SLocalFolderRead {
    SListingResult result;
    std::int64_t modSeconds = 0;  // the folder's own modification time
    // Whether drops into the folder would meet a read-only file system; for
    // the volume list, the roots of the read-only volumes. Found here so a
    // drag never asks the file system on the main thread.
    bool readOnly = false;
    std::vector<std::string> readOnlyVolumes;
    std::shared_ptr<CFileInfoList> listing;  // empty on failure, never null
    // The folder, its parents and its volume for the path selector (the folder
    // first), split here: each level's volume is a stat, which a hung mount holds up.
    std::vector<SPathInfo> levels;
    // A folder that is gone (or no folder now): the nearest folder above it that is one, looked for here.
    std::string existingParent;
};

// The empty path is the volume list: the mount table and each volume's
// capacity, which a hung network mount can hold up for as long as it hangs.
inline constexpr const char* kVolumeListPath = "";

SLocalFolderRead ReadLocalFolder(const std::string& folderPath, const SLocalListingOptions& options);

// The entries of an open folder into the emptied listing. A read that fails
// part way is a failure with an empty listing.
SListingResult ReadFolderEntries(CFileInfoList& listing, DIR* folder, const std::string& folderPath,
                                 const SLocalListingOptions& options);

// Whether the file system holding the path is mounted read-only.
bool IsReadOnlyFileSystem(const std::string& path);

// Total and free bytes of the file system holding the path.
bool VolumeCapacity(const std::string& path, std::uint64_t* capacity, std::uint64_t* freeBytes);

// The used fraction of a volume as the volume list's date text ("%f").
QString VolumeUseText(std::uint64_t capacity, std::uint64_t freeBytes);

}  // namespace browser
