// A window's remote pane on the real engine against the test vsftpd: going
// up leaves the folder it came from selected, a refresh shows what the
// server gained and keeps the selection, a name typed into a row renames
// the file on the server (onto a taken name after Replace or Skip, one row
// of each name stays), and the stop button aborts a listing (the pane
// stays connected and lists again) or disconnects an idle pane.
#include "WindowFixture.h"

#include <fstream>

#include "QuietTransfers.h"
#include "support/ServerFolder.h"
#include "support/TestServers.h"
#include "window/AddedItemNotice.h"
#include "window/PaneNavigation.h"
#include "window/PaneTransfers.h"
#include "window/GoToFolderCommand.h"
#include "window/RenameCommands.h"
#include "services/ui/logic/QuestionLabels.h"
#include "services/ui/logic/QuestionLayout.h"

namespace {

using namespace windowtest;
namespace fs = std::filesystem;

// Enough entries that a stop lands while the listing still runs.
constexpr int kManyFiles = 20000;


// SetUp makes a folder on the server and a local one, then builds the panes and the commands that
// work on them. A test usually fills the server folder first, calls Connect to show it in the
// right pane, starts one command and waits in Settled before it looks at rows, files or questions.
// The fakes for window, clock, strings and settings are shared by the panes and the commands, so a
// scripted answer must be in place before the command that asks. Results are checked both in the
// pane and on disk, since either could be right without the other.
class PaneActionsServers : public testing::Test {
protected:
    void SetUp() override {
        OSTREL_REQUIRE_SERVER("vsftpd");
        server = *testsupport::FindTestServer("vsftpd");
        folder.emplace(server, "paneactions");
        ASSERT_TRUE(folder->ok()) << folder->error();
        std::string pattern = (fs::temp_directory_path() / "ostrel-paneactions-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        localFolder = pattern;
        // The panes come first because the navigation and both commands are built on the layer
        // that they own.
        panes = std::make_unique<WindowPanes>(services.For(face, clock, factory, strings, settings), localFolder);
        layer = panes->layer.get();
        right = panes->right.get();
        navigation = std::make_unique<PaneNavigation>(*layer, transfers);
        navigation->Attach(*right);
        rename = std::make_unique<window::RenameCommands>(*layer);
        goTo = std::make_unique<window::GoToFolderCommand>(
            *layer, [this](browser::NFileBrowser& pane, const QString& path) { return navigation->OpenFolder(&pane, path); });
    }
    void TearDown() override {
        // TearDown also runs when SetUp ended early, and then there are no panes to take down.
        if (!panes) return;
        // Taken down in reverse order of building: goTo calls into navigation, and all three were
        // given the layer, which goes away with the panes.
        goTo.reset();
        rename.reset();
        navigation.reset();
        panes.reset();
        std::error_code ignored;
        fs::remove_all(localFolder, ignored);
    }
    bool Connect() {
        const CServerInfo record = ServerRecord(server);
        layer->ConnectFtpClient(right, &record, window::kConnectAddressBook);
        const QString ours = QString::fromStdString(folder->name());
        // The first wait is for the listing after login to show the test's folder. Only then is
        // there a row to open, and the second wait is for the pane to have moved into it.
        if (!Settled([&] { return right->GetRowNamed(ours) != nullptr; })) return false;
        return navigation->OpenRow(right, right->GetRowNamed(ours)) &&
               Settled([&] { return right->RemotePath().endsWith(ours); });
    }
    // The remote pane idle, connected and `done`.
    bool Settled(const std::function<bool()>& done) {
        // `done` comes last in the chain, so it is asked only once the pane is idle and connected,
        // and may look at rows and paths that no command is still changing. With a `done` that is
        // always true this simply waits for the running command to end.
        return ServeUntil([&] {
            return right->AsyncCommand() == 0 && !right->Locked() && right->Type() == browser::kPaneRemote &&
                   right->ClientConnected() && done();
        });
    }
    QString Selected() const { return right->SelectedRow() ? right->SelectedRow()->iName : QString(); }

    testsupport::TestServer server;
    std::optional<testsupport::ServerFolder> folder;
    std::string localFolder;
    seams::FakeWindowFace face;
    seams::ManualScheduler clock;
    RealEngineFactory factory;
    seams::FakeStrings strings;
    seams::FakeSettings settings;
    seams::FakeSound sound;
    // Members are built in the order they are declared: notice takes the clock, settings, strings
    // and sound above it, and transfers takes queue and notice. Moving one of them up would hand
    // out a reference to an object not yet built.
    AddedItemNotice notice{{clock, settings, strings, sound, {}}};
    CountingQueue queue{false};
    PaneTransfers transfers{QuietTransfers(queue, notice)};
    windowtest::LayerServices services;
    std::unique_ptr<WindowPanes> panes;
    // layer and right point into what panes owns, so they are valid only from SetUp until panes is
    // reset.
    window::MainWndFtp* layer = nullptr;
    browser::NFileBrowser* right = nullptr;
    std::unique_ptr<PaneNavigation> navigation;
    std::unique_ptr<window::RenameCommands> rename;
    std::unique_ptr<window::GoToFolderCommand> goTo;
};

TEST_F(PaneActionsServers, GoingUpLeavesTheFolderItCameFromSelected) {
    // The folder to be opened is in the middle by name, so a pane that just selects its first or
    // last row on the way up does not pass.
    for (const char* name : {"a-first", "m-middle", "z-last"}) ASSERT_TRUE(folder->makeFolder(name));
    ASSERT_TRUE(folder->writeFile("m-middle/inside.txt", "x"));
    ASSERT_TRUE(Connect());
    const QString ours = right->RemotePath();
    ASSERT_TRUE(navigation->OpenRow(right, right->GetRowNamed("m-middle")));
    ASSERT_TRUE(Settled([&] { return right->GetRowNamed("inside.txt") != nullptr; }));
    ASSERT_TRUE(navigation->GoUp(right));
    ASSERT_TRUE(Settled([&] { return right->RemotePath() == ours; }));
    EXPECT_EQ(Selected(), QString("m-middle"));
    EXPECT_TRUE(face.asked.empty());
}

TEST_F(PaneActionsServers, ARefreshShowsWhatTheServerGainedAndKeepsTheSelection) {
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) ASSERT_TRUE(folder->writeFile(name, name));
    ASSERT_TRUE(Connect());
    right->SelectItem("b.txt");
    ASSERT_EQ(Selected(), QString("b.txt"));
    // The file is written to the server's folder directly and not through the pane, so only a new
    // listing can bring it in.
    ASSERT_TRUE(folder->writeFile("added.txt", "new"));
    layer->RefreshBrowser(right, true);
    ASSERT_TRUE(Settled([&] { return right->GetRowNamed("added.txt") != nullptr; }));
    // By name added.txt sorts ahead of b.txt, so a selection kept by row number instead of by name
    // would now be on another row.
    EXPECT_EQ(Selected(), QString("b.txt"));
    EXPECT_NE(right->GetRowNamed("a.txt"), nullptr);
}

TEST_F(PaneActionsServers, ANameTypedIntoARowRenamesTheFileOnTheServer) {
    ASSERT_TRUE(folder->writeFile("old name.txt", "bytes"));
    ASSERT_TRUE(folder->writeFile("other.txt", "other"));
    ASSERT_TRUE(Connect());
    browser::NFileBrowserRow* row = right->GetRowNamed("old name.txt");
    ASSERT_NE(row, nullptr);
    // The space and the umlaut check that the name reaches the server's disk in the right
    // encoding, not only the pane.
    ASSERT_TRUE(rename->ItemNameHasChanged(*right, row, QString::fromUtf8("new näme.txt")));
    ASSERT_TRUE(Settled([&] { return true; }));
    EXPECT_TRUE(fs::exists(folder->local("new näme.txt")));
    EXPECT_FALSE(fs::exists(folder->local("old name.txt")));
    EXPECT_NE(right->GetRowNamed(QString::fromUtf8("new näme.txt")), nullptr);
    EXPECT_EQ(right->GetRowNamed("old name.txt"), nullptr);
    EXPECT_EQ(right->GetRowNamed("other.txt")->iName, QString("other.txt"));
    // An empty name renames nothing.
    EXPECT_FALSE(rename->ItemNameHasChanged(*right, right->GetRowNamed("other.txt"), QString()));
}

// A name typed onto another file's asks Replace or Skip; either way the pane
// then shows each name once, as the server holds them.
TEST_F(PaneActionsServers, ARenameOntoATakenNameLeavesOneRowOfEachName) {
    // Skip has to come first: it expects the original bytes in taken.txt, which the Replace pass
    // overwrites.
    const struct {
        int answer;
        bool replaced;
    } cases[] = {{kAnswerNo, false}, {kAnswerYes, true}};
    ASSERT_TRUE(folder->writeFile("taken.txt", "taken bytes"));
    ASSERT_TRUE(Connect());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.replaced ? "Replace" : "Skip");
        ASSERT_TRUE(folder->writeFile("old.txt", "old bytes"));
        layer->RefreshBrowser(right, true);
        ASSERT_TRUE(Settled([&] { return right->GetRowNamed("old.txt") != nullptr; }));
        // Questions add up in the fake window, so they are cleared for the count below to cover
        // this pass alone.
        face.asked.clear();
        face.script(c.answer);
        ASSERT_TRUE(rename->ItemNameHasChanged(*right, right->GetRowNamed("old.txt"), QStringLiteral("taken.txt")));
        ASSERT_TRUE(Settled([&] { return true; }));
        // The question's own buttons: Replace and Skip.
        ASSERT_EQ(face.asked.size(), 1u);
        std::vector<std::string> labels;
        for (const QuestionButton& button :
             LayOutQuestion(unsigned(face.asked[0].buttons), face.asked[0].icon, QuestionLabels::Current()).buttons)
            labels.push_back(button.labelKey);
        QuestionLabels::SetButtonsTextDef();
        EXPECT_EQ(labels, (std::vector<std::string>{"BtnSkip", "BtnOver"}));
        // The rows are counted instead of looked up by name, because a lookup would find one row
        // and miss a second with the same name.
        int taken = 0, old = 0;
        for (const auto& row : right->Nodes()) {
            taken += row->iName == QLatin1String("taken.txt");
            old += row->iName == QLatin1String("old.txt");
        }
        EXPECT_EQ(taken, 1);
        EXPECT_EQ(old, c.replaced ? 0 : 1);
        EXPECT_EQ(fs::exists(folder->local("old.txt")), !c.replaced);
        std::ifstream file(folder->local("taken.txt"));
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes, c.replaced ? "old bytes" : "taken bytes");
    }
}

