// Copies between a local and a remote pane handed to the transfer queue: the
// copy-to-the-other-pane action in both directions, the queued notice, a
// refused hand-over, and the real queue making one task per item.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "engine/CommandResult.h"
#include "support/PaneServices.h"
#include "seams/FakeDesktopSignals.h"
#include "seams/FakeSettings.h"
#include "seams/FakeStrings.h"
#include "seams/ManualScheduler.h"
#include "seams/TransferQueue.h"
#include "browser/BrowserTypes.h"
#include "browser/NFileBrowser.h"
#include "core/ServerInfo.h"
#include "engine/FtpClient.h"
#include "queue/QueueFakes.h"
#include "window/PaneTransfers.h"
#include "WindowFixture.h"

namespace {

using namespace transferlist;
using browser::NFileBrowser;
// Uploads are looked at on the pane's worker and queued when it answers.
using windowtest::ServeUntil;

// Refuses every command a pane asks for, so no engine work starts through the owner and the tests
// see just the hand-over to the queue.
class NoOwner : public testsupport::QuietPaneOwner {
public:
    browser::EBegin BeginAsyncCommand(int, const std::string&, NFileBrowser*) override { return browser::EBegin::kRefused; }
};

// Stores each hand-over before answering with accept, so a refused transfer is recorded too. The
// refusal test depends on that order when it counts one entry.
class RecordingQueue : public seams::TransferQueue {
public:
    bool handOver(const seams::TransferHandOver& transfer) override {
        handed.push_back(transfer);
        return accept;
    }
    void cancelWaiting() override {}
    void setStandingOverwriteAnswer(int) override {}
    bool accept = true;
    std::vector<seams::TransferHandOver> handed;
};

// Keeps the last text written to a pane's status line. An empty text at the end of a test shows
// that no notice reached that pane.
class Line : public PaneStatusLine {
public:
    void setStatusText(const QString& t) override { text = t; }
    void setStatusColour(Colour) override {}
    QString text;
};

// Get fills its first argument and is not const, hence the cast. The entry starts as null, so an
// index that Get leaves unfilled yields null instead of a stray pointer.
FileInfoClass* At(const CFileInfoList& list, int index) {
    FileInfoClass* entry = nullptr;
    const_cast<CFileInfoList&>(list).Get(entry, index);
    return entry;
}

class Transfers : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        for (const char* name : {"a.txt", "b.txt"}) {
            QFile file(dir.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("data");
        }
        local = std::make_unique<NFileBrowser>(testsupport::PaneServices(owner, clock, strings));
        local->SetType(browser::kPaneLocal);
        local->SetupBrowser(true);
        // Both files have to be on disk before the folder is shown, because the upload test counts
        // on finding them as rows.
        ASSERT_TRUE(local->ShowLocalFolder(plat::FSSpec{1, dir.path().toStdString()}));

        remote = std::make_unique<NFileBrowser>(testsupport::PaneServices(owner, clock, strings));
        remote->SetType(browser::kPaneRemote);
        remote->SetupBrowser(true);
        remote->InitConverters();
        remote->SetRemotePath("/pub");
        // The record's password stays empty while the engine gets one, so a test can tell which of
        // the two a hand-over used.
        remote->ConnectInfo().pass = "";
        remote->Ftp()->SetPassword("typed-at-login");
        for (const char* name : {"r1.bin", "r2.bin"}) {
            const plat::UTCDateTime time{};
            auto* entry = new FileInfoClass(name, 7, 0, &time, "u", "g", "-rw-r--r--");
            entry->displayName = plat::UString::Lit(name);
            listing.Add(entry);
        }
        remote->AddFileListToBrowser(&listing, QString());
    }
    void SelectAll(NFileBrowser& pane) { pane.SelectAll(); }

