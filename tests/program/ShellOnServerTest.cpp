// What the program's shell does with the queue, as the user meets it: a
// file URL handed to the running program is downloaded into the folder the
// left pane shows, a URL for another server while both panes are connected
// opens a window of its own, Server > Download Item… fetches a named file into
// the folder its sheet names, and the quit while a download runs asks first.
#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "RunningProgram.h"
#include "SshTrust.h"
#include "app/NMain.h"
#include "app/PaneCommands.h"
#include "app/SideTabs.h"
#include "browser/ui/NTabs.h"
#include "app/TransferQueueHost.h"
#include "queue/NMTM.h"
#include "queue/NMTMRow.h"
#include "queue/QueueTexts.h"
#include "queue/RowStates.h"
#include "queue/ui/NMTMWindow.h"
#include "seams/Strings.h"
// This binary's stat calls are watched: the main thread never looks at a chosen folder itself.
#define OSTREL_MAIN_THREAD_STAT_HOOKS
#include "support/MainThreadStats.h"
#include "services/NAppHelp.h"
#include "services/ui/NDownloadItem.h"
#include "services/ui/SheetParts.h"
#include "support/ServerFolder.h"
#include "support/TestServers.h"

namespace programtest {
namespace {

// Large enough that the download from the rate-limited server still runs
// while the quit is asked and answered; sparse on the server, and the few
// megabytes that arrive before the stop are all the test writes.
constexpr std::uintmax_t kLongDownloadBytes = std::uintmax_t(1) << 30;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class ShellOnServer : public testing::Test {
protected:
    void SetUp() override {
        OSTREL_REQUIRE_SERVER("vsftpd");
        fFolder = std::make_unique<testsupport::ServerFolder>(server, "shell");
        ASSERT_TRUE(folder().ok()) << folder().error();
    }
    // The URL of `name` in the test's folder ("" for the folder itself).
    std::string URL(const std::string& name) const {
        std::string url = URLOf("ftp", server.user, server.password, server.port, folder().name());
        return url + name;
    }
    // The question the queue's window shows (the quit's, a refusal's), or none.
    QDialog* QuitQuestion(RunningProgram& program) { return program.QuitQuestion(); }
    QPushButton* Button(QDialog& question, const char* name) { return RunningProgram::Button(question, name); }

    void OpenURLPaths(const std::string& base, const std::string& remoteBase);
    // A program whose left pane shows `caseHome`'s "Downloads" (`downloads`), where a URL's
    // file goes; null when it did not come up.
    std::unique_ptr<RunningProgram> StartWithDownloads(testsupport::TempHome& caseHome, std::string& downloads) {
        downloads = caseHome.path() + "/Downloads";
        if (!std::filesystem::create_directory(downloads)) return nullptr;
        auto program = std::make_unique<RunningProgram>(caseHome);
        if (!program->Serve([&] { return !program->Get().Windows().Windows().empty(); }) ||
            !program->Left().OpenLocalFolder(downloads, std::string()) || !program->PanesShown())
            return nullptr;
        return program;
    }

    testsupport::TempHome home;
    OffscreenApp app;
    testsupport::TestServer server = testsupport::FindTestServer("vsftpd").value_or(testsupport::TestServer{});
    testsupport::ServerFolder& folder() { return *fFolder; }
    const testsupport::ServerFolder& folder() const { return *fFolder; }
    std::unique_ptr<testsupport::ServerFolder> fFolder;
};

TEST_F(ShellOnServer, AFileURLIsDownloadedIntoTheFolderTheLeftPaneShows) {
    ASSERT_TRUE(folder().writeFile("from a URL.txt", "fetched by its URL\n"));
    const std::string downloads = home.path() + "/Downloads";
    ASSERT_TRUE(std::filesystem::create_directory(downloads));
    RunningProgram program(home);
    ASSERT_TRUE(program.Serve([&] { return !program.Get().Windows().Windows().empty(); }));
    ASSERT_TRUE(program.Left().OpenLocalFolder(downloads, std::string()));
    ASSERT_TRUE(program.PanesShown());

    program.Get().Delegate().GURLEvent(URL("from%20a%20URL.txt"));
    NMTM& queue = program.Get().Queue().Queue();
    // The server is asked first whether the path is a folder.
    ASSERT_TRUE(program.Serve([&] { return queue.Rows().size() == 1u; })) << "the file became a queue row";
    ASSERT_TRUE(program.Serve([&] { return queue.Rows().front()->State() == kRowFinished; }));
    EXPECT_EQ(ReadAll(downloads + "/from a URL.txt"), "fetched by its URL\n");
    EXPECT_EQ(queue.Rows().size(), 1u);
}

// Server > Download Item… asks for the name and the folder: the named file
// is fetched into the folder the sheet ends with, not the one it offered first;
// the folder is looked for on a worker, never by the window (it may hang).
TEST_F(ShellOnServer, TheDownloadItemSheetFetchesTheNamedFileIntoTheChosenFolder) {
    ASSERT_TRUE(folder().writeFile("a.txt", "listed\n"));
    ASSERT_TRUE(folder().writeFile("named.txt", "fetched by its name\n"));
    const std::string chosen = home.path() + "/Chosen";
    ASSERT_TRUE(std::filesystem::create_directory(chosen));
    RunningProgram program(home, {URL("")});
    ASSERT_TRUE(program.Serve([&] { return !program.Get().Windows().Windows().empty(); }));
    ASSERT_TRUE(program.PanesShown());
    ASSERT_TRUE(program.Serve([&] { return program.RemoteIdle() && program.Right().GetRowNamed(QStringLiteral("a.txt")); }));
    program.Window().Panes().Commands().MakeCurrent(program.Right());

    auto* item = program.Window().findChild<QAction*>(QStringLiteral("downloadItemAction"));
    ASSERT_NE(item, nullptr);
    item->trigger();
    NDownloadItem* sheet = nullptr;
    ASSERT_TRUE(program.Serve([&] { return (sheet = program.Window().findChild<NDownloadItem*>()) != nullptr; }));
    EXPECT_FALSE(sheet->DestFolder().isEmpty());
    sheet->SrcField()->setText(QStringLiteral("named.txt"));
    auto* download = qobject_cast<QPushButton*>(SheetParts::FindTagged(sheet, seams::kSheetOK));
    ASSERT_NE(download, nullptr);
    ASSERT_TRUE(testsupport::MainThreadKnown());
    testsupport::WatchMainThreadStats(chosen);
    // The sheet shows the folder, and Download waits, until the pane's worker found it.
    sheet->SetDestFolder(QString::fromStdString(chosen));
    EXPECT_FALSE(download->isEnabled());
    ASSERT_TRUE(program.Serve([&] { return download->isEnabled(); }));
    EXPECT_EQ(sheet->DstField()->text(), QString::fromStdString(chosen));
    download->click();

    // The pane fetches it and lists its folder again when done.
    ASSERT_TRUE(program.Serve([&] { return std::filesystem::exists(chosen + "/named.txt") && program.RemoteIdle(); }));
    // The wait above looks at the file itself; the window must not have looked at the folder.
    std::vector<std::string> looked = testsupport::MainThreadStatsNoted();
    testsupport::WatchMainThreadStats(std::string());
    std::erase(looked, chosen + "/named.txt");
    EXPECT_EQ(looked, std::vector<std::string>{});
    EXPECT_EQ(ReadAll(chosen + "/named.txt"), "fetched by its name\n");
}

// A file URL's row is queued before the size is known: the server's size
// reaches the row while it runs and stays in its text at the end. A table
// over a small file and one large enough to be fetched in segments.
TEST_F(ShellOnServer, AFileURLsRowShowsTheFilesSizeFromTheServer) {
    struct SCase {
        const char* name;
        std::uintmax_t bytes;
    };
    const SCase cases[] = {{"small.txt", 12345}, {"large.bin", std::uintmax_t(3) << 20}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(folder().writeFile(c.name, std::string(std::size_t(c.bytes), 'z')));
        testsupport::TempHome caseHome;
        std::string downloads;
        const std::unique_ptr<RunningProgram> started = StartWithDownloads(caseHome, downloads);
        ASSERT_TRUE(started);
        RunningProgram& program = *started;
        program.Get().Delegate().GURLEvent(URL(c.name));
        NMTM& queue = program.Get().Queue().Queue();
        ASSERT_TRUE(program.Serve([&] { return queue.Rows().size() == 1u; }));
        ASSERT_TRUE(program.Serve([&] { return queue.Rows().front()->State() == kRowFinished; }));
        const NMTMRow& row = *queue.Rows().front();
        EXPECT_EQ(row.iSizeVal(), c.bytes);
        const QString size = QString::fromStdString(NAppHelp::ConvertSize(c.bytes));
        const QString text = RowStatusText(row, seams::DefaultStrings());
        EXPECT_TRUE(text.endsWith(size)) << text.toStdString() << " against " << size.toStdString();
        EXPECT_EQ(std::filesystem::file_size(downloads + "/" + c.name), c.bytes);
        queue.StopAll();
    }
}

// A URL without its last "/" may name a folder: the server decides. A
// folder opens in the pane, a file shows selected in its folder and is
// downloaded, a missing name fails in the queue; with the "/" the path is
// always a folder and nothing is downloaded. `base`: the URL of the test's
// folder without its last "/"; `remoteBase`: that folder as the server names it.
void ShellOnServer::OpenURLPaths(const std::string& base, const std::string& remoteBase) {
    ASSERT_TRUE(folder().writeFile("pub/inside.txt", "inside\n"));
    ASSERT_TRUE(folder().writeFile("notes.txt", "the notes\n"));
    enum EOutcome { kOpened, kDownloaded, kFailedRow, kNothing };
    struct SCase {
        const char* path;
        EOutcome outcome;
        const char* shownFolder;  // under the test's folder ("" for itself); null: not looked at
        const char* selected;     // the row selected in it, "" for any
    };
    const SCase cases[] = {
        {"pub", kOpened, "/pub", "inside.txt"},
        {"pub/", kOpened, "/pub", "inside.txt"},
        {"notes.txt", kDownloaded, "", "notes.txt"},
        {"notes.txt/", kNothing, nullptr, ""},
        {"gone", kFailedRow, "", ""},
        {"gone/", kNothing, nullptr, ""},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.path);
        testsupport::TempHome caseHome;
        std::string downloads;
        const std::unique_ptr<RunningProgram> started = StartWithDownloads(caseHome, downloads);
        ASSERT_TRUE(started);
        RunningProgram& program = *started;

        program.Get().Delegate().GURLEvent(base + "/" + c.path);
        NMTM& queue = program.Get().Queue().Queue();
        browser::NFileBrowser& right = program.Right();
        if (c.shownFolder) {
            const QString shown = QString::fromStdString(remoteBase + c.shownFolder);
            ASSERT_TRUE(program.Serve([&] {
                return right.Type() == browser::kPaneRemote && right.RemotePath() == shown && program.RemoteIdle();
            })) << "the pane shows " << right.RemotePath().toStdString();
            if (*c.selected) {
                EXPECT_EQ(program.RightOutline().currentIndex().data().toString(), QString::fromLatin1(c.selected));
            }
        }
        if (c.outcome == kDownloaded || c.outcome == kFailedRow) {
            ASSERT_TRUE(program.Serve([&] { return queue.Rows().size() == 1u; })) << "a queue row";
            const int end = c.outcome == kDownloaded ? kRowFinished : kRowFailed;
            // The server's refusal is asked over the queue's window; OK takes note of it.
            ASSERT_TRUE(program.Serve([&] {
                if (QDialog* refusal = QuitQuestion(program)) refusal->accept();
                return queue.Rows().front()->State() == end;
            })) << "row state " << queue.Rows().front()->State();
        } else {
            // Long enough for a download that should not come.
            program.Serve([] { return false; }, 1.0);
            EXPECT_TRUE(queue.Rows().empty()) << "nothing is downloaded";
        }
        if (c.outcome == kDownloaded) {
            EXPECT_EQ(ReadAll(downloads + "/notes.txt"), "the notes\n");
        } else {
            EXPECT_TRUE(std::filesystem::is_empty(downloads));
        }
        queue.StopAll();
    }
}

TEST_F(ShellOnServer, AnFtpURLsPathOpensAsAFolderWhenTheServerSaysItIsOneAndIsDownloadedOtherwise) {
    std::string base = URL("");
    base.pop_back();
    OpenURLPaths(base, folder().remote());
}

TEST_F(ShellOnServer, AnSftpURLsPathOpensAsAFolderWhenTheServerSaysItIsOneAndIsDownloadedOtherwise) {
    OSTREL_REQUIRE_SERVER("sshd");
    const testsupport::TestServer sshd = *testsupport::FindTestServer("sshd");
    fFolder = std::make_unique<testsupport::ServerFolder>(sshd, "shell-sftp");
    ASSERT_TRUE(folder().ok()) << folder().error();
    // ssh trusts the test server's host key and logs in with the test servers' key.
    const SshTrust trust;
    ASSERT_TRUE(trust.ok());
    const std::string base = "sftp://" + sshd.user + "@127.0.0.1:" + std::to_string(trust.Port()) + folder().local();
    OpenURLPaths(base, folder().local());
}

TEST_F(ShellOnServer, AURLForAnotherServerLeavesTheConnectedPanesAndOpensAWindow) {
    ASSERT_TRUE(folder().writeFile("sub/inside.txt", "x"));
    RunningProgram program(home, {URL(""), URL("sub/")});
    ASSERT_TRUE(program.Serve([&] {
        return program.Left().Type() == browser::kPaneRemote && program.Right().Type() == browser::kPaneRemote;
    })) << "two URLs at the start: each takes a local pane, the first is not dropped";
    const std::size_t before = program.Get().Windows().Windows().size();
    program.Get().Delegate().GURLEvent(URL("sub/"));
    EXPECT_EQ(program.Get().Windows().Windows().size(), before + 1) << "the server gets a window of its own";
}

// Two servers on one host: each tab reads its account, not the host twice.
TEST_F(ShellOnServer, TwoServersOnOneHostShowTheirAccountsInTheirTabs) {
    OSTREL_REQUIRE_SERVER("pureftpd");
    const testsupport::TestServer other = testsupport::FindTestServer("pureftpd").value_or(testsupport::TestServer{});
    testsupport::ServerFolder otherFolder(other, "shell");
    ASSERT_TRUE(otherFolder.ok()) << otherFolder.error();
    const std::string otherURL = URLOf("ftp", other.user, other.password, other.port, otherFolder.name());
    RunningProgram program(home, {URL(""), otherURL});
    ASSERT_TRUE(program.Serve([&] {
        return program.Left().Type() == browser::kPaneRemote && program.Right().Type() == browser::kPaneRemote &&
               program.RemoteIdle();
    }));
    // A long user name gives way, so that the shortened title keeps the port.
    const auto account = [](const testsupport::TestServer& s) {
        const std::string place = "127.0.0.1:" + std::to_string(s.port);
        const std::string whole = s.user + "@" + place;
        return QString::fromStdString(int(whole.size()) < browser::tabrules::kTruncateFrom ? whole : place);
    };
    const std::set<QString> shown{program.Window().Side(true).Strip().Title(0),
                                  program.Window().Side(false).Strip().Title(0)};
    EXPECT_EQ(shown, (std::set<QString>{account(server), account(other)}));
}

// A window with a connected pane is marked as edited, and no longer once it
// disconnects.
TEST_F(ShellOnServer, AWindowWithAConnectedPaneIsMarkedAsEditedUntilItDisconnects) {
    RunningProgram program(home, {URL("")});
    ASSERT_TRUE(program.Serve([&] { return program.RemoteIdle(); }));
    EXPECT_TRUE(program.Window().isWindowModified());
    program.RightOutline().setFocus();
    QCoreApplication::processEvents();
    ASSERT_EQ(&program.Window().Panes().Commands().Current(), &program.Right());
    ASSERT_TRUE(program.Window().Panes().Commands().StopCurrentPane(true));
    ASSERT_TRUE(program.Serve([&] { return program.Right().Type() == browser::kPaneLocal; }));
    EXPECT_FALSE(program.Window().isWindowModified());
}

// What Qt prints while the window's edited mark changes.
std::vector<std::string> gQtWarnings;
QtMessageHandler gOtherHandler = nullptr;
void KeepWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtWarningMsg) gQtWarnings.push_back(text.toStdString());
    if (gOtherHandler) gOtherHandler(type, context, text);
}

