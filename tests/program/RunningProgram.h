// The program as the user runs it, on the offscreen platform, for the
// program tests: a private home and defaults file, the same Program that
// main() builds (every service, the delegate, the queue, the address book,
// the document windows) with a sleep inhibitor that records, and the loop
// that serves it until a condition holds.
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QPushButton>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/AppStart.h"
#include "app/DocumentPanes.h"
#include "app/DocumentWindow.h"
#include "app/DocumentWindows.h"
#include "app/IdleSleepInhibitor.h"
#include "app/NMainWndStatus.h"
#include "app/PathSelector.h"
#include "app/Program.h"
#include "app/TransferQueueHost.h"
#include "queue/ui/NMTMWindow.h"
#include "browser/NFileBrowser.h"
#include "browser/ui/BrowserPaneView.h"
#include "browser/ui/NBrowserOutline.h"
#include "platform/RunLoop.h"
#include "platform/UserDefaults.h"
#include "support/WaitFor.h"
#include "tests/app/TempHome.h"

namespace programtest {

// How long a program test waits for the servers and the window.
constexpr double kServeSeconds = 60.0;

class RecordingInhibitor final : public IdleSleepInhibitor {
public:
    bool Acquire() override {
        ++acquired;
        held = true;
        return true;
    }
    void Release() override { held = false; }

    int acquired = 0;
    bool held = false;
};

// The QApplication every program test runs in: offscreen, made once per test.
class OffscreenApp {
public:
    OffscreenApp() : fApp((qputenv("QT_QPA_PLATFORM", "offscreen"), fArgc), fArgv) {}

private:
    int fArgc = 1;
    char fArg0[5] = "test";
    char* fArgv[2] = {fArg0, nullptr};
    QApplication fApp;
};

// One run of the program over the defaults file of `home`; a second run
// over the same home is the next start.
class RunningProgram {
public:
    explicit RunningProgram(const testsupport::TempHome& home, std::vector<std::string> urls = {},
                            const std::function<void(plat::UserDefaults&)>& defaults = {})
        : fStore(home.defaultsFile()) {
        // A run as after the first one, without the tutorial's tips, unless the test asks for them.
        if (!fStore.GetBool("ostrelLaunchedAlready")) fStore.Set("ostrelLaunchedAlready", plat::Value(true));
        if (!fStore.GetBool("showDemo")) fStore.Set("showDemo", plat::Value(false));
        if (defaults) defaults(fStore);
        fServices = std::make_unique<AppServices>(fStore);
        fProgram = std::make_unique<Program>(Program::Platform{fStore, inhibitor, std::string()}, kLaunchNormal,
                                             std::move(urls));
        fProgram->Start();
    }
    ~RunningProgram() {
        fProgram.reset();
        fServices.reset();
    }

    // Serves the program (Qt's events and the engine's run loop) until `done` holds.
    bool Serve(const std::function<bool()>& done, double seconds = kServeSeconds) {
        return testsupport::WaitFor([&] {
            QCoreApplication::processEvents();
            return plat::RunLoop::Current().RunUntil(done, 0.005);
        }, seconds);
    }

    Program& Get() { return *fProgram; }
    plat::UserDefaults& Store() { return fStore; }
    DocumentWindow& Window() { return *fProgram->Windows().Windows().front(); }
    // Both panes' local folders, read on a worker, are shown.
    bool PanesShown() {
        return Serve([&] { return !Left().LocalReadsPending() && !Right().LocalReadsPending(); });
    }
    browser::NFileBrowser& Left() { return Window().Panes().Left(); }
    browser::NFileBrowser& Right() { return Window().Panes().Right(); }
    browser::NBrowserOutline& LeftOutline() { return *View("leftPaneView").Outline(); }
    browser::NBrowserOutline& RightOutline() { return *View("rightPaneView").Outline(); }
    NMainWndStatus& Strip() { return *Window().findChild<NMainWndStatus*>(QStringLiteral("windowStatus")); }
    PathSelector& Selector(bool left) {
        return *Window().findChild<PathSelector*>(left ? QStringLiteral("leftPathSelector")
                                                       : QStringLiteral("rightPathSelector"));
    }
    // The pane's row `name` becomes the current and only selected one, with the focus in its outline.
    bool Select(bool left, const QString& name) {
        browser::NFileBrowser& pane = left ? Left() : Right();
        browser::NBrowserOutline& outline = left ? LeftOutline() : RightOutline();
        browser::NFileBrowserRow* row = pane.GetRowNamed(name);
        if (!row) return false;
        outline.setFocus();
        outline.setCurrentIndex(pane.IndexOfRow(row));
        return true;
    }
    // A remote pane connected and running nothing.
    bool RemoteIdle() {
        browser::NFileBrowser& remote = Right();
        return remote.Type() == browser::kPaneRemote && remote.ClientConnected() && remote.AsyncCommand() == 0 &&
               !remote.Locked();
    }
    // The orderly quit the Quit command runs; the program is ended once this returns true.
    bool Quit() { return fProgram->Quit(); }
    // The question a quit asks over the queue's window, while it shows.
    QDialog* QuitQuestion() {
        auto* question = fProgram->Queue().Window().findChild<QDialog*>(QStringLiteral("Question"));
        return question && question->isVisible() ? question : nullptr;
    }
    static QPushButton* Button(QDialog& question, const char* name) {
        for (QPushButton* button : question.findChildren<QPushButton*>())
            if (button->objectName() == QLatin1String(name)) return button;
        return nullptr;
    }

    RecordingInhibitor inhibitor;

private:
    browser::BrowserPaneView& View(const char* name) {
        return *Window().findChild<browser::BrowserPaneView*>(QString::fromLatin1(name));
    }

    plat::UserDefaults fStore;
    std::unique_ptr<AppServices> fServices;
    std::unique_ptr<Program> fProgram;
};

// A server URL with the test server's log-in, opening `folder` ("" for the home folder).
std::string URLOf(const std::string& scheme, const std::string& user, const std::string& password, int port,
                  const std::string& folder);

}  // namespace programtest
