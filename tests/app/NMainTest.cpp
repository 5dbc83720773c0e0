// The application delegate: first windows, their numbers, URLs and other
// events, idle sleep while transfers run, and what quitting stores.
#include "app/NMain.h"

#include <QCoreApplication>

#include <gtest/gtest.h>
#include <stdlib.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>

#include "support/WaitFor.h"
// This binary's stat calls are watched: the program's own thread never looks at a queued item's files.
#define OSTREL_MAIN_THREAD_STAT_HOOKS
#include "support/MainThreadStats.h"
#include "DocumentServices.h"
#include "FakeShell.h"
#include "TempHome.h"
#include "app/IdleSleepInhibitor.h"
#include "app/NDocument.h"
#include "app/OpenFileLimit.h"
#include "engine/SegmentParts.h"
#include "transfer/SegmentStore.h"
#include "seams/ManualScheduler.h"
#include "seams/SheetRequest.h"
#include "seams/Strings.h"
#include "support/ScriptedClientFactory.h"
#include "core/PortComm.h"
#include "engine/FtpClient.h"
#include "platform/StringTable.h"
#include "platform/UserDefaults.h"
#include "services/NPrefs.h"

namespace {

class FakeInhibitor final : public IdleSleepInhibitor {
public:
    bool held = false;
    int acquired = 0;
    bool Acquire() override {
        held = true;
        ++acquired;
        return true;
    }
    void Release() override { held = false; }
};

struct Delegate : ::testing::Test {
    testsupport::TempHome home;
    // Looks at the disk answer through this loop.
    int argc = 1;
    char arg0[5] = "test";
    char* argv[2] = {arg0, nullptr};
    QCoreApplication app{argc, argv};
    plat::UserDefaults store{home.defaultsFile()};
    seams::ManualScheduler clock;
    seams::ScriptedClientFactory engines;
    FakeInhibitor inhibitor;
    apptest::DocumentServices services;
    FakeHost host{services.Environment(store, clock, engines)};
    FakeShellQueue queue;
    FakeShellStores stores;
    std::unique_ptr<NMain> main;

    void SetUp() override { gDropletNow = false; }
    void TearDown() override {
        host.CloseAll();
        main.reset();
        gDropletNow = false;
    }

