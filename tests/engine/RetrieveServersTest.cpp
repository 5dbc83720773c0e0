// Downloads against the real servers, from a copy of their prepared tree in
// a folder of the test's own on this machine's disk: nested folders, an empty file, a 20 MB random file and
// names with spaces and non-ASCII letters arrive byte-identical, and a
// download whose connection dies part way resumes on the next run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/RetrieveHarness.h"
#include "platform/TextConverter.h"
#include "support/ServerFolder.h"
#include "support/TestServers.h"

namespace {

namespace fs = std::filesystem;
using retrievetest::DownloadHarness;
using retrievetest::PartOf;
using retrievetest::ReadFile;

constexpr std::uint64_t kBigFileSize = 20 * 1024 * 1024;
constexpr const char* kBigFolder = "folder with spaces/inner folder";
constexpr const char* kBigName = "big random.bin";
constexpr unsigned long long kResumeOverlap = 64;

// Every item below `root` by relative path: "<folder>" or the file's bytes.
std::map<std::string, std::string> Tree(const fs::path& root) {
    std::map<std::string, std::string> items;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string relative = fs::relative(entry.path(), root).string();
        items[relative] = entry.is_directory() ? std::string("<folder>") : ReadFile(entry.path().string());
    }
    return items;
}

constexpr unsigned long long kStatBlockBytes = 512;

// The blocks a file system may hold beyond a file's bytes on its own account
// (allocation ahead of the writes): the download reserves none of its own.
constexpr unsigned long long kFileSystemSlack = 4 * 1024 * 1024;

// Drops its connection (control and data) once `killAfter` bytes of a file
// arrived, as a network failure would; notes the offset of every RETR.
class ConnectionKillingClient : public CFtpSession {
public:
    bool UserStopRequest() override {
        if (fKillAfter && !fKilled && fStats.itemBytes >= static_cast<double>(fKillAfter)) {
            fKilled = true;
            // The local file as it stands in the middle of the transfer.
            if (!fWatched.empty()) fWatchedAtKill = ::stat(fWatched.c_str(), &fWatchedInfo) == 0;
            // Both sockets stay open until the engine closes them; only the traffic ends.
            (void)shutdown(fDataSocket, SHUT_RDWR);
            (void)shutdown(fCtrlSocket, SHUT_RDWR);
        }
        if (fStopAfter && fStats.itemBytes >= static_cast<double>(fStopAfter)) return true;
        return ZIziClient::UserStopRequest();
    }
    bool PrepareDataConnection(const char* command, const char* argument, bool sendPret,
                               unsigned long long offset) override {
        if (std::string(command) == "RETR") fRetrOffsets.push_back(offset);
        return ZIziClient::PrepareDataConnection(command, argument, sendPret, offset);
    }

    unsigned long long fKillAfter = 0;
    unsigned long long fStopAfter = 0;  // the user stops once this many bytes arrived
    bool fKilled = false;
    std::string fWatched;  // a local file looked at when the connection is cut
    bool fWatchedAtKill = false;
    struct stat fWatchedInfo {};
    std::vector<unsigned long long> fRetrOffsets;
};

class RetrieveServerTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        OSTREL_REQUIRE_SERVER(GetParam());
        server_ = *testsupport::FindTestServer(GetParam());
        folder_.emplace(server_, "retrieve");
        ASSERT_TRUE(folder_->ok()) << folder_->error();
        ASSERT_TRUE(folder_->copyPreparedTree()) << folder_->error();
        h_.client->SetRemoteConverter(toLocal_);
        h_.client->SetLocalConverter(toServer_);
        ASSERT_NO_FATAL_FAILURE(Open());
    }
    void TearDown() override {
        if (h_.client->Connected().Get()) h_.Run([&] { h_.client->Disconnect(); });
    }
    void Open() {
        ASSERT_TRUE(h_.Open(static_cast<std::uint16_t>(server_.port), server_.user, server_.password))
            << h_.client->fError;
        bool entered = false;
        h_.Run([&] { entered = h_.client->Cwd(folder_->remote().c_str()); });
        ASSERT_TRUE(entered) << h_.client->fError;
    }
    ConnectionKillingClient& Client() { return *client_; }

    testsupport::TestServer server_;
    std::optional<testsupport::ServerFolder> folder_;
    std::shared_ptr<ConnectionKillingClient> client_ = std::make_shared<ConnectionKillingClient>();
    DownloadHarness h_{client_};
    std::shared_ptr<plat::TextConverter> toLocal_ = plat::TextConverter::Make(plat::kEncodingUTF8, plat::kEncodingUTF16);
    std::shared_ptr<plat::TextConverter> toServer_ = plat::TextConverter::Make(plat::kEncodingUTF16, plat::kEncodingUTF8);
};