// The desktop shows the edited mark at the title's end while a pane is
// connected and takes it away at the disconnection, and Qt has nothing to
// warn about on the way.
TEST_F(ShellOnServer, TheTitleShowsTheEditedMarkWhileAPaneIsConnectedWithNoWarning) {
    gQtWarnings.clear();
    gOtherHandler = qInstallMessageHandler(KeepWarnings);
    {
        RunningProgram program(home, {URL("")});
        ASSERT_TRUE(program.Serve([&] { return program.RemoteIdle(); }));
        QWindow* shown = program.Window().windowHandle();
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(shown->title().endsWith(QStringLiteral("127.0.0.1*"))) << shown->title().toStdString();
        program.RightOutline().setFocus();
        QCoreApplication::processEvents();
        ASSERT_TRUE(program.Window().Panes().Commands().StopCurrentPane(true));
        ASSERT_TRUE(program.Serve([&] { return program.Right().Type() == browser::kPaneLocal; }));
        EXPECT_FALSE(shown->title().contains(QLatin1Char('*'))) << shown->title().toStdString();
        EXPECT_FALSE(shown->title().isEmpty());
    }
    qInstallMessageHandler(gOtherHandler);
    for (const std::string& warning : gQtWarnings)
        EXPECT_EQ(warning.find("setWindowModified"), std::string::npos) << warning;
}

