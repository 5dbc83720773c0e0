// The staging of items added to an archive: a folder of its own holds them
// under the same folders they will have inside the archive, and the archive
// tool adds them from there (and removes the folder when done).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace archivestaging {

// The prefix of a staging folder made beside the first added item.
inline constexpr const char* kStagingPrefix = "tar.";

// A new staging folder "<folder>/tar.XXXXXX"; empty when it cannot be made.
std::string MakeStagingFolder(const std::string& folder);
// Creates, below `staging`, the folders of the archive level `zipFolder`
// ("a/b/", empty at the top) followed by `rowName` when given; `staging`
// then names the deepest of them. The relative folder ("a/b/row/", empty at
// the top), or none when a folder cannot be made.
std::optional<std::string> MakeFolderStructure(std::string& staging, const std::string& zipFolder,
                                               const std::string* rowName);
// Mirrors the item at `source` to `target`: a file (or link) as a hard link,
// copied where no link can be made (another file system); a folder made
// anew with its entries mirrored into it. False at the first failure.
bool LinkObject(const std::string& source, const std::string& target);
// The list entries for `paths` in `relativeFolder`: one per item, its last
// path component after the folder. None when two items share a last
// component or a name holds a line feed.
std::optional<std::vector<std::string>> ListEntries(const std::vector<std::string>& paths,
                                                   const std::string& relativeFolder);

}  // namespace archivestaging