    NMain& Start(ELaunchMode mode = kLaunchNormal) {
        main = std::make_unique<NMain>(NMain::Services{store, clock, inhibitor}, mode);
        main->SetDocumentHost(&host);
        main->SetQueue(&queue);
        main->SetStores(&stores);
        main->ApplicationDidStarted();
        return *main;
    }    // What the program hands the queue comes once a worker looked at the disk.
    bool Handed(std::size_t count) {
        return testsupport::WaitFor([&] {
            QCoreApplication::processEvents();
            return queue.handed.size() >= count;
        });
    }
};

TEST_F(Delegate, TheStoredWindowCountOpensThatManyNumberedWindows) {
    struct Case { std::optional<int> stored; std::size_t windows; };
    for (const Case& c : {Case{3, 3}, Case{0, 1}, Case{std::nullopt, 1}}) {
        host.CloseAll();
        if (c.stored) store.Set("OpenedWindows", plat::Value(*c.stored)); else store.Remove("OpenedWindows");
        Start();
        ASSERT_EQ(host.documents.size(), c.windows) << c.stored.value_or(-1);
        // Opened in the order 1, 2, 3; the last one opened is in front.
        for (std::size_t i = 0; i < c.windows; ++i)
            EXPECT_EQ(host.documents[c.windows - 1 - i]->WindowNumber(), c.stored.value_or(0) ? int(i) + 1 : 0);
        EXPECT_EQ(main->WhatsMyNumber(), 0) << "every saved window was restored";
    }
}

TEST_F(Delegate, NoWindowOpensOnItsOwnOutsideTheNormalLaunch) {
    for (ELaunchMode mode : {kLaunchScheduled, kLaunchWidget}) {
        Start(mode);
        EXPECT_TRUE(host.documents.empty()) << mode;
        EXPECT_FALSE(main->applicationShouldOpenUntitledFile()) << mode;
        EXPECT_FALSE(main->applicationShouldTerminateAfterLastWindowClosed()) << mode;
    }
    gDropletNow = true;
    Start();
    EXPECT_TRUE(host.documents.empty()) << "a droplet's own work comes first";
}

TEST_F(Delegate, QuittingWithThreeWindowsStoresThreeAndNumbersTheFrontOneThree) {
    store.Set("OpenedWindows", plat::Value(3));
    Start();
    ASSERT_TRUE(main->applicationShouldTerminate());
    EXPECT_EQ(store.GetInteger("OpenedWindows"), 3);
    EXPECT_EQ(host.PaneOf(0).savedLayouts, std::vector<std::string>{"B3"}) << "the front window";
    EXPECT_EQ(host.PaneOf(2).savedLayouts, std::vector<std::string>{"B1"});
    for (const auto& document : host.documents) EXPECT_TRUE(document->WindowIsClosing());
    // The windows then close on the way out; asking again stores nothing new.
    host.CloseAll();
    EXPECT_TRUE(main->applicationShouldTerminate());
    EXPECT_EQ(store.GetInteger("OpenedWindows"), 3);
}

TEST_F(Delegate, BeforeTheStartHasFinishedQuittingAsksNothing) {
    main = std::make_unique<NMain>(NMain::Services{store, clock, inhibitor}, kLaunchNormal);
    main->SetDocumentHost(&host);
    host.OpenDocument();
    EXPECT_TRUE(main->applicationShouldTerminate());
    EXPECT_FALSE(store.HasStoredValue("OpenedWindows"));
    CServerInfo record;
    EXPECT_EQ(main->MakeConnection(&record, "/", true, false), nullptr) << "nothing opens before the start";
}

std::string NameAt(const CFileInfoList& list, int index) {
    CFileInfoList copy(list);
    FileInfoClass* entry = nullptr;
    return copy.Get(entry, index) && entry ? std::string(entry->name.c_str()) : std::string();
}

appevent::Event URLEventFor(const char* url) {
    appevent::Event event;
    event.eventClass = event.eventId = FourCC("GURL");
    event.params[appevent::kDirectParameter] = appevent::Desc::Text(url);
    return event;
}

TEST_F(Delegate, AFolderURLAsksTheWindowForAConnectionToThatFolder) {
    Start();
    main->HandleEvent(URLEventFor("ftp://host/dir/"));
    NDocument& document = *host.documents.front();
    ASSERT_TRUE(host.LastConnectionRequest(&document));
    const auto& request = *host.LastConnectionRequest(&document);
    EXPECT_STREQ(request.record.addr.c_str(), "host");
    EXPECT_STREQ(request.record.user.c_str(), "anonymous");
    EXPECT_STREQ(request.record.pass.c_str(), "anonymous@anonymous.com");
    EXPECT_EQ(request.type, 2);
    EXPECT_EQ(host.PaneOf(0).changeDirAfterLogin, "/dir/");
    EXPECT_FALSE(main->HasPendingURL());
}

// A file URL is downloaded through the queue into the folder the front
// window's local pane shows, or into the event's destination folder; the
// record the queue logs in with carries no folder or file in its proxy and
// account fields.
TEST_F(Delegate, AFileURLIsDownloadedThroughTheQueue) {
    Start();
    host.PaneOf(0).localFolder = home.path();
    main->HandleEvent(URLEventFor("ftp://me:pw@host:2121/dir/sub/file%20one.bin"));
    // A pane opens the path first (it may be a folder); the fake window takes it for a file.
    const ConnectionRequest* opened = host.LastConnectionRequest(host.documents.front().get());
    ASSERT_NE(opened, nullptr);
    EXPECT_STREQ(opened->record.acc.c_str(), ".") << "the item is selected in its folder";
    EXPECT_EQ(opened->record.remote.ToUTF8(), "/dir/sub/file one.bin");
    EXPECT_FALSE(main->HasPendingURL());
    ASSERT_TRUE(Handed(1));
    ASSERT_EQ(queue.handed.size(), 1u);
    const seams::TransferHandOver& transfer = queue.handed.front();
    EXPECT_EQ(transfer.command, 42);
    EXPECT_EQ(transfer.localFolder.toStdString(), home.path());
    EXPECT_EQ(transfer.remoteFolder.toStdString(), "/dir/sub");
    EXPECT_STREQ(transfer.server->addr.c_str(), "host:2121");
    EXPECT_STREQ(transfer.server->user.c_str(), "me");
    EXPECT_TRUE(transfer.server->proxy.IsEmpty());
    EXPECT_TRUE(transfer.server->acc.IsEmpty());
    ASSERT_EQ(transfer.items->GetCount(), 2);
    EXPECT_EQ(NameAt(*transfer.items, 0), "/dir/sub") << "the header names the folder";
    EXPECT_EQ(NameAt(*transfer.items, 1), "file one.bin");

    const std::string elsewhere = home.path() + "/data";
    std::filesystem::create_directories(elsewhere);
    appevent::Event toFolder = URLEventFor("ftp://host/file.bin");
    toFolder.params[FourCC("dest")] = appevent::Desc::Text(elsewhere);
    // The folder is looked for on a worker, never by the program's own thread (it may hang).
    ASSERT_TRUE(testsupport::MainThreadKnown());
    testsupport::WatchMainThreadStats(elsewhere);
    main->HandleEvent(toFolder);
    ASSERT_TRUE(Handed(2));
    EXPECT_EQ(testsupport::MainThreadStatsNoted(), std::vector<std::string>{});
    testsupport::WatchMainThreadStats(std::string());
    ASSERT_EQ(queue.handed.size(), 2u);
    EXPECT_EQ(queue.handed.back().localFolder.toStdString(), elsewhere);
    EXPECT_EQ(queue.handed.back().remoteFolder.toStdString(), "/");
}

TEST_F(Delegate, WithNoWindowFreeTheFrontOneTakesTheConnection) {
    store.Set("OpenedWindows", plat::Value(2));
    Start();
    host.PaneOf(0).localCopy = true;
    host.PaneOf(1).localCopy = true;
    main->HandleEvent(URLEventFor("ftp://host/"));
    ASSERT_EQ(host.documents.size(), 2u);
    EXPECT_TRUE(host.LastConnectionRequest(host.documents.front().get()));
    EXPECT_FALSE(host.LastConnectionRequest(host.documents.back().get()));
}

// Files opened with the program (a location file, an unfinished segmented
// download, one gone since, one that is neither) are looked at on a worker,
// never by the program's own thread, which may not hang on their disk; each
// answer comes in the order the files were opened, a missing one with its reason.
TEST_F(Delegate, OpenedFilesAreLookedAtOnAWorkerAndAnsweredInTheirOrder) {
    Start();
    const std::string opened = home.path() + "/opened";
    std::filesystem::create_directories(opened + "/dl");
    std::ofstream(opened + "/server.desktop") << "[Desktop Entry]\nType=Link\nURL=ftp://host/pub/\n";
    std::ofstream(opened + "/plain.bin") << "no download";
    // A segmented download's row, its bytes in the working file; the empty destination went.
    const std::string destination = opened + "/dl/big.bin";
    std::ofstream(segmentparts::WorkingPath(destination)) << std::string(2148, 'w');
    {
        SegmentStore segments;
        ASSERT_TRUE(segments.Open()) << segments.Problem();
        SegmentStore::SSegmentRow row;
        row.filePath = destination;
        row.fileSize = 4096;
        row.segments[0] = {true, 0, 2048, 0, 200};
        row.segments[1] = {true, 2048, 2048, 0, 100};
        CServerInfo server;
        server.name = CString(plat::UString::Lit("#Files"));
        server.addr = "host";
        server.user = "me";
        server.remote = CString(plat::UString::Lit("/pub/big.bin"));
        server.local = plat::FSSpec{1, destination};
        row.server = server;
        ASSERT_TRUE(segments.StoreSegInfo(destination.c_str(), row)) << segments.Problem();
    }
    const struct {
        std::string path;
        bool opens;
        const char* said;
    } cases[] = {{opened + "/server.desktop", true, ""},
                 {destination, true, ""},
                 {opened + "/gone.desktop", false, "cannot be read"},
                 {opened + "/plain.bin", false, "is no unfinished download"}};
    struct Answer {
        std::string path;
        bool opened;
        std::string why;
    };
    std::vector<Answer> answers;
    ASSERT_TRUE(testsupport::MainThreadKnown());
    testsupport::WatchMainThreadStats(opened);
    for (const auto& c : cases)
        main->OpenDocument(c.path, [&answers, path = c.path](bool done, const std::string& why) {
            answers.push_back({path, done, why});
        });
    ASSERT_TRUE(testsupport::WaitFor([&] {
        QCoreApplication::processEvents();
        return answers.size() == std::size(cases);
    }));
    EXPECT_EQ(testsupport::MainThreadStatsNoted(), std::vector<std::string>{});
    testsupport::WatchMainThreadStats(std::string());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].path);
        EXPECT_EQ(answers[i].path, cases[i].path) << "answered out of order";
        EXPECT_EQ(answers[i].opened, cases[i].opens);
        EXPECT_NE(answers[i].why.find(cases[i].said), std::string::npos) << answers[i].why;
    }
    ASSERT_EQ(queue.handed.size(), 1u) << "the segmented download, resumed";
    EXPECT_TRUE(queue.handed.front().segmented);
    EXPECT_EQ(queue.handed.front().resumedFile, destination);
    EXPECT_EQ(queue.handed.front().localFolder.toStdString(), opened + "/dl");
    EXPECT_TRUE(std::filesystem::exists(destination)) << "the destination stands again for the resume";
    bool connected = false;
    for (const auto& document : host.documents)
        if (const ConnectionRequest* request = host.LastConnectionRequest(document.get()))
            connected = connected || std::string(request->record.addr.c_str()) == "host";
    EXPECT_TRUE(connected) << "the location file's server";
}