TEST_P(RetrieveServerTest, PreparedTreeArrivesByteIdentical) {
    const std::string random = folder_->local("random.bin");
    const std::string accents = folder_->local("Grüße €.txt");
    ASSERT_TRUE(h_.Get({DownloadHarness::Folder("folder with spaces"), DownloadHarness::Folder("Ünïcödé folder"),
                        DownloadHarness::Folder("sub"), DownloadHarness::File("random.bin", fs::file_size(random)),
                        DownloadHarness::File("Grüße €.txt", fs::file_size(accents))}))
        << h_.client->fError;
    for (const char* folder : {"folder with spaces", "Ünïcödé folder", "sub"}) {
        SCOPED_TRACE(folder);
        const auto want = Tree(folder_->local(folder));
        const auto got = Tree(h_.local + "/" + folder);
        EXPECT_TRUE(got == want) << got.size() << " items arrived of " << want.size();
    }
    EXPECT_TRUE(ReadFile(h_.local + "/random.bin") == ReadFile(random));
    EXPECT_EQ(ReadFile(h_.local + "/Grüße €.txt"), ReadFile(accents));
    // The cases the tree is there for.
    const std::string big = h_.local + "/" + kBigFolder + "/" + kBigName;
    ASSERT_TRUE(fs::exists(big));
    EXPECT_EQ(fs::file_size(big), kBigFileSize);
    const std::string empty = h_.local + "/Ünïcödé folder/empty file";
    ASSERT_TRUE(fs::is_regular_file(empty));
    EXPECT_EQ(fs::file_size(empty), 0u);
    EXPECT_TRUE(fs::is_directory(h_.local + "/sub/deeper"));
}

// The history names a file at the server's root "/readme.txt", never "//readme.txt".
class ItemsHistory : public HistoryLogService {
public:
    void AddHistoryEvent(const char*, const char*, const char* item, int, int, const char* description,
                         plat::Date, plat::Date) override {
        std::lock_guard<std::mutex> lock(fMutex);
        fItems.emplace_back(item);
        fDescriptions.emplace_back(description);
    }
    std::vector<std::string> Items() {
        std::lock_guard<std::mutex> lock(fMutex);
        return fItems;
    }
    std::vector<std::string> Descriptions() {
        std::lock_guard<std::mutex> lock(fMutex);
        return fDescriptions;
    }

private:
    std::mutex fMutex;
    std::vector<std::string> fItems;
    std::vector<std::string> fDescriptions;
};

TEST_P(RetrieveServerTest, AFileAtTheRootIsNamedWithOneSlashInTheHistory) {
    // Only this server's root is the prepared tree that every test reads and none writes.
    if (std::string(GetParam()) != "vsftpd") GTEST_SKIP() << "the root of " << GetParam() << " is not the tree";
    bool entered = false;
    h_.Run([&] { entered = h_.client->Cwd("/"); });
    ASSERT_TRUE(entered) << h_.client->fError;
    auto history = std::make_shared<ItemsHistory>();
    SetHistoryLogService(history);
    const bool got = h_.Get({DownloadHarness::File("readme.txt", fs::file_size(server_.root + "/readme.txt"))});
    SetHistoryLogService(nullptr);
    ASSERT_TRUE(got) << h_.client->fError;
    EXPECT_EQ(history->Items(), std::vector<std::string>{"/readme.txt"});
    // A download tells what was received, never that it was sent.
    const std::string size = std::to_string(fs::file_size(server_.root + "/readme.txt"));
    ASSERT_EQ(history->Descriptions().size(), 1u);
    EXPECT_NE(history->Descriptions()[0].find(" Received " + size + " B of " + size + " B."), std::string::npos)
        << history->Descriptions()[0];
    EXPECT_EQ(history->Descriptions()[0].find("Sent"), std::string::npos) << history->Descriptions()[0];
}

