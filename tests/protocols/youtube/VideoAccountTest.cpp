// The video account through enginectl against the tests' own video service
// (feed_server.py, started by each test in a folder of its own): listing,
// rename, delete, uploads with their metadata and downloads, and a service
// that misbehaves, each case ending with a clear error in bounded memory.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "engine/EnginectlRun.h"
#include "tools/ChildProcess.h"
#include "tools/ToolEnvironment.h"

namespace {

namespace fs = std::filesystem;
using enginectltest::Describe;
using enginectltest::ReadWhole;
using enginectltest::RunEnginectl;
using enginectltest::SRun;

constexpr const char* kPassword = "secret";
// A bound for a server that never says it listens; it never paces the test.
constexpr int kServerStartMillis = 30000;
// What a run may hold at most, whatever the service sends (the hostile answers are gigabytes).
constexpr long kMaxRunKilobytes = 256 * 1024;

class FeedServer {
public:
    bool Start(const std::string& folder) {
        folder_ = folder;
        const std::string script = OSTREL_FEED_SERVER;
        if (!process_.Start({"python3", script, folder, kPassword}, SToolEnvironment::FromProcess(), folder,
                            CChildProcess::SPipes{false, true, false}))
            return false;
        std::string line;
        while (line.find('\n') == std::string::npos) {
            if (!childio::WaitFor(process_.OutputFd(), -1, -1, kServerStartMillis)) return false;
            char buffer[64];
            std::size_t length = 0;
            if (childio::ReadSome(process_.OutputFd(), buffer, sizeof buffer, &length) == childio::EIo::kEnd)
                return false;
            line.append(buffer, length);
        }
        port_ = line.substr(0, line.find('\n'));
        return true;
    }
    ~FeedServer() {
        process_.Kill();
        (void)process_.Wait();
    }
    std::string Url(const std::string& user, const std::string& password = kPassword) const {
        return "youtube://" + user + ":" + password + "@127.0.0.1:" + port_ + "/";
    }
    // What the service holds for the account now (its JSON file).
    std::string Held(const std::string& user) const { return ReadWhole(folder_ + "/" + user + ".json"); }

private:
    CChildProcess process_;
    std::string folder_;
    std::string port_;
};

class VideoAccount : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder_.Path().empty());
        fs::create_directories(Local());
        fs::create_directories(Service());
        ASSERT_TRUE(server_.Start(Service())) << "the feed server did not start (python3)";
    }
    std::string Local() const { return folder_.File("local"); }
    std::string Service() const { return folder_.File("service"); }
    std::string WriteLocal(const std::string& name, const std::string& bytes) const {
        const std::string path = Local() + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // enginectl's options, the account's URL, then the command and its arguments.
    SRun Run(const std::string& user, std::vector<std::string> args, std::vector<std::string> options = {}) {
        options.push_back(server_.Url(user));
        args.insert(args.begin(), options.begin(), options.end());
        return RunEnginectl(args);
    }
    // The names a listing printed (the first field of each line).
    static std::vector<std::string> Names(const SRun& run) {
        std::vector<std::string> names;
        std::size_t at = 0;
        while (at < run.out.size()) {
            std::size_t end = run.out.find('\n', at);
            if (end == std::string::npos) end = run.out.size();
            const std::string line = run.out.substr(at, end - at);
            if (!line.empty()) names.push_back(line.substr(0, line.find('\t')));
            at = end + 1;
        }
        return names;
    }

    enginectltest::TempFolder folder_;
    FeedServer server_;
};

TEST_F(VideoAccount, AnAccountListsItsUploadsAndRenamesAndDeletesThemEvenBeyondTheFirstPage) {
    const SRun listed = Run("full", {"list"});
    ASSERT_EQ(listed.status, 0) << Describe(listed);
    const std::vector<std::string> names = Names(listed);
    // One page of 40 of the 45.
    ASSERT_EQ(names.size(), 40u) << Describe(listed);
    EXPECT_EQ(names.front(), "clip 01");
    EXPECT_EQ(names.back(), "clip 40");
    // The size shown is the duration's value (3725 s shows as 125).
    EXPECT_NE(listed.out.find("clip 01\t1024\t125\t2011-05-04 10:20:30"), std::string::npos) << listed.out;

    const SRun renamed = Run("full", {"rename", "clip 43", "Summer evening"});
    ASSERT_EQ(renamed.status, 0) << Describe(renamed);
    const SRun removed = Run("full", {"rm", "clip 02"});
    ASSERT_EQ(removed.status, 0) << Describe(removed);
    const std::string held = server_.Held("full");
    EXPECT_NE(held.find("\"Summer evening\""), std::string::npos) << held;
    EXPECT_EQ(held.find("\"clip 43\""), std::string::npos) << held;
    EXPECT_EQ(held.find("\"clip 02\""), std::string::npos) << held;
    EXPECT_NE(held.find("\"clip 45\""), std::string::npos) << held;

    const SRun missing = Run("full", {"rm", "no such clip"});
    EXPECT_NE(missing.status, 0) << Describe(missing);
    EXPECT_NE(missing.err.find("no video named \"no such clip\""), std::string::npos) << Describe(missing);
}