TEST_F(Delegate, TheWidgetAndDropletEventsMarkADropletLaunch) {
    Start();
    appevent::Event droplet;
    droplet.eventClass = FourCC("ascr");
    droplet.eventId = FourCC("noop");
    main->HandleEvent(droplet);
    EXPECT_TRUE(gDropletNow);
    gDropletNow = false;

    appevent::Event widget;
    widget.eventClass = FourCC("wdgt");
    widget.eventId = FourCC("upld");
    widget.params[FourCC("wPID")] = appevent::Desc::Long(42);
    WidgetCommunicator::ClearRecord();
    EXPECT_EQ(main->HandleEvent(widget).Param(FourCC("resu"))->bytes, std::string("\0\0", 2)) << "refused";
    EXPECT_EQ(WidgetCommunicator::LastSentPID(), 42);
    EXPECT_EQ(WidgetCommunicator::LastSentCode(), kWidgetRefused);
    for (const char* key : {"prot", "pasi", "addr", "user", "pass"})
        widget.params[FourCC(reinterpret_cast<const char(&)[5]>(*key))] = appevent::Desc::Text("SFTP");
    widget.params[FourCC("addr")] = appevent::Desc::Text("host");
    widget.params[FourCC("pass")] = appevent::Desc::Text("_kwel_noval_");
    widget.params[FourCC("path")] = appevent::Desc::Text("/up");
    const std::string dropped = home.path() + "/dropped.txt";
    std::ofstream(dropped) << "up it goes";
    widget.params[appevent::kDirectParameter] = appevent::Desc::List({appevent::Desc::Text(dropped)});
    host.PaneOf(0).localCopy = true;  // the open window cannot take it
    // The files are looked at on a worker, never by the program's own thread (they may hang).
    ASSERT_TRUE(testsupport::MainThreadKnown());
    testsupport::WatchMainThreadStats(dropped);
    EXPECT_FALSE(main->HandleEvent(widget).Param(FourCC("resu")));
    ASSERT_EQ(host.documents.size(), 2u) << "a droplet connection opens a window of its own";
    const auto& request = *host.LastConnectionRequest(host.documents.front().get());
    EXPECT_EQ(request.record.protocol, 1);
    EXPECT_TRUE(request.record.pass.IsEmpty());
    EXPECT_EQ(request.record.shortname.ToUTF8(), "_WIDGET_UPLOAD_MODE_");
    EXPECT_FALSE(gDropletNow) << "cleared by the window it opened";
    // The files go to the queue, uploaded into the widget's folder.
    ASSERT_TRUE(Handed(1));
    EXPECT_EQ(testsupport::MainThreadStatsNoted(), std::vector<std::string>{});
    testsupport::WatchMainThreadStats(std::string());
    ASSERT_EQ(queue.handed.size(), 1u);
    EXPECT_EQ(queue.handed.front().command, 43);
    EXPECT_EQ(queue.handed.front().remoteFolder.toStdString(), "/up");
    ASSERT_EQ(queue.handed.front().items->GetCount(), 2);
    EXPECT_EQ(NameAt(*queue.handed.front().items, 1), "dropped.txt");
}

