// Names typed into a local pane's rows rename the items on the disk, never
// over an existing item; going up leaves the folder left selected, and
// above the top of the disk lie the mounted volumes.
#include "WindowFixture.h"

#include <fstream>

#include "QuietTransfers.h"
#include "window/AddedItemNotice.h"
#include "window/PaneNavigation.h"
#include "window/PaneTransfers.h"
#include "window/RenameCommands.h"

namespace {

using namespace windowtest;
namespace fs = std::filesystem;


class LocalRename : public WindowFixture {
protected:
    LocalRename() {
        std::ofstream(fs::path(localFolder) / "first.txt") << "first";
        std::ofstream(fs::path(localFolder) / "taken.txt") << "taken";
        fs::create_directories(fs::path(localFolder) / "inner");
        left->ShowLocalFolder(plat::FSSpec{1, localFolder});
        strings.texts.insert("RenErr1", "cannot rename to %@");
        strings.texts.insert("RenErr2", "%@ not renamed: %@ exists");
    }
    std::string Read(const char* name) const {
        std::ifstream in(fs::path(localFolder) / name);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    seams::FakeSound sound;
    AddedItemNotice notice{{clock, settings, strings, sound, {}}};
    CountingQueue queue{false};
    PaneTransfers transfers{QuietTransfers(queue, notice)};
    PaneNavigation navigation{*layer, transfers};
    window::RenameCommands rename{*layer};
};

TEST_F(LocalRename, ANewNameRenamesTheFileAndTheRow) {
    browser::NFileBrowserRow* row = left->GetRowNamed("first.txt");
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(rename.ItemNameHasChanged(*left, row, QString::fromUtf8("zweite Größe.txt")));
    EXPECT_FALSE(fs::exists(fs::path(localFolder) / "first.txt"));
    EXPECT_EQ(Read("zweite Größe.txt"), "first");
    EXPECT_EQ(row->iName, QString::fromUtf8("zweite Größe.txt"));
    EXPECT_EQ(row->iItemID->spec->path, localFolder + "/zweite Größe.txt");
    EXPECT_TRUE(face.asked.empty());
}

TEST_F(LocalRename, TheNameOfAnExistingItemKeepsBothAndSaysSo) {
    struct Case {
        const char* typed;
        const char* message;
    } const cases[] = {
        {"taken.txt", "first.txt not renamed: taken.txt exists"},
        {"inner", "first.txt not renamed: inner exists"},
        {"sub/name.txt", "cannot rename to sub/name.txt"},
        {"..", "cannot rename to .."},
    };
    for (const Case& c : cases) {
        face.asked.clear();
        browser::NFileBrowserRow* row = left->GetRowNamed("first.txt");
        ASSERT_NE(row, nullptr);
        EXPECT_FALSE(rename.ItemNameHasChanged(*left, row, QString::fromUtf8(c.typed))) << c.typed;
        ASSERT_EQ(face.asked.size(), 1u) << c.typed;
        EXPECT_EQ(face.asked[0].message.toStdString(), c.message);
        EXPECT_EQ(Read("first.txt"), "first") << c.typed;
        EXPECT_EQ(Read("taken.txt"), "taken") << c.typed;
        EXPECT_EQ(row->iName, QString("first.txt"));
    }
}

TEST_F(LocalRename, GoingUpSelectsTheFolderLeftAndAboveTheTopAreTheVolumes) {
    ASSERT_TRUE(navigation.OpenRow(left.get(), left->GetRowNamed("inner")));
    ASSERT_TRUE(Settled());
    ASSERT_EQ(left->CurrentDirSpec().path, localFolder + "/inner");
    ASSERT_TRUE(navigation.GoUp(left.get()));
    ASSERT_TRUE(Settled());
    EXPECT_EQ(left->CurrentDirSpec().path, localFolder);
    ASSERT_NE(left->SelectedRow(), nullptr);
    EXPECT_EQ(left->SelectedRow()->iName, QString("inner"));

    ASSERT_TRUE(left->ShowLocalFolder(plat::FSSpec{1, "/"}));
    ASSERT_TRUE(navigation.GoUp(left.get()));
    ASSERT_TRUE(Settled());
    EXPECT_TRUE(left->ShowsVolumeList());
    // Nothing lies above the volumes.
    EXPECT_FALSE(navigation.GoUp(left.get()));
}

}  // namespace