TEST_P(RetrieveServerTest, DownloadWhoseConnectionDiedResumesByteIdentical) {
    const std::string original = folder_->local(std::string(kBigFolder) + "/" + kBigName);
    const std::string local = h_.local + "/" + kBigName;
    const std::string part = PartOf(local);
    const std::string remote = kBigName;
    const auto enterFolder = [&] {
        bool entered = false;
        h_.Run([&] { entered = h_.client->Cwd(kBigFolder); });
        ASSERT_TRUE(entered) << h_.client->fError;
    };
    enterFolder();
    ASSERT_EQ(fs::file_size(original), kBigFileSize);
    Client().fKillAfter = kBigFileSize / 4;
    Client().fWatched = part;
    // The size notice, then the question about the lost file: cancel.
    h_.answers = {{kAnswerYes}, {kAnswerCancel}};
    EXPECT_FALSE(h_.Get({DownloadHarness::File(remote, kBigFileSize)}));
    ASSERT_EQ(h_.asked.size(), 2u);
    EXPECT_NE(h_.asked[1].code, FtpNoErr);
    ASSERT_TRUE(Client().fKilled) << "the connection was not cut";
    // Mid-transfer the file holds only what arrived: no blocks are reserved for the rest, so a
    // download killed there leaves no disk space taken beyond its bytes.
    ASSERT_TRUE(Client().fWatchedAtKill);
    const auto heldSize = static_cast<unsigned long long>(Client().fWatchedInfo.st_size);
    EXPECT_LT(heldSize, kBigFileSize);
    EXPECT_LE(static_cast<unsigned long long>(Client().fWatchedInfo.st_blocks) * kStatBlockBytes,
              heldSize + kFileSystemSlack);
    // The bytes that came wait beside the final name, which shows nothing yet.
    EXPECT_FALSE(fs::exists(local));
    ASSERT_TRUE(fs::exists(part));
    const unsigned long long kept = fs::file_size(part);
    ASSERT_GE(kept, kBigFileSize / 4);
    ASSERT_LT(kept, kBigFileSize);
    ASSERT_EQ(h_.segments->saved.count(part), 1u) << "the interrupted download is recorded";

    ASSERT_NO_FATAL_FAILURE(Open());
    enterFolder();
    Client().fRetrOffsets.clear();
    h_.asked.clear();
    h_.answers = {{kAnswerYes}, {kAnswerResume}};
    EXPECT_TRUE(h_.Get({DownloadHarness::File(remote, kBigFileSize)})) << h_.client->fError;
    EXPECT_EQ(h_.AskedCodes(), (std::vector<int>{FtpSetSize, FtpFileExistErr}));
    EXPECT_EQ(Client().fRetrOffsets, (std::vector<unsigned long long>{kept - kResumeOverlap}));
    EXPECT_TRUE(ReadFile(local) == ReadFile(original)) << "the resumed copy differs";
    EXPECT_FALSE(fs::exists(part));
    EXPECT_EQ(h_.segments->removed, 1);
}

// A stop part way or just before the end ends with the stop's own error at once, whatever the
// server answers the abort with, and leaves the connection ready for the next command.
TEST_P(RetrieveServerTest, AStoppedDownloadEndsWithTheStopAndTheConnectionGoesOn) {
    const unsigned long long stops[] = {kBigFileSize / 2, kBigFileSize - 1};
    h_.Run([&] { ASSERT_TRUE(h_.client->Cwd(kBigFolder)) << h_.client->fError; });
    for (const unsigned long long stopAfter : stops) {
        Client().fStopAfter = stopAfter;
        h_.asked.clear();
        h_.answers = {{kAnswerYes}};
        EXPECT_FALSE(h_.Get({DownloadHarness::File(kBigName, kBigFileSize)})) << stopAfter;
        // A walk stopped by the user ends with the abort's error, never a lost connection's.
        EXPECT_EQ(h_.client->fError, FtpAbortErr) << stopAfter << h_.TranscriptText();
        // The abort's answers end it: no reply wait runs out on the way.
        EXPECT_EQ(h_.TranscriptText().find("No data received"), std::string::npos) << stopAfter << h_.TranscriptText();
        Client().fStopAfter = 0;
        bool listed = false;
        h_.Run([&] {
            h_.client->fError = FtpNoErr;  // as each new command starts
            listed = h_.client->List(nullptr, nullptr, false);
        });
        EXPECT_TRUE(listed) << stopAfter << " " << h_.client->fError << h_.TranscriptText();
        fs::remove(PartOf(h_.local + "/" + kBigName));
        h_.segments->saved.clear();
    }
}

// A part of ours beside no file that cannot be continued (longer than the server's file) is
// nobody's: the download replaces it without a question.
TEST_P(RetrieveServerTest, AnOwnPartThatCannotGoOnIsReplacedWithoutAQuestion) {
    const std::string original = folder_->local(std::string(kBigFolder) + "/" + kBigName);
    const std::string local = h_.local + "/" + kBigName;
    h_.Run([&] { ASSERT_TRUE(h_.client->Cwd(kBigFolder)) << h_.client->fError; });
    std::ofstream(PartOf(local), std::ios::binary) << std::string(kBigFileSize + 10, 'x');
    h_.answers = {{kAnswerYes}};
    EXPECT_TRUE(h_.Get({DownloadHarness::File(kBigName, kBigFileSize)})) << h_.client->fError;
    EXPECT_EQ(h_.AskedCodes(), (std::vector<int>{FtpSetSize}));
    EXPECT_EQ(Client().fRetrOffsets, (std::vector<unsigned long long>{0}));
    EXPECT_TRUE(ReadFile(local) == ReadFile(original)) << h_.TranscriptText();
    EXPECT_FALSE(fs::exists(PartOf(local)));
}

INSTANTIATE_TEST_SUITE_P(Servers, RetrieveServerTest, ::testing::ValuesIn(testsupport::kFtpServerNames),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