// While transfers run the quit asks first, over the queue's window, Return
// keeping them running; a yes ends the program half a second later, and the
// quit then asks nothing more but still keeps the windows and the stores.
TEST_F(Delegate, ABusyQueueAsksBeforeTheQuitAndAYesQuitsAMomentLater) {
    store.Set("OpenedWindows", plat::Value(2));
    Start();
    int ended = 0;
    QObject::connect(main.get(), &NMain::terminateRequested, [&] { ++ended; });
    queue.state = 2;
    EXPECT_FALSE(main->applicationShouldTerminate());
    ASSERT_EQ(queue.asked.size(), 1u);
    const seams::SheetRequest& request = queue.asked.front();
    EXPECT_EQ(request.kind, seams::SheetKind::Question);
    EXPECT_TRUE(request.message.contains(seams::DefaultStrings().Localized("TMTrans2")));
    EXPECT_TRUE(request.message.contains(seams::DefaultStrings().Localized("TMRealyQuit")));
    EXPECT_EQ(request.buttons, unsigned(seams::kSheetOK | seams::kSheetNo));
    EXPECT_EQ(request.defaultAnswer, seams::kSheetNo) << "Return keeps the transfers running";
    EXPECT_FALSE(main->applicationShouldTerminate());
    EXPECT_EQ(queue.asked.size(), 1u) << "one question at a time";
    EXPECT_EQ(stores.savedAtQuit, 0);
    EXPECT_EQ(queue.statesSaved, 0);
    EXPECT_FALSE(host.documents.front()->WindowIsClosing());

    queue.Answer(seams::kSheetNo);
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(ended, 0) << "no: the program goes on";
    EXPECT_FALSE(main->applicationShouldTerminate());
    ASSERT_EQ(queue.asked.size(), 2u) << "asked again at the next quit";
    queue.Answer(seams::kSheetOK);
    clock.advance(NMain::kConfirmedQuitDelay - std::chrono::milliseconds(1));
    EXPECT_EQ(ended, 0);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(main->applicationShouldTerminate());
    EXPECT_EQ(queue.asked.size(), 2u) << "agreed once";
    EXPECT_EQ(stores.savedAtQuit, 1);
    EXPECT_EQ(queue.statesSaved, 1);
    EXPECT_EQ(store.GetInteger("OpenedWindows"), 2);
}