TEST_F(PaneActionsServers, AStoppedListingEndsAndThePaneStaysConnected) {
    for (int i = 0; i < kManyFiles; ++i)
        std::ofstream(fs::path(folder->local()) / ("file-" + std::to_string(i) + ".dat"));
    ASSERT_TRUE(Connect());
    // Nothing is served between the start and the stop, so the stop meets a command that is still
    // running.
    ASSERT_TRUE(layer->BeginAsyncCommand(cmdList, window::SCommandParam::None(), right));
    ASSERT_TRUE(layer->Stop(right, false));
    EXPECT_EQ(right->Status().key, QString("StatABOR"));
    EXPECT_TRUE(strings.lookedUp.contains("UserStop"));
    // Settled asks for a remote, connected and idle pane, so this wait also proves that the abort
    // did not cost the connection.
    ASSERT_TRUE(Settled([&] { return true; }));
    EXPECT_EQ(right->Type(), browser::kPaneRemote);
    EXPECT_TRUE(face.asked.empty());
    // The pane lists again.
    ASSERT_TRUE(layer->BeginAsyncCommand(cmdList, window::SCommandParam::None(), right));
    // The files are numbered from 0, so 19999 is the last one for kManyFiles at 20000; the name
    // has to change along with that constant.
    ASSERT_TRUE(Settled([&] { return right->GetRowNamed("file-19999.dat") != nullptr; }));

    // A stop on the idle pane disconnects it.
    ASSERT_TRUE(layer->Stop(right, false));
    EXPECT_TRUE(strings.lookedUp.contains("UserDisc"));
    EXPECT_EQ(right->Type(), browser::kPaneLocal);
    EXPECT_FALSE(layer->Stop(right, true));
}

