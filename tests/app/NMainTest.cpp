// The application delegate: first windows, their numbers, URLs and other
// events, idle sleep while transfers run, and what quitting stores.
#include "app/NMain.h"

#include <QCoreApplication>

#include <gtest/gtest.h>
#include <stdlib.h>

#include <deque>
#include <map>
#include <memory>

#include "DocumentServices.h"
#include "FakePane.h"
#include "TempHome.h"
#include "app/DocumentHost.h"
#include "app/IdleSleepInhibitor.h"
#include "app/NDocument.h"
#include "app/OpenFileLimit.h"
#include "seams/ManualScheduler.h"
#include "seams/ScriptedClientFactory.h"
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

// A connection a document was asked for.
struct ConnectionRequest {
    DocumentPane* pane = nullptr;
    CServerInfo record;
    int type = 0;
};

// Documents with one local fake pane each; the newest is in front. Each
// document's connection requests are kept.
class FakeHost final : public DocumentHost {
public:
    explicit FakeHost(NDocument::Environment environment) : fEnvironment(environment) {}

    NDocument* OpenDocument() override {
        auto pane = std::make_unique<FakePane>();
        auto document = std::make_unique<NDocument>(fEnvironment, gDropletNow, gMain ? gMain->WhatsMyNumber() : 0);
        NDocument* made = document.get();
        QObject::connect(made, &NDocument::connectionRequested,
                         [this, made](DocumentPane* asked, const CServerInfo& record, int type) {
                             requests[made] = ConnectionRequest{asked, record, type};
                         });
        document->SetLeftBrowser(pane.get());
        document->SetPaneStrips({pane.get()}, {});
        panes.push_front(std::move(pane));
        documents.push_front(std::move(document));
        return documents.front().get();
    }
    std::vector<NDocument*> Documents() const override {
        std::vector<NDocument*> list;
        for (const auto& d : documents) list.push_back(d.get());
        return list;
    }
    void CloseAll() override {
        documents.clear();
        panes.clear();
        requests.clear();
    }
    // The last connection `document` was asked for, or none.
    const ConnectionRequest* LastConnectionRequest(NDocument* document) const {
        const auto found = requests.find(document);
        return found == requests.end() ? nullptr : &found->second;
    }
    FakePane& PaneOf(std::size_t index) { return *panes[index]; }

    std::deque<std::unique_ptr<NDocument>> documents;
    std::deque<std::unique_ptr<FakePane>> panes;
    std::map<NDocument*, ConnectionRequest> requests;

private:
    NDocument::Environment fEnvironment;
};

struct Delegate : ::testing::Test {
    testsupport::TempHome home;
    plat::UserDefaults store{home.defaultsFile()};
    seams::ManualScheduler clock;
    seams::ScriptedClientFactory engines;
    FakeInhibitor inhibitor;
    apptest::DocumentServices services;
    FakeHost host{services.Environment(store, clock, engines)};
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
        main->ApplicationDidStarted();
        return *main;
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

TEST_F(Delegate, AFileURLIsNotQueuedWithoutATransferList) {
    Start();
    main->HandleEvent(URLEventFor("ftp://host/dir/file.bin"));
    EXPECT_FALSE(host.LastConnectionRequest(host.documents.front().get()));
    EXPECT_FALSE(main->HasPendingURL());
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
    widget.params[appevent::kDirectParameter] = appevent::Desc::List({appevent::Desc::Text("/tmp/a")});
    host.PaneOf(0).localCopy = true;  // the open window cannot take it
    EXPECT_FALSE(main->HandleEvent(widget).Param(FourCC("resu")));
    ASSERT_EQ(host.documents.size(), 2u) << "a droplet connection opens a window of its own";
    const auto& request = *host.LastConnectionRequest(host.documents.front().get());
    EXPECT_EQ(request.record.protocol, 1);
    EXPECT_TRUE(request.record.pass.IsEmpty());
    EXPECT_EQ(request.record.shortname.ToUTF8(), "_WIDGET_UPLOAD_MODE_");
    EXPECT_FALSE(gDropletNow) << "cleared by the window it opened";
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
