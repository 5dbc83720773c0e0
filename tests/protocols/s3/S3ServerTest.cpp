// The S3 client against the emulator s3rver: buckets, folders, transfers,
// listings of more than one page, removal, copies onto themselves, signed
// links, transfers the user stopped. Each test works in a bucket of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/EngineAccess.h"
#include "protocols/s3/S3Entries.h"
#include "protocols/s3/S3Harness.h"
#include "support/CommandParams.h"
#include "support/WaitFor.h"
#include "transfer/DBOfflineBrowser.h"

namespace {

using retrievetest::DownloadHarness;
using retrievetest::Pattern;
using retrievetest::ReadFile;
using s3test::CTestBucket;
namespace fs = std::filesystem;

std::vector<std::string> Sorted(std::vector<std::string> keys) {
    std::sort(keys.begin(), keys.end());
    return keys;
}

class S3Server : public ::testing::Test {
protected:
    void SetUp() override {
        OSTREL_REQUIRE_SERVER("s3rver");
        server_ = *testsupport::FindTestServer("s3rver");
        bucket_ = std::make_unique<CTestBucket>(server_, "s3");
        ASSERT_TRUE(bucket_->ok()) << bucket_->error();
        h_ = std::make_unique<DownloadHarness>(std::make_shared<CAmazonS3>());
        ASSERT_TRUE(s3test::OpenS3(*h_, bucket_->address(), server_.user, server_.password)) << h_->TranscriptText();
    }
    void TearDown() override {
        if (h_) h_->Run([&] { h_->client->Disconnect(); });
        h_.reset();
        bucket_.reset();
    }
    bool Enter(const std::string& relative = "") {
        bool entered = false;
        h_->Run([&] { entered = h_->client->Cwd(bucket_->path(relative).c_str()); });
        return entered;
    }
    CFileInfoList List() {
        CFileInfoList listing;
        bool listed = false;
        h_->Run([&] { listed = h_->client->DoList(&listing, kSwitchOn, kSwitchOn, kSwitchOff, nullptr, false); });
        EXPECT_TRUE(listed) << h_->TranscriptText();
        return listing;
    }
    std::vector<std::string> Names(CFileInfoList& listing) {
        std::vector<std::string> names;
        FileInfoClass* entry = nullptr;
        for (int i = 0; listing.AreMoreFiles(i);)
            if (listing.Get(entry, i) && entry->name != "..") names.push_back(entry->name.str());
        return names;
    }
    // Runs one client operation on the harness's worker.
    bool Do(const std::function<bool(CAmazonS3&)>& operation) {
        bool result = false;
        h_->Run([&] { result = operation(s3test::S3Of(*h_)); });
        return result;
    }
    // Uploads the local file `local` as `name` into `folder` of the bucket.
    bool Upload(const std::string& folder, const std::string& local, const char* name, std::uint64_t size) {
        CFileInfoList list;
        auto* header = new FileInfoClass();
        header->name = bucket_->path(folder).c_str();
        header->attributes = 0x100;
        header->size = 2;
        list.Add(header);
        const plat::FSSpec spec{1, local};
        auto* entry = new FileInfoClass(&spec, name, size, 0, static_cast<const plat::UTCDateTime*>(nullptr), nullptr, 0);
        entry->displayName = CString(plat::UString::FromUTF8(name).value_or(plat::UString()));
        list.Add(entry);
        bool sent = false;
        h_->Run([&] {
            testsupport::LoadList(*h_->client, cmdPutFiles, list);
            sent = h_->client->PutFiles(false);
        });
        return sent;
    }
    std::size_t Count(const std::string& text, const std::string& what) {
        std::size_t count = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
        return count;
    }

