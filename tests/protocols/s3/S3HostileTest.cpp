// The S3 client against scripted servers: a stop ends a request that hangs
// with error 26, and the client's next request works.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "protocols/s3/S3Harness.h"
#include "protocols/s3/S3Hostile.h"
#include "support/WaitFor.h"

namespace {

using retrievetest::DownloadHarness;
namespace fs = std::filesystem;

constexpr std::uint64_t kAnnounced = 32770;
constexpr std::size_t kSent = 100;

// A peer whose "data.bin" hangs after its first bytes and whose "hung" never answers its HEAD.
std::unique_ptr<s3test::CS3Peer> HangingPeer() {
    return std::make_unique<s3test::CS3Peer>([](s3test::CS3Peer& peer, const s3test::SHttpRequest& request, int socket) {
        if (request.path == "/top/hung") {
            peer.Hang();
            return false;
        }
        return s3test::HostileObjectAnswer(s3test::EHostileObject::kHung, kAnnounced, retrievetest::Pattern(kSent, 7),
                                           peer, request, socket);
    });
}

class S3Stop : public ::testing::Test {
protected:
    void SetUp() override {
        peer_ = HangingPeer();
        h_ = std::make_unique<DownloadHarness>(std::make_shared<CAmazonS3>());
        ASSERT_TRUE(s3test::OpenS3(*h_, peer_->Address(), "key", "secret"));
        bool entered = false;
        h_->Run([&] { entered = h_->client->Cwd("/top"); });
        ASSERT_TRUE(entered) << h_->TranscriptText();
    }
    // Stops the client once `ready` holds, while `work` runs.
    void StopDuring(const std::function<bool()>& ready, const std::function<void()>& work) {
        std::thread stopper([&] {
            (void)testsupport::WaitFor(ready);
            h_->client->StopThread();
        });
        h_->Run(work);
        stopper.join();
        h_->client->ResumeThread();
    }
    std::unique_ptr<s3test::CS3Peer> peer_;
    std::unique_ptr<DownloadHarness> h_;
};

TEST_F(S3Stop, AStopEndsAHungRequestWithError26AndTheNextRequestWorks) {
    ZOvaError ended = FtpNoErr;
    bool sized = true;
    unsigned long long size = 0;
    StopDuring([&] { return h_->TranscriptText().find("HEAD /top/hung") != std::string::npos; },
               [&] {
                   sized = h_->client->GetSize("hung", size);
                   ended = h_->client->fError;
               });
    EXPECT_FALSE(sized);
    EXPECT_EQ(ended, FtpUserErr) << h_->TranscriptText();
    // The stopped request went with its context; the next one works.
    h_->Run([&] { sized = h_->client->GetSize("data.bin", size); });
    EXPECT_TRUE(sized) << h_->TranscriptText();
    EXPECT_EQ(size, kAnnounced);
}

TEST_F(S3Stop, AStoppedDownloadEndsAsTheEngineEndsAStopAndKeepsItsPart) {
    ZOvaError ended = FtpNoErr;
    StopDuring(
        [&] {
            std::error_code ignored;
            return fs::file_size(h_->local + "/data.bin", ignored) == kSent;
        },
        [&] {
            CFileInfoList list;
            auto* header = new FileInfoClass();
            const plat::FSSpec spec{1, h_->local};
            header->SetInfo(&spec);
            header->attributes = kFileAttrFolder;
            header->size = 2;
            list.Add(header);
            list.Add(new FileInfoClass(DownloadHarness::File("data.bin", kAnnounced)));
            testsupport::LoadList(*h_->client, cmdGetFiles, list);
            (void)h_->client->GetFiles(false);
            ended = h_->client->fError;
        });
    EXPECT_EQ(ended, FtpAbortErr) << h_->TranscriptText();
    EXPECT_EQ(retrievetest::ReadFile(h_->local + "/data.bin"), retrievetest::Pattern(kSent, 7));
    unsigned long long size = 0;
    bool sized = false;
    h_->Run([&] { sized = h_->client->GetSize("data.bin", size); });
    EXPECT_TRUE(sized) << h_->TranscriptText();
}

}  // namespace
