// Server > Synchronize… as the user meets it: the sheet for the server pane's
// folder and the local folder beside it, the plan's counts before anything
// is sent, the run in the server pane; a second run finds nothing to send,
// and the choices made come back in the next sheet.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "RunningProgram.h"
#include "app/PaneCommands.h"
#include "seams/SheetRequest.h"
#include "services/NPrefs.h"
#include "services/ui/NSynchroSheet.h"
#include "services/ui/SheetParts.h"
#include "support/MainThreadStats.h"
#include "support/ServerFolder.h"
#include "support/TestServers.h"

namespace programtest {
namespace {

namespace fs = std::filesystem;

// The local tree: files at the top, in a folder and in a folder within it.
const std::map<std::string, std::string> kTree = {
    {"top.txt", "at the top\n"},
    {"sub/inner.txt", "one level down\n"},
    {"sub/deep/deepest.txt", std::string(70000, 'd')},
};
constexpr int kListOnly = 2;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Every file below `root` by its relative path, with its bytes.
std::map<std::string, std::string> FilesBelow(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file()) files[fs::relative(entry.path(), root).string()] = ReadAll(entry.path());
    return files;
}

class SynchroOnServer : public testing::Test {
protected:
    void SetUp() override {
        OSTREL_REQUIRE_SERVER("vsftpd");
        fFolder = std::make_unique<testsupport::ServerFolder>(server, "synchro");
        ASSERT_TRUE(fFolder->ok()) << fFolder->error();
        fLocal = home.path() + "/tree";
        for (const auto& [name, bytes] : kTree) {
            fs::create_directories((fs::path(fLocal) / name).parent_path());
            std::ofstream(fs::path(fLocal) / name, std::ios::binary) << bytes;
        }
    }

    // Chooses Server > Synchronize… as the menu shows it; the sheet that opens.
    NSynchroSheet* OpenSheet(RunningProgram& program) {
        QAction* item = program.Window().findChild<QAction*>(QStringLiteral("synchronizeAction"));
        if (!item) return nullptr;
        auto* menu = program.Window().findChild<QMenu*>(QStringLiteral("serverMenu"));
        if (!menu) return nullptr;
        program.Window().Panes().Commands().MakeCurrent(program.Right());
        // Once both panes have settled (a re-list, the local pane's reading) the item is available.
        const bool enabled = program.Serve([&] {
            emit menu->aboutToShow();
            const bool shown = item->isEnabled();
            emit menu->aboutToHide();
            return shown && program.RemoteIdle();
        });
        EXPECT_TRUE(enabled) << "a server folder with a local one beside it can be synchronised";
        item->trigger();
        NSynchroSheet* sheet = nullptr;
        if (!program.Serve([&] {
                for (NSynchroSheet* shown : program.Window().findChildren<NSynchroSheet*>())
                    if (shown->isVisible()) sheet = shown;
                return sheet != nullptr;
            }))
            return nullptr;
        return sheet;
    }
    // The plan's question once the comparison ended, its text in `text`.
    QDialog* PlanQuestion(RunningProgram& program, QString& text) {
        QDialog* question = nullptr;
        if (!program.Serve([&] {
                for (QDialog* dialog : program.Window().findChildren<QDialog*>(QStringLiteral("Question")))
                    if (dialog->isVisible()) question = dialog;
                return question != nullptr;
            }))
            return nullptr;
        for (QLabel* label : question->findChildren<QLabel*>()) text += label->text();
        return question;
    }
    static void Press(QWidget* sheet, int tag) {
        auto* button = qobject_cast<QPushButton*>(SheetParts::FindTagged(sheet, tag));
        ASSERT_NE(button, nullptr);
        button->click();
    }

