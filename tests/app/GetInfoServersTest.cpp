// The whole window against the test vsftpd on the offscreen platform: Get
// Info on a remote file shows its size and permissions, ticking group write
// and Set changes the file on the server and the next listing shows it; a
// change the server refuses shows its reply and the boxes go back; the raw
// command console sends SYST and shows the reply; a selection's change keeps
// each file's own differing bits; a refused owner change puts the fields
// back; a red permission text sends nothing; a link's target keeps its mode; a selection's size counts a link and its target once; the upload permissions send the umask of the chosen ones; Find on the server lists
// the "*.txt" files below the pane's folder, Download takes a hit into the
// local pane's folder, and a double click opens the hit's folder with the hit
// selected.
#include <QAction>
#include <QApplication>
#include <QTemporaryDir>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <map>
#include <memory>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "DocumentServices.h"
#include "ServedWindow.h"
#include "TempHome.h"
#include "app/DocumentPanes.h"
#include "app/DocumentWindow.h"
#include "app/PaneCommands.h"
#include "window/DragOutCopies.h"
#include "app/NDocument.h"
#include "app/TransferQueueHost.h"
#include "browser/NFileBrowser.h"
#include "browser/NFileBrowserRow.h"
#include "browser/ui/BrowserPaneView.h"
#include "app/DocumentTools.h"
#include "browser/OutlineDrops.h"
#include "browser/ui/NBrowserOutline.h"
#include "core/MacFS.h"
#include "engine/FindBatching.h"
#include "engine/FtpClient.h"
#include "engine/CommandResult.h"
#include "engine/EngineServices.h"
#include "platform/UserDefaults.h"
#include "platform/qt/MainRunLoopBridge.h"
#include "queue/NNewHistoryLog.h"
#include "seams/FakeDirectSave.h"
#include "seams/FakeSettings.h"
#include "seams/ManualScheduler.h"
#include "seams/Strings.h"
#include "support/ServerFolder.h"
#include "support/TestServers.h"
#include "tools/InfoTexts.h"
#include "tools/ui/NFindFile.h"
#include "tools/ui/NGetInfo.h"
#include "tools/ui/NPermService.h"
#include "tools/ui/NPermissions.h"
#include "tools/ui/NQLPreview.h"
#include "tools/ui/NRawTextView.h"
#include "window/MainWndFtp.h"

