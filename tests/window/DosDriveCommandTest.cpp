// The drive button of a pane on a server with DOS paths: it follows the
// drive of the folder shown, its sheet opens the root of the typed drive, and
// it goes when the pane is local again.
#include "WindowFixture.h"

#include "window/DosDriveCommand.h"

namespace {

using namespace windowtest;
using window::DosDriveCommand;

TEST(DosDrivePath, TheFirstTypedCharacterAsTypedNamesTheDrivesRoot) {
    const struct {
        const char* typed;
        const char* root;  // null: the sheet ends as Cancel
    } cases[] = {{"e", "e:\\"}, {"D", "D:\\"}, {"Data", "D:\\"}, {"", nullptr}};
    for (const auto& c : cases) {
        const std::optional<QString> root = DosDriveCommand::DrivePath(QString::fromLatin1(c.typed));
        if (c.root) EXPECT_EQ(root, QString::fromLatin1(c.root)) << c.typed;
        else EXPECT_FALSE(root) << c.typed;
    }
}

class DosDrive : public WindowFixture {
protected:
    DosDrive() {
        QObject::connect(layer.get(), &window::MainWndFtp::dosDriveChanged,
                         [this](browser::NFileBrowser* pane, const QString& letter) {
                             if (pane == right.get()) shown.push_back(letter);
                         });
    }
    bool ConnectToDrive(ESrvTypes pathType, const char* folder) {
        CServerInfo record = Record();
        record.remote = CString(plat::UString::FromUTF8(folder).value_or(plat::UString()));
        factory.prepare = [pathType](ScriptedEngine& engine) { engine.SetPathType(pathType); };
        return ConnectAndList(record);
    }
    // Answers the drive sheet with `code` and `typed`; the commands it ran.
    std::vector<int> Answer(int code, const char* typed) {
        const std::size_t before = Engine().Ran().size();
        face.script(seams::SheetAnswer{code, QString::fromLatin1(typed), {}, false, {}});
        command.Ask(*right);
        EXPECT_TRUE(WaitIdle());
        const std::vector<int> ran = Engine().Ran();
        return std::vector<int>(ran.begin() + long(before), ran.end());
    }

    std::vector<QString> shown;
    DosDriveCommand command{*layer};
};

TEST_F(DosDrive, TheButtonShowsTheDriveOnlyOnAServerWithDosPaths) {
    ASSERT_TRUE(ConnectToDrive(kSrvTypeUnix, "/d:x"));
    EXPECT_TRUE(shown.empty());
    ASSERT_TRUE(ConnectToDrive(kSrvTypeDOS, "D:\\data"));
    EXPECT_EQ(shown, (std::vector<QString>{"D"}));
    browser::NFileBrowser* pane = right.get();
    layer->SetDisconnectedState(pane);
    EXPECT_EQ(shown, (std::vector<QString>{"D", ""}));
}

TEST_F(DosDrive, TheSheetOpensTheTypedDrivesRootAndCancelOrNothingTypedKeepsTheFolder) {
    ASSERT_TRUE(ConnectToDrive(kSrvTypeDOS, "D:\\data"));
    EXPECT_TRUE(Answer(seams::kSheetCancel, "e").empty());
    EXPECT_TRUE(Answer(seams::kSheetOK, "").empty());
    ASSERT_EQ(face.asked.size(), 2u);
    EXPECT_EQ(face.asked[0].text, QStringLiteral("D"));
    EXPECT_EQ(right->RemotePath(), QStringLiteral("D:\\data"));

    const std::vector<int> ran = Answer(seams::kSheetOK, "e");
    ASSERT_FALSE(ran.empty());
    EXPECT_EQ(ran.front(), cmdCwd);
    EXPECT_EQ(right->RemotePath(), QStringLiteral("e:\\"));
    EXPECT_EQ(shown.back(), QStringLiteral("E"));
}

// A DOS server whose folder names no drive: its paths are Unix ones when
// the folder starts at "/", else not known, and no button shows.
TEST_F(DosDrive, AFolderWithoutADriveTakesTheServerOffDosPaths) {
    const struct {
        const char* folder;
        ESrvTypes after;
    } cases[] = {{"/pub", kSrvTypeUnix}, {"data", kSrvTypeGuess}, {"C:\\data", kSrvTypeDOS}};
    for (const auto& c : cases) {
        ASSERT_TRUE(ConnectToDrive(kSrvTypeDOS, c.folder)) << c.folder;
        EXPECT_EQ(right->Ftp()->PathType(), c.after) << c.folder;
        EXPECT_EQ(layer->StateOf(right.get()).driveLetter.isEmpty(), c.after != kSrvTypeDOS) << c.folder;
    }
}

TEST_F(DosDrive, ALocalPaneAsksNothing) {
    command.Ask(*left);
    EXPECT_TRUE(face.asked.empty());
}

}  // namespace
