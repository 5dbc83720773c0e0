// What the command-layer tests share: one application object for the run, a
// window's two panes on a command layer with fake seams, and an engine
// factory that hands out scripted engines.
#pragma once

#include "support/LocalFolders.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <QCoreApplication>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ScriptedEngine.h"
#include "seams/ClientFactory.h"
#include "seams/FakeDesktopSignals.h"
#include "seams/FakeSettings.h"
#include "seams/FakeStrings.h"
#include "seams/FakeWindowFace.h"
#include "seams/ManualScheduler.h"
#include "seams/SheetRequest.h"
#include "browser/NFileBrowser.h"
#include "platform/RunLoop.h"
#include "support/TestServers.h"
#include "support/WaitFor.h"
#include "support/PaneServices.h"
#include "window/MainWndFtp.h"

namespace windowtest {

inline constexpr double kGenerousSeconds = 20;

class ScriptedFactory final : public seams::ClientFactory {
public:
    std::shared_ptr<ZIziClient> makeClient(std::int16_t protocol) override {
        asked.push_back(protocol);
        auto engine = std::make_shared<ScriptedEngine>();
        if (prepare) prepare(*engine);
        made.push_back(engine);
        return engine;
    }
    // Scripts every engine made from now on.
    std::function<void(ScriptedEngine&)> prepare;
    std::vector<std::int16_t> asked;
    std::vector<std::shared_ptr<ScriptedEngine>> made;
};

// The window the layer's message sink tells of titles: it keeps nothing.
class QuietSinkWindow final : public SinkWindow {
public:
    void SetMiniTitle(const QString&) override {}
    QString PlainTitle() const override { return QStringLiteral("Ostrel (1)"); }
    bool IsDroplet() const override { return false; }
    void SetTotalProgress(double) override {}
    bool WindowIsClosing() const override { return false; }
};

// What a command layer talks through in a test: the fakes the test does not
// look at, and a record of the busy marks and recent connections.
struct LayerServices {
    window::MainWndFtp::Environment For(seams::WindowFace& face, seams::Scheduler& clock, seams::ClientFactory& engines,
                                        const seams::Strings& strings, seams::SettingsStore& settings);
    seams::FakeNotifications notifications;
    seams::FakeSound sound;
    QuietSinkWindow window;
    std::vector<bool> busyMarks;
    std::vector<std::string> recent;
    std::vector<std::string> remembered;  // users of the log-ins remembered
    std::vector<std::uint16_t> proxyMethods;  // proxy methods kept for address-book entries
    bool inFront = true;
};

// A local pane showing `folder`, as a window makes it, driven by `owner`.
std::unique_ptr<browser::NFileBrowser> MakeLocalPane(browser::PaneOwner& owner, seams::Scheduler& clock,
                                                     const seams::Strings& strings, const std::string& folder);

// Real engines, for the tests against the test servers.
class RealEngineFactory final : public seams::ClientFactory {
public:
    std::shared_ptr<ZIziClient> makeClient(std::int16_t) override { return std::make_shared<CFtpSession>(); }
};

// A window's command layer with its two panes, both local on `folder` at first.
struct WindowPanes {
    WindowPanes(window::MainWndFtp::Environment environment, const std::string& folder);
    // Every status text the right pane showed, in order (a text once per change).
    std::vector<QString> statusTexts;
    // The right pane's engine ends what it runs and disconnects; the layer forgets both panes.
    ~WindowPanes();

    std::unique_ptr<window::MainWndFtp> layer;
    std::unique_ptr<browser::NFileBrowser> left;
    std::unique_ptr<browser::NFileBrowser> right;
};

// A record that logs in to the test server.
CServerInfo ServerRecord(const testsupport::TestServer& server, std::int16_t protocol = kProtocolFTP);

// Serves the main run loop in short slices: some conditions (an engine back
// to idle) change on a worker without a message to wake the loop.
bool ServeUntil(const std::function<bool()>& done, double seconds = kGenerousSeconds);

// What a go-to-folder sheet's check answers for `entry`, waited for (it may look on a worker).
QString CheckAnswer(const seams::SheetRequest& request, const QString& entry);

class WindowFixture : public testing::Test {
protected:
    WindowFixture();
    ~WindowFixture() override;

    // A server record of plain FTP at a made-up address (nothing connects to it).
    static CServerInfo Record(std::int16_t protocol = kProtocolFTP);
    // Connects the right pane and waits until connect, log-in and listing ended.
    bool ConnectAndList(const CServerInfo& record);
    ScriptedEngine& Engine() { return *factory.made.back(); }
    bool WaitIdle();
    bool WaitFor(const std::function<bool()>& done) { return ServeUntil(done); }
    // Both panes' local folders asked for are read and shown.
    bool Settled() { return testsupport::WaitForLocalFolders({left.get(), right.get()}); }
    // Every status text the right pane showed, in order (a text once per change).
    std::vector<QString> StatusTexts() const { return statusTexts; }

    seams::FakeWindowFace face;
    seams::ManualScheduler clock;
    ScriptedFactory factory;
    seams::FakeStrings strings;
    seams::FakeSettings settings;
    LayerServices services;
    seams::FakeNotifications& notifications = services.notifications;
    std::vector<QString> statusTexts;
    std::unique_ptr<window::MainWndFtp> layer;
    std::unique_ptr<browser::NFileBrowser> left;
    std::unique_ptr<browser::NFileBrowser> right;
    std::string localFolder;
};

}  // namespace windowtest