TEST_F(PaneActionsServers, ATypedFolderIsOpened) {
    ASSERT_TRUE(folder->makeFolder("typed/deeper"));
    ASSERT_TRUE(Connect());
    const QString ours = right->RemotePath();
    // The answer is scripted before Ask, which puts up the sheet that takes it.
    face.script(seams::SheetAnswer{seams::kSheetOK, ours + "/typed/deeper", {}, false, {}});
    goTo->Ask(*right);
    ASSERT_TRUE(Settled([&] { return right->RemotePath().endsWith("/typed/deeper"); }));
    ASSERT_EQ(face.asked.size(), 1u);
    // The sheet starts out with the folder the pane is showing.
    EXPECT_EQ(face.asked[0].text, ours);
    // An empty entry is no path: the sheet's check keeps it open.
    ASSERT_TRUE(face.asked[0].check);
    // CheckAnswer gives back the objection to an entry, so an empty result means that it is
    // accepted. A relative name such as typed passes this check.
    EXPECT_FALSE(CheckAnswer(face.asked[0], QString()).isEmpty());
    EXPECT_TRUE(CheckAnswer(face.asked[0], QStringLiteral("typed")).isEmpty());
}

TEST_F(PaneActionsServers, ALinkToAFileIsTriedAsAFolderAndNeverDownloaded) {
    ASSERT_TRUE(folder->writeFile("target.txt", "target"));
    ASSERT_TRUE(folder->makeFolder("real"));
    // The targets are relative, so the links resolve inside the test's folder whatever path the
    // server shows for it.
    fs::create_symlink("target.txt", fs::path(folder->local()) / "to-file");
    fs::create_symlink("real", fs::path(folder->local()) / "to-folder");
    ASSERT_TRUE(Connect());
    const QString ours = right->RemotePath();
    browser::NFileBrowserRow* link = right->GetRowNamed("to-file");
    ASSERT_NE(link, nullptr);
    ASSERT_TRUE(link->iItemID->attributes & browser::kEntryLink);
    // OpenRow returns true because the attempt starts; that the target is no folder shows only
    // afterwards, when the pane is still where it was and the queue has been handed nothing.
    ASSERT_TRUE(navigation->OpenRow(right, link));
    ASSERT_TRUE(Settled([&] { return true; }));
    EXPECT_EQ(right->RemotePath(), ours);
    EXPECT_NE(right->GetRowNamed("target.txt"), nullptr);
    EXPECT_EQ(queue.handed, 0);

    // A link to a folder opens the folder.
    ASSERT_TRUE(navigation->OpenRow(right, right->GetRowNamed("to-folder")));
    ASSERT_TRUE(Settled([&] { return right->RemotePath() != ours; }));
    // After entering a link the path may end in the link's name or in its target's, and both count
    // as opened.
    EXPECT_TRUE(right->RemotePath().endsWith("to-folder") || right->RemotePath().endsWith("real"))
        << right->RemotePath().toStdString();
    EXPECT_EQ(queue.handed, 0);
}