TEST_F(VideoAccount, AWrongPasswordIsALoginError) {
    SRun run = RunEnginectl({server_.Url("someone", "wrong"), "list"});
    EXPECT_EQ(run.status, 8) << Describe(run);
    EXPECT_NE(run.err.find("refused the user name or password"), std::string::npos) << Describe(run);
}

TEST_F(VideoAccount, AnUploadCarriesTheSheetsMetadataAndTheFileAndComesBackAsTheSameBytes) {
    std::string bytes;
    for (int i = 0; i < 300000; ++i) bytes += static_cast<char>('a' + i % 23);
    const std::string path = WriteLocal("Holiday.mov", bytes);
    const SRun put = Run("up", {"put", path, "/Uploads"},
                         {"--video-title", "Holiday at sea", "--video-description", "Waves & <gulls>",
                          "--video-keywords", "sea, boat", "--video-category", "Autos & Vehicles", "--video-private"});
    ASSERT_EQ(put.status, 0) << Describe(put);
    // The sheet was asked once, with the categories the service assigns (the deprecated one left out).
    EXPECT_NE(put.err.find("categories: Film=Film & Animation Autos=Autos & Vehicles Music=Music\n"),
              std::string::npos)
        << put.err;
    const std::string held = server_.Held("up");
    EXPECT_NE(held.find("\"title\": \"Holiday at sea\""), std::string::npos) << held;
    EXPECT_NE(held.find("\"description\": \"Waves & <gulls>\""), std::string::npos) << held;
    EXPECT_NE(held.find("\"keywords\": \"sea, boat\""), std::string::npos) << held;
    EXPECT_NE(held.find("\"category\": \"Autos\""), std::string::npos) << held;
    EXPECT_NE(held.find("\"private\": true"), std::string::npos) << held;
    EXPECT_NE(held.find("\"size\": 300000"), std::string::npos) << held;
    EXPECT_NE(held.find("\"slug\": \"Holiday.mov\""), std::string::npos) << held;

    // Without the options the sheet's own values go: the name, "My movie", "movie", the first category.
    const std::string second = WriteLocal("Garden.mp4", "tiny");
    const SRun plain = Run("up", {"put", second, "/Uploads"});
    ASSERT_EQ(plain.status, 0) << Describe(plain);
    const std::string now = server_.Held("up");
    EXPECT_NE(now.find("\"title\": \"Garden\", \"description\": \"My movie\", \"keywords\": \"movie\", "
                       "\"category\": \"Film\", \"private\": false"),
              std::string::npos)
        << now;

    // The download: the video-info page, its stream, "TITLE.mp4" with every byte.
    const std::string into = folder_.File("down");
    fs::create_directories(into);
    const SRun got = Run("up", {"get", "Holiday at sea", into});
    ASSERT_EQ(got.status, 0) << Describe(got);
    EXPECT_EQ(ReadWhole(into + "/Holiday at sea.mp4"), bytes);
}

