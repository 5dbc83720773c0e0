// Every signal our window classes declare is listened to in the running
// program: a signal emitted into nothing is a hook the wiring forgot. The
// check walks every object of the program as main() builds it, with a pane
// connected to a server, the queue window and the address book shown, and
// lists the signals of our own classes that nothing is connected to.
#include <QApplication>
#include <QMetaMethod>
#include <QWidget>

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "RunningProgram.h"
#include "app/NDocument.h"
#include "app/TransferQueueHost.h"
#include "window/MainWndFtp.h"
#include "queue/ui/NMTMWindow.h"
#include "support/ServerFolder.h"
#include "support/TestServers.h"

namespace programtest {
namespace {

// Signals emitted for whoever may want them, with no listener in the program by design.
const std::set<std::string> kOptionalSignals = {
    // main() leaves its event loop on it; the tests build the program without main().
    "Program::ending",
    // A Find window listens from its search's start to its end.
    "window::MainWndFtp::findEnded",
    // A Control-click on a menu button; the one menu button here (the address book's options)
    // has no context menu of its own.
    "NMenuButton::contextClicked",
};

// QObject answers whether a signal is heard only to the object itself; a pointer to the member
// reached through a subclass asks it of any object.
struct ListenerQuery : QObject {
    static bool Heard(const QObject& object, const QMetaMethod& signal) {
        return (object.*(&ListenerQuery::isSignalConnected))(signal);
    }
};

// Our classes are the ones Qt did not declare.
bool IsOurClass(const QMetaObject& meta) { return meta.className()[0] != 'Q'; }

// "Class::signal" for each signal `object`'s own classes declare that nothing listens to.
void AddUnheardSignals(const QObject& object, std::set<std::string>& unheard) {
    for (const QMetaObject* meta = object.metaObject(); meta; meta = meta->superClass()) {
        if (!IsOurClass(*meta)) continue;
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() != QMetaMethod::Signal || ListenerQuery::Heard(object, method)) continue;
            unheard.insert(std::string(meta->className()) + "::" + method.name().toStdString());
        }
    }
}

// Every object of the program: its own tree, the top-level widgets with their descendants, and
// what each window holds outside its widgets (the document, the window layer, every tab's pane).
std::set<std::string> UnheardSignals(Program& program) {
    std::set<std::string> unheard;
    const auto walk = [&](const QObject& root) {
        AddUnheardSignals(root, unheard);
        for (const QObject* child : root.findChildren<QObject*>()) AddUnheardSignals(*child, unheard);
    };
    walk(program);
    for (const QWidget* widget : QApplication::topLevelWidgets()) walk(*widget);
    for (DocumentWindow* window : program.Windows().Windows()) {
        walk(window->Document());
        walk(window->Panes());
        walk(window->Panes().Layer());
        for (const bool left : {true, false})
            for (const browser::NFileBrowser* pane : window->Panes().PanesOf(left)) walk(*pane);
    }
    return unheard;
}

TEST(ProgramSignals, EverySignalOfOurWindowClassesHasAListenerInTheRunningProgram) {
    OSTREL_REQUIRE_SERVER("vsftpd");
    const testsupport::TestServer server = *testsupport::FindTestServer("vsftpd");
    testsupport::ServerFolder folder(server, "signals");
    ASSERT_TRUE(folder.ok()) << folder.error();
    testsupport::TempHome home;
    OffscreenApp app;
    RunningProgram program(home, {URLOf("ftp", server.user, server.password, server.port, folder.name())});
    ASSERT_TRUE(program.Serve([&] { return !program.Get().Windows().Windows().empty() && program.RemoteIdle(); }));
    ASSERT_TRUE(program.PanesShown());
    program.Get().Queue().Window().show();

    std::string report;
    for (const std::string& name : UnheardSignals(program.Get()))
        if (!kOptionalSignals.count(name)) report += "  " + name + "\n";
    EXPECT_TRUE(report.empty()) << "signals with no listener in the program:\n" << report;
}

}  // namespace
}  // namespace programtest