TEST_F(Delegate, TheLastWindowClosedWhileTransfersRunAsksTheSameQuestion) {
    const struct {
        int state;
        bool ends;
    } cases[] = {{1, true}, {3, true}, {2, false}, {4, false}};
    for (const auto& c : cases) {
        queue.asked.clear();
        queue.state = c.state;
        Start();
        EXPECT_EQ(main->applicationShouldTerminateAfterLastWindowClosed(), c.ends) << c.state;
        EXPECT_EQ(queue.asked.size(), c.ends ? 0u : 1u) << c.state;
    }
    int ended = 0;
    QObject::connect(main.get(), &NMain::terminateRequested, [&] { ++ended; });
    queue.Answer(seams::kSheetOK);
    clock.advance(NMain::kConfirmedQuitDelay);
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(main->applicationShouldTerminateAfterLastWindowClosed()) << "agreed once";
}

// The quit saves the stores before anything of the windows: one that fails,
// and the user keeps the program, leaves the windows as they were.
TEST_F(Delegate, AStoreThatCannotSaveKeepsTheProgramAndItsWindowsRunning) {
    Start();
    stores.saves = false;
    EXPECT_FALSE(main->applicationShouldTerminate());
    EXPECT_FALSE(host.documents.front()->WindowIsClosing());
    EXPECT_FALSE(store.HasStoredValue("OpenedWindows"));
    EXPECT_EQ(queue.statesSaved, 0);
    stores.saves = true;
    EXPECT_TRUE(main->applicationShouldTerminate());
    EXPECT_TRUE(host.documents.front()->WindowIsClosing());
    EXPECT_EQ(queue.statesSaved, 1);
}