TEST_F(PaneActionsServers, ANamedItemIsDownloadedByItsPath) {
    // The length is given because the data starts with a zero byte, where a plain literal would
    // end. The 10 bytes are the nine written out and the literal's closing zero, so the download
    // must keep zeros at both ends.
    ASSERT_TRUE(folder->writeFile("deep/inside/wanted.bin", std::string("\0\1\2 bytes", 10)));
    ASSERT_TRUE(folder->writeFile("deep/tree/a.txt", "a"));
    // Finished downloads are told while the program is not in front.
    settings.setValue(window::MainWndFtp::kNotifyTransfersKey, plat::Value(true));
    services.inFront = false;
    ASSERT_TRUE(Connect());
    const QString ours = right->RemotePath();
    ASSERT_TRUE(layer->DownloadItem(right, ours + "/deep/inside/wanted.bin", QString::fromStdString(localFolder), 1));
    ASSERT_TRUE(Settled([&] { return true; }));
    std::ifstream in(fs::path(localFolder) / "wanted.bin", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string("\0\1\2 bytes", 10));
    // A folder comes with what it holds.
    ASSERT_TRUE(layer->DownloadItem(right, ours + "/deep/tree", QString::fromStdString(localFolder), 1));
    ASSERT_TRUE(Settled([&] { return true; }));
    EXPECT_TRUE(fs::exists(fs::path(localFolder) / "tree" / "a.txt"));
    EXPECT_EQ(right->ConnectInfo().getfile.ToUTF8(), (ours + "/deep/tree").toStdString());
    // One notice for the file and one for the folder. The count is kept so that the failing
    // download below can be shown to add none.
    const int finished = int(services.notifications.names.count("Download finished"));
    EXPECT_EQ(finished, 2);
    // A path that names nothing leaves nothing behind and is not told as finished.
    ASSERT_TRUE(layer->DownloadItem(right, ours + "/missing.txt", QString::fromStdString(localFolder), 1));
    ASSERT_TRUE(Settled([&] { return true; }));
    EXPECT_FALSE(fs::exists(fs::path(localFolder) / "missing.txt"));
    EXPECT_EQ(services.notifications.names.count("Download finished"), finished);
    EXPECT_FALSE(layer->DownloadItem(right, "  ", QString::fromStdString(localFolder), 1));
}