    QTemporaryDir dir;
    NoOwner owner;
    seams::ManualScheduler clock;
    seams::FakeSettings settings;
    seams::FakeStrings strings;
    seams::FakeSound sound;
    // The notice and the transfers are built from the members above them. Members are constructed
    // in declaration order, so the clock, settings, strings, sound and queue have to stay declared
    // first.
    AddedItemNotice notice{{clock, settings, strings, sound, {}}};
    RecordingQueue queue;
    Line localLine, remoteLine;
    // The status-line callback reads the local pane only when it is called, which is why it may
    // name a member that is declared further down and filled in SetUp.
    PaneTransfers transfers{{queue, notice,
                             [this](NFileBrowser& pane) -> PaneStatusLine* {
                                 return &pane == local.get() ? &localLine : &remoteLine;
                             },
                             [] { return 2; },
                             [](int, const browser::SCommandParam&, browser::NFileBrowser&) { return false; }}};
    CFileInfoList listing;
    // As the last members, the panes are destroyed first, while the owner, clock and strings they
    // were given still exist.
    std::unique_ptr<NFileBrowser> local;
    std::unique_ptr<NFileBrowser> remote;
};

TEST_F(Transfers, ARemoteSelectionGoesIntoTheFolderTheLocalPaneShows) {
    remote->SelectItem("r2.bin");
    ASSERT_TRUE(transfers.UpDownCopy(*remote, *local));
    // A true result only says that the copy was started. The hand-over follows once the worker has
    // answered, so the queue must be waited for before it is read.
    ASSERT_TRUE(ServeUntil([&] { return !queue.handed.empty(); }));
    ASSERT_EQ(queue.handed.size(), 1u);
    const auto& t = queue.handed.front();
    EXPECT_EQ(t.command, PaneTransfers::kGetOneItemCommand);
    EXPECT_EQ(t.localFolder, dir.path());
    EXPECT_EQ(t.remoteFolder, "/pub");
    // The list opens with a header entry and the files follow it. One selected file therefore
    // gives two entries: entry 0 with the flags and the folder /pub, entry 1 with r2.bin.
    ASSERT_EQ(t.items->GetCount(), 2);
    EXPECT_EQ(At(*t.items, 0)->attributes, download::kHeaderRemoteFolder);
    EXPECT_STREQ(At(*t.items, 0)->name.c_str(), "/pub");
    EXPECT_STREQ(At(*t.items, 1)->name.c_str(), "r2.bin");
    EXPECT_EQ(At(*t.items, 0)->size, 2u);
    // The record had no password: the queue logs in with the one typed for the pane.
    EXPECT_STREQ(t.server->pass.c_str(), "typed-at-login");
    // The notice follows the remote pane, not the destination: this download shows it on the
    // source pane's line, and the upload test finds it on that same line.
    EXPECT_EQ(remoteLine.text, "StatADDQ");
    EXPECT_EQ(localLine.text, "");
}

// The queue's record is made from what the pane's last command left, never
// from the live engine, whose fields a running command may be changing.
TEST_F(Transfers, TheQueueTakesThePasswordTheLastCommandLeft) {
    // Three passwords are in play: the empty one in the record, the engine's own and the one left
    // by the finished command. They all differ, so a hand-over that read the wrong source would
    // show it.
    auto ended = std::make_shared<CommandResult>();
    ended->command = cmdCwd;
    ended->password = "sent-at-login";
    ended->accountUsed = "acct";
    remote->CommandState().result = ended;
    // A command now running changes the engine's own fields.
    remote->Ftp()->SetPassword("changed-while-running");
    remote->SelectItem("r1.bin");
    ASSERT_TRUE(transfers.UpDownCopy(*remote, *local));
    ASSERT_TRUE(ServeUntil([&] { return !queue.handed.empty(); }));
    ASSERT_EQ(queue.handed.size(), 1u);
    EXPECT_STREQ(queue.handed.front().server->pass.c_str(), "sent-at-login");

    // An SFTP record also takes the account from there.
    queue.handed.clear();
    remote->ConnectInfo().protocol = kProtocolSFTP;
    remote->SelectItem("r2.bin");
    ASSERT_TRUE(transfers.UpDownCopy(*remote, *local));
    // This wait works only because the recorder was cleared. With the first transfer still in it,
    // the condition would hold at once and front() would return the old record.
    ASSERT_TRUE(ServeUntil([&] { return !queue.handed.empty(); }));
    ASSERT_EQ(queue.handed.size(), 1u);
    EXPECT_STREQ(queue.handed.front().server->acc.c_str(), "acct");
}

