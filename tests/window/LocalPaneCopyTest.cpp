// The copy command between two local panes, through the real copier on its
// worker: a folder arrives identical, a clash asks the overwrite question on
// the window's sheet and "skip all" keeps every clashing file, a folder
// copied into itself asks, and a move leaves nothing behind. Both panes list the result once the copier ends.
#include "WindowFixture.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

#include "engine/Questions.h"

namespace {

using namespace windowtest;
namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Every item below `top` by its relative path: a folder as "/", a file as its bytes.
std::map<std::string, std::string> Tree(const fs::path& top) {
    std::map<std::string, std::string> items;
    for (const auto& entry : fs::recursive_directory_iterator(top)) {
        const std::string relative = fs::relative(entry.path(), top).string();
        items[relative] = entry.is_directory() ? std::string("/") : ReadAll(entry.path());
    }
    return items;
}

class LocalPaneCopy : public WindowFixture {
protected:
    LocalPaneCopy() {
        source = fs::path(localFolder) / "source";
        target = fs::path(localFolder) / "target";
        Write(source / "tree" / "a.txt", "alpha\r\n");
        Write(source / "tree" / "deep" / "b.bin", std::string("b\0\xff\n", 4));
        Write(source / "tree" / "c.txt", "gamma");
        fs::create_directories(target);
        left->ShowLocalFolder(plat::FSSpec{1, source.string()});
        right->ShowLocalFolder(plat::FSSpec{1, target.string()});
    }
    // Copies the named row of the left pane to the right one and waits for the copier's end.
    bool CopyRow(const QString& name, bool move) {
        left->UnselectAll();
        left->SelectItem(name);
        if (!layer->CopyBetweenLocalPanes(*left, *right, move)) return false;
        return ServeUntil([&] { return !left->LocalCopyInProgress(); });
    }
    bool RightLists(const QString& name) {
        return ServeUntil([&] { return right->GetRowNamed(name) != nullptr; });
    }

