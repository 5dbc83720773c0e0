// The pane on the real engine against the test servers: a sub-folder
// listing request goes out as command 5 on the pane's own client, the end
// message comes back through the pane's port, and the folder's row is
// filled and opened; a request made meanwhile waits for the unlock.
#include <optional>
#include <gtest/gtest.h>

#include <filesystem>

#include "support/PaneServices.h"
#include "PaneFixture.h"
#include "engine/LoginHarness.h"
#include "platform/RunLoop.h"
#include "support/ServerFolder.h"
#include "support/TestServers.h"

namespace {

using namespace browser;

constexpr double kGenerousSeconds = 30;

// The window's part of the road, as the document window plays it: a
// started command locks the pane; its end places the listing and unlocks.
class EngineOwner : public testsupport::QuietPaneOwner {
public:
    browser::EBegin BeginAsyncCommand(int command, const std::string& param, NFileBrowser* pane) override {
        if (!pane->Ftp()->DoCommand(static_cast<ECommands>(command), const_cast<char*>(param.c_str())))
            return browser::EBegin::kRefused;
        pane->Lock();
        ++started;
        return browser::EBegin::kBegun;
    }
    void MainThreadResponse(std::int32_t id, const plat::Data*, NFileBrowser* pane) override {
        if (id != kMsgEndOfJob) return;
        ++ended;
        pane->SubfolderListingReady(*pane->Ftp()->LastResult());
        pane->Unlock();
    }
    int started = 0;
    int ended = 0;
};

// A remote pane on the engine, logged in to the server and showing the
// listing of a server folder of the test's own.
class PaneServers : public testing::TestWithParam<const char*> {
protected:
    ~PaneServers() override {
        if (h.client) h.client->SetPortName(plat::UString());
    }
    // Logs in, lists the folder and shows it in the pane.
    void ShowFolder(const testsupport::ServerFolder& folder, const testsupport::TestServer& server) {
        ASSERT_TRUE(h.Connect(server.host + ":" + std::to_string(server.port))) << h.TranscriptText();
        ASSERT_TRUE(h.Login(server.user, server.password)) << h.TranscriptText();
        bool listed = false;
        h.Run([&] { listed = h.client->Cwd(folder.remote().c_str()) && h.client->List(nullptr, nullptr, false); });
        ASSERT_TRUE(listed) << h.TranscriptText();
        // The rows point into the listing they show: it lives as long as the pane.
        top.emplace(h.client->fListing);
        pane.SetType(kPaneRemote);
        pane.SetupBrowser(true);
        pane.SetFtp(h.client);
        h.client->Connected().Set(true);
        h.client->SetPortName(plat::UString::Lit(pane.PortName().toStdString()));
        pane.AddFileListToBrowser(&*top, QString());
        ASSERT_NE(pane.GetRowNamed(QStringLiteral("docs")), nullptr) << h.TranscriptText();
    }

    logintest::ClientHarness h;
    std::optional<CFileInfoList> top;
    EngineOwner owner;
    seams::ManualScheduler clock;
    NFileBrowser pane{testsupport::PaneServices(owner, clock)};
};

TEST_P(PaneServers, AnExpandRequestListsTheFolderThroughTheEngineAndOpensItsRow) {
    OSTREL_REQUIRE_SERVER(GetParam());
    const testsupport::TestServer server = *testsupport::FindTestServer(GetParam());
    testsupport::ServerFolder folder(server, "pane");
    ASSERT_TRUE(folder.ok()) << folder.error();
    ASSERT_TRUE(folder.writeFile("docs/one.txt", "1"));
    ASSERT_TRUE(folder.writeFile("docs/two.txt", "22"));
    ASSERT_TRUE(folder.writeFile("top.txt", "333"));
    ASSERT_NO_FATAL_FAILURE(ShowFolder(folder, server));

    ASSERT_TRUE(pane.ListingRequest(QStringLiteral("*#sta1#poz#*docs")));
    EXPECT_TRUE(pane.Locked());
    // Asked again while the first listing runs: it waits for the unlock.
    EXPECT_TRUE(pane.ListingRequest(QStringLiteral("*#sta2#poz#*docs")));
    ASSERT_TRUE(plat::RunLoop::Current().RunUntil([&] { return owner.ended == 2 && !pane.Locked(); },
                                                  kGenerousSeconds))
        << h.TranscriptText();
    EXPECT_EQ(owner.started, 2);
    NFileBrowserRow* docs = pane.GetRowNamed(QStringLiteral("docs"));
    ASSERT_TRUE(docs->Listed());
    EXPECT_TRUE(docs->iExpanded);
    EXPECT_EQ(panetest::Names(*docs->iChildren), (std::vector<QString>{"one.txt", "two.txt"}));
    EXPECT_EQ(docs->iSize, ConvertSize(3));
    EXPECT_TRUE(pane.WaitingForList().isEmpty());
}

// A folder gone from the server between the listing that showed it and its
// expansion: the failed listing leaves the row as it was, never listed as
// empty, and it does not open.
TEST_P(PaneServers, AFailedSubfolderListingLeavesItsRowUnlisted) {
    OSTREL_REQUIRE_SERVER(GetParam());
    const testsupport::TestServer server = *testsupport::FindTestServer(GetParam());
    testsupport::ServerFolder folder(server, "gone");
    ASSERT_TRUE(folder.ok()) << folder.error();
    ASSERT_TRUE(folder.writeFile("docs/one.txt", "1"));
    ASSERT_NO_FATAL_FAILURE(ShowFolder(folder, server));
    const QString sizeBefore = pane.GetRowNamed(QStringLiteral("docs"))->iSize;
    std::error_code removed;
    std::filesystem::remove_all(folder.local("docs"), removed);
    ASSERT_FALSE(removed) << removed.message();

    ASSERT_TRUE(pane.ListingRequest(QStringLiteral("*#sta1#poz#*docs")));
    ASSERT_TRUE(plat::RunLoop::Current().RunUntil([&] { return owner.ended == 1 && !pane.Locked(); },
                                                  kGenerousSeconds))
        << h.TranscriptText();
    EXPECT_NE(h.client->LastResult()->error, FtpNoErr) << h.TranscriptText();
    NFileBrowserRow* docs = pane.GetRowNamed(QStringLiteral("docs"));
    ASSERT_NE(docs, nullptr);
    EXPECT_FALSE(docs->Listed());
    EXPECT_FALSE(docs->iExpanded);
    EXPECT_EQ(docs->iSize, sizeBefore);
}

INSTANTIATE_TEST_SUITE_P(Servers, PaneServers, testing::ValuesIn(testsupport::kFtpServerNames));

}  // namespace
