// Duplicate (Ctrl+D) in a pane that shows an S3 bucket, as the user meets it in
// the running program: each selected file is copied beside itself by the
// server ("name copy"), a selected folder is left alone, and the pane lists
// the copies.
#include <QAction>
#include <QDir>

#include <gtest/gtest.h>

#include "RunningProgram.h"
#include "app/NDocument.h"
#include "core/ServerInfo.h"
#include "protocols/s3/S3TestBucket.h"
#include "support/TestServers.h"
#include "window/MainWndFtp.h"

namespace programtest {
namespace {

// Runs one Duplicate command against a live bucket. The bucket is filled through the test's own
// helper, the right pane logs in to it, three rows are selected and the window's action is
// triggered. The outcome is then read from two sides, the bucket's own keys and the pane's rows,
// so a copy that was made but not listed fails as much as one listed but not made.
TEST(DuplicateOnS3, TheSelectedFilesAreCopiedBesideThemselvesAndTheFolderIsLeftAlone) {
    OSTREL_REQUIRE_SERVER("s3rver");
    const testsupport::TestServer server = *testsupport::FindTestServer("s3rver");
    s3test::StartLibrary();
    s3test::CTestBucket bucket(server, "duplicate");
    ASSERT_TRUE(bucket.ok()) << bucket.error();
    // Each object holds its own key as its content, so the copy of a.txt can be recognised by its
    // bytes. The slash in the last key is what gives the pane a folder row.
    for (const char* key : {"a.txt", "b.txt", "folder/inner.txt"}) ASSERT_TRUE(bucket.Put(key, key));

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
    ASSERT_TRUE(program.Serve([&] { return program.RemoteIdle() && program.Right().GetRowNamed("b.txt"); }));

    browser::NFileBrowser& pane = program.Right();
    // The flags below only add rows, so whatever was selected before has to go first.
    pane.UnselectAll();
    for (const char* name : {"a.txt", "b.txt", "folder"})
        pane.selectionModel()->select(pane.index(pane.GetRowIndexNamed(name), 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    program.RightOutline().setFocus();
    auto* duplicate = program.Window().findChild<QAction*>(QStringLiteral("duplicateItemsAction"));
    ASSERT_TRUE(duplicate);
    duplicate->trigger();
    ASSERT_TRUE(program.Serve([&] { return program.RemoteIdle() && pane.GetRowNamed("b.txt copy"); }));

    std::vector<std::string> keys = bucket.Keys();
    // Sorted, so the comparison does not depend on the listing's order. A folder copied by mistake
    // would add a sixth key.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"a.txt", "a.txt copy", "b.txt", "b.txt copy", "folder/inner.txt"}));
    EXPECT_EQ(bucket.Get("a.txt copy"), "a.txt");
    EXPECT_TRUE(pane.GetRowNamed("a.txt copy"));
    EXPECT_FALSE(pane.GetRowNamed("folder copy"));
}

}  // namespace
}  // namespace programtest
