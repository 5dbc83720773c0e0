// Copy Path in a pane that shows an S3 bucket, as the user meets it in the
// running program: the link names the server and the item while the pane is
// idle; while the pane's command runs, the client's endpoint and keys may be
// changing on its worker, so the item is disabled and a key press copies nothing.
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

#include "RunningProgram.h"
#include "app/NDocument.h"
#include "app/PaneCommands.h"
#include "core/ServerInfo.h"
#include "protocols/s3/S3TestBucket.h"
#include "support/TestServers.h"
#include "window/MainWndFtp.h"

namespace programtest {
namespace {

// Whether the Edit menu shows `name` enabled as it opens.
bool EnabledInEditMenu(DocumentWindow& window, const char* name) {
    QMenu* edit = window.menuBar()->findChild<QMenu*>(QStringLiteral("editMenu"));
    if (!edit) return false;
    emit edit->aboutToShow();
    bool enabled = false;
    for (QAction* action : edit->actions())
        if (action->objectName() == QLatin1String(name)) enabled = action->isEnabled();
    emit edit->aboutToHide();
    return enabled;
}

TEST(LinksOnS3, CopyPathCopiesTheItemsLinkWhileThePaneIsIdleAndNothingWhileItsCommandRuns) {
    OSTREL_REQUIRE_SERVER("s3rver");
    const testsupport::TestServer server = *testsupport::FindTestServer("s3rver");
    s3test::StartLibrary();
    s3test::CTestBucket bucket(server, "links");
    ASSERT_TRUE(bucket.ok()) << bucket.error();
    ASSERT_TRUE(bucket.Put("a.txt", "a"));

    testsupport::TempHome home;
    OffscreenApp app;
    RunningProgram program(home);
    ASSERT_TRUE(program.Serve([&] { return !program.Get().Windows().Windows().empty(); }));
    CServerInfo record;
    record.protocol = kProtocolS3;
    record.addr = bucket.address().c_str();
    record.user = server.user.c_str();
    record.pass = server.password.c_str();
    program.Right().SetChangeDirAfterLogin(QString::fromStdString(bucket.path()));
    program.Window().Document().ConnectFtpClient(&program.Right(), record, window::kConnectAddressBook);
    ASSERT_TRUE(program.Serve([&] { return program.RemoteIdle() && program.Right().GetRowNamed("a.txt"); }));

    browser::NFileBrowser& pane = program.Right();
    pane.SelectItem(QStringLiteral("a.txt"));
    ASSERT_TRUE(pane.SelectedRow());
    program.Window().Panes().Commands().MakeCurrent(pane);
    auto* copyPath = program.Window().findChild<QAction*>(QStringLiteral("copyPathAction"));
    ASSERT_TRUE(copyPath);
    QClipboard& clipboard = *QGuiApplication::clipboard();

    EXPECT_TRUE(EnabledInEditMenu(program.Window(), "copyPathAction"));
    clipboard.clear();
    copyPath->trigger();
    const QString idle = clipboard.text();
    EXPECT_TRUE(idle.endsWith(QStringLiteral("a.txt"))) << idle.toStdString();
    EXPECT_TRUE(idle.contains(QString::fromStdString(bucket.path()))) << idle.toStdString();

    // The listing is asked for; its end is read on this thread, so it still runs here.
    program.Window().Panes().Commands().RefreshCurrentPane();
    ASSERT_NE(pane.AsyncCommand(), 0);
    EXPECT_FALSE(EnabledInEditMenu(program.Window(), "copyPathAction"));
    EXPECT_FALSE(EnabledInEditMenu(program.Window(), "copyWebLinkAction"));
    clipboard.clear();
    copyPath->trigger();
    EXPECT_TRUE(clipboard.text().isEmpty()) << clipboard.text().toStdString();

    ASSERT_TRUE(program.Serve([&] { return program.RemoteIdle() && pane.GetRowNamed("a.txt"); }));
    pane.SelectItem(QStringLiteral("a.txt"));
    copyPath->trigger();
    EXPECT_EQ(clipboard.text(), idle);
}

}  // namespace
}  // namespace programtest
