/*
 * Puts chosen paths on the two sides and asks the file system, anew on each call, whether they
 * make a pair of files or of folders.
 */
#include "tools/DiffSides.h"

#include <sys/stat.h>

namespace diffsides {

namespace {

bool IsLeftTag(int tag) { return tag == kLeftTag || tag == kLeftTagAlternate; }

// A second item goes left only when the right button chose it (3 or 13).
bool SecondGoesLeft(int tag) { return tag == kRightTag || tag == kRightTagAlternate; }

enum class EItem { kMissing, kFile, kFolder };

// stat follows symbolic links, so a link counts as what it points to; whatever exists and is no
// folder counts as a file.
EItem ItemAt(const std::string& path) {
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0) return EItem::kMissing;
    return S_ISDIR(st.st_mode) ? EItem::kFolder : EItem::kFile;
}

}  // namespace

void Choose(SDiffSides& sides, int tag, const std::vector<std::string>& items) {
    if (items.empty()) return;
    (IsLeftTag(tag) ? sides.left : sides.right) = items[0];
    // With three or more items only the first is used and the other side keeps its path.
    if (items.size() == 2) (SecondGoesLeft(tag) ? sides.left : sides.right) = items[1];
}

EDiffKind KindOf(const SDiffSides& sides) {
    const EItem left = ItemAt(sides.left);
    const EItem right = ItemAt(sides.right);
    // Testing the left side is enough: a missing right side then differs from it.
    if (left == EItem::kMissing || left != right) return EDiffKind::kNone;
    return left == EItem::kFolder ? EDiffKind::kFolders : EDiffKind::kFiles;
}

const char* TitleKey(EDiffKind kind) {
    switch (kind) {
        case EDiffKind::kFiles: return "FileComp";
        case EDiffKind::kFolders: return "FolderComp";
        case EDiffKind::kNone: break;
    }
    return "SelItm";
}

}  // namespace diffsides
