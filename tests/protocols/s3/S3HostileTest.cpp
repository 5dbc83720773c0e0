// The S3 client against scripted servers: a stop ends a request that hangs
// with error 26, and the client's next request works; a refused upload is
// an error and is not recorded as sent; a transfer whose bytes are not its
// ETag's fails; failures, requests to slow down, entity bombs and keys that
// are no names end with their reason or the right listing.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include <sys/resource.h>

#include "engine/TransferLists.h"
#include "protocols/s3/S3Harness.h"
#include "protocols/s3/S3Hostile.h"
#include "support/CommandParams.h"
#include "support/TestServers.h"
#include "support/WaitFor.h"

namespace {

using retrievetest::DownloadHarness;
namespace fs = std::filesystem;

// Uploads `bytes` as `name` into the bucket "top"; gives the local file's path.
std::string PutOne(DownloadHarness& h, const std::string& bytes, const std::string& name = "up.bin") {
    const std::string local = h.root + "/" + name;
    retrievetest::WriteFile(local, bytes);
    CFileInfoList list;
    auto* header = new FileInfoClass();
    header->name = "/top";
    header->attributes = transferlist::upload::kHeaderWholeFolder;
    header->size = 2;
    list.Add(header);
    const plat::FSSpec spec{1, local};
    auto* entry = new FileInfoClass(&spec, name.c_str(), bytes.size(), 0,
                                    static_cast<const plat::UTCDateTime*>(nullptr), nullptr, 0);
    entry->displayName = CString(plat::UString::Lit(name));
    list.Add(entry);
    h.Run([&] {
        testsupport::LoadList(*h.client, cmdPutFiles, list);
        (void)h.client->PutFiles(false);
    });
    return local;
}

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

TEST_F(S3Stop, AStoppedDownloadEndsWithError26AndKeepsItsPart) {
    ZOvaError ended = FtpNoErr;
    StopDuring(
        [&] {
            std::error_code ignored;
            return fs::file_size(retrievetest::PartOf(h_->local + "/data.bin"), ignored) == kSent;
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
    // The user's stop, never success and never the walk's abort.
    EXPECT_EQ(ended, FtpUserErr) << h_->TranscriptText();
    EXPECT_EQ(retrievetest::ReadFile(retrievetest::PartOf(h_->local + "/data.bin")), retrievetest::Pattern(kSent, 7));
    EXPECT_FALSE(fs::exists(h_->local + "/data.bin"));
    unsigned long long size = 0;
    bool sized = false;
    h_->Run([&] { sized = h_->client->GetSize("data.bin", size); });
    EXPECT_TRUE(sized) << h_->TranscriptText();
}

}  // namespace

namespace {

// An object whose bytes come one now and then ends at the low-speed limit (shortened here),
// never at the inactivity limit, which the trickle keeps quiet; its part stays for a resume.
TEST(S3Trickle, ATricklingDownloadEndsAtTheLowSpeedLimit) {
    constexpr double kShortLowSpeedLimit = 1;
    const std::string bytes = retrievetest::Pattern(kSent * 2, 9);
    auto peer = s3test::HostileObjectPeer(s3test::EHostileObject::kTrickle, kAnnounced, bytes);
    auto client = std::make_shared<CAmazonS3>();
    client->SetLowSpeedLimit(kShortLowSpeedLimit);
    DownloadHarness h(client);
    ASSERT_TRUE(s3test::OpenS3(h, peer->Address(), "key", "secret")) << h.TranscriptText();
    bool entered = false;
    h.Run([&] { entered = h.client->Cwd("/top"); });
    ASSERT_TRUE(entered) << h.TranscriptText();
    EXPECT_FALSE(h.Get({DownloadHarness::File("data.bin", kAnnounced)}));
    const std::string transcript = h.TranscriptText();
    EXPECT_NE(transcript.find("The server kept below 1024 bytes a second for 1 seconds"), std::string::npos)
        << transcript;
    EXPECT_EQ(transcript.find("No reply from the server"), std::string::npos) << transcript;
    EXPECT_FALSE(fs::exists(h.local + "/data.bin"));
    const std::string part = retrievetest::ReadFile(retrievetest::PartOf(h.local + "/data.bin"));
    EXPECT_EQ(part, bytes.substr(0, part.size()));
}

// A listing whose answer comes a byte now and then ends at the low-speed limit too.
TEST(S3Trickle, ATricklingListingEndsAtTheLowSpeedLimit) {
    constexpr double kShortLowSpeedLimit = 1;
    constexpr int kPauseMillis = 50;
    auto peer = std::make_unique<s3test::CS3Peer>([](s3test::CS3Peer& self, const s3test::SHttpRequest& request,
                                                     int socket) {
        // The log-in's look at the bucket gets an empty listing; the folder's listing trickles.
        if (request.path != "/top/" || request.query.empty())
            return s3test::CS3Peer::Answer(socket, "200 OK", "Content-Type: application/xml\r\n",
                                           s3test::KeysListing("", {}));
        if (!s3test::CS3Peer::Write(socket, "HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\n"
                                            "Content-Length: 1048576\r\n\r\n"))
            return false;
        const std::string body = s3test::KeysListing("", {"a", "b", "c"});
        for (std::size_t i = 0;; ++i)
            if (!self.Pause(kPauseMillis) || !s3test::CS3Peer::Write(socket, std::string(1, body[i % body.size()])))
                return false;
    });
    auto client = std::make_shared<CAmazonS3>();
    client->SetLowSpeedLimit(kShortLowSpeedLimit);
    DownloadHarness h(client);
    ASSERT_TRUE(s3test::OpenS3(h, peer->Address(), "key", "secret")) << h.TranscriptText();
    bool listed = true;
    h.Run([&] {
        CFileInfoList list;
        listed = h.client->Cwd("/top") && h.client->GetListing(false, &list, nullptr, nullptr, nullptr);
    });
    EXPECT_FALSE(listed);
    const std::string transcript = h.TranscriptText();
    EXPECT_NE(transcript.find("The server kept below 1024 bytes a second for 1 seconds"), std::string::npos)
        << transcript;
}

}  // namespace

namespace {

// The refusal the service gives a key that may not write: the answer comes
// before the body is sent (the client asked to continue first).
constexpr const char* kAccessDenied =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Error><Code>AccessDenied</Code><Message>Access Denied</Message></Error>";

TEST(S3Upload, ARefusedUploadIsPutAsAnErrorAndNotRecordedAsSent) {
    s3test::CS3Peer peer([](s3test::CS3Peer&, const s3test::SHttpRequest& request, int socket) {
        if (request.method == "PUT") {
            (void)s3test::CS3Peer::Answer(socket, "403 Forbidden", "Content-Type: application/xml\r\n", kAccessDenied);
            return false;
        }
        if (request.method == "HEAD") return s3test::CS3Peer::Answer(socket, "404 Not Found", "", "", true);
        return s3test::CS3Peer::Answer(socket, "200 OK", "Content-Type: application/xml\r\n",
                                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ListBucketResult><Name>top</Name>"
                                       "<Prefix></Prefix><Marker></Marker><MaxKeys>1000</MaxKeys>"
                                       "<IsTruncated>false</IsTruncated></ListBucketResult>");
    });
    DownloadHarness h(std::make_shared<CAmazonS3>());
    ASSERT_TRUE(s3test::OpenS3(h, peer.Address(), "key", "secret")) << h.TranscriptText();
    // Larger than the client holds back, so that the walk hands over bytes the
    // refused request never takes.
    const std::string bytes = retrievetest::Pattern(3 * 1024 * 1024 + 5, 3);
    const std::string local = PutOne(h, bytes, "refused.bin");
    // The server's refusal is put to the person (the harness answers to go on)...
    const std::vector<int> asked = h.AskedCodes();
    EXPECT_NE(std::find(asked.begin(), asked.end(), FtpReplyErr), asked.end()) << h.TranscriptText();
    EXPECT_NE(h.TranscriptText().find("AccessDenied"), std::string::npos) << h.TranscriptText();
    // ...and the file is not recorded as sent.
    EXPECT_NE(h.rows->Find(local), ResumeTableService::kDone);
    EXPECT_NE(h.TranscriptText().find("PUT /top/refused.bin"), std::string::npos) << h.TranscriptText();
}

}  // namespace

namespace {

// A bucket "top" whose "data.bin" and whose uploads (once stored) carry the
// ETag the test chooses: an object's own MD5, another one, or a multipart ETag.
// With `refusesReads` an upload, once stored, cannot be looked at; with
// `putTagged` false the answer to a PUT carries no ETag.
std::unique_ptr<s3test::CS3Peer> ETagPeer(const std::string& bytes, const std::string& eTag, bool refusesReads = false,
                                          bool putTagged = true) {
    auto stored = std::make_shared<std::atomic<bool>>(false);
    return std::make_unique<s3test::CS3Peer>([=](s3test::CS3Peer&, const s3test::SHttpRequest& request, int socket) {
        const std::string tag = "ETag: " + eTag + "\r\n";
        if (refusesReads && request.path == "/top/up.bin" && *stored)
            return s3test::CS3Peer::Answer(socket, "403 Forbidden", "", "", request.method == "HEAD");
        if (request.method == "PUT") {
            std::string body;
            if (!s3test::CS3Peer::ReadBody(socket, request, &body)) return false;
            *stored = true;
            return s3test::CS3Peer::Answer(socket, "200 OK", putTagged ? tag : "", "");
        }
        if (request.path == "/top/data.bin" || (request.path == "/top/up.bin" && *stored)) {
            const std::string headers = tag + "Last-Modified: Mon, 01 Mar 2021 12:00:00 GMT\r\n";
            return s3test::CS3Peer::Answer(socket, "200 OK", headers, bytes, request.method == "HEAD");
        }
        if (request.method == "HEAD") return s3test::CS3Peer::Answer(socket, "404 Not Found", "", "", true);
        return s3test::CS3Peer::Answer(socket, "200 OK", "Content-Type: application/xml\r\n",
                                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ListBucketResult><Name>top</Name>"
                                       "<Prefix></Prefix><Marker></Marker><MaxKeys>1000</MaxKeys>"
                                       "<IsTruncated>false</IsTruncated></ListBucketResult>");
    });
}

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string Md5Of(const std::string& bytes) {
    s3::CMd5 digest;
    digest.Add(bytes.data(), bytes.size());
    return digest.Hex();
}

struct SETagCase {
    const char* label;
    std::string eTag;
    bool accepted;
    bool refusesReads = false;
    bool putTagged = true;
};

std::vector<SETagCase> ETagCases(const std::string& bytes) {
    return {{"its own MD5", "\"" + Md5Of(bytes) + "\"", true},
            {"its own MD5 in capitals", "\"" + Upper(Md5Of(bytes)) + "\"", true},
            {"another MD5", "\"" + Md5Of(bytes + "x") + "\"", false},
            {"a multipart ETag, not checked", "\"" + Md5Of("parts") + "-2\"", true}};
}

TEST(S3ETag, ADownloadWhoseBytesAreNotItsETagsFails) {
    // Larger than one step of the request, so the hash spans many blocks.
    const std::string bytes = retrievetest::Pattern(300 * 1024 + 7, 4);
    for (const SETagCase& c : ETagCases(bytes)) {
        SCOPED_TRACE(c.label);
        auto peer = ETagPeer(bytes, c.eTag);
        DownloadHarness h(std::make_shared<CAmazonS3>());
        ASSERT_TRUE(s3test::OpenS3(h, peer->Address(), "key", "secret")) << h.TranscriptText();
        bool entered = false;
        h.Run([&] { entered = h.client->Cwd("/top"); });
        ASSERT_TRUE(entered) << h.TranscriptText();
        (void)h.Get({DownloadHarness::File("data.bin", bytes.size())});
        const std::vector<int> asked = h.AskedCodes();
        const bool refused = std::find(asked.begin(), asked.end(), FtpReplyErr) != asked.end();
        EXPECT_EQ(refused, !c.accepted) << h.TranscriptText();
        EXPECT_EQ(h.TranscriptText().find("is not the MD5 of the bytes received") != std::string::npos, !c.accepted)
            << h.TranscriptText();
        if (c.accepted) {
            EXPECT_EQ(retrievetest::ReadFile(h.local + "/data.bin"), bytes);
        }
        // The GET's own headers gave the size and the ETag: no HEAD went first.
        EXPECT_EQ(h.TranscriptText().find("HEAD /top/data.bin"), std::string::npos) << h.TranscriptText();
    }
}

TEST(S3ETag, AnUploadStoredUnderAnotherETagFailsAndIsNotRecordedAsSent) {
    const std::string bytes = retrievetest::Pattern(2 * 1024 * 1024 + 3, 6);
    std::vector<SETagCase> cases = ETagCases(bytes);
    const std::string other = "\"" + Md5Of(bytes + "x") + "\"";
    // The PUT's own answer tells, also to a key that may write but not read.
    cases.push_back({"another MD5, the object not readable", other, false, true});
    // An answer without an ETag: the stored object's is asked for; a key that
    // may not read it keeps its upload unchecked.
    cases.push_back({"another MD5 on the object, none in the answer", other, false, false, false});
    cases.push_back({"no ETag in the answer, the object not readable", other, true, true, false});
    for (const SETagCase& c : cases) {
        SCOPED_TRACE(c.label);
        auto peer = ETagPeer(bytes, c.eTag, c.refusesReads, c.putTagged);
        DownloadHarness h(std::make_shared<CAmazonS3>());
        ASSERT_TRUE(s3test::OpenS3(h, peer->Address(), "key", "secret")) << h.TranscriptText();
        const std::string local = PutOne(h, bytes);
        const std::vector<int> asked = h.AskedCodes();
        const bool refused = std::find(asked.begin(), asked.end(), FtpReplyErr) != asked.end();
        EXPECT_EQ(refused, !c.accepted) << h.TranscriptText();
        EXPECT_EQ(h.TranscriptText().find("is not the MD5 of the bytes sent") != std::string::npos, !c.accepted)
            << h.TranscriptText();
        EXPECT_EQ(h.rows->Find(local) == ResumeTableService::kDone, c.accepted);
        // The object is looked at after its PUT only when the answer named no ETag.
        const std::string transcript = h.TranscriptText();
        const std::size_t put = transcript.find("PUT /top/up.bin");
        ASSERT_NE(put, std::string::npos) << transcript;
        EXPECT_EQ(transcript.find("HEAD /top/up.bin", put) != std::string::npos, !c.putTagged) << transcript;
    }
}

}  // namespace

namespace {

// A bucket "top" with the folder "sub", whose placeholder and whose key
// "sub/../../up.txt" (which no listing can show) stay whatever is deleted.
// The requests' paths are kept as they arrived.
class CStubbornKeys {
public:
    CStubbornKeys()
        : fPeer([this](s3test::CS3Peer&, const s3test::SHttpRequest& request, int socket) {
              {
                  std::lock_guard<std::mutex> lock(fMutex);
                  fRequests.push_back(request.method + " " + request.path);
              }
              if (request.method == "DELETE") return s3test::CS3Peer::Answer(socket, "204 No Content", "", "");
              if (request.method == "HEAD") return s3test::CS3Peer::Answer(socket, "404 Not Found", "", "", true);
              const std::string prefix = s3test::CS3Peer::QueryValue(request.query, "prefix");
              const bool delimited = !s3test::CS3Peer::QueryValue(request.query, "delimiter").empty();
              std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ListBucketResult><Name>top</Name><Prefix>" +
                                prefix + "</Prefix><Marker></Marker><MaxKeys>1000</MaxKeys>"
                                "<IsTruncated>false</IsTruncated>";
              auto key = [&](const std::string& name) {
                  xml += "<Contents><Key>" + name +
                         "</Key><LastModified>2021-03-01T12:00:00.000Z</LastModified><ETag>\"x\"</ETag>"
                         "<Size>0</Size><StorageClass>STANDARD</StorageClass></Contents>";
              };
              if (prefix == "sub/") {
                  key("sub/");
                  key("sub/../../up.txt");
              } else if (prefix.empty() && delimited) {
                  xml += "<CommonPrefixes><Prefix>sub/</Prefix></CommonPrefixes>";
              }
              return s3test::CS3Peer::Answer(socket, "200 OK", "Content-Type: application/xml\r\n",
                                             xml + "</ListBucketResult>");
          }) {}
    std::string Address() const { return fPeer.Address(); }
    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> lock(fMutex);
        return fRequests;
    }

private:
    std::mutex fMutex;
    std::vector<std::string> fRequests;
    s3test::CS3Peer fPeer;
};

TEST(S3FolderRemoval, AFolderWhoseKeysRemainAfterItsDeleteIsAnErrorAndNoOtherKeyIsAsked) {
    CStubbornKeys server;
    DownloadHarness h(std::make_shared<CAmazonS3>());
    ASSERT_TRUE(s3test::OpenS3(h, server.Address(), "key", "secret")) << h.TranscriptText();
    bool entered = false;
    h.Run([&] { entered = h.client->Cwd("/top"); });
    ASSERT_TRUE(entered) << h.TranscriptText();
    CFileInfoList items;
    items.Add(new FileInfoClass(DownloadHarness::Folder("sub")));
    h.Run([&] {
        testsupport::LoadList(*h.client, cmdRemoveFiles, items);
        (void)h.client->RemoveFiles();
    });
    // The failure is put to the person (the harness answers to go on).
    const std::vector<int> asked = h.AskedCodes();
    EXPECT_NE(std::find(asked.begin(), asked.end(), FtpReplyErr), asked.end()) << h.TranscriptText();
    EXPECT_NE(h.TranscriptText().find("A key remains in the folder"), std::string::npos) << h.TranscriptText();
    const std::vector<std::string> requests = server.Requests();
    // The key no listing shows was asked to go, under its own name: its ".."
    // parts travel encoded, never as a path to another key or a bucket.
    EXPECT_NE(std::find(requests.begin(), requests.end(), "DELETE /top/sub/%2E%2E/%2E%2E/up.txt"), requests.end());
    EXPECT_NE(std::find(requests.begin(), requests.end(), "DELETE /top/sub/"), requests.end());
    for (const std::string& request : requests) {
        if (request.rfind("DELETE ", 0) == 0) {
            EXPECT_EQ(request.rfind("DELETE /top/sub/", 0), 0u) << request;
        }
    }
}

}  // namespace

namespace {

// A listing whose marker moves on for ever ends at the bound on its names,
// with its own error and line, for a folder's listing, rename and removal.
TEST(S3EndlessListing, AListingThatNeverEndsStopsAtItsBudgetWithItsOwnError) {
    // A name costs a key's string at least, an entry more.
    const std::size_t budget = 5000 * sizeof(std::string);
    const struct {
        const char* label;
        std::function<bool(CAmazonS3&)> operation;
    } cases[] = {
        {"listing", [](CAmazonS3& c) {
             CFileInfoList listing;
             // A listing of its own: the transcript keeps its lines.
             return c.Cwd("sub") && c.List(&listing, nullptr, false);
         }},
        {"rename", [](CAmazonS3& c) { return c.RenameFile("sub", "moved", true); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto peer = s3test::EndlessListingPeer();
        DownloadHarness h(std::make_shared<CAmazonS3>());
        h.client->SetListingBudget(budget);
        ASSERT_TRUE(s3test::OpenS3(h, peer->Address(), "key", "secret")) << h.TranscriptText();
        bool entered = false;
        h.Run([&] { entered = h.client->Cwd("/top"); });
        ASSERT_TRUE(entered) << h.TranscriptText();
        bool done = true;
        h.Run([&] { done = c.operation(s3test::S3Of(h)); });
        EXPECT_FALSE(done);
        EXPECT_EQ(h.client->fError, FtpReplyErr) << h.TranscriptText();
        const std::string text = CListingBudget(budget).ExceededText();
        EXPECT_EQ(std::string(h.client->fReply.Message()), text);
        const std::string transcript = h.TranscriptText();
        EXPECT_NE(transcript.find(text), std::string::npos) << transcript;
        // No page past the budget was asked for.
        std::size_t pages = 0;
        for (std::size_t at = transcript.find("marker="); at != std::string::npos; at = transcript.find("marker=", at + 1))
            ++pages;
        EXPECT_LE(pages, budget / sizeof(std::string) / 1000);
    }
}

// The account's bucket list counts in the same budget: one answer of more buckets than it holds
// ends there, with the budget's error.
TEST(S3EndlessListing, ABucketListLargerThanItsBudgetStopsWithItsOwnError) {
    constexpr int kBuckets = 3000;
    s3test::CS3Peer peer([](s3test::CS3Peer&, const s3test::SHttpRequest& request, int socket) {
        if (request.method != "GET") return s3test::CS3Peer::Answer(socket, "404 Not Found", "", "", true);
        std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ListAllMyBucketsResult><Owner><ID>o</ID>"
                          "<DisplayName>o</DisplayName></Owner><Buckets>";
        for (int i = 0; i < kBuckets; ++i)
            xml += "<Bucket><Name>bucket-" + std::to_string(i) +
                   "</Name><CreationDate>2021-03-01T12:00:00.000Z</CreationDate></Bucket>";
        xml += "</Buckets></ListAllMyBucketsResult>";
        return s3test::CS3Peer::Answer(socket, "200 OK", "Content-Type: application/xml\r\n", xml);
    });
    DownloadHarness h(std::make_shared<CAmazonS3>());
    ASSERT_TRUE(s3test::OpenS3(h, peer.Address(), "key", "secret")) << h.TranscriptText();
    const std::size_t budget = 1000 * CListingBudget::EntryBytes(0);
    h.client->SetListingBudget(budget);
    CFileInfoList listing;
    bool listed = true;
    h.Run([&] { listed = h.client->List(&listing, nullptr, false); });
    EXPECT_FALSE(listed);
    EXPECT_EQ(h.client->fError, FtpReplyErr) << h.TranscriptText();
    EXPECT_EQ(std::string(h.client->fReply.Message()), CListingBudget(budget).ExceededText());
    EXPECT_LE(listing.GetCount(), 1001);
}

long PeakKiB() {
    rusage usage{};
    (void)getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A long folder listing costs its entries once: they reach the caller's list without a copy
// held beside them.
TEST(S3Listing, ALongListingHoldsEachEntryOnce) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's own bookkeeping is in the peak memory";
#endif
    constexpr int kKeys = 200000;
    s3test::CS3Peer peer([](s3test::CS3Peer&, const s3test::SHttpRequest& request, int socket) {
        if (request.method != "GET") return s3test::CS3Peer::Answer(socket, "404 Not Found", "", "", request.method == "HEAD");
        const std::string prefix = s3test::CS3Peer::QueryValue(request.query, "prefix");
        const std::string marker = s3test::CS3Peer::QueryValue(request.query, "marker");
        // Keys "k" and nine digits; the marker names the last one listed.
        long next = marker.empty() ? 0 : std::strtol(marker.c_str() + marker.size() - 9, nullptr, 10) + 1;
        std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ListBucketResult><Name>top</Name><Prefix>" +
                          prefix + "</Prefix><MaxKeys>1000</MaxKeys>";
        std::string last;
        for (int i = 0; i < 1000 && next < kKeys; ++i, ++next) {
            char key[32];
            std::snprintf(key, sizeof key, "k%09ld", next);
            last = prefix + key;
            xml += "<Contents><Key>" + last +
                   "</Key><LastModified>2021-03-01T12:00:00.000Z</LastModified><ETag>\"x\"</ETag><Size>1</Size>"
                   "<StorageClass>STANDARD</StorageClass></Contents>";
        }
        xml += next < kKeys ? "<IsTruncated>true</IsTruncated><NextMarker>" + last + "</NextMarker>"
                            : std::string("<IsTruncated>false</IsTruncated>");
        xml += "</ListBucketResult>";
        return s3test::CS3Peer::Answer(socket, "200 OK", "Content-Type: application/xml\r\n", xml);
    });
    DownloadHarness h(std::make_shared<CAmazonS3>());
    ASSERT_TRUE(s3test::OpenS3(h, peer.Address(), "key", "secret")) << h.TranscriptText();
    bool entered = false;
    h.Run([&] { entered = h.client->Cwd("/top"); });
    ASSERT_TRUE(entered) << h.TranscriptText();
    CFileInfoList listing;
    bool listed = false;
    const long before = PeakKiB();
    h.Run([&] { listed = h.client->List(&listing, nullptr, false); });
    const long grown = (PeakKiB() - before) * 1024;
    ASSERT_TRUE(listed) << h.TranscriptText();
    ASSERT_EQ(listing.GetCount(), kKeys);
    // What the entries take by the listing's own count, with room for the pages read; a copy of
    // them held beside the list would be as much again.
    const long entries = static_cast<long>(kKeys * CListingBudget::EntryBytes(10));
    EXPECT_LE(grown, entries + entries / 4) << grown / kKeys << " bytes per entry";
}

}  // namespace

namespace {

// An internal entity that would grow to gigabytes, in a document of the service's shape.
std::string XmlBomb(const std::string& root, const std::string& inner) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE " + root + " [<!ENTITY a \"" +
                      std::string(1000, 'a') + "\"><!ENTITY b \"";
    for (int i = 0; i < 1000; ++i) xml += "&a;";
    xml += "\"><!ENTITY c \"";
    for (int i = 0; i < 1000; ++i) xml += "&b;";
    return xml + "\">]><" + root + ">" + inner + "</" + root + ">";
}

std::string WholeAnswer(const std::string& status, const std::string& body) {
    return "HTTP/1.1 " + status + "\r\nContent-Type: application/xml\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

// Errors the service gives when it fails or is busy, documents that would take gigabytes, and
// keys no listing can show as one name: a listing, a download and a folder's download each end
// with the reason or the right result, nothing written but the files asked for.
TEST(S3HostileAnswers, EachEndsWithItsReasonOrTheRightResult) {
    enum class EDo { kList, kGetFile, kGetFolder };
    const std::string bytes = "abc";
    const std::string listing = "/top/";
    const std::string object = "/top/data.bin";
    const std::string bomb = XmlBomb("ListBucketResult",
                                     "<Name>top</Name><Prefix></Prefix><Marker></Marker><MaxKeys>1000</MaxKeys>"
                                     "<IsTruncated>false</IsTruncated><Contents><Key>&c;</Key><Size>1</Size></Contents>");
    const std::string errorBomb = XmlBomb("Error", "<Code>AccessDenied</Code><Message>&c;</Message>");
    const std::string page = "<html><body>Please log in here.</body></html>";
    // Where a redirect leads: no request may reach it.
    auto elsewhereLog = std::make_shared<s3test::CRequestLog>();
    auto elsewhere = s3test::HostileAnswerPeer({"theirs.txt"}, bytes, {}, elsewhereLog);
    auto redirect = [](const std::string& location) {
        return "HTTP/1.1 307 Temporary Redirect\r\nLocation: " + location + "\r\nContent-Length: 0\r\n\r\n";
    };
    const struct {
        const char* what;
        EDo work;
        s3test::SHostileAnswer answer;
        std::string reason;  // "" for success
        std::vector<std::string> listed = {};
        std::vector<std::string> written = {};  // below the download folder
    } cases[] = {
        {"a listing failed by the server", EDo::kList,
         {"GET", listing, s3test::ErrorAnswer("500 Internal Server Error", "InternalError", "Try again.")},
         "InternalError"},
        {"a listing asked to slow down", EDo::kList,
         {"GET", listing, s3test::ErrorAnswer("503 Slow Down", "SlowDown", "Please reduce your request rate.")},
         "SlowDown"},
        {"a listing that is an entity bomb", EDo::kList, {"GET", listing, WholeAnswer("200 OK", bomb)},
         "XmlParseFailure"},
        {"a refusal that is an entity bomb", EDo::kList, {"GET", listing, WholeAnswer("403 Forbidden", errorBomb)},
         "XmlParseFailure"},
        {"a download failed by the server", EDo::kGetFile,
         {"GET", object, s3test::ErrorAnswer("500 Internal Server Error", "InternalError", "Try again.")},
         "InternalError"},
        {"a download asked to slow down", EDo::kGetFile,
         {"GET", object, s3test::ErrorAnswer("503 Slow Down", "SlowDown", "Please reduce your request rate.")},
         "SlowDown"},
        {"a download refused with an entity bomb", EDo::kGetFile,
         {"GET", object, WholeAnswer("403 Forbidden", errorBomb)}, "XmlParseFailure"},
        {"a log-in page as the listing, status 200", EDo::kList,
         {"GET", listing,
          "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(page.size()) + "\r\n\r\n" +
              page},
         "the answer is a page (text/html), no listing"},
        {"a listing redirected to another server", EDo::kList,
         {"GET", listing, redirect(elsewhere->Address() + listing)}, "HttpErrorMovedTemporarily"},
        {"a download redirected to itself without end", EDo::kGetFile, {"GET", object, redirect(object)},
         "HttpErrorMovedTemporarily"},
        {"keys that are no name of the folder", EDo::kList, {}, "", {"ok.txt"}},
        {"a download beside keys that are no name", EDo::kGetFile, {}, "", {}, {"data.bin"}},
        {"a folder whose keys lead out of it", EDo::kGetFolder, {}, "", {}, {"sub", "sub/in.txt"}},
    };
    const std::vector<std::string> keys = {"ok.txt",     "..",          ".",        "../up.txt",
                                           "a/../../b",  "sub/../../x", "cr&#13;x", "lf&#10;x",
                                           "sub/in.txt", "sub/..",      "sub/../../../escape.txt"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto log = std::make_shared<s3test::CRequestLog>();
        auto peer = s3test::HostileAnswerPeer(keys, bytes, c.answer, log);
        DownloadHarness h(std::make_shared<CAmazonS3>());
        ASSERT_TRUE(s3test::OpenS3(h, peer->Address(), "key", "secret")) << h.TranscriptText();
        bool ok = false;
        std::vector<std::string> listed;
        if (c.work == EDo::kList) {
            CFileInfoList list;
            h.Run([&] { ok = h.client->Cwd("/top") && h.client->GetListing(false, &list, nullptr, nullptr, nullptr); });
            FileInfoClass* entry = nullptr;
            for (int i = 0; list.AreMoreFiles(i);)
                if (list.Get(entry, i) && entry) listed.push_back(entry->name.str());
        } else {
            h.Run([&] { ok = h.client->Cwd("/top"); });
            ASSERT_TRUE(ok) << h.TranscriptText();
            ok = h.Get({c.work == EDo::kGetFile ? DownloadHarness::File("data.bin", bytes.size())
                                                : DownloadHarness::Folder("sub")});
        }
        const std::string said = std::string(h.client->fReply.Message()) + "\n" + h.TranscriptText();
        if (c.reason.empty()) {
            EXPECT_TRUE(ok) << said;
        } else {
            EXPECT_FALSE(ok) << said;
            EXPECT_NE(said.find(c.reason), std::string::npos) << said;
        }
        EXPECT_EQ(listed, c.listed) << said;
        // The files asked for when they came whole, and nothing else anywhere.
        std::vector<std::string> written;
        for (const auto& item : fs::recursive_directory_iterator(h.root))
            if (item.path() != h.local) written.push_back(item.path().string());
        std::sort(written.begin(), written.end());
        std::vector<std::string> wanted;
        for (const std::string& name : c.written) wanted.push_back(h.local + "/" + name);
        EXPECT_EQ(written, wanted) << said;
        for (const std::string& path : wanted) {
            if (fs::is_regular_file(path)) {
                EXPECT_EQ(retrievetest::ReadFile(path), bytes) << path;
            }
        }
        // Each request once: nothing went round a redirect.
        std::vector<std::string> asked = log->Lines();
        std::sort(asked.begin(), asked.end());
        EXPECT_EQ(std::adjacent_find(asked.begin(), asked.end(),
                                     [&object](const std::string& a, const std::string& b) {
                                         return a == b && a.find(object) != std::string::npos;
                                     }),
                  asked.end())
            << said;
    }
    EXPECT_EQ(elsewhereLog->Lines(), std::vector<std::string>{}) << "a request reached another server";
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // No case took memory in proportion to what the server claimed or sent.
    constexpr long kMostKiB = 256 * 1024;
    rusage usage{};
    (void)getrusage(RUSAGE_SELF, &usage);
    EXPECT_LT(usage.ru_maxrss, kMostKiB);
#endif
}


// A server that lists every key for every prefix: a folder's removal and rename take only the
// keys below the folder, never one of another folder or above it.
TEST(S3HostileAnswers, AFolderIsRemovedAndRenamedOnlyByTheKeysBelowIt) {
    const struct {
        const char* what;
        std::function<void(DownloadHarness&)> work;
    } cases[] = {
        {"removal",
         [](DownloadHarness& h) {
             CFileInfoList items;
             items.Add(new FileInfoClass(DownloadHarness::Folder("sub")));
             testsupport::LoadList(*h.client, cmdRemoveFiles, items);
             (void)h.client->RemoveFiles();
         }},
        {"rename", [](DownloadHarness& h) { (void)h.client->RenameFile("sub", "moved", true); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto log = std::make_shared<s3test::CRequestLog>();
        auto peer = s3test::HostileAnswerPeer({"ok.txt", "../up.txt", "subway.txt", "other/x", "sub/in.txt", "sub/"},
                                              "abc", {}, log);
        DownloadHarness h(std::make_shared<CAmazonS3>());
        ASSERT_TRUE(s3test::OpenS3(h, peer->Address(), "key", "secret")) << h.TranscriptText();
        bool entered = false;
        h.Run([&] { entered = h.client->Cwd("/top"); });
        ASSERT_TRUE(entered) << h.TranscriptText();
        h.Run([&] { c.work(h); });
        int changes = 0;
        for (const std::string& line : log->Lines()) {
            if (line.rfind("DELETE ", 0) == 0) {
                ++changes;
                EXPECT_EQ(line.rfind("DELETE /top/sub/", 0), 0u) << line;
            }
            if (line.find(" from ") != std::string::npos) {
                ++changes;
                EXPECT_NE(line.find(" from /top/sub/"), std::string::npos) << line;
            }
        }
        EXPECT_GT(changes, 0) << h.TranscriptText();
    }
}

}  // namespace

namespace {

// A key beyond 4 GiB keeps its size in the listing and in its own look-up.
TEST(S3HostileAnswers, AKeyBeyond4GiBKeepsItsSize) {
    constexpr unsigned long long kBeyond = (5ull << 30) + 1;
    const std::string listingBody =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ListBucketResult><Name>top</Name><Prefix></Prefix><Marker></Marker>"
        "<MaxKeys>1000</MaxKeys><IsTruncated>false</IsTruncated><Contents><Key>huge.bin</Key>"
        "<LastModified>2021-03-01T12:00:00.000Z</LastModified><ETag>\"x\"</ETag><Size>" +
        std::to_string(kBeyond) + "</Size></Contents></ListBucketResult>";
    const std::string listingAnswer = "HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\nContent-Length: " +
                                      std::to_string(listingBody.size()) + "\r\n\r\n" + listingBody;
    const std::string headAnswer = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kBeyond) +
                                   "\r\nLast-Modified: Mon, 01 Mar 2021 12:00:00 GMT\r\n\r\n";
    for (const bool listed : {true, false}) {
        SCOPED_TRACE(listed ? "listing" : "look-up");
        auto peer = s3test::HostileAnswerPeer(
            {}, "abc", listed ? s3test::SHostileAnswer{"GET", "/top/", listingAnswer} : s3test::SHostileAnswer{"HEAD", "/top/huge.bin", headAnswer});
        DownloadHarness h(std::make_shared<CAmazonS3>());
        ASSERT_TRUE(s3test::OpenS3(h, peer->Address(), "key", "secret")) << h.TranscriptText();
        unsigned long long size = 0;
        bool ok = false;
        h.Run([&] {
            if (!h.client->Cwd("/top")) return;
            if (listed) {
                CFileInfoList list;
                ok = h.client->GetListing(false, &list, nullptr, nullptr, nullptr) && list.GetCount() == 1;
                if (ok) size = list.At(0)->size;
            } else {
                ok = h.client->GetSize("huge.bin", size);
            }
        });
        EXPECT_TRUE(ok) << h.TranscriptText();
        EXPECT_EQ(size, kBeyond);
    }
}

// An https endpoint whose certificate nothing vouches for is refused before any request goes.
TEST(S3Certificate, AnUntrustedCertificateIsRefused) {
    OSTREL_REQUIRE_SERVER("davuntrusted");
    const testsupport::TestServer server = *testsupport::FindTestServer("davuntrusted");
    DownloadHarness h(std::make_shared<CAmazonS3>());
    EXPECT_FALSE(s3test::OpenS3(h, "https://127.0.0.1:" + std::to_string(server.port), "key", "secret"));
    const std::string said = std::string(h.client->fReply.Message()) + "\n" + h.TranscriptText();
    EXPECT_NE(said.find("ServerFailedVerification"), std::string::npos) << said;
    // In words, with no HTTP status: no answer came.
    EXPECT_EQ(std::string(h.client->fReply.Message()), "The server's certificate is not one this computer trusts.");
}

}  // namespace
namespace {

// A listing's answer that never ends, in one name without end or in elements without end: each
// ends at the bound on a page's bytes with its own error, in a moment and in little memory.
TEST(S3HostileAnswers, AListingAnswerWithoutEndEndsAtItsBound) {
    const struct {
        const char* what;
        std::string start;
        std::string filler;
    } cases[] = {
        {"a key without end", "<ListBucketResult><Contents><Key>", std::string(65536, 'a')},
        {"elements without end", "<ListBucketResult>", [] {
             std::string junk;
             while (junk.size() < 65536) junk += "<Junk>x</Junk>";
             return junk;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto peer = std::make_unique<s3test::CS3Peer>([&c](s3test::CS3Peer&, const s3test::SHttpRequest& request, int socket) {
            // The log-in's look at the bucket gets an empty listing; the folder's listing never ends.
            if (request.path != "/top/" || request.query.empty())
                return s3test::CS3Peer::Answer(socket, "200 OK", "Content-Type: application/xml\r\n",
                                               s3test::KeysListing("", {}));
            auto chunk = [](const std::string& bytes) {
                char size[32];
                std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
                return size + bytes + "\r\n";
            };
            if (!s3test::CS3Peer::Write(socket, "HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\n"
                                                "Transfer-Encoding: chunked\r\n\r\n" +
                                                    chunk("<?xml version=\"1.0\"?>" + c.start)))
                return false;
            const std::string filler = chunk(c.filler);
            while (s3test::CS3Peer::Write(socket, filler)) {
            }
            return false;
        });
        DownloadHarness h(std::make_shared<CAmazonS3>());
        ASSERT_TRUE(s3test::OpenS3(h, peer->Address(), "key", "secret")) << h.TranscriptText();
        bool listed = true;
        CFileInfoList list;
        h.Run([&] {
            listed = h.client->Cwd("/top") && h.client->GetListing(false, &list, nullptr, nullptr, nullptr);
        });
        EXPECT_FALSE(listed);
        EXPECT_EQ(list.GetCount(), 0);
        EXPECT_EQ(h.client->fError, FtpListErr) << h.TranscriptText();
        EXPECT_NE(h.TranscriptText().find("The server's listing is longer than 32 MiB a page; the listing stops."),
                  std::string::npos)
            << h.TranscriptText();
    }
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    constexpr long kMostKiB = 256 * 1024;
    rusage usage{};
    (void)getrusage(RUSAGE_SELF, &usage);
    EXPECT_LT(usage.ru_maxrss, kMostKiB);
#endif
}

}  // namespace
namespace {


// A failed request says what happened in words, with the HTTP status when an answer came and
// the service's own code and message after it; libs3's name of the failure stays in the transcript.
TEST(S3FailureWords, EachFailureSaysWhatHappenedWithItsHttpStatus) {
    enum class EDo { kList, kGet, kPut };
    constexpr std::uint64_t kLength = 1000;
    const std::string part = retrievetest::Pattern(kSent, 5);
    using Script = s3test::CS3Peer::Script;
    // Every other request is the empty bucket's: the log-in's look, the upload's look-ups.
    auto on = [](const std::string& method, const std::string& path, std::function<bool(int)> answer) -> Script {
        return [=](s3test::CS3Peer&, const s3test::SHttpRequest& request, int socket) {
            if (request.method == method && request.path == path && (path != "/top/" || !request.query.empty()))
                return answer(socket);
            if (request.method == "HEAD") return s3test::CS3Peer::Answer(socket, "404 Not Found", "", "", true);
            return s3test::CS3Peer::Answer(socket, "200 OK", "Content-Type: application/xml\r\n",
                                           s3test::KeysListing("", {}));
        };
    };
    auto error = [](const std::string& status, const std::string& code, const std::string& message) {
        return [=](int socket) {
            (void)s3test::CS3Peer::Write(socket, s3test::ErrorAnswer(status, code, message));
            return false;
        };
    };
    const struct {
        const char* what;
        EDo work;
        Script script;
        std::string words;
        std::string status;  // "" where no answer came
    } cases[] = {
        {"a server's internal error", EDo::kGet,
         on("GET", "/top/data.bin", error("500 Internal Server Error", "InternalError", "Try again.")),
         "The server failed with an internal error", "(HTTP 500, InternalError: Try again.)"},
        {"a full disk", EDo::kPut,
         on("PUT", "/top/up.bin",
            error("507 Insufficient Storage", "XStorageFull", "The drive has no free space left.")),
         "The server has no room left to store the file", "(HTTP 507: The drive has no free space left.)"},
        {"a server killed before it answers", EDo::kGet, on("GET", "/top/data.bin", [](int) { return false; }),
         "The connection ended without an answer from the server", ""},
        {"a server killed mid-transfer", EDo::kGet,
         on("GET", "/top/data.bin",
            [&](int socket) {
                (void)s3test::CS3Peer::Write(socket, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kLength) +
                                                         "\r\n\r\n" + part);
                return false;
            }),
         "The connection broke off before the answer was complete", "(HTTP 200: 100 B of the 1000 B announced came)"},
        {"a stalled transfer", EDo::kGet,
         [&](s3test::CS3Peer& peer, const s3test::SHttpRequest& request, int socket) {
             return s3test::HostileObjectAnswer(s3test::EHostileObject::kHung, kLength, part, peer, request, socket);
         },
         "No data came from the server for 1 seconds", ""},
        {"a request to slow down", EDo::kList,
         on("GET", "/top/", error("503 Slow Down", "SlowDown", "Please reduce your request rate.")),
         "The server asks for fewer requests at a time", "(HTTP 503, SlowDown: Please reduce your request rate.)"},
        {"a redirect", EDo::kList,
         on("GET", "/top/",
            [](int socket) {
                (void)s3test::CS3Peer::Write(socket, "HTTP/1.1 307 Temporary Redirect\r\n"
                                                     "Location: http://127.0.0.1:1/top/\r\n"
                                                     "Content-Length: 0\r\n\r\n");
                return false;
            }),
         "The server sends the request to another address, which Ostrel does not follow", "(HTTP 307)"},
        {"a refusal", EDo::kGet, on("GET", "/top/data.bin", error("403 Forbidden", "AccessDenied", "Access Denied")),
         "The server refused access", "(HTTP 403, AccessDenied: Access Denied)"},
        {"a missing key", EDo::kGet,
         on("GET", "/top/data.bin", error("404 Not Found", "NoSuchKey", "The specified key does not exist.")),
         "The server has no such file", "(HTTP 404, NoSuchKey: The specified key does not exist.)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        s3test::CS3Peer peer(c.script);
        DownloadHarness h(std::make_shared<CAmazonS3>());
        SFtpTimings timings = ftptest::FastTimings();
        timings.dataInactivityLimit = 1;
        h.client->SetTimings(timings);
        ASSERT_TRUE(s3test::OpenS3(h, peer.Address(), "key", "secret")) << h.TranscriptText();
        bool ok = true;
        if (c.work == EDo::kList) {
            CFileInfoList list;
            h.Run([&] { ok = h.client->Cwd("/top") && h.client->GetListing(false, &list, nullptr, nullptr, nullptr); });
        } else if (c.work == EDo::kGet) {
            h.Run([&] { ok = h.client->Cwd("/top"); });
            ASSERT_TRUE(ok) << h.TranscriptText();
            ok = h.Get({DownloadHarness::File("data.bin", kLength)});
        } else {
            PutOne(h, part);
            ok = false;
        }
        EXPECT_FALSE(ok);
        const std::string reply = h.client->fReply.Message();
        const std::string wanted = c.words + (c.status.empty() ? "" : " " + c.status) + ".";
        EXPECT_EQ(reply.substr(0, reply.find('\n')), wanted) << h.TranscriptText();
        EXPECT_EQ(reply.find("HttpError"), std::string::npos) << reply;
        // A transfer's refusal is put to the person in the same words.
        for (const auto& asked : h.asked) {
            if (asked.code == FtpReplyErr) {
                EXPECT_NE(asked.text.find(wanted), std::string::npos) << asked.text;
            }
        }
    }
}

}  // namespace
