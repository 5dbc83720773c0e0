// Delete, New Folder and Folder Size of the panes: the question a delete
// asks, the new-folder names, the default permissions read from the umask
// reply, and the actions themselves on the real engine against the test
// vsftpd (a server delete asks once and sends each chosen item once, a
// "No" removes nothing, a proposed folder is made only once it is named,
// sizes arrive in the rows); local deletes go to the Trash and list what
// could not be moved in one sheet.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "WindowFixture.h"
#include "seams/FakeWorkspace.h"
#include "support/ScriptedClientFactory.h"
#include "browser/BrowserFormat.h"
#include "browser/BrowserTypes.h"
#include "browser/NFileBrowserRow.h"
#include "support/ServerFolder.h"
#include "window/PaneArchives.h"
#include "window/PaneFileActions.h"
#include "support/HeldFolderReads.h"
#include "support/LocalFolders.h"

namespace {

namespace fs = std::filesystem;
using namespace windowtest;
using browser::NFileBrowserRow;

// The pane's selection becomes exactly the named top-level rows.
void SelectOnly(browser::NFileBrowser& pane, std::initializer_list<const char*> names) {
    // Each select below adds to the selection, so the old one has to be cleared first or its rows
    // would stay chosen. A repeated name does no harm, since selecting a selected row changes
    // nothing.
    pane.UnselectAll();
    for (const char* name : names) {
        // A name without a row fails here and ends this helper, not the test that called it, which
        // goes on with the rows selected so far.
        const int at = pane.GetRowIndexNamed(name);
        ASSERT_GE(at, 0) << name;
        pane.selectionModel()->select(pane.index(at, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

// ---------------------------------------------------------------- texts and names

TEST(DeleteQuestion, OneItemAndSeveralItemsHaveTheirOwnText) {
    // One item has a text of its own; 2 and 40 share the other, so the count decides between just
    // two keys.
    EXPECT_STREQ(window::DeleteQuestionKey(1), "MsgRemove1");
    EXPECT_STREQ(window::DeleteQuestionKey(2), "MsgRemove");
    EXPECT_STREQ(window::DeleteQuestionKey(40), "MsgRemove");
    // The server delete test below expects the same 9 and 2 in the sheet itself, so a change to
    // these constants has to be made there as well.
    EXPECT_EQ(window::kDeleteQuestionButtons, 9u) << "Yes and No";
    EXPECT_EQ(window::kDeleteQuestionIcon, 2);
}

// The plain name is tried first, then the numbers upwards from 1, and a gap is filled: with
// "NewFold", "NewFold 1" and "NewFold 3" taken the proposal is "NewFold 2". A free plain name wins
// even when a numbered one exists. When the last number is taken too there is no proposal at all,
// which the caller gets as an empty optional.
TEST(NewFolderNames, TheFirstFreeNameIsProposed) {
    struct Case {
        QStringList taken;
        std::optional<QString> expected;
    };
    // Holds the plain name and each number up to the limit. The case that leaves out the list's
    // last entry expects "NewFold 97", so it also pins the limit: 97 is the highest number tried,
    // and one more taken name gives nullopt.
    QStringList all{"NewFold"};
    for (int n = 1; n <= window::kLastNewFolderNumber; ++n) all << QStringLiteral("NewFold %1").arg(n);
    const Case cases[] = {
        {{}, QStringLiteral("NewFold")},
        {{"NewFold"}, QStringLiteral("NewFold 1")},
        {{"NewFold", "NewFold 1"}, QStringLiteral("NewFold 2")},
        {{"NewFold", "NewFold 1", "NewFold 3"}, QStringLiteral("NewFold 2")},
        {{"NewFold 1"}, QStringLiteral("NewFold")},
        {all.mid(0, all.size() - 1), QStringLiteral("NewFold 97")},
        {all, std::nullopt},
    };
    for (const Case& c : cases) {
        // The function under test knows nothing of panes or disks: it asks this callback whether a
        // name is taken, so a plain list can stand in for a folder.
        const auto name = window::FreeNewFolderName("NewFold", [&](const QString& n) { return c.taken.contains(n); });
        EXPECT_EQ(name, c.expected) << c.taken.join(", ").toStdString();
    }
}

// The order of the checks shows where two rules meet. An archive as the source decides first, so
// archive to archive is kOutOfPlace and not kIntoPlace; an archive as the destination comes next,
// for a local and a remote source alike. The pane kinds choose the route when no archive takes
// part.
TEST(CopyToOtherSide, EachPairOfPaneKindsHasItsRoute) {
    using window::ECopyRoute;
    // The last two are pane kinds that are neither local nor remote; one is tried as a source and
    // the other as a destination, and both give no route. This kNone is a pane kind and not the
    // ECopyRoute::kNone of the table.
    constexpr int kLocal = browser::kPaneLocal, kRemote = browser::kPaneRemote, kFound = 3, kNone = 0;
    struct Case {
        int source;
        bool sourceArchive;
        int destination;
        bool destinationArchive;
        ECopyRoute route;
    };
    const Case cases[] = {
        {kLocal, false, kLocal, false, ECopyRoute::kLocalCopier},
        {kLocal, false, kRemote, false, ECopyRoute::kUpload},
        {kRemote, false, kLocal, false, ECopyRoute::kDownload},
        {kRemote, false, kRemote, false, ECopyRoute::kSiteToSite},
        {kLocal, true, kLocal, false, ECopyRoute::kOutOfPlace},
        {kLocal, true, kRemote, false, ECopyRoute::kOutOfPlace},
        {kLocal, false, kLocal, true, ECopyRoute::kIntoPlace},
        {kRemote, false, kLocal, true, ECopyRoute::kIntoPlace},
        {kLocal, true, kLocal, true, ECopyRoute::kOutOfPlace},
        {kFound, false, kLocal, false, ECopyRoute::kNone},
        {kLocal, false, kNone, false, ECopyRoute::kNone},
    };
    // EXPECT rather than ASSERT lets the loop go on after a mismatch, and the printed kinds and
    // archive flags tell which row failed.
    for (const Case& c : cases)
        EXPECT_EQ(window::CopyRouteFor(c.source, c.sourceArchive, c.destination, c.destinationArchive), c.route)
            << c.source << c.sourceArchive << " to " << c.destination << c.destinationArchive;
}

// ---------------------------------------------------------------- local deletes

class LocalDelete : public testing::Test {
protected:
    // The folder is filled before the panes are built on it, so the left pane has these rows from
    // its first listing. The archives and the file actions are both made from the panes' layer and
    // therefore come after it.
    void SetUp() override {
        // mkdtemp writes the folder's final name over the X's, so the pattern has to be a writable
        // string and is read back afterwards.
        std::string pattern = (fs::temp_directory_path() / "ostrel-delete-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        // Each file holds its own name as text, so a.txt is 5 bytes long; the folder size test
        // counts on that.
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) std::ofstream(folder + "/" + name) << name;
        fs::create_directory(folder + "/dir");
        panes = std::make_unique<WindowPanes>(services.For(face, clock, factory, strings, settings), folder);
        archives = std::make_unique<PaneArchives>(*panes->layer, settings);
        files = std::make_unique<window::PaneFileActions>(*panes->layer, workspace);
        pane = panes->left.get();
    }
    // Taken down in the reverse order of SetUp: the file actions and archives were built on the
    // layer that panes owns, so panes goes last. The folder is removed once no pane shows it.
    void TearDown() override {
        files.reset();
        archives.reset();
        panes.reset();
        std::error_code ignored;  // a leftover folder in /tmp harms no later test
        fs::remove_all(folder, ignored);
    }
    void Select(std::initializer_list<const char*> names) { SelectOnly(*pane, names); }

    std::string folder;
    // The fakes and services are declared before panes, archives and files. Members are destroyed
    // in reverse order, so the fakes outlive the objects that were given them, even when a set-up
    // stops half way.
    seams::FakeWindowFace face;
    seams::ManualScheduler clock;
    seams::ScriptedClientFactory factory;
    seams::FakeStrings strings;
    seams::FakeSettings settings;
    seams::FakeWorkspace workspace;
    LayerServices services;
    std::unique_ptr<WindowPanes> panes;
    std::unique_ptr<PaneArchives> archives;
    std::unique_ptr<window::PaneFileActions> files;
    // Points at the left pane, which panes owns; it is valid from SetUp until panes is reset.
    browser::NFileBrowser* pane = nullptr;
};

// The items are selected file first, yet the folder reaches the trash first: the delete goes by
// the order of the rows, not by the order of selection.
TEST_F(LocalDelete, TheItemsGoToTheTrashAtOnceWithoutAQuestion) {
    Select({"a.txt", "dir"});
    files->DeleteItems(pane);
    EXPECT_TRUE(face.asked.empty());
    EXPECT_EQ(workspace.trashed, (QStringList{QString::fromStdString(folder + "/dir"),
                                              QString::fromStdString(folder + "/a.txt")}));
}

TEST_F(LocalDelete, WhatCouldNotBeMovedIsListedInOneSheet) {
    // The fake now reports a failure for the items it is asked to move, so three selected items
    // give three lines in a single sheet.
    workspace.succeed = false;
    Select({"a.txt", "b.txt", "dir"});
    files->DeleteItems(pane);
    ASSERT_EQ(face.asked.size(), 1u) << "one sheet for every failure";
    EXPECT_EQ(face.asked[0].kind, seams::SheetKind::Alert);
    EXPECT_EQ(face.asked[0].title, QString("MsgMoveErrM"));
    // The fake strings give the templates as their keys: one line per item, a folder's and a file's.
    EXPECT_EQ(face.asked[0].message, QString("MsgRemoveErr1\nMsgRemoveErr2\nMsgRemoveErr2")) << "folders first, as shown";
    EXPECT_TRUE(services.sound.played.empty()) << "the delete sound is for a delete that went through";
}

// With no item selected the delete ends before it reaches the trash and before a sheet is shown,
// so an accidental command has no effect.
TEST_F(LocalDelete, OnlyTheParentRowSelectedDeletesNothing) {
    pane->UnselectAll();
    files->DeleteItems(pane);
    EXPECT_TRUE(workspace.trashed.isEmpty());
    EXPECT_TRUE(face.asked.empty());
}

TEST_F(LocalDelete, TheRowAfterTheDeletedOnesIsSelected) {
    Select({"a.txt"});
    // The fake moves nothing: the folder shows the file still, and the row after it is selected.
    files->DeleteItems(pane);
    // The delete makes the pane read its folder again on a worker. The selection is looked at
    // after that read has landed, since the merge of the rows could still change it.
    ASSERT_TRUE(testsupport::WaitForLocalFolders({pane}));
    ASSERT_NE(pane->SelectedRow(), nullptr);
    EXPECT_EQ(pane->SelectedRow()->iName, QString("b.txt"));
}

// A local folder exists on disk before it is named, unlike a server's, which is just a row until
// then. Cancelling therefore has to undo two things, the directory and its row.
TEST_F(LocalDelete, ANewFolderIsMadeAtOnceAndACancelledNameRemovesIt) {
    ASSERT_TRUE(files->NewFolder(pane));
    EXPECT_TRUE(fs::is_directory(folder + "/NewFold"));
    NFileBrowserRow* row = pane->GetRowNamed("NewFold");
    ASSERT_NE(row, nullptr);
    files->NewItemCreationAborted(pane, row);
    // The row is looked for again by name from here on; the pointer taken earlier belongs to a row
    // that the cancel has removed.
    EXPECT_FALSE(fs::exists(folder + "/NewFold"));
    EXPECT_EQ(pane->GetRowNamed("NewFold"), nullptr);
}

TEST_F(LocalDelete, ANewFolderTakesTheTypedName) {
    ASSERT_TRUE(files->NewFolder(pane));
    NFileBrowserRow* row = pane->GetRowNamed("NewFold");
    ASSERT_NE(row, nullptr);
    // True tells the caller that the row was a new folder's and the naming is dealt with. On disk
    // the folder made as NewFold gets the typed name, so no NewFold is left behind.
    EXPECT_TRUE(files->NewItemNamed(pane, row, "reports"));
    ASSERT_TRUE(testsupport::WaitForLocalFolders({pane}));
    EXPECT_TRUE(fs::is_directory(folder + "/reports"));
    EXPECT_FALSE(fs::exists(folder + "/NewFold"));
    EXPECT_NE(pane->GetRowNamed("reports"), nullptr);
    // a.txt was not made by NewFolder, so the answer is false and the caller has to carry out the
    // rename by itself.
    EXPECT_FALSE(files->NewItemNamed(pane, pane->GetRowNamed("a.txt"), "other.txt"))
        << "a plain rename is not a new folder's";
}

// The program's own change is read again on a worker: while the read is held
// the window serves events and the pane shows its rows as they were; the new
// name is selected once the listing lands, even when a later read of the same
// folder (the watcher's) superseded the first.
TEST_F(LocalDelete, AnOwnChangeIsReadOnAWorkerAndItsNameSelectedWhenTheRowsMerge) {
    struct Case {
        const char* what;
        std::function<void()> act;
        const char* before;    // a row the pane still shows while the read waits
        const char* selected;  // the row selected once it lands
    };
    // The cases share one folder and run in this order. The first leaves "reports" behind, and the
    // second deletes b.txt and expects the selection on c.txt, the next row.
    const Case cases[] = {
        {"a new folder named",
         [&] {
             ASSERT_TRUE(files->NewFolder(pane));
             EXPECT_TRUE(files->NewItemNamed(pane, pane->GetRowNamed("NewFold"), "reports"));
         },
         "NewFold", "reports"},
        {"a file deleted",
         [&] {
             Select({"b.txt"});
             files->DeleteItems(pane);
             fs::remove(folder + "/b.txt");  // the fake trash moves nothing
         },
         "b.txt", "c.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Takes the place of the pane's folder reader and keeps each read waiting until it is
        // released. A new one for each case starts its counts at zero. The case ends after both of
        // its reads have finished, so no worker is still inside held when it goes out of scope.
        testsupport::HeldFolderReads held;
        pane->SetLocalFolderReader(held.Reader());
        c.act();
        // The change asked for a single read, even in the first case, where a folder is both made
        // and named. The row of NewFold is there without one.
        ASSERT_TRUE(testsupport::WaitFor([&] { return held.Waiting() == 1; }));
        EXPECT_TRUE(pane->LocalReadsPending());
        int served = 0;
        // A zero timer fires from the event loop of this thread. It can be served while the read
        // is held only if the window's thread does not wait for the worker.
        QTimer::singleShot(0, [&] { ++served; });
        ASSERT_TRUE(testsupport::WaitFor([&] {
            QCoreApplication::processEvents();
            return served == 1;
        }));
        EXPECT_EQ(held.Waiting(), 1) << "the read still waits";
        EXPECT_NE(pane->GetRowNamed(c.before), nullptr) << "the rows are as they were";
        // The typed name has no row before the merge. The row after a deleted one
        // already stands, and the delete's own completion may select it before
        // the read lands, so only the new name is checked here.
        if (std::string(c.before) == "NewFold") {
            // No selection at all is allowed here and counts as an empty name, which differs from
            // the expected one.
            EXPECT_NE(pane->SelectedRow() ? pane->SelectedRow()->iName : QString(), QString(c.selected))
                << "selected only once the rows merge";
        }

        // Asks for the folder a second time, as its watcher would. Both reads now wait, and the
        // later one replaces the earlier; the name to select was noted with the first and has to
        // survive that.
        pane->FolderChanged(pane->CurrentPathString());
        ASSERT_TRUE(testsupport::WaitFor([&] { return held.Waiting() == 2; }));
        // Lets both waiting reads of this folder go on. Their order of arrival is open, which is
        // why the checks wait for the pane to settle and for both reads to end.
        held.Release(folder);
        ASSERT_TRUE(testsupport::WaitForLocalFolders({pane}));
        // The superseded read ends on its own thread, perhaps after the shown one.
        EXPECT_TRUE(testsupport::WaitFor([&] { return held.Finished() == 2; }));
        EXPECT_EQ(pane->GetRowNamed(c.before), nullptr);
        ASSERT_NE(pane->SelectedRow(), nullptr);
        EXPECT_EQ(pane->SelectedRow()->iName, QString(c.selected));
        // The new selection replaces the old one and is not added to it: the deleted or proposed
        // row leaves nothing selected behind.
        EXPECT_EQ(pane->SelectedRows().size(), 1u);
    }
}

TEST_F(LocalDelete, RowsAreSelectedAndDeselectedByAPatternAndInverted) {
    // Gives the names in the order of the rows, whatever order they were selected in, so the
    // folder comes before the files in the lists expected below.
    auto names = [&] {
        QStringList selected;
        for (const NFileBrowserRow* row : pane->SelectedRows()) selected << row->iName;
        return selected;
    };
    pane->UnselectAll();
    // The call just opens the prompt. The selection changes when the sheet is answered, with the
    // pattern taken from the text of that answer.
    files->SelectItems(pane, window::PaneFileActions::kSelectPattern);
    ASSERT_EQ(face.asked.size(), 1u);
    EXPECT_EQ(face.asked[0].kind, seams::SheetKind::Prompt);
    EXPECT_EQ(face.asked[0].message, QString("ExpandSel"));
    ASSERT_TRUE(face.answerNext(seams::SheetAnswer{seams::kSheetOK, "*.txt", {}, false, {}}));
    EXPECT_EQ(names(), (QStringList{"a.txt", "b.txt", "c.txt"})) << "the folder is left";
    // Deselecting takes matches out of the present selection and leaves the rest: of a, b and c,
    // the pattern "b*" removes b.txt.
    files->SelectItems(pane, window::PaneFileActions::kDeselectPattern);
    EXPECT_EQ(face.asked.back().message, QString("ShrinkSel"));
    ASSERT_TRUE(face.answerNext(seams::SheetAnswer{seams::kSheetOK, "b*", {}, false, {}}));
    EXPECT_EQ(names(), (QStringList{"a.txt", "c.txt"}));
    files->SelectItems(pane, window::PaneFileActions::kSelectPattern);
    // The cancelled answer still carries "*", which would have added dir to the selection if the
    // text were used without a look at the button.
    ASSERT_TRUE(face.answerNext(seams::SheetAnswer{seams::kSheetCancel, "*", {}, false, {}}));
    EXPECT_EQ(names(), (QStringList{"a.txt", "c.txt"})) << "a cancelled prompt changes nothing";
    // With a.txt and c.txt selected, the other two items become the selection. The row of the
    // parent folder is not among the items, neither here nor in the four counted after Select All.
    files->SelectItems(pane, window::PaneFileActions::kInvert);
    EXPECT_EQ(names(), (QStringList{"dir", "b.txt"}));
    files->SelectItems(pane, window::PaneFileActions::kSelectAll);
    EXPECT_EQ(names().size(), 4);
    files->SelectItems(pane, window::PaneFileActions::kSelectNone);
    EXPECT_TRUE(names().isEmpty());
}

// The return value counts the links that were made. A link is named after its item with " alias"
// added and points at the item's full path, and it works for folders as for files.
TEST_F(LocalDelete, SymbolicLinksAreMadeBesideTheItemsAndShown) {
    Select({"a.txt", "dir"});
    EXPECT_EQ(files->MakeAlias(pane), 2);
    ASSERT_TRUE(testsupport::WaitForLocalFolders({pane}));
    EXPECT_TRUE(fs::is_symlink(folder + "/a.txt alias"));
    EXPECT_EQ(fs::read_symlink(folder + "/a.txt alias"), fs::path(folder + "/a.txt"));
    EXPECT_TRUE(fs::is_symlink(folder + "/dir alias"));
    EXPECT_NE(pane->GetRowNamed("a.txt alias"), nullptr) << "the folder shows the links";
    Select({"a.txt"});
    // "a.txt alias" exists by now, so no link is made and the count is 0. The old link is neither
    // replaced nor given a number.
    EXPECT_EQ(files->MakeAlias(pane), 0) << "a taken name is passed over";
    EXPECT_EQ(fs::read_symlink(folder + "/a.txt alias"), fs::path(folder + "/a.txt"));
}

// Files at every depth count: dir holds 1500 bytes itself and 500 in deeper, together 2000. The
// empty folder gets a written zero, so a finished count of nothing can be told from a folder not
// counted.
TEST_F(LocalDelete, LocalFolderSizesArriveInTheirRows) {
    fs::create_directories(folder + "/dir/deeper");
    std::ofstream(folder + "/dir/one.bin") << std::string(1500, 'x');
    std::ofstream(folder + "/dir/deeper/two.bin") << std::string(500, 'y');
    fs::create_directory(folder + "/empty");
    // These folders were made after the pane had listed its rows. Without a new reading "empty"
    // would have no row, and the selection below would fail.
    pane->FolderChanged(QString::fromStdString(folder));
    ASSERT_TRUE(testsupport::WaitForLocalFolders({pane}));
    Select({"dir", "empty", "a.txt"});
    // The first call starts the count and returns at once; the second is refused while the first
    // still runs. Both have to be made before the clock moves on.
    ASSERT_TRUE(files->CalcDirSize(pane));
    EXPECT_FALSE(files->CalcDirSize(pane)) << "one count at a time";
    NFileBrowserRow* dir = pane->GetRowNamed("dir");
    EXPECT_EQ(dir->iSize, QString("CalcIndicator")) << "counting";
    // The counter's timer hangs on the manual clock, which stands still by itself. Each round
    // moves it on by 200 ms so that results are fetched, until the timer stops at the end of the
    // count.
    ASSERT_TRUE(testsupport::WaitFor([&] {
        clock.advance(std::chrono::milliseconds(200));
        return !panes->layer->Sink().CounterTimerRunning(pane);
    }, kGenerousSeconds));
    // The row keeps the size twice, as the exact number of bytes in its item and as the formatted
    // text the column shows. Both have to be updated.
    EXPECT_EQ(pane->GetRowNamed("dir")->iItemID->size, 2000u);
    EXPECT_EQ(pane->GetRowNamed("dir")->iSize, browser::ConvertSize(2000));
    EXPECT_EQ(pane->GetRowNamed("empty")->iSize, browser::ConvertSize(0));
    EXPECT_EQ(pane->GetRowNamed("a.txt")->iItemID->size, 5u) << "a file keeps its own size";
}

// ---------------------------------------------------------------- a server's items

class ServerFiles : public testing::Test {
protected:
    // Makes two places, a folder on the test server and a temporary one for the left pane. The
    // server is looked up first because its folder and the later connection need its data; panes,
    // archives and file actions follow in the same order as for the local tests.
    void SetUp() override {
        // Has to stand before the lookup, whose result is dereferenced straight away and so must
        // be there.
        OSTREL_REQUIRE_SERVER("vsftpd");
        server = *testsupport::FindTestServer("vsftpd");
        folder.emplace(server, "panefiles");
        ASSERT_TRUE(folder->ok()) << folder->error();
        std::string pattern = (fs::temp_directory_path() / "ostrel-panefiles-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        localFolder = pattern;
        panes = std::make_unique<WindowPanes>(services.For(face, clock, factory, strings, settings), localFolder);
        archives = std::make_unique<PaneArchives>(*panes->layer, settings);
        files = std::make_unique<window::PaneFileActions>(*panes->layer, workspace);
        layer = panes->layer.get();
        right = panes->right.get();
    }
    void TearDown() override {
        files.reset();
        archives.reset();
        panes.reset();
        std::error_code ignored;  // a leftover folder in /tmp harms no later test
        // The set-up can end before this name is known, for instance when the server's folder
        // could not be made; then there is nothing to remove.
        if (!localFolder.empty()) fs::remove_all(localFolder, ignored);
    }
    // Names the test's own folder in the record, so that the log-in opens it and not the account's
    // home. It succeeds once the pane is idle and shows exactly that path.
    bool Connect() {
        CServerInfo record = ServerRecord(server);
        record.remote = CString(plat::UString::Lit(folder->remote()));
        layer->ConnectFtpClient(right, &record, window::kConnectAddressBook);
        return Settled([&] { return right->RemotePath() == QString::fromStdString(folder->remote()); });
    }
    // Serves events until the pane has come to rest: no command running, not locked, connected,
    // and no listing outstanding. The test's own condition stands last, so it is evaluated only
    // when the others hold and reads rows that no command is changing. It requires a connection,
    // so a log-in meant to fail cannot be awaited with it.
    bool Settled(const std::function<bool()>& done) {
        return ServeUntil([&] {
            return right->AsyncCommand() == 0 && !right->Locked() && right->Type() == browser::kPaneRemote &&
                   right->ClientConnected() && right->WaitingForList().isEmpty() && done();
        });
    }
    void Select(std::initializer_list<const char*> names) { SelectOnly(*right, names); }

    testsupport::TestServer server;
    // Optional because it can be made only after the server is known, in SetUp.
    std::optional<testsupport::ServerFolder> folder;
    std::string localFolder;
    seams::FakeWindowFace face;
    seams::ManualScheduler clock;
    // Unlike the scripted factory of the local tests, this one gives the pane the real engine, so
    // the commands reach the server.
    RealEngineFactory factory;
    seams::FakeStrings strings;
    seams::FakeSettings settings;
    seams::FakeWorkspace workspace;
    LayerServices services;
    std::unique_ptr<WindowPanes> panes;
    std::unique_ptr<PaneArchives> archives;
    std::unique_ptr<window::PaneFileActions> files;
    // This pointer and the next lead into panes and own nothing; TearDown ends their validity when
    // it resets panes.
    window::MainWndFtp* layer = nullptr;
    browser::NFileBrowser* right = nullptr;
};

// The file two levels down in tree makes sure the delete empties a folder before it removes it,
// since the server's command for a folder wants it empty.
TEST_F(ServerFiles, TwoFilesAndAFolderAreAskedAboutOnceAndRemoved) {
    ASSERT_TRUE(folder->writeFile("one.txt", "1"));
    ASSERT_TRUE(folder->writeFile("two.txt", "2"));
    ASSERT_TRUE(folder->writeFile("tree/inner/deep.txt", "3"));
    ASSERT_TRUE(folder->writeFile("stays.txt", "4"));
    ASSERT_TRUE(Connect());
    Select({"one.txt", "two.txt", "tree"});
    files->DeleteItems(right);
    ASSERT_EQ(face.asked.size(), 1u);
    EXPECT_EQ(face.asked[0].kind, seams::SheetKind::Question);
    EXPECT_EQ(face.asked[0].message, QString("MsgRemove")) << "several items";
    EXPECT_EQ(face.asked[0].buttons, 9u);
    EXPECT_EQ(face.asked[0].icon, 2);
    ASSERT_TRUE(face.answerNext(seams::SheetAnswer{seams::kSheetOK, {}, {}, false, {}}));
    ASSERT_TRUE(Settled([&] { return right->GetRowNamed("one.txt") == nullptr; }));
    // local() gives the place of the server's folder on this machine's disk, so the result is
    // checked there and not just in the pane's listing.
    EXPECT_FALSE(fs::exists(folder->local("one.txt")));
    EXPECT_FALSE(fs::exists(folder->local("two.txt")));
    EXPECT_FALSE(fs::exists(folder->local("tree")));
    EXPECT_TRUE(fs::exists(folder->local("stays.txt")));
    EXPECT_NE(right->GetRowNamed("stays.txt"), nullptr) << "the folder is listed again";
    EXPECT_EQ(right->GetRowNamed("tree"), nullptr);
    EXPECT_EQ(face.asked.size(), 1u) << "no failure to tell";
}

TEST_F(ServerFiles, OneItemIsNamedInTheQuestionAndNoRemovesNothing) {
    ASSERT_TRUE(folder->writeFile("kept.txt", "k"));
    ASSERT_TRUE(Connect());
    Select({"kept.txt"});
    files->DeleteItems(right);
    ASSERT_EQ(face.asked.size(), 1u);
    EXPECT_EQ(face.asked[0].message, QString("MsgRemove1"));
    ASSERT_TRUE(face.answerNext(seams::SheetAnswer{seams::kSheetNo, {}, {}, false, {}}));
    // Looked at directly after the answer, without waiting: a delete that had started would show
    // as a running command here.
    EXPECT_EQ(right->AsyncCommand(), 0) << "nothing was sent";
    EXPECT_TRUE(fs::exists(folder->local("kept.txt")));
    ASSERT_NE(right->SelectedRow(), nullptr);
    EXPECT_EQ(right->SelectedRow()->iName, QString("kept.txt")) << "the selection stays";
}

TEST_F(ServerFiles, AListDeletesItsEntriesWithoutAQuestion) {
    ASSERT_TRUE(folder->writeFile("listed.txt", "l"));
    ASSERT_TRUE(folder->writeFile("other.txt", "o"));
    ASSERT_TRUE(Connect());
    CFileInfoList list;
    // The list gets a copy of the row's item, so it does not depend on the row, which disappears
    // when the delete has gone through.
    list.Add(new FileInfoClass(*right->GetRowNamed("listed.txt")->iItemID));
    files->DeleteItemsFromList(right, &list);
    ASSERT_TRUE(Settled([&] { return right->GetRowNamed("listed.txt") == nullptr; }));
    EXPECT_TRUE(face.asked.empty());
    EXPECT_FALSE(fs::exists(folder->local("listed.txt")));
    EXPECT_TRUE(fs::exists(folder->local("other.txt")));
    // An empty list starts no command, so the pane stays free.
    CFileInfoList empty;
    files->DeleteItemsFromList(right, &empty);
    EXPECT_EQ(right->AsyncCommand(), 0);
}

// Two names are taken on the server, so the proposal is "NewFold 2". It is a row in the pane and
// nothing more until a name is given; then the folder is made under the typed name, and the new
// listing replaces the row.
TEST_F(ServerFiles, ANewFolderIsProposedWithAFreeNameAndMadeOnlyOnceNamed) {
    ASSERT_TRUE(folder->makeFolder("NewFold"));
    ASSERT_TRUE(folder->makeFolder("NewFold 1"));
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(files->NewFolder(right));
    NFileBrowserRow* proposal = right->GetRowNamed("NewFold 2");
    ASSERT_NE(proposal, nullptr);
    EXPECT_EQ(right->AsyncCommand(), 0) << "nothing goes to the server yet";
    EXPECT_FALSE(fs::exists(folder->local("NewFold 2")));
    EXPECT_TRUE(files->NewItemNamed(right, proposal, "made here"));
    ASSERT_TRUE(Settled([&] { return right->GetRowNamed("made here") != nullptr; }));
    EXPECT_TRUE(fs::is_directory(folder->local("made here")));
    EXPECT_EQ(right->GetRowNamed("NewFold 2"), nullptr) << "the proposal gave way to the listing";
    ASSERT_NE(right->SelectedRow(), nullptr);
    EXPECT_EQ(right->SelectedRow()->iName, QString("made here"));
}

// A new folder in an S3 server's top folder is a bucket: a name the
// service would refuse is explained before anything is sent, and the row
// goes back into name editing; a good name makes the bucket.
class BucketNames : public WindowFixture {
protected:
    // The fixture's base class is built first, so its layer can be used here already. workspace is
    // declared ahead of files for the same reason, as files receives it.
    BucketNames() : archives(*layer, settings), files(*layer, workspace) {}
    seams::FakeWorkspace workspace;
    PaneArchives archives;
    window::PaneFileActions files;
};

TEST_F(BucketNames, ANameTheServiceWouldRefuseIsExplainedAndEditedAgain) {
    // The top folder is what makes this pane a list of buckets; it has to be set before the
    // connection, while the engine is being prepared.
    factory.prepare = [](ScriptedEngine& engine) { engine.homeFolder = "/"; };
    ASSERT_TRUE(ConnectAndList(Record(kProtocolS3)));
    ASSERT_TRUE(right->ShowsS3Buckets()) << right->RemotePath().toStdString();
    std::vector<QString> edited;
    // Notes the name of each row that the pane puts into editing. This is how the test sees that
    // the user is asked again.
    QObject::connect(right.get(), &browser::NBrowser::editRequested, [&](const QModelIndex& index, bool) {
        if (const NFileBrowserRow* row = right->RowOf(index)) edited.push_back(row->iName);
    });
    ASSERT_TRUE(files.NewFolder(right.get()));
    NFileBrowserRow* proposal = right->GetRowNamed("NewFold");
    ASSERT_NE(proposal, nullptr);
    // Counted after the proposal was made. The number serves twice: it must not grow while names
    // are refused, and later it is the index of the first command sent for the good name.
    const std::size_t ran = Engine().Ran().size();
    // One name for each kind of fault: two characters are too few, a capital letter is not
    // allowed, and neither is a space. The same alert explains them all.
    for (const char* refused : {"ab", "Photos", "my photos"}) {
        // Both records are emptied so that the counts below speak of this name alone, without the
        // sheets and edits of the rounds before.
        face.asked.clear();
        edited.clear();
        // True although the name was refused: the row is a new folder's and has been dealt with,
        // so the caller must not try a plain rename.
        EXPECT_TRUE(files.NewItemNamed(right.get(), proposal, refused));
        ASSERT_EQ(face.asked.size(), 1u) << refused;
        EXPECT_EQ(face.asked[0].kind, seams::SheetKind::Alert);
        EXPECT_EQ(face.asked[0].title, "S3BucketShort");
        EXPECT_EQ(face.asked[0].message, "S3BucketShort2");
        EXPECT_EQ(Engine().Ran().size(), ran) << refused << ": nothing goes to the server";
        ASSERT_TRUE(face.answerNext(seams::SheetAnswer{seams::kSheetOK, {}, {}, false, {}}));
        EXPECT_EQ(edited, std::vector<QString>{"NewFold"}) << refused << ": the proposal is edited again";
        // The very same row is kept, not a new one of that name, so the pointer stays good for the
        // next round and for the accepted name.
        ASSERT_EQ(right->GetRowNamed("NewFold"), proposal);
    }
    EXPECT_TRUE(files.NewItemNamed(right.get(), proposal, "photos-2024"));
    ASSERT_TRUE(WaitIdle());
    // The one sheet is left over from the last refused name, as the record is cleared at the start
    // of a round and not after the loop.
    EXPECT_EQ(face.asked.size(), 1u) << "no alert for a good name";
    ASSERT_GT(Engine().Ran().size(), ran);
    EXPECT_EQ(Engine().Ran()[ran], cmdMkd);
}

// The proposal was never sent, so dropping its row is all there is to undo: the number of rows is
// as before and no command runs.
TEST_F(ServerFiles, ACancelledNewFolderLeavesNothing) {
    ASSERT_TRUE(Connect());
    const int rows = right->NumberOfRows();
    ASSERT_TRUE(files->NewFolder(right));
    NFileBrowserRow* proposal = right->GetRowNamed("NewFold");
    ASSERT_NE(proposal, nullptr);
    files->NewItemCreationAborted(right, proposal);
    EXPECT_EQ(right->GetRowNamed("NewFold"), nullptr);
    EXPECT_EQ(right->NumberOfRows(), rows);
    EXPECT_EQ(right->AsyncCommand(), 0);
    EXPECT_FALSE(fs::exists(folder->local("NewFold")));
}

// big adds up over its levels, 3000 and 2000 bytes to 5000. The selected file is passed over by
// the count and keeps the size from the listing.
TEST_F(ServerFiles, TheSizesOfThreeFoldersShowInTheirRows) {
    ASSERT_TRUE(folder->writeFile("big/a.bin", std::string(3000, 'a')));
    ASSERT_TRUE(folder->writeFile("big/deeper/b.bin", std::string(2000, 'b')));
    ASSERT_TRUE(folder->writeFile("small/c.bin", std::string(10, 'c')));
    ASSERT_TRUE(folder->makeFolder("empty"));
    ASSERT_TRUE(folder->writeFile("file.txt", "f"));
    ASSERT_TRUE(Connect());
    Select({"big", "small", "empty", "file.txt"});
    ASSERT_TRUE(files->CalcDirSize(right));
    EXPECT_FALSE(files->CalcDirSize(right)) << "one count at a time";
    // sizes holds what is still to be counted for this pane; the folders are finished when it is
    // empty and the pane is idle.
    ASSERT_TRUE(Settled([&] { return right->CommandState().sizes.Empty(); }));
    EXPECT_EQ(right->GetRowNamed("big")->iItemID->size, 5000u);
    EXPECT_EQ(right->GetRowNamed("small")->iItemID->size, 10u);
    EXPECT_EQ(right->GetRowNamed("empty")->iSize, browser::ConvertSize(0));
    EXPECT_EQ(right->GetRowNamed("big")->iSize, browser::ConvertSize(5000));
    EXPECT_EQ(right->GetRowNamed("file.txt")->iItemID->size, 1u) << "files are not counted";
}

TEST_F(ServerFiles, UploadsHandedOverDuringTheLogInWaitForTheFolderItOpens) {
    // The pane's folder is noted at the moment of the signal, so the test can tell that the
    // uploads were released after the right folder had opened and not before.
    std::vector<std::pair<QString, QStringList>> ready;
    QObject::connect(layer, &window::MainWndFtp::uploadsAfterLogInReady,
                     [&](browser::NFileBrowser* pane, const QStringList& paths) {
                         ready.emplace_back(pane->RemotePath(), paths);
                     });
    // False means that the paths were not kept, and the caller should start the copy itself. This
    // holds for a pane without a log-in and, at the end of the test, for one whose log-in is over.
    EXPECT_FALSE(layer->UploadAfterLogIn(right, {"/tmp/a"})) << "a local pane waits for nothing";
    CServerInfo record = ServerRecord(server);
    record.remote = CString(plat::UString::Lit(folder->remote()));
    layer->ConnectFtpClient(right, &record, window::kConnectAddressBook);
    ASSERT_TRUE(layer->WaitsForLogIn(right));
    // Two calls during one log-in add to the same list. They come out in the order they went in,
    // with a single signal.
    ASSERT_TRUE(layer->UploadAfterLogIn(right, {"/tmp/first"}));
    ASSERT_TRUE(layer->UploadAfterLogIn(right, {"/tmp/second"}));
    ASSERT_TRUE(Settled([&] { return !ready.empty(); }));
    ASSERT_EQ(ready.size(), 1u) << "handed on once, together";
    EXPECT_EQ(ready[0].first, QString::fromStdString(folder->remote()));
    EXPECT_EQ(ready[0].second, (QStringList{"/tmp/first", "/tmp/second"}));
    EXPECT_FALSE(layer->WaitsForLogIn(right));
    EXPECT_FALSE(layer->UploadAfterLogIn(right, {"/tmp/late"})) << "once logged in, a copy goes at once";
}

// A record that names no folder opens the one the server logs in to: once that listing ended the
// log-in is over, and a copy onto the pane goes at once rather than waiting for ever.
TEST_F(ServerFiles, ARecordWithoutAFolderHasLoggedInOnceItsFirstListingEnded) {
    CServerInfo record = ServerRecord(server);
    layer->ConnectFtpClient(right, &record, window::kConnectAddressBook);
    ASSERT_TRUE(layer->WaitsForLogIn(right));
    ASSERT_TRUE(Settled([&] { return !right->RemotePath().isEmpty(); }));
    EXPECT_FALSE(layer->WaitsForLogIn(right));
    EXPECT_FALSE(layer->UploadAfterLogIn(right, {"/tmp/late"})) << "logged in, a copy goes at once";
}

// Server > Download Item while the pane still logs in: both items are kept and
// fetched one after the other once the log-in has opened its folder; a log-in
// that fails takes them along.
TEST_F(ServerFiles, DownloadsAskedDuringTheLogInAreFetchedAfterIt) {
    ASSERT_TRUE(folder->writeFile("first.txt", "first file\n"));
    ASSERT_TRUE(folder->writeFile("second.txt", "second file\n"));
    const QString into = QString::fromStdString(localFolder);
    CServerInfo record = ServerRecord(server);
    record.remote = CString(plat::UString::Lit(folder->remote()));
    layer->ConnectFtpClient(right, &record, window::kConnectAddressBook);
    ASSERT_TRUE(layer->WaitsForLogIn(right));
    // One item is given by its full path and the other by its name alone. The folder is not open
    // yet, so the bare name can be looked up only after the log-in has arrived there.
    ASSERT_TRUE(layer->DownloadItem(right, QString::fromStdString(folder->remote("first.txt")), into, 1));
    ASSERT_TRUE(layer->DownloadItem(right, QStringLiteral("second.txt"), into, 1));
    EXPECT_EQ(right->CommandState().downloadsAfterLogIn.size(), 2u);
    ASSERT_TRUE(Settled([&] {
        return QFileInfo::exists(into + "/first.txt") && QFileInfo::exists(into + "/second.txt") &&
               right->CommandState().downloadsAfterLogIn.empty();
    })) << QDir(into).entryList().join(",").toStdString() << " kept " << right->CommandState().downloadsAfterLogIn.size()
        << " at " << right->RemotePath().toStdString() << " running " << right->AsyncCommand();
    // A file that cannot be opened reads as empty text, so the comparison fails with a readable
    // message.
    auto text = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    };
    EXPECT_EQ(text(into + "/first.txt"), "first file\n");
    EXPECT_EQ(text(into + "/second.txt"), "second file\n");
    // Fetching an item by its full path does not move the pane to another folder.
    EXPECT_EQ(right->RemotePath().toStdString(), folder->remote());

    // A log-in that never comes keeps nothing.
    layer->SetDisconnectedState(right);
    record.pass = "not-the-password";
    // The answer is laid ready before the connection starts, because the sheet about the refused
    // password comes up while events are being served. Cancelling it ends the log-in.
    face.script(seams::SheetAnswer{seams::kSheetCancel, {}, {}, false, {}});
    layer->ConnectFtpClient(right, &record, window::kConnectAddressBook);
    ASSERT_TRUE(layer->DownloadItem(right, QStringLiteral("first.txt"), into, 1));
    // Waits for a pane that is idle and not connected, the opposite of what Settled asks for.
    ASSERT_TRUE(ServeUntil([&] { return right->AsyncCommand() == 0 && !right->ClientConnected(); }));
    EXPECT_TRUE(right->CommandState().downloadsAfterLogIn.empty());
}

TEST_F(ServerFiles, ALogInThatFailsDropsTheUploadsThatWaitedForIt) {
    bool handed = false;
    QObject::connect(layer, &window::MainWndFtp::uploadsAfterLogInReady, [&] { handed = true; });
    CServerInfo record = ServerRecord(server);
    record.pass = "not-the-password";
    face.script(seams::SheetAnswer{seams::kSheetCancel, {}, {}, false, {}});
    layer->ConnectFtpClient(right, &record, window::kConnectAddressBook);
    // Accepted like any other, since the pane cannot know yet that the log-in will fail. The
    // failure then has to empty the list without the signal, or the files would go up at some
    // later log-in.
    ASSERT_TRUE(layer->UploadAfterLogIn(right, {"/tmp/never"}));
    ASSERT_TRUE(ServeUntil([&] { return right->AsyncCommand() == 0 && !right->ClientConnected(); }));
    EXPECT_FALSE(handed);
    EXPECT_TRUE(right->CommandState().uploadsAfterLogIn.isEmpty());
}

TEST_F(ServerFiles, GoToOpensTheServersTopAndHomeAndLocalPlacesBeside) {
    ASSERT_TRUE(Connect());
    using Files = window::PaneFileActions;
    // A local place is looked for on the pane's worker: the answer is waited for.
    const auto goTo = [&](browser::NFileBrowser* pane, int code) {
        // The outer optional tells whether the answer has come, the inner one whether there is
        // such a place. Without the two levels, "no such folder" could not be told from "still
        // looking".
        std::optional<std::optional<Files::SGoTo>> answer;
        files->GoToFolder(pane, code, [&](std::optional<Files::SGoTo> target) { answer = target; });
        EXPECT_TRUE(ServeUntil([&] { return answer.has_value(); }));
        return answer.value_or(std::nullopt);
    };
    const auto root = goTo(right, Files::kGoRoot);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->pane, right);
    EXPECT_EQ(root->folder, QString("/"));
    const auto home = goTo(right, Files::kGoHome);
    ASSERT_TRUE(home);
    EXPECT_EQ(home->pane, right);
    EXPECT_EQ(home->folder.toStdString(), right->CommandState().remoteHome) << "where the log-in began";
    // The documents of the local disk open in the local pane beside the server's.
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QByteArray::fromStdString(localFolder));
    fs::create_directory(localFolder + "/Documents");
    const auto documents = goTo(right, Files::kGoDocuments);
    const auto desktop = goTo(right, Files::kGoDesktop);
    const auto localHome = goTo(panes->left.get(), Files::kGoHome);
    qputenv("HOME", oldHome);
    ASSERT_TRUE(documents);
    // The question was put to the server's pane, but the answer names the left one: a place on the
    // local disk is opened where local folders are shown.
    EXPECT_EQ(documents->pane, panes->left.get());
    EXPECT_EQ(documents->folder.toStdString(), localFolder + "/Documents");
    EXPECT_FALSE(desktop) << "no Desktop folder here";
    ASSERT_TRUE(localHome);
    EXPECT_EQ(localHome->folder.toStdString(), localFolder);
    // An unknown code is answered too, with no target, so a caller waiting for the callback is not
    // left hanging.
    EXPECT_FALSE(goTo(right, 99));
}

// The place of a pane follows its selection. With the folder sub selected it is still the folder
// the pane shows; with an item inside sub selected it becomes the folder with "/sub" added. For a
// server it also carries the connection data, password included, so the new window can log in by
// itself.
TEST_F(ServerFiles, ADuplicatedWindowOpensTheServerWithThePasswordAndTheFolderShown) {
    ASSERT_TRUE(folder->writeFile("sub/inner.txt", "i"));
    ASSERT_TRUE(Connect());
    Select({"sub"});
    auto place = window::PaneFileActions::PlaceOf(right);
    ASSERT_TRUE(place);
    EXPECT_TRUE(place->remote);
    EXPECT_EQ(place->remoteFolder.toStdString(), folder->remote());
    ASSERT_TRUE(place->server);
    EXPECT_EQ(place->server->addr.str(), right->ConnectInfo().addr.str());
    EXPECT_EQ(place->server->pass.str(), server.password);
    // An item inside an open folder: its folder is where the new window goes.
    CFileInfoList only;
    auto* deep = new FileInfoClass("inner.txt", 1, 0, static_cast<const plat::UTCDateTime*>(nullptr), "", "", "");
    deep->displayName = plat::UString::Lit("inner.txt");
    only.Add(deep);
    // Puts the item under sub by hand, without a listing from the server; the row then has to be
    // expanded before the item inside can be selected by its path.
    ASSERT_TRUE(right->MergeRow(right->GetRowNamed("sub"), &only));
    right->Expand(right->GetRowNamed("sub"));
    right->UnselectAll();
    right->SelectItem("sub/inner.txt");
    place = window::PaneFileActions::PlaceOf(right);
    ASSERT_TRUE(place);
    EXPECT_EQ(place->remoteFolder.toStdString(), folder->remote() + "/sub");
    const auto local = window::PaneFileActions::PlaceOf(panes->left.get());
    ASSERT_TRUE(local);
    EXPECT_FALSE(local->remote);
    EXPECT_EQ(local->localFolder, localFolder);
}

// The false result means that nothing was started: no command runs and no folder is left waiting
// to be counted.
TEST_F(ServerFiles, OnlyFilesSelectedCountsNothing) {
    ASSERT_TRUE(folder->writeFile("file.txt", "f"));
    ASSERT_TRUE(Connect());
    Select({"file.txt"});
    EXPECT_FALSE(files->CalcDirSize(right));
    EXPECT_EQ(right->AsyncCommand(), 0);
    EXPECT_TRUE(right->CommandState().sizes.Empty());
}

}  // namespace