// Where it showed is read when the quit is agreed: the windows the quit
// then closes take the address book's own window with them.
TEST_F(Delegate, TheAddressBookOpensInItsWindowWhenItShowedThereAtTheQuit) {
    Start();
    stores.openState = 2;
    ASSERT_TRUE(main->applicationShouldTerminate());
    stores.openState = 0;  // its window closed on the way out
    main->ApplicationWillTerminate();
    EXPECT_EQ(store.GetInteger("ABstate"), 2);
    EXPECT_EQ(stores.savedAtEnd, 1);
    const struct {
        int stored;
        ELaunchMode mode;
        int shown;
    } cases[] = {{2, kLaunchNormal, 1}, {1, kLaunchNormal, 0}, {0, kLaunchNormal, 0}, {2, kLaunchScheduled, 0}};
    for (const auto& c : cases) {
        host.CloseAll();
        stores.shown = 0;
        store.Set("ABstate", plat::Value(c.stored));
        Start(c.mode);
        EXPECT_EQ(stores.shown, c.shown) << c.stored << " in mode " << c.mode;
    }
}

// A URL for another server while the front window's pane holds a
// connection: the connection stays, the server gets a window of its own.
// So two URLs given at once both open.
TEST_F(Delegate, AURLForAnotherServerNeverReplacesALiveConnection) {
    Start();
    host.connectTurnsRemote = true;
    main->GURLEvent(std::string("ftp://first/"));
    main->GURLEvent(std::string("ftp://second/"));
    ASSERT_EQ(host.documents.size(), 2u);
    ASSERT_TRUE(host.LastConnectionRequest(host.documents.back().get()));
    EXPECT_STREQ(host.LastConnectionRequest(host.documents.back().get())->record.addr.c_str(), "first");
    ASSERT_TRUE(host.LastConnectionRequest(host.documents.front().get()));
    EXPECT_STREQ(host.LastConnectionRequest(host.documents.front().get())->record.addr.c_str(), "second");
}

// A URL of a scheme the program does not speak opens nothing: it was read as a server named
// after its scheme.
TEST_F(Delegate, AURLOfAnotherSchemeOpensNoConnection) {
    Start();
    const std::size_t before = host.documents.size();
    main->GURLEvent(std::string("http://u:p@127.0.0.1:8080/dav/"));
    EXPECT_FALSE(main->HasPendingURL());
    EXPECT_EQ(host.documents.size(), before);
    for (const auto& document : host.documents) EXPECT_FALSE(host.LastConnectionRequest(document.get()));
    // A URL of the program's own still opens after it.
    main->GURLEvent(std::string("ftp://first/"));
    ASSERT_FALSE(host.documents.empty());
    ASSERT_TRUE(host.LastConnectionRequest(host.documents.back().get()));
    EXPECT_STREQ(host.LastConnectionRequest(host.documents.back().get())->record.addr.c_str(), "first");
}

// A second start without URLs asks the running program for a window.
TEST_F(Delegate, TheReopenEventOpensANewWindow) {
    Start();
    appevent::Event reopen;
    reopen.eventClass = NMain::kReopenClass;
    reopen.eventId = NMain::kReopenId;
    main->HandleEvent(reopen);
    EXPECT_EQ(host.documents.size(), 2u);
}

// Items of the wrong type or size are never read: the events are answered
// as unreadable and nothing happens for them.
TEST_F(Delegate, MalformedEventsAreRefusedWithoutBeingRead) {
    Start();
    appevent::Event items;
    items.eventClass = FourCC("Zvek");
    items.eventId = FourCC("TIms");
    items.params[FourCC("Finf")] = appevent::Desc::List(
        {appevent::Desc{appevent::kTypeLong, "ab", {}}, appevent::Desc::Any("/base"), appevent::Desc::List({})});
    EXPECT_EQ(main->HandleEvent(items).Param(FourCC("errn"))->bytes, std::string("\0\2", 2));

    appevent::Event widget;
    widget.eventClass = FourCC("wdgt");
    widget.eventId = FourCC("upld");
    widget.params[FourCC("wPID")] = appevent::Desc::Text("abcd");
    WidgetCommunicator::ClearRecord();
    EXPECT_EQ(main->HandleEvent(widget).Param(FourCC("resu"))->bytes, std::string("\0\0", 2));
    EXPECT_NE(WidgetCommunicator::LastSentPID(), 0x61626364) << "a text is no process id";

    appevent::Event url;
    url.eventClass = url.eventId = FourCC("GURL");
    url.params[appevent::kDirectParameter] = appevent::Desc::Long(7);
    main->HandleEvent(url);
    EXPECT_FALSE(host.LastConnectionRequest(host.documents.front().get()));
    EXPECT_TRUE(queue.handed.empty()) << "no host, no file: nothing to download";
}

