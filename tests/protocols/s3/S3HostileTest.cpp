// The S3 client against scripted servers: a stop ends a request that hangs
// with error 26, and the client's next request works; a refused upload is
// an error and is not recorded as sent; a transfer whose bytes are not its
// ETag's fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include <sys/resource.h>

#include "engine/TransferLists.h"
#include "protocols/s3/S3Harness.h"
#include "protocols/s3/S3Hostile.h"
#include "support/CommandParams.h"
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
    const std::string local = h.root + "/refused.bin";
    retrievetest::WriteFile(local, bytes);
    CFileInfoList list;
    auto* header = new FileInfoClass();
    header->name = "/top";
    header->attributes = transferlist::upload::kHeaderWholeFolder;
    header->size = 2;
    list.Add(header);
    const plat::FSSpec spec{1, local};
    auto* entry = new FileInfoClass(&spec, "refused.bin", bytes.size(), 0, static_cast<const plat::UTCDateTime*>(nullptr),
                                    nullptr, 0);
    entry->displayName = CString(plat::UString::Lit("refused.bin"));
    list.Add(entry);
    h.Run([&] {
        testsupport::LoadList(*h.client, cmdPutFiles, list);
        (void)h.client->PutFiles(false);
    });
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
// With `refusesReads` an upload, once stored, cannot be looked at.
std::unique_ptr<s3test::CS3Peer> ETagPeer(const std::string& bytes, const std::string& eTag, bool refusesReads = false) {
    auto stored = std::make_shared<std::atomic<bool>>(false);
    return std::make_unique<s3test::CS3Peer>([=](s3test::CS3Peer&, const s3test::SHttpRequest& request, int socket) {
        const std::string tag = "ETag: " + eTag + "\r\n";
        if (refusesReads && request.path == "/top/up.bin" && *stored)
            return s3test::CS3Peer::Answer(socket, "403 Forbidden", "", "", request.method == "HEAD");
        if (request.method == "PUT") {
            std::string body;
            if (!s3test::CS3Peer::ReadBody(socket, request, &body)) return false;
            *stored = true;
            return s3test::CS3Peer::Answer(socket, "200 OK", tag, "");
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
    }
}

TEST(S3ETag, AnUploadStoredUnderAnotherETagFailsAndIsNotRecordedAsSent) {
    const std::string bytes = retrievetest::Pattern(2 * 1024 * 1024 + 3, 6);
    std::vector<SETagCase> cases = ETagCases(bytes);
    // A key that may write but not read: its upload stands unchecked.
    cases.push_back({"another MD5, the object not readable", "\"" + Md5Of(bytes + "x") + "\"", true, true});
    for (const SETagCase& c : cases) {
        SCOPED_TRACE(c.label);
        auto peer = ETagPeer(bytes, c.eTag, c.refusesReads);
        DownloadHarness h(std::make_shared<CAmazonS3>());
        ASSERT_TRUE(s3test::OpenS3(h, peer->Address(), "key", "secret")) << h.TranscriptText();
        const std::string local = h.root + "/up.bin";
        retrievetest::WriteFile(local, bytes);
        CFileInfoList list;
        auto* header = new FileInfoClass();
        header->name = "/top";
        header->attributes = transferlist::upload::kHeaderWholeFolder;
        header->size = 2;
        list.Add(header);
        const plat::FSSpec spec{1, local};
        auto* entry = new FileInfoClass(&spec, "up.bin", bytes.size(), 0,
                                        static_cast<const plat::UTCDateTime*>(nullptr), nullptr, 0);
        entry->displayName = CString(plat::UString::Lit("up.bin"));
        list.Add(entry);
        h.Run([&] {
            testsupport::LoadList(*h.client, cmdPutFiles, list);
            (void)h.client->PutFiles(false);
        });
        const std::vector<int> asked = h.AskedCodes();
        const bool refused = std::find(asked.begin(), asked.end(), FtpReplyErr) != asked.end();
        EXPECT_EQ(refused, !c.accepted) << h.TranscriptText();
        EXPECT_EQ(h.TranscriptText().find("is not the MD5 of the bytes sent") != std::string::npos, !c.accepted)
            << h.TranscriptText();
        EXPECT_EQ(h.rows->Find(local) == ResumeTableService::kDone, c.accepted);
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