    testsupport::TestServer server_;
    std::unique_ptr<CTestBucket> bucket_;
    std::unique_ptr<DownloadHarness> h_;
};

TEST_F(S3Server, TheTopFolderListsTheAccountsBucketsAsFolders) {
    CFileInfoList listing = List();
    const FileInfoClass* own = listing.FileExist(bucket_->name().c_str());
    ASSERT_NE(own, nullptr) << h_->TranscriptText();
    EXPECT_EQ(own->attributes, static_cast<std::uint32_t>(kFileAttrFolder | s3::kFileAttrBucket));
    EXPECT_EQ(listing.FileExist(".."), nullptr) << "the top folder has no parent";
}

TEST_F(S3Server, ABucketAndAFolderInItAreMade) {
    const std::string made = "made-" + bucket_->name();
    ASSERT_TRUE(Do([&](CAmazonS3& c) { return c.Mkd(made.c_str()); })) << h_->TranscriptText();
    CFileInfoList top = List();
    EXPECT_NE(top.FileExist(made.c_str()), nullptr);
    ASSERT_TRUE(Do([&](CAmazonS3& c) { return c.Rmd(made.c_str()); })) << h_->TranscriptText();

    ASSERT_TRUE(Enter());
    // A folder that is not there cannot be entered; once made it can, and folders go inside it.
    EXPECT_FALSE(Do([](CAmazonS3& c) { return c.Cwd("docs"); }));
    ASSERT_TRUE(Do([](CAmazonS3& c) { return c.Mkd("docs") && c.Cwd("docs") && c.Mkd("new"); }));
    EXPECT_EQ(Sorted(bucket_->Keys()), (std::vector<std::string>{"docs/", "docs/new/"}));
    EXPECT_EQ(bucket_->Get("docs/new/"), std::string());
    CFileInfoList inside = List();
    EXPECT_EQ(Names(inside), std::vector<std::string>{"new"}) << "a folder's own placeholder is no item of it";
}

TEST_F(S3Server, AFileIsStoredAndFetchedByteIdentical) {
    ASSERT_TRUE(bucket_->Put("docs/", ""));
    ASSERT_TRUE(Enter("docs"));
    const std::string bytes = Pattern(3 * 1024 * 1024 + 17, 5);
    const std::string local = h_->root + "/sent.bin";
    retrievetest::WriteFile(local, bytes);
    ASSERT_TRUE(Upload("docs", local, "sent.bin", bytes.size())) << h_->TranscriptText();
    EXPECT_EQ(bucket_->Get("docs/sent.bin"), bytes);
    // The upload counts as done in the resume table only now that the server took it.
    EXPECT_EQ(h_->rows->Find(local), ResumeTableService::kDone);

    ASSERT_TRUE(h_->Get({DownloadHarness::File("sent.bin", bytes.size())})) << h_->TranscriptText();
    EXPECT_EQ(ReadFile(h_->local + "/sent.bin"), bytes);
}

// The received bytes go straight into the reader's block and what does not fit waits for the next
// read: whatever the reader's steps, the object arrives whole, in order, and matches its ETag.
TEST_F(S3Server, AnObjectReadInAnyStepsArrivesWholeAndMatchesItsETag) {
    const std::string bytes = Pattern(3 * 1024 * 1024 + 5, 11);
    ASSERT_TRUE(bucket_->Put("steps.bin", bytes));
    ASSERT_TRUE(Enter());
    for (const int capacity : {1000, 16 * 1024 + 3, 256 * 1024, 4 * 1024 * 1024}) {
        std::string got;
        bool whole = false;
        (void)Do([&](CAmazonS3& c) {
            unsigned long long start = 1;
            if (!c.OpenRead("steps.bin", 0, false, &start)) return false;
            std::vector<char> block(static_cast<std::size_t>(capacity));
            int read;
            while ((read = c.ReadBlock(block.data(), capacity)) > 0) {
                EXPECT_LE(read, capacity);
                got.append(block.data(), static_cast<std::size_t>(read));
            }
            whole = read == 0 && c.EndRead(TransferProtocol::EEnd::kWhole);
            return whole;
        });
        EXPECT_TRUE(whole) << "in steps of " << capacity << "\n" << h_->TranscriptText();
        EXPECT_EQ(got.size(), bytes.size()) << "in steps of " << capacity;
        EXPECT_TRUE(got == bytes) << "in steps of " << capacity << ": the bytes differ";
    }
}

TEST_F(S3Server, AFolderOfMoreThanOnePageIsListedWhole) {
    constexpr int kKeys = 1050;
    // Stored from a few threads at once: one after another takes long.
    std::vector<std::thread> writers;
    std::atomic<int> stored{0};
    for (int t = 0; t < 6; ++t)
        writers.emplace_back([&, t] {
            for (int i = t; i < kKeys; i += 6)
                if (bucket_->Put("many/" + std::to_string(10000 + i) + ".txt", "x")) ++stored;
        });
    for (std::thread& writer : writers) writer.join();
    ASSERT_EQ(stored, kKeys);
    ASSERT_TRUE(bucket_->Put("many/sub/inner.txt", "y"));
    ASSERT_TRUE(Enter("many"));
    CFileInfoList listing;
    bool listed = false;
    // A listing of its own: the transcript keeps its requests.
    h_->Run([&] { listed = h_->client->List(&listing, nullptr, false); });
    ASSERT_TRUE(listed) << h_->TranscriptText();
    const std::vector<std::string> names = Names(listing);
    EXPECT_EQ(names.size(), static_cast<std::size_t>(kKeys + 1));
    EXPECT_NE(listing.FileExist("10000.txt"), nullptr);
    EXPECT_NE(listing.FileExist("11049.txt"), nullptr);
    const FileInfoClass* sub = listing.FileExist("sub");
    ASSERT_NE(sub, nullptr);
    EXPECT_NE(sub->attributes & kFileAttrFolder, 0u);
    // Two pages: the service gives at most 1,000 names at once, the second
    // starts after the first one's last.
    const std::string transcript = h_->TranscriptText();
    EXPECT_EQ(Count(transcript, "GET /" + bucket_->name() + "/?prefix=many/&marker=many/10999.txt"), 1u) << transcript;
    EXPECT_EQ(Count(transcript, "&marker="), 1u) << transcript;
}

TEST_F(S3Server, ARecursiveDeleteLeavesNothingPlaceholdersIncluded) {
    for (const char* key : {"gone/", "gone/a.txt", "gone/sub/", "gone/sub/b.txt", "gone/empty/", "kept.txt"})
        ASSERT_TRUE(bucket_->Put(key, std::string(key).back() == '/' ? "" : "bytes")) << key;
    ASSERT_TRUE(Enter());
    CFileInfoList items;
    items.Add(new FileInfoClass(DownloadHarness::Folder("gone")));
    bool removed = false;
    h_->Run([&] {
        testsupport::LoadList(*h_->client, cmdRemoveFiles, items);
        removed = h_->client->RemoveFiles();
    });
    ASSERT_TRUE(removed) << h_->TranscriptText();
    EXPECT_EQ(bucket_->Keys(), std::vector<std::string>{"kept.txt"});
}

// Keys no listing can show as an item (a line break in a name) go with a
// folder the user removes; the removal that ends a moving download leaves
// them, as it fetched none, and says the folder is not gone.
TEST_F(S3Server, AFolderRemovalTakesTheKeysNoListingShowsOnlyWhenTheUserRemovesIt) {
    const struct {
        const char* label;
        ECommands running;
        bool removed;
        std::vector<std::string> left;
    } cases[] = {
        {"the user's removal", cmdRemoveFiles, true, {"kept.txt", "subway.txt"}},
        {"a moving download's removal", cmdGetFiles, false,
         {"kept.txt", "sub/line\nbreak.txt", "subway.txt"}},
    };
    ASSERT_TRUE(Enter());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        for (const char* key : {"sub/", "sub/a.txt", "sub/line\nbreak.txt", "sub/deep/b.txt", "kept.txt", "subway.txt"})
            ASSERT_TRUE(bucket_->Put(key, "bytes")) << key;
        CFileInfoList items;
        items.Add(new FileInfoClass(DownloadHarness::Folder("sub")));
        bool removed = false;
        h_->Run([&] {
            testsupport::LoadList(*h_->client, cmdRemoveFiles, items);
            EngineAccess::Cmd(*h_->client).current.Set(c.running);
            removed = h_->client->RemoveFiles();
            EngineAccess::Cmd(*h_->client).current.Set(cmdNone);
        });
        // A failure is put to the person (the harness answers to go on).
        const std::vector<int> asked = h_->AskedCodes();
        EXPECT_EQ(std::find(asked.begin(), asked.end(), FtpReplyErr) == asked.end(), c.removed) << h_->TranscriptText();
        EXPECT_TRUE(removed);
        EXPECT_EQ(Sorted(bucket_->Keys()), c.left);
        if (!c.removed) {
            EXPECT_NE(h_->TranscriptText().find("A key remains in the folder"), std::string::npos)
                << h_->TranscriptText();
        }
        for (const std::string& key : bucket_->Keys()) ASSERT_TRUE(bucket_->Delete(key));
    }
}