    fs::path source;
    fs::path target;
};

TEST_F(LocalPaneCopy, AFolderArrivesIdenticalAndTheOtherPaneListsIt) {
    ASSERT_TRUE(CopyRow("tree", false));
    EXPECT_EQ(Tree(target / "tree"), Tree(source / "tree"));
    EXPECT_EQ(Tree(source / "tree").size(), 4u);
    EXPECT_TRUE(face.asked.empty());
    EXPECT_TRUE(RightLists("tree"));
    EXPECT_EQ(left->LocalCopier(), nullptr);
    // No file name or time left stays behind as if a copy still ran.
    EXPECT_TRUE(left->Status().text.isEmpty());
    EXPECT_TRUE(left->Status().timeText.isEmpty());
}

TEST_F(LocalPaneCopy, SkipAllAtTheOverwriteQuestionCopiesOnlyTheUnclashedItems) {
    Write(target / "tree" / "a.txt", "old a");
    Write(target / "tree" / "deep" / "b.bin", "old b");
    face.script(kAnswerNoToAll);
    ASSERT_TRUE(CopyRow("tree", false));
    // One question: "skip all" answers the second clash too.
    ASSERT_EQ(face.asked.size(), 1u);
    EXPECT_EQ(face.asked[0].kind, seams::SheetKind::Overwrite);
    EXPECT_FALSE(face.asked[0].overwriteFiles.isEmpty());
    // The question names the item and the folder it is already in.
    EXPECT_EQ(face.asked[0].message, QString("OWMessage"));
    const QString folder = face.asked[0].folder;
    EXPECT_TRUE(folder == QString::fromStdString((target / "tree").string()) ||
                folder == QString::fromStdString((target / "tree" / "deep").string()))
        << folder.toStdString();
    EXPECT_EQ(ReadAll(target / "tree" / "a.txt"), "old a");
    EXPECT_EQ(ReadAll(target / "tree" / "deep" / "b.bin"), "old b");
    EXPECT_EQ(ReadAll(target / "tree" / "c.txt"), "gamma");
    EXPECT_EQ(Tree(source / "tree").size(), 4u);  // a copy keeps its source
}

TEST_F(LocalPaneCopy, AMoveTakesTheFolderAwayAndBothPanesFollow) {
    const auto before = Tree(source / "tree");
    ASSERT_TRUE(CopyRow("tree", true));
    EXPECT_FALSE(fs::exists(source / "tree"));
    EXPECT_EQ(Tree(target / "tree"), before);
    EXPECT_TRUE(RightLists("tree"));
    EXPECT_TRUE(ServeUntil([&] { return left->GetRowNamed("tree") == nullptr; }));
}

TEST_F(LocalPaneCopy, AFolderCopiedIntoItselfAsksWithItsNameAndCopiesNothing) {
    strings.texts.insert("MsgDirSubDir", "into itself: %@");
    right->ShowLocalFolder(plat::FSSpec{1, (source / "tree" / "deep").string()});
    face.script(kAnswerCancel);
    ASSERT_TRUE(CopyRow("tree", false));
    ASSERT_EQ(face.asked.size(), 1u);
    EXPECT_EQ(face.asked[0].kind, seams::SheetKind::Question);
    EXPECT_TRUE(face.asked[0].message.startsWith("into itself: tree")) << face.asked[0].message.toStdString();
    EXPECT_FALSE(fs::exists(source / "tree" / "deep" / "tree"));
}

// A file listed and gone before its turn: the sheet names it by its path with the system's reason.
TEST_F(LocalPaneCopy, AFileGoneBeforeItsTurnIsNamedWithTheReason) {
    strings.texts.insert("MsgRdErr", "The file \"%@\" could not be read.%@");
    Write(target / "tree" / "a.txt", "old a");
    Write(target / "tree" / "c.txt", "old c");
    left->UnselectAll();
    left->SelectItem("tree");
    ASSERT_TRUE(layer->CopyBetweenLocalPanes(*left, *right, false));
    ASSERT_TRUE(ServeUntil([&] { return face.asked.size() == 1; }));
    ASSERT_EQ(face.asked[0].kind, seams::SheetKind::Overwrite);
    ASSERT_FALSE(face.asked[0].overwriteFiles.isEmpty());
    // Asked about one of the two, the other goes from the source.
    const std::string other = face.asked[0].overwriteFiles.front() == "a.txt" ? "c.txt" : "a.txt";
    ASSERT_TRUE(fs::remove(source / "tree" / other));
    ASSERT_TRUE(face.answerNext(seams::SheetAnswer{kAnswerYes, {}, {}, false, {}}));
    ASSERT_TRUE(ServeUntil([&] { return face.asked.size() == 2; }));
    EXPECT_EQ(face.asked[1].kind, seams::SheetKind::Question);
    const QString expected = QString::fromStdString("The file \"" + (source / "tree" / other).string() +
                                                    "\" could not be read. " + std::strerror(ENOENT) + ".");
    EXPECT_TRUE(face.asked[1].message.startsWith(expected)) << face.asked[1].message.toStdString();
    ASSERT_TRUE(face.answerNext(seams::SheetAnswer{kAnswerYes, {}, {}, false, {}}));
    ASSERT_TRUE(ServeUntil([&] { return !left->LocalCopyInProgress(); }));
    EXPECT_EQ(ReadAll(target / "tree" / other), other == "a.txt" ? "old a" : "old c");
}

TEST_F(LocalPaneCopy, NothingSelectedOrARunningCopyStartsNothing) {
    left->UnselectAll();
    EXPECT_FALSE(layer->CopyBetweenLocalPanes(*left, *right, false));
    left->SelectItem("tree");
    left->LockForLocal();
    EXPECT_FALSE(layer->CopyBetweenLocalPanes(*left, *right, false));
    left->UnlockForLocal();
    EXPECT_FALSE(fs::exists(target / "tree"));
}

}  // namespace

namespace {

// Duplicate: the selection is copied beside itself as "<name> copy", then
// "<name> copy 1", and the pane lists the copies.
TEST_F(LocalPaneCopy, DuplicateCopiesTheSelectionBesideItselfUnderAFreeName) {
    for (const char* expected : {"tree copy", "tree copy 1"}) {
        left->UnselectAll();
        left->SelectItem("tree");
        ASSERT_TRUE(layer->DuplicateLocalItems(*left));
        ASSERT_TRUE(ServeUntil([&] { return !left->LocalCopyInProgress(); }));
        EXPECT_EQ(Tree(source / expected), Tree(source / "tree")) << expected;
        EXPECT_TRUE(ServeUntil([&] { return left->GetRowNamed(expected) != nullptr; })) << expected;
    }
    EXPECT_TRUE(face.asked.empty());
    EXPECT_FALSE(fs::exists(target / "tree")) << "nothing goes to the other pane";
    left->UnselectAll();
    EXPECT_FALSE(layer->DuplicateLocalItems(*left)) << "nothing selected";
}

}  // namespace
