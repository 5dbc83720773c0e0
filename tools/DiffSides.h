// The compare window's two sides: which side chosen items go to, and
// whether the two make a comparison of files or of folders.
#pragma once

#include <string>
#include <vector>

struct SDiffSides {
    std::string left;
    std::string right;
};

enum class EDiffKind { kNone, kFiles, kFolders };

namespace diffsides {

// The tags of the two choose buttons (1 or 11 the left one, 3 or 13 the right one).
inline constexpr int kLeftTag = 1;
inline constexpr int kLeftTagAlternate = 11;
inline constexpr int kRightTag = 3;
inline constexpr int kRightTagAlternate = 13;

// Items chosen through the button tagged `tag`: the first goes to the
// button's side; a second, when exactly two were chosen, to the other one.
void Choose(SDiffSides& sides, int tag, const std::vector<std::string>& items);
// Files when both name existing files, folders when both name existing
// folders, else none.
EDiffKind KindOf(const SDiffSides& sides);
// The window's title key for that kind: "FileComp", "FolderComp" or "SelItm".
const char* TitleKey(EDiffKind kind);

}  // namespace diffsides