// A transfer type outside 1 to 3 is refused at once: no command starts and
// nothing arrives, rather than a download of nothing that reports success.
TEST_F(PaneActionsServers, ADownloadInAnUnknownTransferTypeIsRefused) {
    ASSERT_TRUE(folder->writeFile("wanted.txt", "wanted\n"));
    ASSERT_TRUE(Connect());
    const QString path = right->RemotePath() + "/wanted.txt";
    // 0 and 4 lie right next to the accepted range on either side, and -1 covers negative values.
    for (const int type : {0, 4, -1}) {
        EXPECT_FALSE(layer->DownloadItem(right, path, QString::fromStdString(localFolder), type)) << type;
        // Checked before anything is served, so a command that had been started would still be
        // seen here.
        EXPECT_EQ(right->AsyncCommand(), 0) << type;
    }
    ASSERT_TRUE(Settled([&] { return true; }));
    EXPECT_FALSE(fs::exists(fs::path(localFolder) / "wanted.txt"));
    // The same item in a known type arrives.
    ASSERT_TRUE(layer->DownloadItem(right, path, QString::fromStdString(localFolder), 2));
    ASSERT_TRUE(Settled([&] { return true; }));
    EXPECT_TRUE(fs::exists(fs::path(localFolder) / "wanted.txt"));
}

TEST_F(PaneActionsServers, AChangedServerFolderIsListedAgainOnlyForTheSameUser) {
    ASSERT_TRUE(folder->writeFile("first.txt", "1"));
    ASSERT_TRUE(Connect());
    const std::string shown = right->RealFileName(right->RemotePath());
    // A copy of the pane's own connection with just the user changed, so nothing else can explain
    // why the pane is left alone.
    CServerInfo other = right->ConnectInfo();
    other.user = XString("somebody-else");
    ASSERT_TRUE(folder->writeFile("second.txt", "2"));
    layer->RefreshRemoteBrowsersForServer(other, shown);
    // Had a listing been started, this would wait for it to end, so the row's absence below means
    // that none ran and not that it was still on its way.
    ASSERT_TRUE(Settled([&] { return true; }));
    EXPECT_EQ(right->GetRowNamed("second.txt"), nullptr);
    // Another folder of the same server leaves the pane alone too.
    layer->RefreshRemoteBrowsersForServer(right->ConnectInfo(), "/somewhere/else");
    ASSERT_TRUE(Settled([&] { return true; }));
    EXPECT_EQ(right->GetRowNamed("second.txt"), nullptr);

    right->SelectItem("first.txt");
    // Now both the user and the folder match. second.txt has been on the server since before the
    // first call, so its row appears because of this listing alone, and the selection made just
    // before must outlast it.
    layer->RefreshRemoteBrowsersForServer(right->ConnectInfo(), shown);
    ASSERT_TRUE(Settled([&] { return right->GetRowNamed("second.txt") != nullptr; }));
    EXPECT_EQ(Selected(), QString("first.txt"));
}

}  // namespace