namespace {

// Drives a whole document window against real FTP servers and checks each result twice where it
// can: in the panel, and on disk in the server's folder, which the tests reach directly. A test
// makes its QApplication, then a server folder with known files, then a ServedFolderWindow, whose
// Open connects the right pane and enters that folder. Commands to the server end later than the
// call that starts them, so nearly every step is followed by a Served wait for the pane to be idle
// and for the expected result. Within one test the steps often build on the files and modes that
// earlier steps left.
constexpr double kServerSeconds = 60.0;

// Follows links, and keeps only the nine permission bits. A missing file leaves the struct zeroed
// and gives 0, so a comparison with a real mode fails.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

// One document window on the offscreen platform whose right pane is
// connected to the test server and shows a folder of the test's own.
class ServedFolderWindow {
public:
    // The history log service is set for the whole process, so it is in place before the window
    // and its document can start an engine. The destructor takes it away again.
    ServedFolderWindow() {
        SetHistoryLogService(fHistory.EngineService());
        fWindow = new DocumentWindow(
            std::make_unique<NDocument>(fServices.Environment(fStore, fClock, fEngines, &fQueue.HandOver()), false, 0));
        fWindow->resize(1280, 800);
        fWindow->show();
        QApplication::setActiveWindow(fWindow);
        fRight = fWindow->findChild<browser::BrowserPaneView*>(QStringLiteral("rightPaneView"));
    }
    // The body runs before any member is destroyed, so the window goes while the clock, store,
    // queue and services it was given still exist. The deferred deletions are sent by hand because
    // no event loop runs here. The log service is cleared last, after the window and before
    // fHistory dies.
    ~ServedFolderWindow() {
        fWindow->Document().SetWindowIsClosing();
        fWindow->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetHistoryLogService(nullptr);
    }
    DocumentWindow& Window() { return *fWindow; }
    browser::BrowserPaneView& Right() { return *fRight; }
    browser::NFileBrowser& Remote() { return *fRight->Outline()->Pane(); }
    // Gives the condition up to kServerSeconds to come true and answers false if it does not, so
    // callers assert the result. The condition is asked many times over and should be cheap and
    // repeatable. Callers usually add Idle() to it, so that the next step does not start while a
    // command is still running.
    bool Served(const std::function<bool()>& done) { return apptest::ServeUntil(fClock, done, kServerSeconds); }
    bool Idle() { return apptest::RemoteIdle(Remote()); }
    // Connects the right pane and opens the folder; true once `shown` is listed in it.
    bool Open(const testsupport::TestServer& server, const testsupport::ServerFolder& folder, const QString& shown) {
        // The document chooses the pane to connect. The waits below look at the right pane, so
        // Open works only as long as that is the one chosen.
        fWindow->Document().ConnectFtpClient(fWindow->Document().GetBrowserForConnectFromAB(),
                                             apptest::RecordOf(server), window::kConnectAddressBook);
        const QString ours = QString::fromStdString(folder.name());
        // The first listing is the folder the login lands in; the test's own folder must appear
        // there before it can be opened. Waiting for the row as well as for idle matters, since a
        // pane whose listing has not come yet may be idle too.
        if (!Served([&] { return Idle() && Remote().GetRowNamed(ours); })) return false;
        fRight->Outline()->setFocus();
        fRight->Outline()->setCurrentIndex(Remote().IndexOfRow(Remote().GetRowNamed(ours)));
        // Return on the current row opens the folder, as it would for a user, so the outline needs
        // the focus and the current row set first.
        QTest::keyClick(fRight->Outline(), Qt::Key_Return);
        // The name given as `shown` should exist only inside the folder, or the listing of the
        // parent would already satisfy this wait.
        return Served([&] { return Idle() && Remote().GetRowNamed(shown); });
    }

private:
    // The order of the members is the order they are built in, and later ones need earlier ones:
    // the store and the history log take their paths from the home folder, and the queue is given
    // the clock, settings, engines and history. They are destroyed the other way round.
    testsupport::TempHome fHome;
    plat::UserDefaults fStore{fHome.defaultsFile()};
    seams::ManualScheduler fClock;
    apptest::PlainFtpFactory fEngines;
    seams::FakeSettings fSettings;
    NNewHistoryLog fHistory{fSettings, fHome.path() + "/HistoryLog", [] { return double(std::time(nullptr)); }};
    TransferQueueHost fQueue{fClock, fSettings, fEngines, fHistory, std::string()};
    apptest::DocumentServices fServices;
    DocumentWindow* fWindow = nullptr;
    browser::BrowserPaneView* fRight = nullptr;
};

// Holds no application: each test makes its own as a local, ahead of the folder and the window, so
// that it outlives both. The platform variable has to be set here, before that happens.
class GetInfoServers : public testing::Test {
protected:
    void SetUp() override {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        MakeSharedTextConverters();
    }
};

// One long session in which later steps rely on earlier ones: notes.txt enters the selection step
// with the 0664 that the first step gave it, and private.txt, made for the selection, is used
// again for the owner change.
TEST_F(GetInfoServers, RemoteFilePermissionsChangeOnTheServerAndTheConsoleTalksToIt) {
    OSTREL_REQUIRE_SERVER("vsftpd");
    int argc = 1;
    char arg0[] = "test";
    char* argv[] = {arg0, nullptr};
    // QApplication keeps references to argc and argv, so they are declared before it and outlive
    // it.
    QApplication app(argc, argv);
    const testsupport::TestServer server = *testsupport::FindTestServer("vsftpd");
    testsupport::ServerFolder folder(server, "getinfo");
    ASSERT_TRUE(folder.ok()) << folder.error();
    ASSERT_TRUE(folder.writeFile("notes.txt", "twelve bytes"));
    ASSERT_TRUE(folder.writeFile("gone.txt", "x"));
    // Set outright, so that the starting mode does not depend on the umask the files were written
    // under.
    chmod(folder.local("notes.txt").c_str(), 0644);
    chmod(folder.local("gone.txt").c_str(), 0644);

    ServedFolderWindow served;
    DocumentWindow* window = &served.Window();
    browser::BrowserPaneView* right = &served.Right();
    browser::NFileBrowser& remote = served.Remote();
    auto idle = [&] { return served.Idle(); };
    ASSERT_TRUE(served.Open(server, folder, QStringLiteral("notes.txt")));

    // Get Info on the file, as the menu item does it.
    right->Outline()->setCurrentIndex(remote.IndexOfRow(remote.GetRowNamed(QStringLiteral("notes.txt"))));
    auto* getInfo = window->findChild<QAction*>(QStringLiteral("getInfoAction"));
    ASSERT_NE(getInfo, nullptr);
    getInfo->trigger();
    // Only one panel has been opened so far, so the first child found is the right one. Later
    // steps look for the visible panel instead, because a closed one may still be a child of the
    // window.
    NGetInfo* panel = window->findChild<NGetInfo*>();
    ASSERT_NE(panel, nullptr);
    // "twelve bytes" is 12 characters long.
    EXPECT_TRUE(panel->ShownText("iSize1").startsWith(QStringLiteral("12 B"))) << panel->ShownText("iSize1").toStdString();
    EXPECT_FALSE(panel->ShownText("iModified").isEmpty());
    EXPECT_EQ(panel->ShownText("iCHMOD"), QStringLiteral("644"));
    // A server's item has no lock flag and no creator and type codes.
    for (const char* field : {"iLocked", "iCreator", "iType", "iSetAttrBtn"})
        EXPECT_FALSE(panel->findChild<QWidget*>(QString::fromLatin1(field))->isVisibleTo(panel)) << field;
    panel->ShowTab(NGetInfo::kPermissionsTab);
    // Boxes 0 to 2 are the owner's read, write and execute, 3 to 5 the group's and 6 to 8 the
    // others'. Box 4 is the group's write, octal 020, so 644 becomes 664.
    panel->Permissions().Cell(4)->click();
    EXPECT_EQ(panel->ShownText("iCHMOD"), QStringLiteral("664"));
    // Only starts the change; the server's answer comes while the next line waits. The mode on
    // disk and the text in iSetOk mean nothing before that.
    panel->SetPerm();
    ASSERT_TRUE(served.Served([&] { return !panel->SettingPermissions() && idle(); }));
    EXPECT_EQ(ModeOf(folder.local("notes.txt")), 0664u);
    EXPECT_EQ(panel->ShownText("iSetOk"), seams::DefaultStrings().Localized("SetOk"));
    // The change was in the folder shown: it is listed again and shows the new bits.
    ASSERT_TRUE(served.Served([&] {
        // Looked up anew at each poll, so that no row pointer is kept from one listing to the
        // next.
        const browser::NFileBrowserRow* row = remote.GetRowNamed(QStringLiteral("notes.txt"));
        return idle() && row && row->ItemID() && row->ItemID()->permissions.str() == "-rw-rw-r--";
    }));
    const QString shots = QStringLiteral(OSTREL_APP_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(shots));
    panel->grab().save(shots + QStringLiteral("/getinfo-remote-permissions.png"));
    panel->close();

    // A change the server refuses: its reply shows, the boxes go back.
    right->Outline()->setCurrentIndex(remote.IndexOfRow(remote.GetRowNamed(QStringLiteral("gone.txt"))));
    getInfo->trigger();
    // The first panel was closed but may not be deleted yet, so the new one is found by being
    // visible.
    panel = nullptr;
    for (NGetInfo* open : window->findChildren<NGetInfo*>())
        if (open->isVisible()) panel = open;
    ASSERT_NE(panel, nullptr);
    // Removed on disk behind the pane's back: the row is still listed, so the panel sends the
    // change, and the server has no file to apply it to.
    std::filesystem::remove(folder.local("gone.txt"));
    // The owner's execute bit would make 744. After the refusal the text must read 644 again,
    // which shows that the boxes went back.
    panel->Permissions().Cell(2)->click();
    panel->SetPerm();
    ASSERT_TRUE(served.Served([&] { return !panel->SettingPermissions() && idle(); }));
    QMessageBox* message = panel->findChild<QMessageBox*>(QStringLiteral("getInfoMessage"));
    ASSERT_NE(message, nullptr);
    // The server's own words.
    EXPECT_TRUE(message->text().contains(QStringLiteral("SITE CHMOD command failed"))) << message->text().toStdString();
    EXPECT_EQ(panel->ShownText("iCHMOD"), QStringLiteral("644"));
    message->close();
    panel->close();

    // A selection of two files with modes 0664 and 0600: the differing bits are mixed and stay each
    // file's own when others' read is ticked for both (the selection's command with its masks).
    ASSERT_TRUE(folder.writeFile("private.txt", "p"));
    chmod(folder.local("private.txt").c_str(), 0600);
    // The file was written straight into the server's folder, so the pane knows nothing of it
    // until it lists the folder again.
    remote.RefreshFileListByDocumentWithDelay(false);
    ASSERT_TRUE(served.Served([&] { return idle() && remote.GetRowNamed(QStringLiteral("private.txt")); }));
    // The row of the step before is still selected and would join the selection, as the loop below
    // only adds rows.
    right->Outline()->clearSelection();
    for (const char* name : {"notes.txt", "private.txt"})
        right->Outline()->selectionModel()->select(remote.IndexOfRow(remote.GetRowNamed(QString::fromLatin1(name))),
                                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    getInfo->trigger();
    NGetInfo* selection = nullptr;
    for (NGetInfo* open : window->findChildren<NGetInfo*>())
        if (open->isVisible()) selection = open;
    ASSERT_NE(selection, nullptr);
    // The group's read and write are set in 0664 and clear in 0600, so neither box can be simply
    // on or off.
    EXPECT_EQ(selection->Permissions().Cell(3)->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(selection->Permissions().Cell(4)->checkState(), Qt::PartiallyChecked);
    // Others' write is clear in both files, so one click sets it for both: 0664 becomes 0666 and
    // 0600 becomes 0602. The bits that differ are left out of the change, which is why private.txt
    // gains nothing for the group.
    selection->Permissions().Cell(7)->click();
    selection->SetPerm();
    ASSERT_TRUE(served.Served([&] { return !selection->SettingPermissions() && idle(); }));
    EXPECT_EQ(ModeOf(folder.local("notes.txt")), 0666u);
    EXPECT_EQ(ModeOf(folder.local("private.txt")), 0602u);
    selection->close();

    // vsftpd changes no owners: the refusal shows and the fields go back to what was read.
    right->Outline()->clearSelection();
    right->Outline()->setCurrentIndex(remote.IndexOfRow(remote.GetRowNamed(QStringLiteral("private.txt"))));
    getInfo->trigger();
    NGetInfo* owner = nullptr;
    for (NGetInfo* open : window->findChildren<NGetInfo*>())
        if (open->isVisible()) owner = open;
    ASSERT_NE(owner, nullptr);
    // Kept before the field is overwritten, to compare with what the panel puts back.
    const QString ownerRead = owner->ShownText("iOwnerR");
    auto* ownerField = owner->findChild<QLineEdit*>(QStringLiteral("iOwnerR"));
    ownerField->setText(QStringLiteral("somebody-else"));
    owner->SetOwnerGroup(0);
    // The pane can be idle before the command has begun, so the message is awaited too.
    ASSERT_TRUE(served.Served([&] { return idle() && owner->findChild<QMessageBox*>(QStringLiteral("getInfoMessage")); }));
    EXPECT_EQ(owner->findChild<QMessageBox*>(QStringLiteral("getInfoMessage"))->text(),
              seams::DefaultStrings().Localized("OGErr"));
    EXPECT_TRUE(owner->ShownText("iSetOk").isEmpty());
    EXPECT_EQ(owner->ShownText("iOwnerR"), ownerRead);
    owner->findChild<QMessageBox*>(QStringLiteral("getInfoMessage"))->close();
    owner->close();

    // The upload permissions: the server's umask 022 shows as 755; 644 sends the umask 133.
    auto* upload = window->findChild<QAction*>(QStringLiteral("setDefUploadPermAction"));
    ASSERT_NE(upload, nullptr);
    upload->trigger();
    NPermissions* sheet = nullptr;
    // The sheet needs the server's umask, so it appears only after a reply and is looked for at
    // each poll. The assignment inside the condition leaves it in `sheet` for the lines below.
    ASSERT_TRUE(served.Served([&] { return idle() && (sheet = window->findChild<NPermissions*>()) && sheet->isVisible(); }));
    EXPECT_EQ(sheet->findChild<QLineEdit*>(QStringLiteral("iUmask"))->text(), QStringLiteral("755"));
    // Takes the execute box from owner, group and others, 0111 in all: 755 becomes 644. The umask
    // is what is missing from 777, so 0133 is expected in the reply.
    for (int tag : {2, 5, 8}) sheet->Service().Cell(tag)->click();
    sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(sheet->Permission(), "644");
    // Each end the pane reads, as it comes: the umask command's carries the server's answer.
    std::string umaskReply;
    ASSERT_TRUE(served.Served([&] {
        // The pane holds the result of one command at a time. Copying the reply out as soon as it
        // is seen keeps it, whatever command ends next.
        const auto& result = remote.CommandState().result;
        if (result && result->command == cmdDefPerm) umaskReply = result->reply.Message();
        return idle() && !umaskReply.empty();
    }));
    EXPECT_NE(umaskReply.find("0133"), std::string::npos) << umaskReply;

    // The console sends SYST to the server and shows the reply.
    auto* raw = window->findChild<QAction*>(QStringLiteral("rawCommandAction"));
    ASSERT_NE(raw, nullptr);
    // The console belongs to the pane with the focus, so the server's pane takes it before the
    // action is triggered.
    right->Outline()->setFocus();
    raw->trigger();
    auto* console = window->findChild<NRawTextView*>(QStringLiteral("rawConsole"));
    ASSERT_NE(console, nullptr);
    ASSERT_TRUE(served.Served([&] { return console->isVisible(); }));
    console->setFocus();
    QTest::keyClicks(console, QStringLiteral("SYST"));
    QTest::keyClick(console, Qt::Key_Return);
    // 215 is the FTP reply code for the system type, so its text can only have come from the
    // server.
    ASSERT_TRUE(served.Served([&] { return idle() && console->toPlainText().contains(QStringLiteral("215 ")); }))
        << console->toPlainText().toStdString();
    EXPECT_TRUE(window->grab().save(shots + QStringLiteral("/raw-console-syst.png")));

}

}  // namespace

namespace {

// Get Info on a selection of a file, a link to it, another name of it (a hard link), a folder and a
// link to that folder counts each file once: the links and names add neither their own bytes nor
// their targets a second time. On each FTP test server, as each lists links and link counts.
class GetInfoOnFtpServers : public GetInfoServers, public testing::WithParamInterface<const char*> {};

// Five names stand for two files and one folder. Counting each name in full would give 1000 three
// times and 100 twice, 3200 bytes; the right answer is 1000 + 100 = 1100.
TEST_P(GetInfoOnFtpServers, ASelectionsSizeCountsALinkAndItsTargetOnce) {
    OSTREL_REQUIRE_SERVER(GetParam());
    int argc = 1;
    char arg0[] = "test";
    char* argv[] = {arg0, nullptr};
    QApplication app(argc, argv);
    const testsupport::TestServer server = *testsupport::FindTestServer(GetParam());
    testsupport::ServerFolder folder(server, "getinfo-links");
    ASSERT_TRUE(folder.ok()) << folder.error();
    // The two sizes differ, so a wrong total shows which file was counted twice or left out.
    ASSERT_TRUE(folder.writeFile("data.bin", std::string(1000, 'd')));
    ASSERT_TRUE(folder.writeFile("inner/deep.bin", std::string(100, 'e')));
    std::filesystem::create_symlink("data.bin", folder.local("same"));
    std::filesystem::create_symlink("inner", folder.local("inner link"));
    // A hard link is no link in a listing: it looks like a plain file of 1000 bytes, and only the
    // link count of 2 hints that it shares its data with another name.
    std::filesystem::create_hard_link(folder.local("data.bin"), folder.local("twin"));

    ServedFolderWindow served;
    browser::NFileBrowser& remote = served.Remote();
    ASSERT_TRUE(served.Open(server, folder, QStringLiteral("inner link")));
    QTreeView* outline = served.Right().Outline();
    outline->clearSelection();
    for (const char* name : {"data.bin", "same", "twin", "inner", "inner link"})
        outline->selectionModel()->select(remote.IndexOfRow(remote.GetRowNamed(QString::fromLatin1(name))),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    served.Window().findChild<QAction*>(QStringLiteral("getInfoAction"))->trigger();
    NGetInfo* panel = served.Window().findChild<NGetInfo*>();
    ASSERT_NE(panel, nullptr);
    // The size of a selection with folders is worked out on request, as the folders must be listed
    // on the server first.
    panel->findChild<QPushButton*>(QStringLiteral("iCalcBtn"))->click();
    // Formatted by the same function the info texts use, so the test fixes the number of bytes and
    // not the wording.
    const QString expected = QString::fromStdString(infotexts::SizeText(1100));
    // The text itself is awaited, because the size shown may change while the count is still going
    // on.
    ASSERT_TRUE(served.Served([&] { return served.Idle() && panel->ShownText("iSize1") == expected; }))
        << panel->ShownText("iSize1").toStdString() << " " << panel->ShownText("iSize2").toStdString();
    // data.bin and deep.bin; inner, listed once.
    EXPECT_TRUE(panel->ShownText("iSize2").startsWith(QStringLiteral("2 "))) << panel->ShownText("iSize2").toStdString();
    const QString shots = QStringLiteral(OSTREL_APP_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(shots));
    panel->grab().save(shots + QStringLiteral("/getinfo-selection-links-%1.png").arg(QLatin1String(GetParam())));
    panel->close();
}

// The lambda ends each test's name with its server's name in place of a number. Such names may
// hold only letters, digits and underscores, which these do.
INSTANTIATE_TEST_SUITE_P(Servers, GetInfoOnFtpServers, testing::Values("vsftpd", "pureftpd", "proftpd"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

TEST_F(GetInfoServers, ARedPermissionTextIsNeverSentToTheServer) {
    OSTREL_REQUIRE_SERVER("vsftpd");
    int argc = 1;
    char arg0[] = "test";
    char* argv[] = {arg0, nullptr};
    QApplication app(argc, argv);
    const testsupport::TestServer server = *testsupport::FindTestServer("vsftpd");
    testsupport::ServerFolder folder(server, "redperm");
    ASSERT_TRUE(folder.ok()) << folder.error();
    ASSERT_TRUE(folder.writeFile("kept.txt", "k"));
    chmod(folder.local("kept.txt").c_str(), 0644);

    ServedFolderWindow served;
    browser::NFileBrowser& remote = served.Remote();
    ASSERT_TRUE(served.Open(server, folder, QStringLiteral("kept.txt")));
    served.Right().Outline()->setCurrentIndex(remote.IndexOfRow(remote.GetRowNamed(QStringLiteral("kept.txt"))));
    served.Window().findChild<QAction*>(QStringLiteral("getInfoAction"))->trigger();
    NGetInfo* panel = served.Window().findChild<NGetInfo*>();
    ASSERT_NE(panel, nullptr);
    panel->ShowTab(NGetInfo::kPermissionsTab);
    auto* text = panel->findChild<QLineEdit*>(QStringLiteral("iCHMOD"));
    // A digit that is not octal, a letter after two good digits, and a letter after one. None may
    // be cut down to its valid part and sent.
    for (const char* red : {"99", "64x", "7a"}) {
        SCOPED_TRACE(red);
        text->selectAll();
        // Emptied first, so that the field holds exactly the typed text in each round.
        QTest::keyClick(text, Qt::Key_Delete);
        QTest::keyClicks(text, QString::fromLatin1(red));
        panel->SetPerm();
        // Nothing was started: the pane is idle at once and the file kept its mode.
        EXPECT_FALSE(panel->SettingPermissions());
        // 0 means that no command is under way in the pane.
        EXPECT_EQ(remote.AsyncCommand(), 0);
        QMessageBox* message = panel->findChild<QMessageBox*>(QStringLiteral("getInfoMessage"));
        ASSERT_NE(message, nullptr);
        // The message quotes the refused text in place of its %@ mark, so each round expects a
        // different message.
        EXPECT_EQ(message->text(),
                  seams::DefaultStrings().Localized("PermErr6").replace(QStringLiteral("%@"), QString::fromLatin1(red)));
        message->close();
        // The closed message has to be gone before the next round, or findChild could find it
        // again in place of the new one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(panel->ShownText("iSetOk").isEmpty());
    }
    // A clean text after them is sent and taken.
    text->selectAll();
    // Typing over the selected text replaces it. Four digits with a leading zero are taken as well
    // as three.
    QTest::keyClicks(text, QStringLiteral("0640"));
    panel->SetPerm();
    ASSERT_TRUE(served.Served([&] { return !panel->SettingPermissions() && served.Idle(); }));
    EXPECT_EQ(ModeOf(folder.local("kept.txt")), 0640u);
    EXPECT_EQ(panel->ShownText("iSetOk"), seams::DefaultStrings().Localized("SetOk"));
    panel->close();
}

// A chmod sent for a link's name would land on its target, so a link must be left out of the
// change both when it is alone and when it is selected with other items.
TEST_F(GetInfoServers, ALinkOnTheServerKeepsItsTargetsPermissions) {
    OSTREL_REQUIRE_SERVER("vsftpd");
    int argc = 1;
    char arg0[] = "test";
    char* argv[] = {arg0, nullptr};
    QApplication app(argc, argv);
    const testsupport::TestServer server = *testsupport::FindTestServer("vsftpd");
    testsupport::ServerFolder folder(server, "linkperm");
    ASSERT_TRUE(folder.ok()) << folder.error();
    for (const char* name : {"plain.txt", "target.txt"}) {
        ASSERT_TRUE(folder.writeFile(name, name));
        chmod(folder.local(name).c_str(), 0644);
    }
    // A relative target, so the link also resolves for a server that sees the folder under another
    // path.
    ASSERT_EQ(symlink("target.txt", folder.local("link").c_str()), 0);
    // The link was made by the test process and not through the folder helper, so it is handed to
    // the server's user separately.
    folder.giveToServerUser("link");

    ServedFolderWindow served;
    browser::NFileBrowser& remote = served.Remote();
    auto* outline = served.Right().Outline();
    auto* getInfo = served.Window().findChild<QAction*>(QStringLiteral("getInfoAction"));
    ASSERT_TRUE(served.Open(server, folder, QStringLiteral("link")));
    // Finds the open panel among those closed but perhaps not yet deleted. Both returns must have
    // the same type for the lambda to compile, hence the cast of the null pointer.
    const auto shown = [&] {
        for (NGetInfo* open : served.Window().findChildren<NGetInfo*>())
            if (open->isVisible()) return open;
        return static_cast<NGetInfo*>(nullptr);
    };

    // The link alone: its permissions cannot be set.
    outline->setCurrentIndex(remote.IndexOfRow(remote.GetRowNamed(QStringLiteral("link"))));
    getInfo->trigger();
    NGetInfo* single = shown();
    ASSERT_NE(single, nullptr);
    EXPECT_FALSE(single->findChild<QLineEdit*>(QStringLiteral("iCHMOD"))->isEnabled());
    EXPECT_FALSE(single->findChild<QPushButton*>(QStringLiteral("iAttrBtn"))->isEnabled());
    // Called past the disabled button, to show that the panel itself refuses and does not rely on
    // the button alone.
    single->SetPerm();
    EXPECT_FALSE(single->SettingPermissions());
    EXPECT_EQ(remote.AsyncCommand(), 0);
    single->close();

    // With a file: others' read cleared goes to the file only.
    outline->clearSelection();
    for (const char* name : {"plain.txt", "link"})
        outline->selectionModel()->select(remote.IndexOfRow(remote.GetRowNamed(QString::fromLatin1(name))),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    getInfo->trigger();
    NGetInfo* selection = shown();
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(selection->Permissions().Cell(6)->checkState(), Qt::Checked) << "the link's own bits are no part of it";
    // Others' read is octal 4, so plain.txt goes from 0644 to 0640. Were the link's name sent too,
    // target.txt would lose the same bit.
    selection->Permissions().Cell(6)->click();
    selection->SetPerm();
    ASSERT_TRUE(served.Served([&] { return !selection->SettingPermissions() && served.Idle(); }));
    EXPECT_EQ(ModeOf(folder.local("plain.txt")), 0640u);
    EXPECT_EQ(ModeOf(folder.local("target.txt")), 0644u) << "the link's target keeps its mode";
    selection->close();
}

TEST_F(GetInfoServers, TheDefaultPermissionsAreReadFromTheServersUmaskAndSentBack) {
    OSTREL_REQUIRE_SERVER("vsftpd");
    int argc = 1;
    char arg0[] = "test";
    char* argv[] = {arg0, nullptr};
    QApplication app(argc, argv);
    const testsupport::TestServer server = *testsupport::FindTestServer("vsftpd");
    testsupport::ServerFolder folder(server, "defperm");
    ASSERT_TRUE(folder.ok()) << folder.error();
    ASSERT_TRUE(folder.writeFile("one.txt", "1"));

    ServedFolderWindow served;
    DocumentWindow* window = &served.Window();
    browser::NFileBrowser& remote = served.Remote();
    auto* action = window->findChild<QAction*>(QStringLiteral("setDefUploadPermAction"));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_P));
    // Two local panes: no server to ask, nothing opens.
    action->trigger();
    EXPECT_EQ(remote.AsyncCommand(), 0);
    EXPECT_TRUE(window->findChildren<NPermissions*>().empty());
    ASSERT_TRUE(served.Open(server, folder, QStringLiteral("one.txt")));
    // From the local pane: the server's pane beside it is asked.
    auto* left = window->findChild<browser::BrowserPaneView*>(QStringLiteral("leftPaneView"));
    ASSERT_NE(left, nullptr);
    // Open left the focus in the server's pane, so it is moved to show that the action finds the
    // server from the other side as well.
    left->Outline()->setFocus();
    action->trigger();
    ASSERT_TRUE(served.Served([&] {
        NPermissions* open = window->findChild<NPermissions*>();
        return served.Idle() && open && open->isVisible();
    }));
    // One end handler: one sheet, and no other prompt beside it.
    const QList<NPermissions*> sheets = window->findChildren<NPermissions*>();
    ASSERT_EQ(sheets.size(), 1);
    NPermissions* sheet = sheets.front();
    EXPECT_EQ(sheet->findChild<QLineEdit*>(QStringLiteral("iUmask"))->text(), QStringLiteral("755"))
        << "the test vsftpd's umask is 022";
    // 755 to 700: the group's and the others' read and execute boxes.
    for (int tag : {3, 5, 6, 8}) sheet->Service().Cell(tag)->click();
    sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(sheet->Permission(), "700");
    // What is missing from 777 when 700 is chosen is 077. The client is tested for null first, as
    // this is asked over and over while the pane works.
    ASSERT_TRUE(served.Served([&] { return served.Idle() && remote.Ftp() && remote.Ftp()->Umask() == 077; }));
    // The accepted sheet is deleted later, so the deletion is sent before the sheets are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window->findChildren<NPermissions*>().empty());
}

// Three ways on from one search: the list of hits, the download of a hit, and the jump to its
// folder. The download comes first, since the double click moves the remote pane to another
// folder.
TEST_F(GetInfoServers, FindOnTheServerListsTheHitsAndADoubleClickOpensTheHitsFolder) {
    OSTREL_REQUIRE_SERVER("vsftpd");
    int argc = 1;
    char arg0[] = "test";
    char* argv[] = {arg0, nullptr};
    QApplication app(argc, argv);
    const testsupport::TestServer server = *testsupport::FindTestServer("vsftpd");
    testsupport::ServerFolder folder(server, "find");
    ASSERT_TRUE(folder.ok()) << folder.error();
    ASSERT_TRUE(folder.writeFile("top.txt", "a"));
    ASSERT_TRUE(folder.writeFile("skip.md", "b"));
    ASSERT_TRUE(folder.writeFile("inner/deep.txt", "c"));

    ServedFolderWindow served;
    DocumentWindow* window = &served.Window();
    browser::NFileBrowser& remote = served.Remote();
    auto idle = [&] { return served.Idle(); };
    ASSERT_TRUE(served.Open(server, folder, QStringLiteral("top.txt")));
    const QString searched = remote.RemotePath();

    // The toolbar's Find (Ctrl+F) on the remote pane.
    auto* find = window->findChild<QAction*>(QStringLiteral("toolFind"));
    ASSERT_NE(find, nullptr);
    find->trigger();
    NFindFile* finder = window->findChild<NFindFile*>();
    ASSERT_NE(finder, nullptr);
    EXPECT_FALSE(finder->IsLocalFinder());
    finder->findChild<QComboBox*>(QStringLiteral("iSearchFor"))->setCurrentText(QStringLiteral("*.txt"));
    finder->Start();
    // The search is under way as soon as Start returns; without this check the wait below could
    // pass at once for a search that never began.
    ASSERT_TRUE(finder->Finding());
    ASSERT_TRUE(served.Served([&] { return !finder->Finding() && idle(); }));
    QStringList hits = finder->ShownHits();
    // The order in which the server's folders are searched is not fixed, so the hits are sorted
    // before they are compared. Each is named by its path below the searched folder.
    hits.sort();
    EXPECT_EQ(hits, (QStringList{"inner/deep.txt", "top.txt"})) << searched.toStdString();
    EXPECT_EQ(finder->Status().toStdString(), "2 files found in 2 folders.") << "the folder and inner were searched";
    const QString shots = QStringLiteral(OSTREL_APP_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(shots));
    finder->grab().save(shots + QStringLiteral("/find-remote.png"));

    // Download takes the deeper hit into the local pane's folder.
    const int deep = int(finder->ShownHits().indexOf(QStringLiteral("inner/deep.txt")));
    auto* results = finder->findChild<QTreeView*>(QStringLiteral("iTBrowser"));
    ASSERT_NE(results, nullptr);
    results->setCurrentIndex(results->model()->index(deep, 0));
    auto* left = window->findChild<browser::BrowserPaneView*>(QStringLiteral("leftPaneView"));
    ASSERT_NE(left, nullptr);
    const std::string arrived = left->Outline()->Pane()->CurrentLocalFolder() + "/deep.txt";
    ASSERT_TRUE(finder->Download());
    // The file may exist before all of it has arrived, so the pane must be idle as well before the
    // size is checked.
    ASSERT_TRUE(served.Served([&] { return idle() && std::filesystem::exists(arrived); })) << arrived;
    EXPECT_EQ(std::filesystem::file_size(arrived), 1u);

    // A double click on the deeper hit: the pane goes to its folder and selects it.
    finder->DoubleClick(deep);
    ASSERT_TRUE(served.Served([&] {
        const browser::NFileBrowserRow* row = remote.GetRowNamed(QStringLiteral("deep.txt"));
        return idle() && row && remote.RemotePath().endsWith(QStringLiteral("/inner"));
    })) << remote.RemotePath().toStdString();
    std::vector<QString> selected;
    // Relative to the folder now shown, so the hit is plain deep.txt and no longer inner/deep.txt.
    for (const browser::NFileBrowserRow* row : remote.SelectedRows()) selected.push_back(row->RelativePath());
    EXPECT_EQ(selected, std::vector<QString>{QStringLiteral("deep.txt")});

    finder->close();
}

// The engine hands a search's hits over in batches: with hit counts around
// the batch size and hits in two folders, each hit is one row, none twice,
// and the placard and the end text count them all.
TEST_F(GetInfoServers, EveryHitOfEveryBatchOfAServersSearchIsOneRow) {
    // Every count gets a folder of its own, n0 to n11, and one finder searches them in turn. Since
    // the hits must match exactly, rows left over from the search before would fail the test too.
    OSTREL_REQUIRE_SERVER("vsftpd");
    int argc = 1;
    char arg0[] = "test";
    char* argv[] = {arg0, nullptr};
    QApplication app(argc, argv);
    constexpr int kBatch = 3;
    // With a batch of 3 these are 0, 1, 2, 3, 4 and 11: none, less than a batch, exactly one, one
    // over, and three full batches with a rest of two. A last batch that is not handed over, or
    // handed over twice, shows at one of them.
    const int counts[] = {0, 1, kBatch - 1, kBatch, kBatch + 1, 3 * kBatch + 2};
    const testsupport::TestServer server = *testsupport::FindTestServer("vsftpd");
    testsupport::ServerFolder folder(server, "findbatches");
    ASSERT_TRUE(folder.ok()) << folder.error();
    ASSERT_TRUE(folder.writeFile("top.txt", "a"));
    std::map<int, QStringList> expected;
    for (const int count : counts) {
        const std::string below = "n" + std::to_string(count) + "/";
        // It also makes the folder n0 exist, so that the search without hits has somewhere to
        // look.
        ASSERT_TRUE(folder.writeFile(below + "other.log", "x"));  // passed over
        for (int i = 0; i < count; ++i) {
            // The first half in one folder, the rest in another.
            const std::string name = (i < count / 2 ? "one/" : "two/") + ("hit-" + std::to_string(i) + ".txt");
            ASSERT_TRUE(folder.writeFile(below + name, "x"));
            expected[count] << QString::fromStdString(name);
        }
        // Sorted as text, where hit-10 comes before hit-2. The hits shown are sorted the same way
        // below, so the two lists can be compared.
        expected[count].sort();
    }

    ServedFolderWindow served;
    DocumentWindow* window = &served.Window();
    ASSERT_TRUE(served.Open(server, folder, QStringLiteral("top.txt")));
    const QString searched = served.Remote().RemotePath();
    // Batches by count only: none falls due by time during the test.
    SetFindHitBatching({kBatch, std::chrono::hours(1)});
    // Puts the usual batching back however the test ends, since a failed ASSERT returns early and
    // the setting would stay for the tests that follow. The pointer is never used: a unique_ptr
    // calls its deleter only when it is not null, and &served serves for that.
    const std::unique_ptr<void, void (*)(void*)> usual(&served, [](void*) { SetFindHitBatching({}); });
    window->findChild<QAction*>(QStringLiteral("toolFind"))->trigger();
    NFindFile* finder = window->findChild<NFindFile*>();
    ASSERT_NE(finder, nullptr);
    for (const int count : counts) {
        SCOPED_TRACE(count);
        finder->findChild<QComboBox*>(QStringLiteral("iSearchFor"))->setCurrentText(QStringLiteral("hit-*"));
        // The folder is named by its full path, so the pane can stay where it is while each search
        // looks elsewhere.
        finder->findChild<QComboBox*>(QStringLiteral("iSearchIn"))
            ->setCurrentText(searched + QStringLiteral("/n") + QString::number(count));
        finder->Start();
        ASSERT_TRUE(finder->Finding());
        ASSERT_TRUE(served.Served([&] { return !finder->Finding() && served.Idle(); }));
        QStringList hits = finder->ShownHits();
        hits.sort();
        EXPECT_EQ(hits, expected[count]);
        EXPECT_EQ(finder->Found().GetCount(), count);
        const QString placard = finder->findChild<QLabel*>(QStringLiteral("findPlacard"))->text();
        // The first word of the placard is the number of hits; with none the placard must be
        // empty.
        EXPECT_EQ(placard.section(u' ', 0, 0), count ? QString::number(count) : QString());
        // The space after the number matters: without it a text beginning with 11 would also pass
        // for 1.
        EXPECT_TRUE(finder->Status().startsWith(QString::number(count) + u' ')) << finder->Status().toStdString();
    }
    finder->close();
}

// Takes one hit, inner/deep.txt, through each way out of the finder: preview, opening, a drop on a
// file manager, a drop on the local pane, and a refused drop on the server's pane. The hit stays
// selected in the results throughout, as the drags are built from that selection.
TEST_F(GetInfoServers, ViewOnAServersFindHitFetchesItAndShowsItInThePreview) {
    OSTREL_REQUIRE_SERVER("vsftpd");
    int argc = 1;
    char arg0[] = "test";
    char* argv[] = {arg0, nullptr};
    QApplication app(argc, argv);
    const testsupport::TestServer server = *testsupport::FindTestServer("vsftpd");
    testsupport::ServerFolder folder(server, "findview");
    ASSERT_TRUE(folder.ok()) << folder.error();
    ASSERT_TRUE(folder.writeFile("top.txt", "top"));
    ASSERT_TRUE(folder.writeFile("inner/deep.txt", "the deep hit\n"));

    ServedFolderWindow served;
    DocumentWindow* window = &served.Window();
    ASSERT_TRUE(served.Open(server, folder, QStringLiteral("top.txt")));
    window->findChild<QAction*>(QStringLiteral("toolFind"))->trigger();
    NFindFile* finder = window->findChild<NFindFile*>();
    ASSERT_NE(finder, nullptr);
    // Matches every name, so that folders are among the hits too.
    finder->findChild<QComboBox*>(QStringLiteral("iSearchFor"))->setCurrentText(QStringLiteral("*"));
    finder->Start();
    ASSERT_TRUE(served.Served([&] { return !finder->Finding() && served.Idle(); }));
    auto* results = finder->findChild<QTreeView*>(QStringLiteral("iTBrowser"));
    auto* view = finder->findChild<QPushButton*>(QStringLiteral("findView"));
    ASSERT_TRUE(results && view);

    // A folder among the hits cannot be viewed.
    const int inner = int(finder->ShownHits().indexOf(QStringLiteral("inner")));
    ASSERT_GE(inner, 0) << finder->ShownHits().join(u',').toStdString();
    results->setCurrentIndex(results->model()->index(inner, 0));
    EXPECT_FALSE(view->isEnabled());

    const int deep = int(finder->ShownHits().indexOf(QStringLiteral("inner/deep.txt")));
    ASSERT_GE(deep, 0);
    results->setCurrentIndex(results->model()->index(deep, 0));
    ASSERT_TRUE(view->isEnabled());
    view->click();
    // There is no current preview until the hit has been fetched, so its presence is tested before
    // it is asked whether it has loaded.
    ASSERT_TRUE(served.Served([&] { return NQLPreview::Current() && NQLPreview::Current()->Loaded() && served.Idle(); }));
    NQLPreview* panel = NQLPreview::Current();
    EXPECT_EQ(panel->ShownText(), QStringLiteral("the deep hit\n"));
    const QString copy = panel->Items().value(0);
    EXPECT_TRUE(copy.endsWith(QLatin1String("/deep.txt"))) << copy.toStdString();
    // The preview must show a fetched copy and not the server's own file, which this machine could
    // read directly.
    EXPECT_NE(copy.toStdString(), folder.local("inner/deep.txt"));
    EXPECT_TRUE(served.Remote().GetRowNamed(QStringLiteral("top.txt"))) << "the pane stays where it was";
    panel->grab().save(QStringLiteral(OSTREL_APP_SCREENSHOT_DIR "/find-remote-view.png"));
    panel->close();
    // The copy is removed when the panel is deleted, which close only schedules; it could still
    // exist before this line.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(QFileInfo::exists(copy)) << "the fetched copy goes with the panel";

    // Open fetches the hit too, then gives the copy to its application; the copy stays for it.
    auto* tools = window->findChild<DocumentTools*>();
    ASSERT_NE(tools, nullptr);
    QString opened;
    // Stands in for the desktop's opener: it notes the path and reports success, so no application
    // is started during the test.
    tools->SetOpener([&](const QString& path) {
        opened = path;
        return true;
    });
    auto* open = finder->findChild<QPushButton*>(QStringLiteral("findOpen"));
    ASSERT_TRUE(open && open->isVisible() && open->isEnabled());
    open->click();
    ASSERT_TRUE(served.Served([&] { return !opened.isEmpty() && served.Idle(); }));
    EXPECT_TRUE(opened.endsWith(QLatin1String("/deep.txt"))) << opened.toStdString();
    EXPECT_NE(opened.toStdString(), folder.local("inner/deep.txt"));
    std::ifstream openedCopy(opened.toStdString());
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(openedCopy)), std::istreambuf_iterator<char>()),
              "the deep hit\n");
    EXPECT_TRUE(served.Remote().GetRowNamed(QStringLiteral("top.txt"))) << "the pane stays where it was";

    // Dropped on a file manager's folder, the hit is downloaded there.
    plat::MainRunLoopBridge bridge;
    ASSERT_TRUE(served.Served([&] { return served.Idle(); }));
    seams::FakeDirectSave desktop;
    // `desktop` is a local that dies before the window does, so it is taken out again once this
    // drop is done.
    window->Panes().Commands().DragOut().SetDirectSave(&desktop);
    // What the results' outline puts on the pasteboard when its selection is dragged.
    auto* resultsOutline = dynamic_cast<browser::NBrowserOutline*>(results);
    ASSERT_NE(resultsOutline, nullptr);
    // Builds the data a drag of the selected hit would carry. Each drop below asks for a fresh
    // set.
    auto dragOfSelection = [&] {
        return resultsOutline->Drops()->WriteRows(*resultsOutline->Pane(), resultsOutline->Pane()->SelectedRows(),
                                                  browser::EPasteboardUse::kDrag);
    };
    std::unique_ptr<QMimeData> data = dragOfSelection();
    ASSERT_NE(data, nullptr);
    const QString directSave = QString::fromLatin1(seams::DirectSave::kFormat);
    ASSERT_TRUE(data->formats().contains(directSave));
    QTemporaryDir fileManager;
    // Set before the data is asked for, as the request below already needs the place the file
    // manager chose.
    desktop.answer = QUrl::fromLocalFile(fileManager.path() + QStringLiteral("/deep.txt")).toString();
    // Asking for this format is what a file manager does at the drop, and it starts the download.
    // The answer comes at once but the file only later, hence the wait.
    EXPECT_EQ(data->data(directSave), "S");
    const std::string saved = fileManager.path().toStdString() + "/deep.txt";
    ASSERT_TRUE(served.Served([&] { return served.Idle() && std::filesystem::exists(saved); }));
    std::ifstream fetched(saved);
    // Without the extra parentheses around the first iterator this line would declare a function
    // and not a string.
    std::string bytes((std::istreambuf_iterator<char>(fetched)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, "the deep hit\n");
    window->Panes().Commands().DragOut().SetDirectSave(nullptr);

    // Dropped onto the local pane, the hit is downloaded into its folder by the pane's command.
    auto* left = window->findChild<browser::BrowserPaneView*>(QStringLiteral("leftPaneView"));
    ASSERT_NE(left, nullptr);
    browser::NFileBrowser& local = *left->Outline()->Pane();
    ASSERT_EQ(local.Type(), browser::kPaneLocal);
    const std::string into = local.CurrentLocalFolder() + "/deep.txt";
    // A file already there would satisfy the wait below without any download.
    ASSERT_FALSE(std::filesystem::exists(into));
    std::unique_ptr<QMimeData> dragged = dragOfSelection();
    ASSERT_NE(dragged, nullptr);
    QWidget* viewport = left->Outline()->viewport();
    // Four pixels above the bottom edge, under the few rows listed, so that the drop means the
    // pane's folder and not an item in it.
    const QPoint below(viewport->width() / 2, viewport->height() - 4);
    // No real drag runs here, so the events are sent by hand in Qt's own order: enter, move, drop.
    // They go to the viewport, which is where a scroll area receives them. The events do not own
    // the data, so `dragged` must outlive them.
    QDragEnterEvent enter(below, Qt::CopyAction, dragged.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(below, Qt::CopyAction, dragged.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    ASSERT_TRUE(move.isAccepted());
    QDropEvent drop(below, Qt::CopyAction, dragged.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    ASSERT_TRUE(drop.isAccepted());
    ASSERT_TRUE(served.Served([&] { return served.Idle() && std::filesystem::exists(into); }));
    std::ifstream landed(into);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(landed)), std::istreambuf_iterator<char>()), "the deep hit\n");

    // Onto the server's own pane it is refused: nothing goes back up.
    std::unique_ptr<QMimeData> again = dragOfSelection();
    // No drop is sent this time: a drag whose move is refused would not deliver one, so the
    // refusal of the move is the whole check.
    ASSERT_NE(again, nullptr);
    QWidget* remoteView = served.Right().Outline()->viewport();
    QDragEnterEvent enterRemote(below, Qt::CopyAction, again.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(remoteView, &enterRemote);
    QDragMoveEvent moveRemote(below, Qt::CopyAction, again.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(remoteView, &moveRemote);
    EXPECT_FALSE(moveRemote.isAccepted());
}

}  // namespace