TEST_F(S3Server, AKeyRenamedOntoItselfIsCopiedAndARenameMovesIt) {
    ASSERT_TRUE(bucket_->Put("k.txt", "keep"));
    ASSERT_TRUE(Enter());
    ASSERT_TRUE(Do([](CAmazonS3& c) { return c.RenameFile("k.txt", "k.txt", false); })) << h_->TranscriptText();
    ASSERT_TRUE(Do([](CAmazonS3& c) { return c.RenameFile("k.txt", "k.txt", false); })) << h_->TranscriptText();
    // Sorted here: the emulator lists keys in the order of its files.
    EXPECT_EQ(Sorted(bucket_->Keys()), (std::vector<std::string>{"k.txt", "k.txt copy", "k.txt copy 2"}));
    EXPECT_EQ(bucket_->Get("k.txt copy 2"), "keep");
    ASSERT_TRUE(Do([](CAmazonS3& c) { return c.RenameFile("k.txt copy", "moved.txt", false); }));
    EXPECT_EQ(Sorted(bucket_->Keys()), (std::vector<std::string>{"k.txt", "k.txt copy 2", "moved.txt"}));
    EXPECT_EQ(bucket_->Get("moved.txt"), "keep");
}

// Duplicate: the move command with an empty destination copies each file
// beside itself, one in the folder shown and one in a folder opened below it.
TEST_F(S3Server, TheMoveCommandWithoutADestinationCopiesEachFileBesideItself) {
    ASSERT_TRUE(bucket_->Put("a.txt", "first"));
    ASSERT_TRUE(bucket_->Put("sub/b.txt", "second"));
    ASSERT_TRUE(Enter());
    CFileInfoList list;
    list.Add(new FileInfoClass("", 0, 0, static_cast<const FTIME_T*>(nullptr), "", "", ""));
    for (const char* name : {"a.txt", "sub/b.txt"})
        list.Add(new FileInfoClass(name, 0, 0, static_cast<const FTIME_T*>(nullptr), "", "", ""));
    ASSERT_TRUE(Do([&](CAmazonS3& c) { return testsupport::LoadList(c, cmdMoveFiles, list) && c.MoveFiles(); }))
        << h_->TranscriptText();
    EXPECT_EQ(Sorted(bucket_->Keys()), (std::vector<std::string>{"a.txt", "a.txt copy", "sub/b.txt", "sub/b.txt copy"}));
    EXPECT_EQ(bucket_->Get("a.txt copy"), "first");
    EXPECT_EQ(bucket_->Get("sub/b.txt copy"), "second");
}

