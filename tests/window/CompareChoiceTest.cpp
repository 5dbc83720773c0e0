// What the compare command takes from a pane's selection.
#include <gtest/gtest.h>

#include "browser/BrowserTypes.h"
#include "window/CompareChoice.h"

namespace {

using window::CompareChoice;
using window::SCompareItem;

// Zero, so a plain file is an entry with no flag bits set, and `kFile | kMember` is the same value
// as `kMember` alone.
constexpr std::uint32_t kFile = 0;
constexpr std::uint32_t kFolder = browser::kEntryFolder;
constexpr std::uint32_t kVolume = browser::kEntryVolume;
constexpr std::uint32_t kMember = browser::kEntryInArchive;

// One selection and the pair expected from it. When `compares` is false no pair may come back, and
// `right` and `folders` are then not looked at.
struct SCase {
    const char* what;
    bool local;
    std::vector<SCompareItem> selected;
    bool compares;
    const char* right;  // null: the left side only
    // One flag does for both sides, since a file beside a folder gives no pair; a folder beside a
    // volume gives true.
    bool folders;
};

TEST(CompareChoice, TheSelectionDecides) {
    const SCase cases[] = {
        {"two files", true, {{"/a", kFile}, {"/b", kFile}}, true, "/b", false},
        {"two folders", true, {{"/a", kFolder}, {"/b", kFolder}}, true, "/b", true},
        {"a volume counts as a folder", true, {{"/a", kFolder}, {"/mnt", kVolume}}, true, "/mnt", true},
        {"one file: the left side", true, {{"/a", kFile}}, true, nullptr, false},
        {"one folder", true, {{"/a", kFolder}}, true, nullptr, true},
        {"a file and a folder", true, {{"/a", kFile}, {"/b", kFolder}}, false, nullptr, false},
        {"three items", true, {{"/a", kFile}, {"/b", kFile}, {"/c", kFile}}, false, nullptr, false},
        {"nothing", true, {}, false, nullptr, false},
        {"an archive member", true, {{"/a", kFile | kMember}, {"/b", kFile}}, false, nullptr, false},
        {"the second an archive member", true, {{"/a", kFile}, {"/b", kFile | kMember}}, false, nullptr, false},
        {"an entry without a file", true, {{"", kFile}}, false, nullptr, false},
        {"a remote pane", false, {{"/a", kFile}, {"/b", kFile}}, false, nullptr, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto pair = CompareChoice(c.local, c.selected);
        // A wrong row ends the whole test here, so the lines below read `pair` only when the row
        // expects one.
        ASSERT_EQ(pair.has_value(), c.compares);
        if (!pair) continue;
        // Selection order decides the sides: `/a` then `/b` puts `/a` on the left.
        EXPECT_EQ(pair->left, c.selected.front().path);
        // A single selected item must leave the right side empty, not set to an empty path.
        EXPECT_EQ(pair->right.has_value(), c.right != nullptr);
        if (c.right) {
            EXPECT_EQ(*pair->right, c.right);
        }
        EXPECT_EQ(pair->folders, c.folders);
    }
}

}  // namespace