TEST_F(Transfers, ALocalSelectionIsUploadedIntoTheRemoteFolder) {
    SelectAll(*local);
    ASSERT_TRUE(transfers.UpDownCopy(*local, *remote));
    ASSERT_TRUE(ServeUntil([&] { return !queue.handed.empty(); }));
    ASSERT_EQ(queue.handed.size(), 1u);
    const auto& t = queue.handed.front();
    EXPECT_EQ(t.command, PaneTransfers::kPutOneItemCommand);
    EXPECT_EQ(t.remoteFolder, "/pub");
    EXPECT_EQ(t.localFolder, dir.path());
    ASSERT_EQ(t.items->GetCount(), 3);
    // Exact equality also rules out the move bit, which a plain copy must not carry. The two files
    // plus this header make up the count of three.
    EXPECT_EQ(At(*t.items, 0)->attributes, upload::kHeaderSeveral | upload::kHeaderWholeFolder);
    EXPECT_EQ(remoteLine.text, "StatADDQ");
    // An upload changes the remote folder, so that pane is marked for a new listing. The local
    // folder keeps its files in a copy and needs none.
    EXPECT_TRUE(remote->RelistMark());
    EXPECT_FALSE(local->RelistMark());
}

// The move key (Alt+F6) makes both directions moves, as it does between remote panes.
TEST_F(Transfers, AMoveIsHandedOverAsAMoveInBothDirections) {
    for (const bool move : {false, true}) {
        SCOPED_TRACE(move ? "move" : "copy");
        queue.handed.clear();
        local->SelectAll();
        ASSERT_TRUE(transfers.UpDownCopy(*local, *remote, move));
        // The upload has to arrive before the download is started. Both come in from the worker,
        // and the checks below take index 0 as the upload and index 1 as the download.
        ASSERT_TRUE(ServeUntil([&] { return !queue.handed.empty(); }));
        remote->SelectItem("r1.bin");
        ASSERT_TRUE(transfers.UpDownCopy(*remote, *local, move));
        ASSERT_TRUE(ServeUntil([&] { return queue.handed.size() == 2u; }));
        // Just the move bit is compared, since the other header flags differ between the
        // directions. Uploads and downloads each have their own constant for it.
        EXPECT_EQ((At(*queue.handed[0].items, 0)->attributes & upload::kHeaderMove) != 0, move);
        EXPECT_EQ((At(*queue.handed[1].items, 0)->attributes & download::kHeaderMove) != 0, move);
    }
}

TEST_F(Transfers, NothingSelectedOrNoPlaceToPutItStartsNothing) {
    // Right after SetUp no row is selected, so the first call has a valid destination and fails
    // for want of items. The two calls after it have items but a pane pair that is not queued.
    EXPECT_FALSE(transfers.UpDownCopy(*remote, *local));
    local->SelectAll();
    EXPECT_FALSE(transfers.UpDownCopy(*local, *local));  // local copies are not queued
    remote->SelectAll();
    EXPECT_FALSE(transfers.UpDownCopy(*remote, *remote));
    // No wait is needed: a false result comes back at once and leaves nothing for the worker to
    // deliver later.
    EXPECT_TRUE(queue.handed.empty());
}

TEST_F(Transfers, AVanishedLocalFileQueuesNothing) {
    local->SelectItem("a.txt");
    // The file goes after its row was selected, so the pane still lists it and the call can still
    // return true.
    ASSERT_TRUE(QFile::remove(dir.filePath("a.txt")));
    // The worker finds it gone: nothing queued, and a beep says so.
    ASSERT_TRUE(transfers.UpDownCopy(*local, *remote));
    // The beep is the one event to wait for here, because the queue stays empty and a wait on it
    // would not be met.
    ASSERT_TRUE(ServeUntil([&] { return sound.beeps == 1; }));
    EXPECT_TRUE(queue.handed.empty());
    EXPECT_EQ(remoteLine.text, "");
}

