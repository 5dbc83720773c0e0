// An unfinished segmented download found from the file the user opens: the
// destination itself (empty until the download is whole) or the hidden working file
// beside it. Its row in the segment database gives the server record it was
// fetched with, the remote file's path and its size.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/ServerInfo.h"

class SegmentStore;

namespace segmentresume {

struct SResume {
    std::string destination;   // the row's key: where the file goes
    CServerInfo server;        // as stored, without the mark before its name
    std::string remoteFolder;  // the remote file's folder and name, as text
    std::string remoteName;
    std::uint64_t size = 0;    // the remote file's size
};

// The destination an opened file stands for: the file itself, or for a
// working file (".NAME.ostrel-segments") the NAME beside it; absolute.
std::string DestinationFor(const std::string& opened);

// The download `opened` belongs to, from the segment database of the
// program's cache folder; nothing, with a line that says why, when it has
// no row of a segmented download, its server record is damaged, or the
// bytes its ranges claim are gone from the file they went into.
std::optional<SResume> Find(const std::string& opened, std::string* why);
// The same over a store that is open already.
std::optional<SResume> Find(SegmentStore& store, const std::string& opened, std::string* why);

}  // namespace segmentresume