TEST_F(S3Server, AFolderRenameMovesEveryKeyBelowIt) {
    for (const char* key : {"old/", "old/a.txt", "old/deep/b.txt"}) ASSERT_TRUE(bucket_->Put(key, key));
    ASSERT_TRUE(Enter());
    ASSERT_TRUE(Do([](CAmazonS3& c) { return c.RenameFile("old", "new", true); })) << h_->TranscriptText();
    EXPECT_EQ(Sorted(bucket_->Keys()), (std::vector<std::string>{"new/", "new/a.txt", "new/deep/b.txt"}));
    EXPECT_EQ(bucket_->Get("new/deep/b.txt"), "old/deep/b.txt");
}

// The zone the process runs in, for a scope; POSIX rules need no zone database.
class CZoneScope {
public:
    explicit CZoneScope(const char* zone) {
        if (const char* old = std::getenv("TZ")) fOld = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~CZoneScope() {
        if (fOld) setenv("TZ", fOld->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
    CZoneScope(const CZoneScope&) = delete;
    CZoneScope& operator=(const CZoneScope&) = delete;

private:
    std::optional<std::string> fOld;
};

// A listed file's time is when it was stored, in whichever zone the program runs.
TEST_F(S3Server, AListedTimeIsTheUploadTimeInEveryZone) {
    const std::int64_t before = static_cast<std::int64_t>(std::time(nullptr));
    ASSERT_TRUE(bucket_->Put("dated/now.txt", "now"));
    const std::int64_t after = static_cast<std::int64_t>(std::time(nullptr));
    ASSERT_TRUE(Enter("dated"));
    const char* zones[] = {"UTC0", "CET-1CEST,M3.5.0,M10.5.0/3", "EST5EDT,M3.2.0,M11.1.0", "IST-5:30", "Europe/Berlin"};
    for (const char* zone : zones) {
        SCOPED_TRACE(zone);
        const CZoneScope scope(zone);
        CFileInfoList listing = List();
        const FileInfoClass* entry = listing.FileExist("now.txt");
        ASSERT_NE(entry, nullptr) << h_->TranscriptText();
        const std::int64_t listed = plat::UTCDateTimeToUnix(entry->modTime);
        EXPECT_GE(listed, before);
        EXPECT_LE(listed, after);
    }
}

// Every name a key may have travels as it is: each is uploaded, listed,
// downloaded, renamed and deleted under its own name, in a folder whose
// name is as awkward. A rename is a copy whose source goes in a header; the
// emulator decodes that header with less than the whole rule, leaving
// "%2B", "%3F" and "%23" (which the service needs for "+", "?" and "#") as
// they are, so those names are not renamed here.
TEST_F(S3Server, EveryKeyNameTheServiceAllowsRoundTrips) {
    const struct {
        const char* name;
        const char* local;  // the downloaded file's name
        bool emulatorCopies;
    } cases[] = {
        {"a b.txt", "a b.txt", true},
        {"a+b.txt", "a+b.txt", false},
        {"100%.txt", "100%.txt", true},
        {"50%20off.txt", "50%20off.txt", true},
        {"Grüße – ½.txt", "Grüße – ½.txt", true},
        {"a&b=c.txt", "a&b=c.txt", true},
        {"q?x#y.txt", "q?x#y.txt", false},
        {"it's (1) [x] {y} !*.txt", "it's (1) [x] {y} !*.txt", true},
        // A control character never reaches a local name.
        {"tab\tsep.txt", "tab_sep.txt", true},
        {"~home,semi;colon@at$.txt", "~home,semi;colon@at$.txt", true},
    };
    // Keys are UTF-8, as the window sets up for a server that names its files so.
    h_->client->SetRemoteConverter(plat::TextConverter::Make(plat::kEncodingUTF8, plat::kEncodingUTF16));
    h_->client->SetLocalConverter(plat::TextConverter::Make(plat::kEncodingUTF16, plat::kEncodingUTF8));
    const std::string folder = "sub dir%&=ü";
    ASSERT_TRUE(bucket_->Put(folder + "/", ""));
    ASSERT_TRUE(Enter(folder)) << h_->TranscriptText();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = std::string("bytes of ") + c.name;
        const std::string local = h_->root + "/upload.bin";
        retrievetest::WriteFile(local, bytes);
        ASSERT_TRUE(Upload(folder, local, c.name, bytes.size())) << h_->TranscriptText();
        EXPECT_EQ(bucket_->Get(folder + "/" + c.name), bytes);
        CFileInfoList listing = List();
        EXPECT_EQ(Names(listing), std::vector<std::string>{c.name});

        fs::remove_all(h_->local);
        fs::create_directories(h_->local);
        // The listed entry, with the name to show that the local file takes.
        const FileInfoClass* listed = listing.FileExist(c.name);
        ASSERT_NE(listed, nullptr);
        // Shown as the key reads; a plain one without a converted copy of its own.
        EXPECT_EQ(listed->displayName.ToUTF8(), c.name);
        const std::string_view key(c.name);
        EXPECT_EQ(listed->displayName.ShowsTheName(),
                  std::all_of(key.begin(), key.end(), [](char b) { return static_cast<unsigned char>(b) < 0x80; }));
        ASSERT_TRUE(h_->Get({*listed})) << h_->TranscriptText();
        EXPECT_EQ(ReadFile(h_->local + "/" + c.local), bytes);

        std::string last = c.name;
        if (c.emulatorCopies) {
            last = std::string("moved ") + c.name;
            ASSERT_TRUE(Do([&](CAmazonS3& client) { return client.RenameFile(c.name, last.c_str(), false); }))
                << h_->TranscriptText();
            EXPECT_EQ(bucket_->Keys(folder + "/"), (std::vector<std::string>{folder + "/", folder + "/" + last}));
            EXPECT_EQ(bucket_->Get(folder + "/" + last), bytes);
        }
        ASSERT_TRUE(Do([&](CAmazonS3& client) { return client.Dele(last.c_str()); })) << h_->TranscriptText();
        EXPECT_EQ(bucket_->Keys(folder + "/"), std::vector<std::string>{folder + "/"});
    }
}

// The HTTP status curl reports for the URL.
std::string StatusOf(const std::string& url, const std::string& body) {
    int pipes[2];
    if (pipe(pipes) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipes[1], 1);
        execlp("curl", "curl", "-s", "-o", body.c_str(), "-w", "%{http_code}", url.c_str(),
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipes[1]);
    std::string out;
    char buffer[64];
    for (ssize_t n; (n = read(pipes[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
    close(pipes[0]);
    waitpid(pid, nullptr, 0);
    return out;
}

TEST_F(S3Server, ASignedLinkWorksUntilItExpires) {
    const std::string bytes = Pattern(4096, 9);
    ASSERT_TRUE(bucket_->Put("shared/report 1.bin", bytes));
    ASSERT_TRUE(Enter("shared"));
    // Long enough for curl to start on a busy machine, short enough to wait out.
    constexpr std::int64_t kLinkSeconds = 4;
    const std::int64_t expires = static_cast<std::int64_t>(std::time(nullptr)) + kLinkSeconds;
    const std::string link = s3test::S3Of(*h_).QueryString("report 1.bin", expires);
    ASSERT_FALSE(link.empty());
    EXPECT_EQ(link.rfind(bucket_->address() + "/" + bucket_->name() + "/shared/report", 0), 0u) << link;
    const std::string body = h_->root + "/fetched.bin";
    EXPECT_EQ(StatusOf(link, body), "200");
    EXPECT_EQ(ReadFile(body), bytes);
    ASSERT_TRUE(testsupport::WaitFor([&] { return std::time(nullptr) > expires + 1; }, 2.0 * kLinkSeconds + 2));
    EXPECT_EQ(StatusOf(link, body), "403") << "the link still works after its expiry";
    // A bucket or the top folder has no link.
    EXPECT_EQ(s3test::S3Of(*h_).QueryString("/", expires), "");
    EXPECT_EQ(s3test::S3Of(*h_).QueryString(bucket_->path().c_str(), expires), "");
}

}  // namespace

namespace {

TEST_F(S3Server, AListingIsCachedAndAnOfflineListingReadsItWithoutARequest) {
    // The offline cache goes into this test's own folder.
    const std::string cacheHome = h_->root + "/cache";
    fs::create_directories(cacheHome);
    setenv("XDG_CACHE_HOME", cacheHome.c_str(), 1);
    h_->client->SetOB(std::make_unique<DBOfflineBrowser>());
    ASSERT_TRUE(bucket_->Put("cached/a.txt", "a"));
    ASSERT_TRUE(bucket_->Put("cached/sub/b.txt", "b"));
    ASSERT_TRUE(Enter("cached")) << h_->TranscriptText();
    auto listOnce = [&](const char* how) {
        bool listed = false;
        h_->Run([&] {
            testsupport::LoadText(*h_->client, cmdList, how);
            listed = h_->client->List(nullptr, nullptr, false);
        });
        return listed;
    };
    ASSERT_TRUE(listOnce("")) << h_->TranscriptText();
    const std::vector<std::string> online = Sorted(Names(h_->client->fListing));
    ASSERT_EQ(online, (std::vector<std::string>{"a.txt", "sub"}));
    const std::size_t requests = Count(h_->TranscriptText(), "GET /");

    ASSERT_TRUE(bucket_->Put("cached/c.txt", "c"));
    ASSERT_TRUE(listOnce("O")) << h_->TranscriptText();
    EXPECT_EQ(Sorted(Names(h_->client->fListing)), online);
    // Read from the cache, as it was: no request went out for it.
    EXPECT_EQ(Count(h_->TranscriptText(), "GET /"), requests) << h_->TranscriptText();
}

// The log-in lists the account's buckets: entering one of them right after it needs no look of
// its own, so the bucket's listing is the first request after the log-in. A bucket entered
// later, or one the log-in did not list, is looked at before it is entered.
TEST_F(S3Server, ABucketTheLogInListedIsEnteredWithoutALookOfItsOwn) {
    ASSERT_TRUE(bucket_->Put("a.txt", "a"));
    // Every request in the transcript, the listings too.
    h_->client->SetSendToTranscript(kTraceWithSegments);
    const std::string root = "GET /" + bucket_->name() + "\r";
    const auto roots = [&] { return Count(h_->TranscriptText(), root); };
    ASSERT_TRUE(Enter()) << h_->TranscriptText();
    EXPECT_EQ(roots(), 0u) << h_->TranscriptText();
    CFileInfoList listing = List();
    EXPECT_EQ(Names(listing), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(roots(), 1u) << h_->TranscriptText();

    ASSERT_TRUE(Do([](CAmazonS3& c) { return c.Cwd("/"); }));
    ASSERT_TRUE(Enter()) << h_->TranscriptText();
    EXPECT_EQ(roots(), 2u) << h_->TranscriptText();

    ASSERT_TRUE(s3test::OpenS3(*h_, bucket_->address(), server_.user, server_.password)) << h_->TranscriptText();
    const std::string missing = "/none-" + bucket_->name();
    EXPECT_FALSE(Do([&](CAmazonS3& c) { return c.Cwd(missing.c_str()); })) << h_->TranscriptText();
    EXPECT_EQ(Count(h_->TranscriptText(), "GET " + missing + "\r"), 1u) << h_->TranscriptText();
}

// A download of one file by its path, from its folder, asks about that key alone (its HEAD gives
// the size and the time a listing would): the look whether the path is a folder is the one
// listing before the GET, and the file arrives with the time the folder's listing shows.
TEST_F(S3Server, AFileFetchedByItsPathSendsOneListingBeforeItsGet) {
    constexpr std::uint32_t kHeaderFullPath = 0x20;
    const std::string bytes = Pattern(70001, 9);
    ASSERT_TRUE(bucket_->Put("byname/a.bin", bytes));
    ASSERT_TRUE(bucket_->Put("byname/other.bin", "x"));
    ASSERT_TRUE(Enter("byname")) << h_->TranscriptText();
    CFileInfoList listing = List();
    const FileInfoClass* listed = listing.FileExist("a.bin");
    ASSERT_NE(listed, nullptr);
    const plat::UTCDateTime shown = listed->modTime;
    // Every request in the transcript, the listings the download makes for itself too.
    h_->client->SetSendToTranscript(kTraceWithSegments);
    const std::size_t before = h_->TranscriptText().size();

    ASSERT_TRUE(h_->Get({DownloadHarness::File(bucket_->path("byname/a.bin"), 0)}, 2, false, kHeaderFullPath))
        << h_->TranscriptText();
    EXPECT_EQ(ReadFile(h_->local + "/a.bin"), bytes);
    const std::string during = h_->TranscriptText().substr(before);
    const std::string bucket = "/" + bucket_->name();
    EXPECT_EQ(Count(during, "GET " + bucket + "/?"), 1u) << during;
    EXPECT_EQ(Count(during, "GET " + bucket + "/?prefix=byname/a.bin/"), 1u) << during;
    EXPECT_EQ(Count(during, "HEAD " + bucket + "/byname/a.bin"), 1u) << during;
    EXPECT_EQ(Count(during, "GET " + bucket + "/byname/a.bin"), 1u) << during;
    EXPECT_LT(during.find("HEAD " + bucket + "/byname/a.bin"), during.find("GET " + bucket + "/byname/a.bin"));
    struct stat info {};
    ASSERT_EQ(::stat((h_->local + "/a.bin").c_str(), &info), 0);
    EXPECT_EQ(static_cast<std::int64_t>(info.st_mtime), plat::UTCDateTimeToUnix(shown));
}

// A download and an upload the user stopped as they began end with the
// user's stop (26), never a success, and store nothing on either side.
TEST_F(S3Server, ATransferStoppedAsItBeginsEndsWithTheUsersStop) {
    const std::string bytes = Pattern(70001, 3);
    ASSERT_TRUE(bucket_->Put("docs/down.bin", bytes));
    ASSERT_TRUE(Enter("docs"));
    const std::string up = h_->root + "/up.bin";
    retrievetest::WriteFile(up, "up");
    struct {
        const char* label;
        std::function<bool()> transfer;
    } cases[] = {{"download", [&] { return h_->Get({DownloadHarness::File("down.bin", bytes.size())}); }},
                 {"upload", [&] { return Upload("docs", up, "up.bin", 2); }}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        h_->client->StopThread();
        const bool done = c.transfer();
        h_->client->ResumeThread();
        EXPECT_FALSE(done) << h_->TranscriptText();
        EXPECT_EQ(h_->client->fError, FtpUserErr) << h_->TranscriptText();
    }
    EXPECT_FALSE(fs::exists(h_->local + "/down.bin"));
    EXPECT_EQ(Sorted(bucket_->Keys()), (std::vector<std::string>{"docs/down.bin"}));
    // Once resumed, the same download arrives whole.
    ASSERT_TRUE(h_->Get({DownloadHarness::File("down.bin", bytes.size())})) << h_->TranscriptText();
    EXPECT_EQ(ReadFile(h_->local + "/down.bin"), bytes);
}

// The log-in asks the service once: keys it refuses fail the log-in with
// its reason rather than an "OK" and a failing listing later. With a bucket
// in the address (param3) the request is that bucket's; without, the list.
TEST(S3LogIn, RefusedKeysFailTheLogInWithTheServicesReason) {
    OSTREL_REQUIRE_SERVER("s3rver");
    const testsupport::TestServer server = *testsupport::FindTestServer("s3rver");
    CTestBucket bucket(server, "login");
    ASSERT_TRUE(bucket.ok()) << bucket.error();
    struct SCase {
        const char* name;
        std::string key, secret, folder;
        bool logsIn;
    };
    const SCase cases[] = {
        {"right keys, the bucket list", server.user, server.password, "", true},
        {"right keys, one bucket", server.user, server.password, "/" + bucket.name() + "/", true},
        {"wrong secret, the bucket list", server.user, server.password + "x", "", false},
        {"wrong secret, one bucket", server.user, server.password + "x", "/" + bucket.name() + "/", false},
        {"unknown key", "NOSUCHKEY", server.password, "", false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        DownloadHarness h(std::make_shared<CAmazonS3>());
        s3test::StartLibrary();
        bool loggedIn = false;
        h.Run([&] {
            testsupport::LoadTexts(*h.client, cmdConnect, bucket.address(), "");
            if (!h.client->Connect(-1)) return;
            testsupport::LoadTexts(*h.client, cmdLogin, c.key, c.secret, c.folder);
            loggedIn = h.client->Login();
        });
        EXPECT_EQ(loggedIn, c.logsIn) << h.TranscriptText();
        if (c.logsIn) continue;
        EXPECT_EQ(h.client->fError, FtpReplyErr);
        CString text;
        h.client->ErrorName(text);
        // s3rver's own words: the signature or the key it does not know.
        const std::string shown = text.ToUTF8();
        EXPECT_TRUE(shown.find("Signature") != std::string::npos || shown.find("AccessKey") != std::string::npos)
            << shown;
    }
}

}  // namespace

namespace {

// A connect and log-in that fail on a client with a working session leave
// that session as it was: logged in, in its folder, with its keys.
TEST(S3LogIn, AFailedLogInLeavesTheWorkingSessionAsItWas) {
    OSTREL_REQUIRE_SERVER("s3rver");
    const testsupport::TestServer server = *testsupport::FindTestServer("s3rver");
    CTestBucket bucket(server, "kept");
    ASSERT_TRUE(bucket.ok()) << bucket.error();
    ASSERT_TRUE(bucket.Put("docs/a.txt", "a"));
    const struct {
        const char* name;
        std::string address, key, secret;
    } cases[] = {
        {"wrong secret", bucket.address(), server.user, server.password + "x"},
        {"no server at the address", "http://127.0.0.1:1", server.user, server.password},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DownloadHarness h(std::make_shared<CAmazonS3>());
        ASSERT_TRUE(s3test::OpenS3(h, bucket.address(), server.user, server.password)) << h.TranscriptText();
        bool entered = false;
        h.Run([&] { entered = h.client->Cwd(bucket.path("docs").c_str()); });
        ASSERT_TRUE(entered) << h.TranscriptText();
        bool loggedIn = true;
        h.Run([&] {
            testsupport::LoadTexts(*h.client, cmdConnect, c.address, "");
            if (!h.client->Connect(-1)) return;
            testsupport::LoadTexts(*h.client, cmdLogin, c.key, c.secret, "");
            loggedIn = h.client->Login();
        });
        EXPECT_FALSE(loggedIn) << h.TranscriptText();
        EXPECT_NE(h.client->fError, FtpNoErr);
        EXPECT_TRUE(h.client->Connected().Get());
        XString folder;
        h.Run([&] { (void)h.client->Pwd(&folder); });
        EXPECT_EQ(folder.str(), bucket.path("docs"));
        CFileInfoList listing;
        bool listed = false;
        h.Run([&] { listed = h.client->DoList(&listing, kSwitchOn, kSwitchOn, kSwitchOff, nullptr, false); });
        EXPECT_TRUE(listed) << h.TranscriptText();
        EXPECT_NE(listing.FileExist("a.txt"), nullptr);
    }
}

}  // namespace
