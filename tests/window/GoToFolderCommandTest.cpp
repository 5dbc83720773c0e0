// The go-to-folder sheet on a local pane: the folder a typed path names,
// the sheet's check that keeps it open with its message, and going there.
#include "WindowFixture.h"

#include <fstream>

#include "window/GoToFolderCommand.h"

namespace {

using namespace windowtest;
namespace fs = std::filesystem;

class GoToFolder : public WindowFixture {
protected:
    GoToFolder() {
        fs::create_directories(fs::path(localFolder) / "inner" / "deeper");
        std::ofstream(fs::path(localFolder) / "file.txt") << "x";
        left->ShowLocalFolder(plat::FSSpec{1, localFolder});
        strings.texts.insert("MsgFoldNotFnd", "no such folder");
    }
    QString Folder(const char* relative = "") const {
        return QString::fromStdString((fs::path(localFolder) / relative).lexically_normal().string());
    }
    // Asks on the left pane and answers the sheet with `typed`, a folder that is
    // there: waits until it, looked for on the worker, opened.
    void AskAndAnswer(const QString& typed) {
        face.script(seams::SheetAnswer{seams::kSheetOK, typed, {}, false, {}});
        const std::size_t before = opened.size();
        command.Ask(*left);
        EXPECT_TRUE(WaitFor([&] { return opened.size() > before; }));
        EXPECT_TRUE(Settled());
    }
    // Answers `typed`, which names no folder; nothing shows whether it was looked for, so the
    // folder `after` is asked for next and waited for: nothing else may have opened by then.
    void AskAndAnswerMissing(const QString& typed, const QString& after) {
        face.script(seams::SheetAnswer{seams::kSheetOK, typed, {}, false, {}});
        command.Ask(*left);
        AskAndAnswer(after);
    }

    std::vector<QString> opened;
    window::GoToFolderCommand command{*layer, [this](browser::NFileBrowser& pane, const QString& folder) {
                                          opened.push_back(folder);
                                          return pane.OpenLocalFolder(folder.toStdString(), "..");
                                      }};
};

TEST_F(GoToFolder, ATypedPathIsTakenAsItIsOrBelowThePanesFolder) {
    using window::GoToFolderCommand;
    const QString top = Folder();
    EXPECT_EQ(GoToFolderCommand::LocalFolderOf(Folder("inner"), QString()), Folder("inner"));
    EXPECT_EQ(GoToFolderCommand::LocalFolderOf("inner/deeper", top), Folder("inner/deeper"));
    EXPECT_EQ(GoToFolderCommand::LocalFolderOf("inner/../inner", top), Folder("inner"));
    EXPECT_TRUE(GoToFolderCommand::LocalFolderOf("missing", top).isEmpty());
    EXPECT_TRUE(GoToFolderCommand::LocalFolderOf("", top).isEmpty());
    EXPECT_TRUE(GoToFolderCommand::LocalFolderOf(Folder("file.txt"), top).isEmpty());
}

TEST_F(GoToFolder, ALocalPaneOpensTheFolderOrSaysItFoundNone) {
    AskAndAnswer("inner/deeper");
    ASSERT_EQ(face.asked.size(), 1u);
    EXPECT_EQ(face.asked[0].text, QString::fromStdString(localFolder));
    EXPECT_EQ(left->CurrentDirSpec().path, (fs::path(localFolder) / "inner" / "deeper").string());
    ASSERT_EQ(opened.size(), 1u);

    // A missing folder, or a file, keeps the sheet open with its message; nothing opens.
    face.asked.clear();
    AskAndAnswerMissing("nowhere", "..");
    ASSERT_EQ(face.asked.size(), 2u);
    ASSERT_TRUE(face.asked[0].check);
    EXPECT_EQ(CheckAnswer(face.asked[0], "nowhere"), QString("no such folder"));
    EXPECT_EQ(CheckAnswer(face.asked[0], Folder("file.txt")), QString("no such folder"));
    EXPECT_TRUE(CheckAnswer(face.asked[0], "..").isEmpty());
    EXPECT_EQ(opened, (std::vector<QString>{Folder("inner/deeper"), Folder("inner")}));
    EXPECT_EQ(left->CurrentDirSpec().path, (fs::path(localFolder) / "inner").string());
}

}  // namespace
