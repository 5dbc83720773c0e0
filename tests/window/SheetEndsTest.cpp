// The ends of the window's sheets: the folder a typed path names, and going
// to it in a local pane.
#include "WindowFixture.h"

#include <fstream>

#include "window/SheetEnds.h"

namespace {

using namespace windowtest;
namespace fs = std::filesystem;

// Builds a small folder tree on disk and checks path resolution by itself, then through the
// layer's ChangeDirectory, which reports a failure through the face.
class GoToFolder : public WindowFixture {
protected:
    // The pane shows localFolder first, so relative paths typed later have a base.
    GoToFolder() {
        fs::create_directories(fs::path(localFolder) / "inner" / "deeper");
        std::ofstream(fs::path(localFolder) / "file.txt") << "x";
        left->ShowLocalFolder(plat::FSSpec{1, localFolder});
        strings.texts.insert("MsgFoldNotFnd", "no folder %@");
    }
    // With the default argument the result ends in a separator, because appending an empty path
    // adds one and lexically_normal keeps it.
    QString Folder(const char* relative = "") const {
        return QString::fromStdString((fs::path(localFolder) / relative).lexically_normal().string());
    }
};

TEST_F(GoToFolder, ATypedPathIsTakenAsItIsOrBelowThePanesFolder) {
    const QString top = Folder();
    EXPECT_EQ(window::GetFullFolderPath(Folder("inner"), QString()), Folder("inner"));
    EXPECT_EQ(window::GetFullFolderPath("inner/deeper", top), Folder("inner/deeper"));
    // The ".." is folded away, so the result equals the plain path to "inner".
    EXPECT_EQ(window::GetFullFolderPath("inner/../inner", top), Folder("inner"));
    EXPECT_EQ(window::GetFullFolderPath("missing", top), std::nullopt);
    // Empty input yields no folder, not the base itself.
    EXPECT_EQ(window::GetFullFolderPath("", top), std::nullopt);
}

TEST_F(GoToFolder, ALocalPaneOpensTheFolderOrSaysItFoundNone) {
    ASSERT_TRUE(layer->ChangeDirectory(left.get(), "inner/deeper"));
    EXPECT_EQ(left->CurrentDirSpec().path, (fs::path(localFolder) / "inner" / "deeper").string());
    EXPECT_TRUE(face.asked.empty());

    EXPECT_FALSE(layer->ChangeDirectory(left.get(), "nowhere"));
    ASSERT_EQ(face.asked.size(), 1u);
    EXPECT_EQ(face.asked[0].message, QString("no folder nowhere"));
    // A failed change leaves the pane where the first one put it.
    EXPECT_EQ(left->CurrentDirSpec().path, (fs::path(localFolder) / "inner" / "deeper").string());
    // A file is no folder to go to.
    EXPECT_FALSE(layer->ChangeDirectory(left.get(), Folder("file.txt")));
    // The count is cumulative: one message for "nowhere", one for the file.
    EXPECT_EQ(face.asked.size(), 2u);
}

}  // namespace