// "No", the default, keeps the program and its download running; "Yes"
// ends the program a moment later.
TEST_F(ShellOnServer, TheQuitWhileADownloadRunsAsksOverTheQueueWindow) {
    OSTREL_REQUIRE_SERVER("rated");
    const testsupport::ServerTurn turn("rated");
    const testsupport::TestServer rated = *testsupport::FindTestServer("rated");
    testsupport::ServerFolder slow(rated, "quit");
    ASSERT_TRUE(slow.ok()) << slow.error();
    ASSERT_TRUE(slow.writeFile("long.bin", "s"));
    std::filesystem::resize_file(slow.local("long.bin"), kLongDownloadBytes);
    RunningProgram program(home);
    ASSERT_TRUE(program.Serve([&] { return !program.Get().Windows().Windows().empty(); }));
    int ended = 0;
    QObject::connect(&program.Get(), &Program::ending, [&] { ++ended; });
    program.Get().Delegate().GURLEvent(URLOf("ftp", rated.user, rated.password, rated.port, slow.name()) + "long.bin");
    NMTM& queue = program.Get().Queue().Queue();
    ASSERT_TRUE(program.Serve([&] { return queue.MainState() == 2; })) << "the download runs";

    EXPECT_FALSE(program.Quit());
    QDialog* question = QuitQuestion(program);
    ASSERT_NE(question, nullptr) << "asked over the queue's window";
    auto* message = question->findChild<QLabel*>(QStringLiteral("iMessage"));
    ASSERT_TRUE(message && message->text().contains(seams::DefaultStrings().Localized("TMRealyQuit")));
    QPushButton* no = Button(*question, "BtnNo");
    ASSERT_TRUE(no && no->isDefault());
    no->click();
    program.Serve([] { return false; }, 1.0);
    EXPECT_EQ(ended, 0);
    EXPECT_EQ(queue.Rows().front()->State(), kRowTransferring) << "the download goes on";

    EXPECT_FALSE(program.Quit());
    question = QuitQuestion(program);
    ASSERT_NE(question, nullptr);
    QPushButton* yes = Button(*question, "BtnYes");
    ASSERT_NE(yes, nullptr);
    yes->click();
    EXPECT_TRUE(program.Serve([&] { return ended == 1; }, 5.0)) << "the program ends";
    queue.StopAll();
}

}  // namespace
}  // namespace programtest

