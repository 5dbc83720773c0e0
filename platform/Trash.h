// The desktop's Trash, as the freedesktop.org Trash rules lay it out: an item
// is renamed into "files" of the Trash on its own file system (the data
// home's "Trash", or a volume's ".Trash/<uid>" or ".Trash-<uid>"), beside a
// ".trashinfo" file in "info" that holds its original path, percent-encoded
// byte by byte, and the time it was trashed. Paths are bytes as the system
// gives them: a name that is no valid UTF-8, a dangling link or a name with
// a line feed is trashed like any other.
#pragma once

#include <string>

namespace plat {

struct STrashResult {
    bool ok = false;
    int error = 0;            // errno of the step that failed
    std::string trashedPath;  // where the item went
};

STrashResult MoveToTrash(const std::string& path);

// The "Path=" value of an item's .trashinfo file: every byte but letters,
// digits, "-._~" and "/" becomes "%XX".
std::string TrashInfoPathText(const std::string& path);

}  // namespace plat
