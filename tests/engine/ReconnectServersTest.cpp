// A control connection lost in the middle of a folder download over explicit
// TLS, against the real servers: the client connects again to the server of
// its record, with TLS, logs in, goes back to the folder it was working in
// and finishes every file byte-identical.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/RetrieveHarness.h"
#include "engine/TlsLayer.h"
#include "engine/TlsTestPki.h"
#include "platform/UserDefaults.h"
#include "support/ServerFolder.h"
#include "support/TestServers.h"
#include "support/CommandParams.h"

namespace {

using retrievetest::DownloadHarness;
using retrievetest::Pattern;
using retrievetest::ReadFile;

// Header bit: no total-size pass.
constexpr std::uint32_t kNoTotal = 0x400;
// Header mode: automatic, the data type sent per file.
constexpr std::uint64_t kModeAuto = 1;

// Cuts its control connection once, right after the first file's size was
// asked, as a broken line would: the data type that follows cannot go out.
class ControlCuttingClient : public CFtpSession {
public:
    bool GetSize(const char* name, unsigned long long& size) override {
        const bool got = CFtpSession::GetSize(name, size);
        if (!fCut) {
            fCut = true;
            // The socket stays open until the engine closes it; only its traffic ends.
            (void)shutdown(fCtrlSocket, SHUT_RDWR);
        }
        return got;
    }
    bool fCut = false;
};

// Every "Connecting" line of the transcript: one per connect the client made.
std::vector<std::string> Connects(const std::string& transcript) {
    std::vector<std::string> lines;
    for (std::size_t at = transcript.find("Connecting"); at != std::string::npos;
         at = transcript.find("Connecting", at + 1))
        lines.push_back(transcript.substr(at, transcript.find('\r', at) - at));
    return lines;
}

class ReconnectServerTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        OSTREL_REQUIRE_SERVER(GetParam());
        server_ = *testsupport::FindTestServer(GetParam());
        TlsSetAcceptanceStore(&store_);
        const std::string ca = testsupport::TestCaFile();
        if (!ca.empty()) {
            ASSERT_TRUE(TlsAddTrustedCAFile(ca));
        }
        folder_.emplace(server_, "reconnect");
        ASSERT_TRUE(folder_->ok()) << folder_->error();
        ASSERT_TRUE(folder_->writeFile("dir/first.raw", first_)) << folder_->error();
        ASSERT_TRUE(folder_->writeFile("dir/second.raw", second_)) << folder_->error();
    }
    void TearDown() override {
        if (h_.client->Connected().Get()) h_.Run([&] { h_.client->Disconnect(); });
        TlsSetAcceptanceStore(nullptr);
    }

    std::string Address() const { return server_.host + ":" + std::to_string(server_.port); }

    testsupport::TestServer server_;
    std::optional<testsupport::ServerFolder> folder_;
    std::shared_ptr<ControlCuttingClient> client_ = std::make_shared<ControlCuttingClient>();
    DownloadHarness h_{client_};
    tlstest::TempDir dir_;
    plat::UserDefaults store_{dir_.Path() + "/Defaults.plist"};
    std::string first_ = Pattern(300000, 5);
    std::string second_ = Pattern(200000, 6);
};

TEST_P(ReconnectServerTest, ALostControlConnectionMidFolderComesBackWithTlsAndFinishesTheFolder) {
    CServerInfo record;
    record.addr = Address().c_str();
    record.user = server_.user.c_str();
    record.pass = server_.password.c_str();
    record.protocol = kProtocolFTPS;
    h_.client->SetServerInfo(&record);
    bool ready = false;
    h_.Run([&] {
        testsupport::LoadTexts(*h_.client, cmdConnect, Address(), "SSL");
        ready = h_.client->Connect(-1) &&
                retrievetest::LogIn(*h_.client, server_.user, server_.password) &&
                h_.client->Cwd(folder_->remote().c_str());
        // The data type then goes out per file, after each file's size.
        h_.client->SetUnixServer(false);
    });
    ASSERT_TRUE(ready) << h_.client->fError << "\n" << h_.TranscriptText();
    ASSERT_TRUE(h_.client->fCtrlSslOn);

    auto list = std::make_unique<CFileInfoList>();
    auto* header = new FileInfoClass();
    const plat::FSSpec spec{1, h_.local};
    header->SetInfo(&spec);
    header->attributes = 0x4 | kNoTotal;
    header->size = kModeAuto;
    list->Add(header);
    list->Add(new FileInfoClass(DownloadHarness::Folder("dir")));
    bool done = false;
    h_.Run([&] {
        testsupport::LoadList(*h_.client, cmdGetFiles, *list);
        done = h_.client->GetFiles(false);
    });
    const std::string transcript = h_.TranscriptText();
    ASSERT_TRUE(client_->fCut) << "the connection was not cut";
    EXPECT_TRUE(done) << h_.client->fError << "\n" << transcript;
    EXPECT_TRUE(ReadFile(h_.local + "/dir/first.raw") == first_) << "the first file differs";
    EXPECT_TRUE(ReadFile(h_.local + "/dir/second.raw") == second_) << "the second file differs";
    EXPECT_TRUE(h_.client->fCtrlSslOn) << "the new connection runs without TLS";
    EXPECT_EQ(h_.client->CurrentFolder().str(), folder_->remote()) << "not back where the download began";
    const std::vector<std::string> connects = Connects(transcript);
    EXPECT_EQ(connects.size(), 2u) << transcript;
    const std::string here = "(127.0.0.1:" + std::to_string(server_.port) + ")";
    for (const std::string& line : connects) EXPECT_NE(line.find(here), std::string::npos) << line;
}

INSTANTIATE_TEST_SUITE_P(Servers, ReconnectServerTest, ::testing::ValuesIn(testsupport::kFtpServerNames),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
