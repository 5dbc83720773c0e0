/*
 * Sets up a command layer with two local panes for the window tests, drives it while a test waits,
 * and takes it down again. LayerServices::For gathers the fakes and recording callbacks into an
 * environment; WindowPanes and WindowFixture each build the layer from one, then make the panes
 * with the layer as their owner, and hand them over through SetPanes. Waits go through ServeUntil,
 * which serves both Qt's events and the platform run loop. Teardown runs in a fixed order: engine
 * work ends, the layer forgets the panes, the panes release timers and threads, and the members
 * are destroyed.
 */
#include "WindowFixture.h"

#include "core/MacFS.h"

namespace windowtest {

namespace {

// One application object for the whole run: the panes are QObjects with a
// folder watcher.
class QtEnvironment : public testing::Environment {
public:
    void SetUp() override {
        // QCoreApplication keeps references to argc and argv, so they are static and outlive this
        // call.
        static int argc = 1;
        static char name[] = "test_window";
        static char* argv[] = {name, nullptr};
        // Qt allows one application object at a time. When another environment has made it
        // already, fApp stays null and TearDown has nothing to end.
        if (!QCoreApplication::instance()) fApp = std::make_unique<QCoreApplication>(argc, argv);
        MakeSharedTextConverters();
    }
    // Before the program's statics go: the application must end first.
    void TearDown() override { fApp.reset(); }

private:
    std::unique_ptr<QCoreApplication> fApp;
};

// The initializer registers the environment before main starts, ahead of RUN_ALL_TESTS. GoogleTest
// owns the object and deletes it, so nothing here may.
[[maybe_unused]] testing::Environment* const kQtEnvironment = testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

// The callbacks capture this, so the LayerServices object must stay at its address as long as the
// layer can call them. inFront is read at the time of the call, so a test may flip it after the
// layer is made.
window::MainWndFtp::Environment LayerServices::For(seams::WindowFace& face, seams::Scheduler& clock,
                                                   seams::ClientFactory& engines, const seams::Strings& strings,
                                                   seams::SettingsStore& settings) {
    return window::MainWndFtp::Environment{face,
                                           clock,
                                           engines,
                                           strings,
                                           settings,
                                           notifications,
                                           sound,
                                           window,
                                           [this](bool running) { busyMarks.push_back(running); },
                                           [this](const CServerInfo& record) { recent.push_back(record.addr.str()); },
                                           [this](const CServerInfo& record) { remembered.push_back(record.user.str()); },
                                           [this](const CServerInfo& record) { proxyMethods.push_back(record.fire); },
                                           [this] { return inFront; }};
}

// Records each status text the pane shows once, when it changes.
void RecordStatusTexts(browser::NFileBrowser& pane, std::vector<QString>& texts) {
    QObject::connect(&pane, &browser::NFileBrowser::statusChanged, [&pane, &texts] {
        // Compares with the last recorded text only: A, A, B, A is kept as A, B, A. Both captures
        // are references, so texts must outlive the pane's last signal.
        if (texts.empty() || texts.back() != pane.Status().text) texts.push_back(pane.Status().text);
    });
}

std::unique_ptr<browser::NFileBrowser> MakeLocalPane(browser::PaneOwner& owner, seams::Scheduler& clock,
                                                     const seams::Strings& strings, const std::string& folder) {
    auto pane = std::make_unique<browser::NFileBrowser>(testsupport::PaneServices(owner, clock, strings));
    pane->SetType(browser::kPaneLocal);
    pane->SetupBrowser(true);
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value.
    // The listing arrives later through Qt's events, so a test that needs the rows must wait for
    // them.
    EXPECT_TRUE(pane->ShowLocalFolder(plat::FSSpec{1, folder}));
    return pane;
}

WindowPanes::WindowPanes(window::MainWndFtp::Environment environment, const std::string& folder) {
    // Taken before the environment is moved into the layer, because the panes still need both
    // afterwards.
    seams::Scheduler& clock = environment.scheduler;
    const seams::Strings& strings = environment.strings;
    layer = std::make_unique<window::MainWndFtp>(std::move(environment));
    left = MakeLocalPane(*layer, clock, strings, folder);
    right = MakeLocalPane(*layer, clock, strings, folder);
    layer->SetPanes(left.get(), right.get());
    RecordStatusTexts(*right, statusTexts);
}

WindowPanes::~WindowPanes() {
    if (right->Ftp()) {
        // The engine must be idle before it is released. The wait is bounded, so teardown goes on
        // after kGenerousSeconds even if a command is still running.
        ServeUntil([&] { return right->Ftp()->CurrentCommand() == cmdNone; });
        right->ReleaseEngine();
    }
    // The layer forgets the panes while they still exist. Members then go in reverse order of
    // declaration: right, left, and last the layer that owns them as PaneOwner.
    layer->ForgetPane(left.get());
    layer->ForgetPane(right.get());
    left->ReleaseTimersAndThreads();
    right->ReleaseTimersAndThreads();
}

CServerInfo ServerRecord(const testsupport::TestServer& server, std::int16_t protocol) {
    CServerInfo record;
    // Host and port travel as one text: host "localhost" with port 2121 gives "localhost:2121".
    record.addr = (server.host + ":" + std::to_string(server.port)).c_str();
    record.user = server.user.c_str();
    record.pass = server.password.c_str();
    record.protocol = protocol;
    return record;
}

QString CheckAnswer(const seams::SheetRequest& request, const QString& entry) {
    // Empty until the check calls back, which tells an answer of empty text from no answer yet.
    std::optional<QString> answer;
    request.check(entry, [&](const QString& refused) { answer = refused; });
    EXPECT_TRUE(ServeUntil([&] { return answer.has_value(); }));
    return answer.value_or(QStringLiteral("no answer"));
}

bool ServeUntil(const std::function<bool()>& done, double seconds) {
    constexpr double kSliceSeconds = 0.005;
    // Qt's posted events too: local folders come back from their worker through them.
    return testsupport::WaitFor(
        [&] {
            // Qt's events are served first, so a condition they fulfil can be seen by the run loop
            // slice that follows. done is asked many times and should only look, not change
            // anything.
            QCoreApplication::processEvents();
            return plat::RunLoop::Current().RunUntil(done, kSliceSeconds);
        },
        seconds);
}

WindowFixture::WindowFixture() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ostrel-window-XXXXXX").string();
    // mkdtemp writes the real name over the X's, hence the writable buffer. If it fails,
    // localFolder stays empty and the destructor removes nothing.
    if (mkdtemp(pattern.data())) localFolder = pattern;
    layer = std::make_unique<window::MainWndFtp>(services.For(face, clock, factory, strings, settings));
    left = MakeLocalPane(*layer, clock, strings, localFolder);
    right = MakeLocalPane(*layer, clock, strings, localFolder);
    layer->SetPanes(left.get(), right.get());
    RecordStatusTexts(*right, statusTexts);
}

WindowFixture::~WindowFixture() {
    // Engines still working end first, so no end message reaches a pane gone.
    for (auto& engine : factory.made) WaitFor([&] { return engine->CurrentCommand() == cmdNone; });
    layer->ForgetPane(left.get());
    layer->ForgetPane(right.get());
    left->ReleaseTimersAndThreads();
    right->ReleaseTimersAndThreads();
    std::error_code ignored;  // a leftover empty folder in /tmp harms no later test
    // Removed only after the panes have let go of their threads. The error_code form reports a
    // failure without throwing a filesystem_error out of the destructor.
    if (!localFolder.empty()) std::filesystem::remove_all(localFolder, ignored);
}

CServerInfo WindowFixture::Record(std::int16_t protocol) {
    CServerInfo record;
    // Names ending in .invalid are reserved never to resolve.
    record.addr = "ftp.example.invalid:21";
    record.user = "joe";
    record.pass = "pw";
    record.protocol = protocol;
    return record;
}

bool WindowFixture::WaitIdle() {
    // The check for an empty list must come first, as Engine() takes the last element of made.
    // Engines made earlier are not looked at.
    return WaitFor([&] { return right->AsyncCommand() == 0 && (factory.made.empty() || Engine().CurrentCommand() == cmdNone); });
}

bool WindowFixture::ConnectAndList(const CServerInfo& record) {
    layer->ConnectFtpClient(right.get(), &record, window::kConnectAddressBook);
    // The order of the tests matters: Engine() is reached only once the right pane has turned
    // remote. WaitIdle follows because a listing as the last command run does not by itself say
    // that the engine is idle.
    return WaitFor([&] { return right->AsyncCommand() == 0 && right->Type() == browser::kPaneRemote &&
                                !Engine().Ran().empty() && Engine().Ran().back() == cmdList; }) &&
           WaitIdle();
}

}  // namespace windowtest