    testsupport::TempHome home;
    OffscreenApp app;
    testsupport::TestServer server = testsupport::FindTestServer("vsftpd").value_or(testsupport::TestServer{});
    std::unique_ptr<testsupport::ServerFolder> fFolder;
    std::string fLocal;
};

TEST_F(SynchroOnServer, ALocalTreeGoesUpOnceAndASecondRunSendsNothing) {
    RunningProgram program(home, {URLOf("ftp", server.user, server.password, server.port, fFolder->name())});
    ASSERT_TRUE(program.Serve([&] { return program.RemoteIdle(); }));
    ASSERT_TRUE(program.Left().OpenLocalFolder(fLocal, std::string()));
    ASSERT_TRUE(program.PanesShown());
    program.Window().Panes().Commands().MakeCurrent(program.Right());

    NSynchroSheet* sheet = OpenSheet(program);
    ASSERT_NE(sheet, nullptr);
    sheet->DirectionButton(seams::SynchroChoices::kUpload)->click();
    sheet->SizeOnlyBox()->setChecked(false);
    sheet->SubfoldersBox()->setChecked(true);
    // Files newer on the server are only listed: nothing comes down on an upload.
    sheet->ChoiceBox(3)->setCurrentIndex(kListOnly);
    QDir().mkpath(QStringLiteral(OSTREL_SCREENSHOT_DIR));
    sheet->grab().save(QStringLiteral(OSTREL_SCREENSHOT_DIR "/synchro-sheet.png"));
    // The local folder is looked for on a worker, never by the window (it may hang).
    ASSERT_TRUE(testsupport::MainThreadKnown());
    testsupport::WatchMainThreadStats(fLocal);
    Press(sheet, seams::kSheetOK);

    // The top file and the folder go up; nothing is fetched or removed.
    QString plan;
    QDialog* question = PlanQuestion(program, plan);
    ASSERT_NE(question, nullptr);
    const std::vector<std::string> looked = testsupport::MainThreadStatsNoted();
    testsupport::WatchMainThreadStats(std::string());
    EXPECT_EQ(looked, std::vector<std::string>{});
    EXPECT_TRUE(plan.contains(QStringLiteral("0 to download, 2 to upload, 0 to remove"))) << plan.toStdString();
    EXPECT_TRUE(fs::is_empty(fFolder->local())) << "nothing is sent before the plan is accepted";
    Press(question, seams::kSheetOK);
    ASSERT_TRUE(program.Serve([&] { return program.RemoteIdle() && FilesBelow(fFolder->local()).size() == kTree.size(); }));
    EXPECT_EQ(FilesBelow(fFolder->local()), FilesBelow(fLocal));
    // The server pane shows what arrived.
    ASSERT_TRUE(program.Serve([&] { return program.Right().GetRowNamed(QStringLiteral("top.txt")) != nullptr; }));

    // The choices were kept as the preferences name them.
    ASSERT_NE(gPrefs, nullptr);
    EXPECT_EQ(gPrefs->SynchroType(), seams::SynchroChoices::kUpload);
    std::int32_t c1 = 0, c2 = 0, c3 = 0, c4 = 0;
    gPrefs->SynchroCombosSL(&c1, &c2, &c3, &c4);
    EXPECT_EQ(std::vector<int>({c1, c2, c3, c4}), std::vector<int>({1, 1, 0, kListOnly}));
    EXPECT_FALSE(gPrefs->IgnoreDate());
    EXPECT_TRUE(gPrefs->SubDirs());

    // Again: the sheet offers the same choices, and the comparison finds nothing to send.
    const auto sentAt = fs::last_write_time(fFolder->local("sub/deep/deepest.txt"));
    sheet = OpenSheet(program);
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->DirectionButton(seams::SynchroChoices::kUpload)->isChecked());
    EXPECT_EQ(sheet->ChoiceBox(3)->currentIndex(), kListOnly);
    EXPECT_EQ(sheet->ChoiceBox(0)->currentIndex(), 1);
    EXPECT_FALSE(sheet->SizeOnlyBox()->isChecked());
    EXPECT_TRUE(sheet->SubfoldersBox()->isChecked());
    Press(sheet, seams::kSheetOK);
    QString again;
    question = PlanQuestion(program, again);
    ASSERT_NE(question, nullptr);
    EXPECT_TRUE(again.contains(QStringLiteral("already agree"))) << again.toStdString();
    Press(question, seams::kSheetOK);
    ASSERT_TRUE(program.Serve([&] { return program.RemoteIdle(); }));
    EXPECT_EQ(fs::last_write_time(fFolder->local("sub/deep/deepest.txt")), sentAt);
    EXPECT_EQ(FilesBelow(fFolder->local()), FilesBelow(fLocal));
}

}  // namespace
}  // namespace programtest