TEST_F(Delegate, TheLastWindowEndsANormalRunUnlessAStatusIconRemains) {
    NPrefs prefs(store);
    Start();
    EXPECT_TRUE(main->applicationShouldTerminateAfterLastWindowClosed()) << "nothing would be left to use";
    main->SetStatusIconShown(true);
    EXPECT_FALSE(main->applicationShouldTerminateAfterLastWindowClosed());
    gPrefs->SetQuitOnLast(true);
    EXPECT_TRUE(main->applicationShouldTerminateAfterLastWindowClosed());
}

TEST_F(Delegate, WithoutARecordTheWindowShowsTheLocalFolder) {
    Start();
    DocumentPane* pane = main->MakeConnection(nullptr, home.path() + "/data", false, false);
    EXPECT_EQ(pane, &host.PaneOf(0));
    EXPECT_EQ(host.PaneOf(0).shownFolder, home.path());
    EXPECT_EQ(host.PaneOf(0).shownSelection, "data");
    main->MakeConnection(nullptr, home.path(), true, false);
    EXPECT_EQ(host.PaneOf(0).shownSelection, "");
    EXPECT_FALSE(host.LastConnectionRequest(host.documents.front().get()));
}

TEST_F(Delegate, IdleSleepIsRefusedWhileATransferRuns) {
    Start();
    EXPECT_TRUE(main->IdleSleepAllowed());
    main->SetTransfer(true);
    main->SetTransfer(true);
    EXPECT_FALSE(main->IdleSleepAllowed());
    EXPECT_TRUE(inhibitor.held);
    EXPECT_EQ(inhibitor.acquired, 1) << "one lock for all transfers";
    main->SetTransfer(false);
    EXPECT_TRUE(inhibitor.held);
    main->SetTransfer(false);
    EXPECT_TRUE(main->IdleSleepAllowed());
    EXPECT_FALSE(inhibitor.held);
}

TEST_F(Delegate, StartingRemovesTmpdirAndRecordsWarnExisting) {
    setenv("TMPDIR", "/tmp", 1);
    Start();
    EXPECT_FALSE(getenv("TMPDIR"));
    EXPECT_EQ(store.GetBool("warnExisting"), true);
}

TEST(OpenFileLimit, OnlyTheSoftLimitRisesAndNeverAboveTheHardOne) {
    struct Case { rlim_t soft, hard, expected; };
    const Case cases[] = {
        {256, 4096, 1024}, {256, 512, 512}, {2048, 4096, 2048},
        {256, RLIM_INFINITY, 1024}, {RLIM_INFINITY, RLIM_INFINITY, RLIM_INFINITY},
    };
    for (const Case& c : cases) EXPECT_EQ(RaisedSoftLimit(c.soft, c.hard, 1024), c.expected) << c.soft << "/" << c.hard;
    rlimit before{};
    getrlimit(RLIMIT_NOFILE, &before);
    EXPECT_TRUE(RaiseOpenFileLimit());
    rlimit after{};
    getrlimit(RLIMIT_NOFILE, &after);
    EXPECT_EQ(after.rlim_max, before.rlim_max) << "the hard limit is never lowered";
    EXPECT_GE(after.rlim_cur, std::min<rlim_t>(1024, before.rlim_max));
}

}  // namespace

namespace {

TEST(DelegateTexts, TheEngineGetsItsTransferKindTexts) {
    testsupport::TempHome home;
    plat::UserDefaults store(home.defaultsFile());
    seams::ManualScheduler clock;
    FakeInhibitor inhibitor;
    ZIziClient::sAscii = plat::UString();
    NMain main({store, clock, inhibitor}, kLaunchNormal);
    EXPECT_EQ(ZIziClient::sAscii.ToUTF8(), plat::LocalizedString("StatASCII").ToUTF8());
    EXPECT_FALSE(ZIziClient::sBinary.ToUTF8().empty());
}

}  // namespace
