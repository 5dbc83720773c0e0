// Small helpers the copier's files share: the parts of a POSIX path, and
// the names of an open folder.
#pragma once

#include <string>
#include <vector>

namespace localpaths {

// The last component ("" for "/"), the folder above it ("/" for an item at
// the top, "." for a bare name) and a child's path.
std::string Leaf(const std::string& path);
std::string Parent(const std::string& path);
std::string Join(const std::string& folder, const std::string& name);

// Every name of the folder but "." and "..", read whole before anything is
// made or removed in it, so no change shows up in the reading; false on a
// read error (the names read until then stay).
bool ReadFolderNames(int folderFd, std::vector<std::string>& names);

}  // namespace localpaths
