// The Edit command (F4) in the program as the user runs it: a remote file of
// the test vsftpd is downloaded into a temporary copy and opened in a
// stand-in editor, whose quick saves go back once through the transfer queue;
// the copy goes when the editor ends.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTreeView>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "RunningProgram.h"
#include "app/ProgramEditor.h"
#include "app/TransferQueueHost.h"
#include "window/NExtEditor.h"
#include "queue/NMTM.h"
#include "queue/NMTMRow.h"
#include "queue/ui/NMTMWindow.h"
#include "queue/RowStates.h"
#include "services/NPrefs.h"
#include "support/ServerFolder.h"
#include "support/TestServers.h"
#include "tools/ui/NFindFile.h"
#include "app/DocumentPanes.h"
#include "app/PaneCommands.h"
#include "window/PaneNavigation.h"

namespace programtest {
namespace {

// Drives the Edit command end to end with shell scripts in the editor's place. A script notes the
// path it was given in a file beside itself, and the test reads that note to learn where the copy
// lies. The tests choose a file through a pane or the finder, then let the program run until the
// note is there or the queue's row has ended. Marker files beside the script, such as its name
// with .quit added, steer it while it runs. One test leaves the editor out and downloads by double
// click instead.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Saves the way many editors do (a new file renamed over the old one), three
// times at once, then runs until told to quit or its folder is gone.
void WriteStubEditor(const std::string& path) {
    // $0 is the script's own path, so the note and the quit marker lie beside it in the test's
    // home. Each pass copies the file as the last pass left it and adds one line, so "x" becomes
    // "x, saved 1", then "x, saved 1, saved 2", and the third pass holds all three. The loop also
    // ends when the script itself is gone, so a test that stops early leaves no process behind.
    std::ofstream(path) << "#!/bin/sh\n"
                           "f=\"$1\"\n"
                           "echo \"$f\" > \"$0.opened\"\n"
                           "for i in 1 2 3; do { cat \"$f\"; echo \"saved $i\"; } > \"$f.new\"; mv \"$f.new\" \"$f\"; done\n"
                           "while [ ! -e \"$0.quit\" ] && [ -e \"$0\" ]; do sleep 0.05; done\n";
    // A new file has no execute permission, so the script could not be started without this. The
    // stream above is a temporary and closes at the end of its statement; a script still open for
    // writing may be refused by the system when it is run.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// Notes each file it is given and runs until told to quit or its folder is gone.
void WriteWatchingEditor(const std::string& path) {
    // The note is appended to, not replaced as in the saving editor: one line for each start, so
    // the number of lines is the number of files opened.
    std::ofstream(path) << "#!/bin/sh\n"
                           "echo \"$1\" >> \"$0.opened\"\n"
                           "while [ ! -e \"$0.quit\" ] && [ -e \"$0\" ]; do sleep 0.05; done\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// A file that is not there yet gives no lines rather than an error, so a wait can ask again and
// again before the editor has started.
std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Shared by the tests that need only the FTP server. They make their own server folder and
// program, because the files have to be in place before the pane lists them.
class EditOnServer : public testing::Test {
protected:
    void SetUp() override { OSTREL_REQUIRE_SERVER("vsftpd"); }
    testsupport::TempHome home;
    OffscreenApp app;
    // Members are built before SetUp has checked for the server, so a missing one must give an
    // empty record here; taking the value of an empty optional would throw first.
    testsupport::TestServer server = testsupport::FindTestServer("vsftpd").value_or(testsupport::TestServer{});
};

}  // namespace

// The same for every protocol whose server the test command starts without a question first.
class EditOnEachServer : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override { OSTREL_REQUIRE_SERVER(GetParam()); }
    // The URL of the test's folder on the server.
    std::string URL(const testsupport::ServerFolder& folder) const {
        // A server without a path is addressed by FTP, one with a path by WebDAV. In the second
        // case the user, password and folder name are percent-encoded, so that a password such as
        // "a@b" goes in as "a%40b" and does not end the login part early. The server's path goes
        // in as it stands.
        if (server.path.empty()) return URLOf("ftp", server.user, server.password, server.port, folder.name());
        const auto part = [](const std::string& text) {
            return QUrl::toPercentEncoding(QString::fromStdString(text)).toStdString();
        };
        return "dav://" + part(server.user) + ":" + part(server.password) + "@127.0.0.1:" +
               std::to_string(server.port) + server.path + part(folder.name()) + "/";
    }
    testsupport::TempHome home;
    OffscreenApp app;
    testsupport::TestServer server = testsupport::FindTestServer(GetParam()).value_or(testsupport::TestServer{});
};

// Follows one file through its whole life: download, three saves, one upload, the editor's end,
// the question at the quit and the removal of the copy. The steps build on each other, and the row
// count is checked again at the end to show that the quit queued nothing more.
TEST_P(EditOnEachServer, F4OpensARemoteFileAndThreeQuickSavesUploadOnceAndTheCopyGoesAtTheQuit) {
    testsupport::ServerFolder folder(server, "edit");
    ASSERT_TRUE(folder.ok()) << folder.error();
    ASSERT_TRUE(folder.writeFile("notes.txt", "first line\n"));
    const std::string editor = home.path() + "/editor.sh";
    WriteStubEditor(editor);

    RunningProgram program(home, {URL(folder)});
    ASSERT_TRUE(gPrefs);
    // Set once the program is built, which is when the preferences are known to exist, and before
    // F4, which needs the editor's path.
    gPrefs->SetEditor(plat::UString::Lit(editor));
    ASSERT_TRUE(program.Serve([&] { return program.RemoteIdle() && program.Right().GetRowNamed("notes.txt"); }));
    ASSERT_TRUE(program.Select(false, QStringLiteral("notes.txt")));
    QTest::keyClick(&program.RightOutline(), Qt::Key_F4);

    // All three lines have to arrive: an upload that took the first save alone would end at "saved
    // 1".
    const std::string expected = "first line\nsaved 1\nsaved 2\nsaved 3\n";
    NMTM& queue = program.Get().Queue().Queue();
    // Both conditions are needed. The content can be on the server before the row is marked
    // finished, and a finished row alone does not show which of the saves it carried.
    ASSERT_TRUE(program.Serve([&] {
        return !queue.Rows().empty() && queue.Rows().back()->State() == kRowFinished &&
               ReadAll(folder.local("notes.txt")) == expected;
    })) << "the server holds \"" << ReadAll(folder.local("notes.txt")) << "\"";
    std::string copy = ReadAll(editor + ".opened");
    ASSERT_FALSE(copy.empty()) << "the editor was started with the copy";
    // The script's echo ends the path with a line break, which is no part of the file name.
    copy.pop_back();
    // In the cache folder, which the system does not empty at log-out as it does the runtime folder.
    EXPECT_EQ(copy.rfind(home.path() + "/cache/Ostrel/Edited/", 0), 0u) << copy;
    // The mask leaves the permission bits alone, and they must be exactly 0700: the folder holding
    // the copy is open to its owner and to nobody else.
    EXPECT_EQ(std::filesystem::status(std::filesystem::path(copy).parent_path()).permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    EXPECT_EQ(ReadAll(copy), expected);
    // One settled save, one upload row.
    ASSERT_TRUE(program.Serve([&] { return program.RemoteIdle(); }));
    // Counted only when the pane is idle, so that an upload still under way for an earlier save
    // would have had its row by now.
    EXPECT_EQ(queue.Rows().size(), 1u);

    // The editor's end says nothing: many editors end at once and keep the file in a window.
    std::ofstream(editor + ".quit") << "";
    // The condition never holds, so this simply lets the program run for two seconds. The script
    // looks for its marker every 0.05 seconds and has ended well within that time, so a copy
    // removed at the editor's end would be noticed.
    program.Serve([] { return false; }, 2.0);
    EXPECT_TRUE(std::filesystem::exists(copy));
    // The quit asks first, then the copy goes.
    int ended = 0;
    QObject::connect(&program.Get(), &Program::ending, [&] { ++ended; });
    // The quit is put off, not done: the call returns false while the question is open, and the
    // program ends only after the Yes below.
    EXPECT_FALSE(program.Quit());
    QDialog* question = program.QuitQuestion();
    ASSERT_NE(question, nullptr);
    QPushButton* yes = RunningProgram::Button(*question, "BtnYes");
    ASSERT_NE(yes, nullptr);
    yes->click();
    ASSERT_TRUE(program.Serve([&] { return ended == 1; }, 5.0)) << "the program ends";
    EXPECT_TRUE(std::filesystem::exists(copy)) << "until the program's last step";
    // The test takes this last step itself, so the copy can be looked at both before and after it.
    program.Get().Editor().Quit();
    EXPECT_FALSE(std::filesystem::exists(copy)) << "the copy goes at the quit";
    EXPECT_EQ(queue.Rows().size(), 1u);
}

// The server's name becomes the end of each test's name. GoogleTest takes only letters, digits and
// underscores there, so a server name with a hyphen would need changing first.
INSTANTIATE_TEST_SUITE_P(Servers, EditOnEachServer, ::testing::Values("vsftpd", "davbasic"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

TEST_F(EditOnServer, EditOnAFindHitInASubFolderSendsTheSaveBackIntoThatFolder) {
    testsupport::ServerFolder folder(server, "edithit");
    ASSERT_TRUE(folder.ok()) << folder.error();
    ASSERT_TRUE(folder.writeFile("inner/deep.txt", "found\n"));
    const std::string editor = home.path() + "/editor.sh";
    WriteStubEditor(editor);
    RunningProgram program(home, {URLOf("ftp", server.user, server.password, server.port, folder.name())});
    ASSERT_TRUE(gPrefs);
    gPrefs->SetEditor(plat::UString::Lit(editor));
    ASSERT_TRUE(program.Serve([&] { return program.RemoteIdle() && program.Right().GetRowNamed("inner"); }));
    // The finder has to search the server, not the local side, so the right pane gets the focus
    // and the events are handled before the action is triggered. The check that it is no local
    // finder guards this step.
    program.RightOutline().setFocus();
    QApplication::processEvents();
    program.Window().findChild<QAction*>(QStringLiteral("toolFind"))->trigger();
    NFindFile* finder = program.Window().findChild<NFindFile*>();
    ASSERT_NE(finder, nullptr);
    ASSERT_FALSE(finder->IsLocalFinder());
    finder->findChild<QComboBox*>(QStringLiteral("iSearchFor"))->setCurrentText(QStringLiteral("deep.txt"));
    finder->Start();
    // The search runs through the pane's session, so both the finder and the pane must be done
    // before the hits are read.
    ASSERT_TRUE(program.Serve([&] { return !finder->Finding() && program.RemoteIdle(); }));
    ASSERT_EQ(finder->ShownHits(), QStringList{QStringLiteral("inner/deep.txt")});
    auto* results = finder->findChild<QTreeView*>(QStringLiteral("iTBrowser"));
    // The button acts on a chosen hit, so the only one is made current before the button is
    // checked and clicked.
    results->setCurrentIndex(results->model()->index(0, 0));
    auto* edit = finder->findChild<QPushButton*>(QStringLiteral("findEdit"));
    ASSERT_TRUE(edit && edit->isEnabled());
    edit->click();

    const std::string expected = "found\nsaved 1\nsaved 2\nsaved 3\n";
    NMTM& queue = program.Get().Queue().Queue();
    // The hit lies one folder below the one the pane shows. The upload has to use the hit's own
    // folder: had it used the pane's, this file would keep its old text and a second deep.txt
    // would turn up above it.
    ASSERT_TRUE(program.Serve([&] {
        return !queue.Rows().empty() && queue.Rows().back()->State() == kRowFinished &&
               ReadAll(folder.local("inner/deep.txt")) == expected;
    })) << "the server holds \"" << ReadAll(folder.local("inner/deep.txt")) << "\"";
    EXPECT_FALSE(std::filesystem::exists(folder.local("deep.txt"))) << "nothing lands in the pane's own folder";
    std::ofstream(editor + ".quit") << "";
}

TEST_F(EditOnServer, TwoSelectedFilesAndAFolderOpenTheTwoFilesOnly) {
    testsupport::ServerFolder folder(server, "edit-two");
    ASSERT_TRUE(folder.ok()) << folder.error();
    ASSERT_TRUE(folder.writeFile("a.txt", "a\n"));
    ASSERT_TRUE(folder.writeFile("b.txt", "b\n"));
    ASSERT_TRUE(folder.makeFolder("sub"));
    ASSERT_TRUE(folder.writeFile("sub/inside.txt", "inside\n"));
    const std::string editor = home.path() + "/editor.sh";
    WriteWatchingEditor(editor);

    RunningProgram program(home, {URLOf("ftp", server.user, server.password, server.port, folder.name())});
    gPrefs->SetEditor(plat::UString::Lit(editor));
    ASSERT_TRUE(program.Serve([&] { return program.RemoteIdle() && program.Right().GetRowNamed("sub"); }));
    ASSERT_TRUE(program.Select(false, QStringLiteral("a.txt")));
    // These flags add to the selection, so a.txt, chosen just before, stays in it. The count of
    // three confirms that before F4 is sent.
    for (const char* name : {"b.txt", "sub"})
        program.RightOutline().selectionModel()->select(program.Right().IndexOfRow(program.Right().GetRowNamed(name)),
                                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_EQ(program.Right().SelectedRows().size(), 3u);
    QTest::keyClick(&program.RightOutline(), Qt::Key_F4);
    // Waits for two or more lines, not exactly two, so that a third file opened by mistake reaches
    // the exact check below instead of ending in a timeout.
    ASSERT_TRUE(program.Serve([&] { return Lines(editor + ".opened").size() >= 2 && program.RemoteIdle(); }));
    const std::vector<std::string> opened = Lines(editor + ".opened");
    ASSERT_EQ(opened.size(), 2u);
    std::vector<std::string> names;
    for (const std::string& path : opened) {
        names.push_back(std::filesystem::path(path).filename().string());
        // The copy is compared with the server file of the same name, so two copies with their
        // contents exchanged would fail even though both names are right.
        EXPECT_EQ(ReadAll(path), ReadAll(folder.local(names.back()))) << path;
    }
    // Two editors run side by side and either may write its note first, so the order is taken out
    // of the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_TRUE(program.Get().Queue().Queue().Rows().empty()) << "nothing was saved, nothing goes back";
    // The download's last time left and bar do not stay behind in the pane's status.
    EXPECT_TRUE(program.Right().Status().timeText.isEmpty()) << program.Right().Status().timeText.toStdString();
    // Only "running without a figure" may stay: the window hides that once the pane is idle.
    const std::optional<int> progress = program.Right().Status().progress;
    // No figure at all passes, and so does a negative one. A figure left standing, be it 0 or 100,
    // fails.
    EXPECT_TRUE(!progress || *progress < 0) << *progress;
    std::ofstream(editor + ".quit") << "";
    // Ends the edits without going through the quit and its question; both copies must be gone as
    // soon as this returns.
    program.Get().Editor().Editor().EndAll();
    EXPECT_FALSE(std::filesystem::exists(opened[0]));
    EXPECT_FALSE(std::filesystem::exists(opened[1]));
}

// The double click's other action (Alt) on a remote file: with the default
// preference (a double click downloads) it edits the file, as F4 does.
TEST_F(EditOnServer, AltDoubleClickOnARemoteFileOpensItInTheEditor) {
    testsupport::ServerFolder folder(server, "edit-alt");
    ASSERT_TRUE(folder.ok()) << folder.error();
    ASSERT_TRUE(folder.writeFile("alt.txt", "alt\n"));
    ASSERT_TRUE(folder.writeFile("other.txt", "other\n"));
    const std::string editor = home.path() + "/editor.sh";
    WriteWatchingEditor(editor);
    RunningProgram program(home, {URLOf("ftp", server.user, server.password, server.port, folder.name())});
    gPrefs->SetEditor(plat::UString::Lit(editor));
    gPrefs->SetDblClickRFile(2);
    ASSERT_TRUE(program.Serve([&] { return program.RemoteIdle() && program.Right().GetRowNamed("alt.txt"); }));
    // Another row selected: the clicked one is what opens.
    ASSERT_TRUE(program.Select(false, QStringLiteral("other.txt")));
    // The last argument asks for the double click's other action; the same call without it
    // downloads, as the next test shows. The row is passed in directly, so the selection, which is
    // on other.txt, must not decide what opens.
    ASSERT_TRUE(program.Window().Panes().Commands().Navigation().OpenRow(
        &program.Right(), program.Right().GetRowNamed("alt.txt"), true));
    ASSERT_TRUE(program.Serve([&] { return !Lines(editor + ".opened").empty() && program.RemoteIdle(); }));
    const std::vector<std::string> opened = Lines(editor + ".opened");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(std::filesystem::path(opened[0]).filename(), "alt.txt");
    EXPECT_EQ(ReadAll(opened[0]), "alt\n");
    EXPECT_TRUE(program.Get().Queue().Queue().Rows().empty()) << "an edit, not a download";
    std::ofstream(editor + ".quit") << "";
    program.Get().Editor().Editor().EndAll();
}

// A double click on a remote file with no local folder beside it (the other
// pane lists the volumes) downloads into the preferences' download folder;
// when that folder is missing it says so and downloads nothing.
TEST_F(EditOnServer, ADoubleClickWithNoLocalFolderBesideItUsesTheDownloadFolderOrSaysWhy) {
    testsupport::ServerFolder folder(server, "dbl-nolocal");
    ASSERT_TRUE(folder.ok()) << folder.error();
    ASSERT_TRUE(folder.writeFile("fetch.txt", "fetched\n"));
    RunningProgram program(home, {URLOf("ftp", server.user, server.password, server.port, folder.name())});
    gPrefs->SetDblClickRFile(2);
    ASSERT_TRUE(program.Serve([&] { return program.RemoteIdle() && program.Right().GetRowNamed("fetch.txt"); }));
    PaneNavigation& navigation = program.Window().Panes().Commands().Navigation();
    // An empty path leads to the list of volumes, which leaves the left pane without a folder a
    // download could go to.
    ASSERT_TRUE(navigation.OpenFolder(&program.Left(), QString()));
    ASSERT_TRUE(program.Serve([&] { return program.Left().ShowsVolumeList() && !program.Left().LocalReadsPending(); }));

    const std::string downloads = home.path() + "/my downloads";
    gPrefs->SetDefDownPath(*plat::UString::FromUTF8(downloads));
    // Missing: a notice naming the file, and nothing queued (the folder is looked for on a worker).
    navigation.OpenRow(&program.Right(), program.Right().GetRowNamed("fetch.txt"));
    QDialog* notice = nullptr;
    ASSERT_TRUE(program.Serve([&] {
        // Dialogs of this name may exist without being shown, so only a visible one counts as the
        // notice.
        for (QDialog* dialog : program.Window().findChildren<QDialog*>(QStringLiteral("Question")))
            if (dialog->isVisible()) notice = dialog;
        return notice != nullptr;
    }));
    // The notice may spread its words over several labels, so all of them are joined before the
    // file's name is looked for.
    QString texts;
    for (QLabel* label : notice->findChildren<QLabel*>()) texts += label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("fetch.txt"))) << texts.toStdString();
    EXPECT_TRUE(program.Get().Queue().Queue().Rows().empty());
    QPushButton* ok = RunningProgram::Button(*notice, "BtnOK");
    ASSERT_NE(ok, nullptr);
    ok->click();
    // The second attempt starts only after the notice is closed and the pane is idle, so the two
    // cannot mix.
    ASSERT_TRUE(program.Serve([&] { return !notice->isVisible() && program.RemoteIdle(); }));

    // There: the file goes into it.
    ASSERT_TRUE(std::filesystem::create_directory(downloads));
    // A missing folder was replaced by the desktop's own: the one set again.
    gPrefs->SetDefDownPath(*plat::UString::FromUTF8(downloads));
    ASSERT_TRUE(navigation.OpenRow(&program.Right(), program.Right().GetRowNamed("fetch.txt")));
    NMTM& queue = program.Get().Queue().Queue();
    // The queue was empty after the first attempt, so the row that finishes here belongs to the
    // second one.
    ASSERT_TRUE(program.Serve([&] {
        return !queue.Rows().empty() && queue.Rows().back()->State() == kRowFinished;
    }));
    EXPECT_EQ(ReadAll(downloads + "/fetch.txt"), "fetched\n");
}

// The server refuses the save: the copy is all there is of it, so it stays
// after the editor ended, and the notice says where it is.
TEST_F(EditOnServer, ASaveTheServerRefusesKeepsTheCopyAndSaysWhere) {
    testsupport::ServerFolder folder(server, "edit-refused");
    ASSERT_TRUE(folder.ok()) << folder.error();
    ASSERT_TRUE(folder.writeFile("notes.txt", "first line\n"));
    const std::string editor = home.path() + "/editor.sh";
    // This editor holds its single save until the .go marker appears. That gives the test time to
    // take the write permission away after the download and before the save.
    std::ofstream(editor) << "#!/bin/sh\n"
                             "echo \"$1\" > \"$0.opened\"\n"
                             "while [ ! -e \"$0.go\" ] && [ -e \"$0\" ]; do sleep 0.05; done\n"
                             "{ cat \"$1\"; echo saved; } > \"$1.new\"; mv \"$1.new\" \"$1\"\n"
                             "while [ ! -e \"$0.quit\" ] && [ -e \"$0\" ]; do sleep 0.05; done\n";
    std::filesystem::permissions(editor, std::filesystem::perms::owner_all);

    RunningProgram program(home, {URLOf("ftp", server.user, server.password, server.port, folder.name())});
    gPrefs->SetEditor(plat::UString::Lit(editor));
    ASSERT_TRUE(program.Serve([&] { return program.RemoteIdle() && program.Right().GetRowNamed("notes.txt"); }));
    ASSERT_TRUE(program.Select(false, QStringLiteral("notes.txt")));
    QTest::keyClick(&program.RightOutline(), Qt::Key_F4);
    ASSERT_TRUE(program.Serve([&] { return !ReadAll(editor + ".opened").empty() && program.RemoteIdle(); }));
    std::string copy = ReadAll(editor + ".opened");
    copy.pop_back();
    // From now on the server's user may not write there.
    namespace fs = std::filesystem;
    const auto readOnly = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                          fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    // Both are needed: the file's own permission stops its content being overwritten, the folder's
    // stops a new file being made there or renamed into its place.
    fs::permissions(folder.local("notes.txt"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(folder.local(), readOnly);
    std::ofstream(editor + ".go") << "";

    NMTM& queue = program.Get().Queue().Queue();
    QPushButton* cancel = nullptr;
    // The refusal can show in two ways, as a question with a Cancel button or as a row that has
    // failed already, and the wait accepts either.
    ASSERT_TRUE(program.Serve([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* button = top->findChild<QPushButton*>(QStringLiteral("BtnCancel")); button && button->isVisible())
                cancel = button;
        return cancel != nullptr || (!queue.Rows().empty() && queue.Rows().back()->State() == kRowFailed);
    })) << "the upload was refused";
    if (cancel) cancel->click();
    // Cancelling takes a moment to reach the row, so its end is waited for. Any end but a finished
    // one will do, since the cancel need not leave the row as failed.
    ASSERT_TRUE(program.Serve([&] { return !queue.Rows().empty() && HasEnded(queue.Rows().back()->State()); }));
    EXPECT_NE(queue.Rows().back()->State(), kRowFinished);

    // Told while the editor still runs, not when it ends.
    QMessageBox* notice = nullptr;
    ASSERT_TRUE(program.Serve([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == QLatin1String("editCopyKeptNotice") && top->isVisible())
                notice = qobject_cast<QMessageBox*>(top);
        return notice != nullptr;
    })) << "the user is told the copy stays";
    EXPECT_TRUE(notice->text().contains(QString::fromStdString(copy))) << notice->text().toStdString();
    // The failed row came forward with it: the queue's window shows, the row chosen in its tasks.
    QWidget& queueWindow = program.Get().Queue().Window();
    EXPECT_TRUE(queueWindow.isVisible());
    auto* tasks = queueWindow.findChild<QTableView*>(QStringLiteral("taskTable"));
    ASSERT_NE(tasks, nullptr);
    EXPECT_TRUE(tasks->isVisible());
    // The row's place in the queue serves as its row number in the table, so the table has to list
    // the tasks in the queue's order.
    const int failed = queue.IndexOf(*queue.Rows().back());
    EXPECT_TRUE(tasks->selectionModel()->isRowSelected(failed, QModelIndex())) << "row " << failed;
    std::ofstream(editor + ".quit") << "";
    EXPECT_TRUE(fs::exists(copy));
    // Together these two show what is at stake: the saved line exists in the copy alone, while the
    // server still has the old text.
    EXPECT_EQ(ReadAll(copy), "first line\nsaved\n");
    EXPECT_EQ(ReadAll(folder.local("notes.txt")), "first line\n");
    fs::create_directories(OSTREL_SCREENSHOT_DIR);
    notice->grab().save(QStringLiteral(OSTREL_SCREENSHOT_DIR "/edit-copy-kept-notice.png"));
    // Gives the folder back its write permission (0755), without which the file in it could not be
    // deleted afterwards. The file may stay read-only, as deleting asks only for the folder's
    // permission.
    fs::permissions(folder.local(), fs::perms::owner_all | readOnly);
}

TEST(EditLocal, F4OpensALocalFileWhereItIsAndTheQuitLeavesIt) {
    testsupport::TempHome home;
    OffscreenApp app;
    const std::string file = home.path() + "/mine.txt";
    std::ofstream(file) << "mine\n";
    const std::string editor = home.path() + "/editor.sh";
    WriteWatchingEditor(editor);
    RunningProgram program(home);
    gPrefs->SetEditor(plat::UString::Lit(editor));
    ASSERT_TRUE(program.Serve([&] { return program.Left().GetRowNamed("mine.txt") != nullptr; }));
    ASSERT_TRUE(program.Select(true, QStringLiteral("mine.txt")));
    QTest::keyClick(&program.LeftOutline(), Qt::Key_F4);
    ASSERT_TRUE(program.Serve([&] { return !Lines(editor + ".opened").empty(); }));
    // The noted path must be the file's own. A temporary copy would have the same name but another
    // folder, and would fail here.
    EXPECT_EQ(Lines(editor + ".opened"), std::vector<std::string>{file});
    // The test writes the save itself, as the watching editor only waits.
    std::ofstream(file) << "saved in place\n";
    std::ofstream(editor + ".quit") << "";
    // A local file is no server's: the quit asks nothing for it, and leaves the file, the user's own.
    EXPECT_TRUE(program.Get().Editor().Editor().IsEdited(QString::fromStdString(file)));
    EXPECT_EQ(program.Get().Editor().Editor().RemoteEditCount(), 0u);
    program.Get().Editor().Editor().EndAll();
    EXPECT_EQ(ReadAll(file), "saved in place\n");
    EXPECT_TRUE(program.Get().Queue().Queue().Rows().empty());
}

TEST(EditLocal, F4OnAMemberOfAnArchiveOpensItsExtractedCopyAndLeavesTheArchive) {
    testsupport::TempHome home;
    OffscreenApp app;
    const std::string source = home.path() + "/src";
    std::filesystem::create_directories(source + "/docs");
    std::ofstream(source + "/docs/inside.txt") << "inside the archive\n";
    const std::string archive = home.path() + "/bundle.zip";
    // Zipped from inside the source folder, so the member is called docs/inside.txt and the pane
    // shows docs at the archive's top.
    const std::string command = "cd '" + source + "' && zip -q -r '" + archive + "' docs";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // Kept whole, so the comparison at the end notices any change to the archive, even one that
    // leaves its size the same.
    const std::string before = ReadAll(archive);
    const std::string editor = home.path() + "/editor.sh";
    WriteWatchingEditor(editor);

    RunningProgram program(home);
    gPrefs->SetEditor(plat::UString::Lit(editor));
    ASSERT_TRUE(program.Serve([&] { return program.Left().GetRowNamed("bundle.zip") != nullptr; }));
    ASSERT_TRUE(program.Select(true, QStringLiteral("bundle.zip")));
    // Return opens the archive and then the folder in it. Each level is listed in the background,
    // so its row must be waited for before it can be selected.
    QTest::keyClick(&program.LeftOutline(), Qt::Key_Return);
    ASSERT_TRUE(program.Serve([&] { return program.Left().ShowsArchive() && program.Left().GetRowNamed("docs"); }));
    ASSERT_TRUE(program.Select(true, QStringLiteral("docs")));
    QTest::keyClick(&program.LeftOutline(), Qt::Key_Return);
    ASSERT_TRUE(program.Serve([&] { return program.Left().GetRowNamed("inside.txt") != nullptr; }));
    ASSERT_TRUE(program.Select(true, QStringLiteral("inside.txt")));
    QTest::keyClick(&program.LeftOutline(), Qt::Key_F4);
    ASSERT_TRUE(program.Serve([&] { return !Lines(editor + ".opened").empty(); }));
    const std::vector<std::string> opened = Lines(editor + ".opened");
    ASSERT_EQ(opened.size(), 1u);
    // The extracted copy keeps the member's name, and its content proves that it was written out
    // before the editor got its path.
    EXPECT_EQ(std::filesystem::path(opened[0]).filename(), "inside.txt");
    EXPECT_EQ(ReadAll(opened[0]), "inside the archive\n");
    EXPECT_EQ(ReadAll(archive), before) << "the archive is left as it was";
    std::ofstream(editor + ".quit") << "";
}

}  // namespace programtest