// A video account is no FTP server: comparing a folder with it asks the
// service alone, never for an FTP command such as the file times of MDTM.
TEST_F(VideoAccount, AComparisonWithTheAccountSendsNoFtpCommand) {
    const SRun put = Run("sync", {"put", WriteLocal("Clip.mp4", "a short clip"), "/Uploads"});
    ASSERT_EQ(put.status, 0) << Describe(put);
    const std::string into = folder_.File("mirror");
    fs::create_directories(into);
    const std::string transcript = folder_.File("sync.transcript");
    const SRun sync = Run("sync", {"sync", into, "/Uploads", "--direction", "down"}, {"--transcript", transcript});
    EXPECT_NE(sync.out.find("plan (downloads uploads deletions): 1 0 0"), std::string::npos) << Describe(sync);
    const std::string lines = ReadWhole(transcript);
    ASSERT_NE(lines.find("/get_video_info"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("MDTM"), std::string::npos) << lines;
}

// A folder's items other than the ones named (part files the engine writes first among them).
std::vector<std::string> Others(const std::string& folder, const std::vector<std::string>& named) {
    std::vector<std::string> others;
    for (const auto& item : fs::directory_iterator(folder)) {
        const std::string name = item.path().filename().string();
        if (std::find(named.begin(), named.end(), name) == named.end()) others.push_back(name);
    }
    return others;
}

// The mirror keeps the listed name, so the next run finds the pair alike and fetches nothing.
TEST_F(VideoAccount, ASyncDownloadsTheVideoUnderItsListedNameAndLeavesNoPart) {
    const SRun put = Run("mirror", {"put", WriteLocal("Clip.mp4", "a short clip"), "/Uploads"});
    ASSERT_EQ(put.status, 0) << Describe(put);
    const std::string into = folder_.File("mirror");
    fs::create_directories(into);
    const SRun sync = Run("mirror", {"sync", into, "/Uploads", "--direction", "down"});
    ASSERT_EQ(sync.status, 0) << Describe(sync);
    EXPECT_EQ(ReadWhole(into + "/Clip"), "a short clip");
    EXPECT_EQ(Others(into, {"Clip"}), std::vector<std::string>{});
    const SRun again = Run("mirror", {"sync", into, "/Uploads", "--direction", "down"});
    ASSERT_EQ(again.status, 0) << Describe(again);
    EXPECT_NE(again.out.find("plan (downloads uploads deletions): 0 0 0"), std::string::npos) << Describe(again);
}

// The service cannot go on from an offset: a part a killed run left is replaced without a question.
TEST_F(VideoAccount, APartAKilledRunLeftIsReplacedByTheNextGet) {
    const SRun put = Run("again", {"put", WriteLocal("Clip.mp4", "the whole clip"), "/Uploads"});
    ASSERT_EQ(put.status, 0) << Describe(put);
    const std::string into = folder_.File("down");
    fs::create_directories(into);
    std::ofstream(into + "/.ostrel-part.Clip.mp4", std::ios::binary) << "the wh";
    const SRun got = Run("again", {"get", "Clip", into});
    ASSERT_EQ(got.status, 0) << Describe(got);
    EXPECT_EQ(ReadWhole(into + "/Clip.mp4"), "the whole clip");
    EXPECT_EQ(Others(into, {"Clip.mp4"}), std::vector<std::string>{});
}

TEST_F(VideoAccount, ACancelledSheetUploadsNothing) {
    const std::string path = WriteLocal("Holiday.mov", "bytes");
    const SRun put = Run("up", {"put", path, "/Uploads"}, {"--answer", "FtpAborArr=2"});
    EXPECT_NE(put.status, 0) << Describe(put);
    EXPECT_EQ(server_.Held("up"), "");
}

struct SHostileCase {
    const char* label;
    const char* user;
    const char* command;  // "list", "put", "get"
    int status;           // the engine's error
    const char* words;    // in the error or the transcript
};

class HostileService : public VideoAccount, public ::testing::WithParamInterface<SHostileCase> {};

TEST_P(HostileService, EndsWithAClearErrorInBoundedMemory) {
    const SHostileCase& c = GetParam();
    const std::string command = c.command;
    SRun run;
    if (command == "list") {
        run = Run(c.user, {"list"});
    } else {
        const std::string path = WriteLocal("Clip.mp4", std::string(5000, 'v'));
        if (command == "put") {
            run = Run(c.user, {"put", path, "/Uploads"});
        } else {
            // The video is uploaded first; the stream it comes back as is the hostile part.
            const SRun put = Run(c.user, {"put", path, "/Uploads"});
            ASSERT_EQ(put.status, 0) << Describe(put);
            const std::string into = folder_.File("down");
            fs::create_directories(into);
            run = Run(c.user, {"get", "Clip", into});
            EXPECT_FALSE(fs::exists(into + "/Clip.mp4")) << "a short download stands under its name";
            // The service cannot continue it: what arrived is no part to keep.
            EXPECT_TRUE(fs::is_empty(into)) << "a part was left behind";
        }
    }
    EXPECT_EQ(run.status, c.status) << Describe(run);
    EXPECT_NE(run.err.find(c.words), std::string::npos) << c.words << "\n" << Describe(run);
    rusage usage{};
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
    EXPECT_LT(usage.ru_maxrss, kMaxRunKilobytes) << "kilobytes at most in one run";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileService,
    ::testing::Values(
        SHostileCase{"AFeedPageThatNeverEnds", "endless", "list", 16, "more than 1000 videos"},
        SHostileCase{"AThumbnailOfGigabytes", "hugethumb", "list", 16, "larger than 2097152 bytes"},
        SHostileCase{"AnUploadAnswered500", "fail500", "put", 16, "Internal Server Error The upload could not be stored"},
        SHostileCase{"AStreamShorterThanItSays", "short", "get", 10, "could not be received"}),
    [](const ::testing::TestParamInfo<SHostileCase>& info) { return std::string(info.param.label); });

TEST_F(VideoAccount, TitlesThatNameAPathAreLeftOutAndCannotBeFetched) {
    const SRun listed = Run("badnames", {"list"});
    ASSERT_EQ(listed.status, 0) << Describe(listed);
    EXPECT_EQ(Names(listed), std::vector<std::string>{"good"}) << Describe(listed);
    const std::string into = folder_.File("down");
    fs::create_directories(into);
    for (const char* name : {"..", "../../escape", "a/b"}) {
        const SRun got = Run("badnames", {"get", name, into});
        EXPECT_NE(got.status, 0) << name << "\n" << Describe(got);
    }
    EXPECT_TRUE(fs::is_empty(into));
    EXPECT_FALSE(fs::exists(folder_.Path() + "/escape.mp4"));
    EXPECT_FALSE(fs::exists(folder_.File("escape.mp4")));
}

}  // namespace