TEST_F(Transfers, ARefusedHandOverShowsNoNotice) {
    queue.accept = false;
    remote->SelectAll();
    EXPECT_TRUE(transfers.UpDownCopy(*remote, *local));
    // The local folder looked for on the worker, the queue refuses: heard, not shown.
    ASSERT_TRUE(ServeUntil([&] { return sound.beeps == 1; }));
    // One attempt is recorded although it was refused, which shows that the beep came from the
    // queue's answer and not from an earlier stop.
    EXPECT_EQ(queue.handed.size(), 1u);
    EXPECT_EQ(remoteLine.text, "");
}

TEST_F(Transfers, ACutDownloadMarksThePaneOnlyForItsOwnFolder) {
    remote->SelectAll();
    const auto rows = remote->SelectedRows();
    // Without a named folder the files come from the folder the pane shows, so moving them away
    // makes its listing stale. Files moved out of /elsewhere leave that listing as it was.
    ASSERT_TRUE(transfers.CopyRemoteFilesToLocal(rows, *remote, dir.path(), std::nullopt, true));
    ASSERT_TRUE(ServeUntil([&] { return queue.handed.size() == 1u; }));
    EXPECT_TRUE(remote->RelistMark());
    ASSERT_TRUE(transfers.CopyRemoteFilesToLocal(rows, *remote, dir.path(), QString("/elsewhere"), true));
    ASSERT_TRUE(ServeUntil([&] { return queue.handed.size() == 2u; }));
    EXPECT_FALSE(remote->RelistMark());
    // A plain copy out of the pane's folder has kHeaderRemoteFolder alone, as the first test
    // shows. This move out of a named folder carries three more bits.
    EXPECT_EQ(At(*queue.handed.back().items, 0)->attributes,
              download::kHeaderChangeFolder | download::kHeaderMove | download::kHeaderIsFolder |
                  download::kHeaderRemoteFolder);
}

TEST(TransfersThroughTheQueue, TenItemsGiveTenTasksEachWithItsOwnHeader) {
    queuetest::QueueRig rig;
    QTemporaryDir dir;
    QStringList paths;
    for (int i = 0; i < 10; ++i) {
        QFile file(dir.filePath(QString("f%1").arg(i)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        paths << file.fileName();
    }
    NoOwner owner;
    seams::ManualScheduler clock;
    NFileBrowser remote(testsupport::PaneServices(owner, clock));
    remote.SetType(browser::kPaneRemote);
    remote.SetupBrowser(true);
    remote.InitConverters();
    remote.SetRemotePath("/in");
    seams::FakeSettings settings;
    seams::FakeStrings strings;
    seams::FakeSound sound;
    AddedItemNotice notice{{clock, settings, strings, sound, {}}};
    // The status-line callback returns null for every pane, so the hand-over has to work without a
    // line to write on.
    PaneTransfers transfers{{*rig.queue, notice, [](browser::NFileBrowser&) -> PaneStatusLine* { return nullptr; }, [] { return 1; }, [](int, const browser::SCommandParam&, browser::NFileBrowser&) { return false; }}};
    ASSERT_TRUE(transfers.CopyLocalFilesToRemoteFromArray(paths, std::nullopt, remote, false));
    // The wait ends as soon as one row exists, so the count after it also requires that all ten
    // rows are added in one go.
    ASSERT_TRUE(ServeUntil([&] { return !rig.queue->Rows().empty(); }));
    ASSERT_EQ(rig.queue->Rows().size(), 10u);
    // Collects header addresses, not contents, because all ten headers read alike. Two tasks
    // sharing one header would bring the set below ten.
    std::set<const FileInfoClass*> headers;
    for (const auto& row : rig.queue->Rows()) {
        EXPECT_EQ(row->Command(), PaneTransfers::kPutOneItemCommand);
        ASSERT_EQ(row->Param()->GetCount(), 2);
        const FileInfoClass* header = At(*row->Param(), 0);
        EXPECT_STREQ(header->name.c_str(), "/in");
        EXPECT_EQ(header->attributes, upload::kHeaderSeveral | upload::kHeaderWholeFolder);
        headers.insert(header);
    }
    EXPECT_EQ(headers.size(), 10u);
}

}  // namespace