namespace programtest {
namespace {

// The mount table changed: a pane on the volume list shows the volumes again
// (not an empty list), a pane on a folder stays where it is.
TEST(VolumeLists, AChangedMountTableListsTheVolumesAgainOnlyWhereTheyShow) {
    testsupport::TempHome home;
    OffscreenApp app;
    RunningProgram program(home);
    ASSERT_TRUE(program.Serve([&] { return !program.Get().Windows().Windows().empty(); }));
    // Tests beside this one mount and unmount file systems: the count is compared only
    // where the mount table stood still from the first listing to the last.
    const auto mountTable = [] {
        std::ifstream in("/proc/self/mountinfo");
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string tableBefore = mountTable();
    ASSERT_TRUE(program.Left().ShowLocalFolder(plat::FSSpec{0, {}}));
    ASSERT_TRUE(program.Right().OpenLocalFolder(home.path(), std::string()));
    const int volumes = program.Left().rowCount();
    ASSERT_GT(volumes, 0);
    program.Get().RefreshVolumeLists();
    EXPECT_TRUE(program.Left().ShowsVolumeList());
    const int shown = program.Left().rowCount();
    if (mountTable() == tableBefore)
        EXPECT_EQ(shown, volumes);
    else
        EXPECT_GT(shown, 0);
    EXPECT_EQ(program.Right().CurrentLocalFolder(), home.path());
}

}  // namespace
}  // namespace programtest
