// The rules every transfer keeps, whatever the protocol: each test runs for
// every row of the protocol table (ProtocolTable.h), against the row's real
// test server or its scripted hostile one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "ProtocolTable.h"
#include "core/LocalName.h"
#include "core/MacFS.h"
#include "engine/EngineServices.h"
#include "engine/EnginectlRun.h"
#include "engine/FtpErrors.h"
#include "engine/RemoteWalkLevel.h"
#include "platform/UserDefaults.h"
#include "services/NPrefs.h"
#include "support/Locale.h"
#include "support/WaitFor.h"

namespace {

namespace fs = std::filesystem;
using retrievetest::DownloadHarness;
using retrievetest::PartOf;
using retrievetest::ReadFile;
using rules::ProtocolSession;
using rules::SProtocolRow;

constexpr std::uint32_t kHeaderMove = 0x2;
constexpr unsigned long long kStatBlockBytes = 512;
// What a file system may hold beyond a file's bytes on its own account.
constexpr unsigned long long kFileSystemSlack = 4 * 1024 * 1024;
// Far beyond what any of these steps takes, far below the waits' own limits:
// an end later than this is a hang, not slowness.
constexpr double kHangSeconds = 5;
// How long a killed child may take to fetch its first quarter: ends as soon as it has.
constexpr double kChildProgressSeconds = 60;
constexpr const char* kTooDeep = "The folder tree is deeper than 256 levels; the walk stops here.\r";

class TransferRules : public rules::OpenSessionTest {};

// A session with a scripted server that misbehaves: no real server needed.
class HostileRules : public ::testing::TestWithParam<SProtocolRow> {
protected:
    std::unique_ptr<DownloadHarness> Harness() { return std::make_unique<DownloadHarness>(GetParam().makeClient()); }
};

// Seconds `work` took.
double Timed(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::map<std::string, std::string> TreeOf(const fs::path& root) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string relative = fs::relative(entry.path(), root).string();
        tree[relative] = entry.is_directory() ? std::string("<folder>") : ReadFile(entry.path().string());
    }
    return tree;
}

// ---- Folder trees

TEST_P(TransferRules, ATreeGoesDownAndUpIntoAnExistingFolderByteIdentical) {
    ProtocolSession& r = s();
    ASSERT_TRUE(r.folder().writeFile("tree/nested/deeper/notes.txt", "line one\nline two\n"));
    ASSERT_TRUE(r.folder().writeFile("tree/nested/empty file", ""));
    ASSERT_TRUE(r.folder().writeFile("tree/Grüße €.bin", retrievetest::Pattern(70001)));
    ASSERT_TRUE(r.folder().makeFolder("tree/empty folder"));
    // The destination exists; what goes into it does not yet.
    ASSERT_TRUE(r.folder().makeFolder("upload"));
    const auto original = r.folder().tree("tree");
    ASSERT_TRUE(r.Get({DownloadHarness::Folder("tree")})) << r.h().TranscriptText() << r.client().fError;
    EXPECT_EQ(TreeOf(r.h().local + "/tree"), original);
    ASSERT_TRUE(r.Put({r.h().local + "/tree"}, r.Path("upload")))
        << r.client().fError << " " << r.client().fReply.Message();
    EXPECT_TRUE(r.folder().tree("upload/tree") == original);
    // Again, with the folders there already and the same files in them: all replaced.
    ASSERT_TRUE(r.Put({r.h().local + "/tree"}, r.Path("upload"))) << r.client().fError;
    EXPECT_TRUE(r.folder().tree("upload/tree") == original);
}

TEST_P(TransferRules, AnUploadInAModeWithoutMeaningFailsWithAnError) {
    ProtocolSession& r = s();
    const std::string local = r.h().local + "/one.txt";
    retrievetest::WriteFile(local, "one");
    CFileInfoList list;
    auto* header = new FileInfoClass();
    header->name = r.Path().c_str();
    header->attributes = 0x100;
    header->size = 4;  // no transfer type: nothing may be sent
    list.Add(header);
    const plat::FSSpec spec{1, local};
    auto* entry = new FileInfoClass(&spec, "one.txt", 3, 0, static_cast<const plat::UTCDateTime*>(nullptr), nullptr, 0);
    entry->displayName = CString(plat::UString::Lit("one.txt"));
    list.Add(entry);
    bool sent = true;
    r.h().Run([&] {
        testsupport::LoadList(r.client(), cmdPutFiles, list);
        sent = r.client().PutFiles(false);
    });
    EXPECT_FALSE(sent);
    EXPECT_EQ(r.client().fError, FtpInitErr);
    EXPECT_FALSE(r.folder().exists("one.txt"));
}

// ---- The move rule

TEST_P(TransferRules, AMovingDownloadWithAnUnreadableFileFailsAndRemovesNothing) {
    RULES_REQUIRE(GetParam(), modes);
    ProtocolSession& r = s();
    ASSERT_TRUE(r.folder().writeFile("moved/readable.txt", "fine"));
    ASSERT_TRUE(r.folder().writeFile("moved/locked.txt", "the server may not read this"));
    ASSERT_EQ(::chmod(r.folder().local("moved/locked.txt").c_str(), 0), 0);
    // The size notice, then the question about the file that failed: go on.
    r.h().answers = {{kAnswerYes}, {kAnswerYes}};
    EXPECT_FALSE(r.Get({DownloadHarness::Folder("moved")}, kHeaderMove));
    EXPECT_EQ(r.client().fError, FtpReplyErr);
    EXPECT_TRUE(r.folder().exists("moved/readable.txt"));
    EXPECT_TRUE(r.folder().exists("moved/locked.txt"));
    EXPECT_EQ(ReadFile(r.h().local + "/moved/readable.txt"), "fine");
}

TEST_P(TransferRules, AMovingDownloadThatKeptAnExistingFileRemovesNothing) {
    ProtocolSession& r = s();
    ASSERT_TRUE(r.folder().writeFile("kept.txt", "the server's bytes"));
    retrievetest::WriteFile(r.h().local + "/kept.txt", "the user's own bytes");
    // The size notice, then the question about the existing file: skip it.
    r.h().answers = {{kAnswerYes}, {kAnswerNo}};
    EXPECT_TRUE(r.Get({DownloadHarness::File("kept.txt", 18)}, kHeaderMove)) << r.client().fError;
    EXPECT_EQ(ReadFile(r.h().local + "/kept.txt"), "the user's own bytes");
    EXPECT_TRUE(r.folder().exists("kept.txt")) << "the skipped original was removed";
}

TEST_P(TransferRules, AMovingDownloadOfWholeFilesRemovesThem) {
    ProtocolSession& r = s();
    ASSERT_TRUE(r.folder().writeFile("gone/a.txt", "a"));
    ASSERT_TRUE(r.Get({DownloadHarness::Folder("gone")}, kHeaderMove)) << r.client().fError;
    EXPECT_EQ(ReadFile(r.h().local + "/gone/a.txt"), "a");
    EXPECT_FALSE(r.folder().exists("gone"));
}

// ---- Links

TEST_P(TransferRules, ALinkToAFolderFetchedAsAFileFailsTheDownload) {
    RULES_REQUIRE(GetParam(), links);
    ProtocolSession& r = s();
    ASSERT_TRUE(r.folder().copyPrepared({"sub", "link to folder"}));
    const std::optional<FileInfoClass> link = r.Listed("link to folder");
    ASSERT_TRUE(link.has_value());
    ASSERT_NE(link->attributes & kFileAttrLink, 0u);
    EXPECT_FALSE(r.Get({*link}));
    EXPECT_NE(r.client().fError, FtpNoErr);
    EXPECT_FALSE(fs::exists(r.h().local + "/link to folder"));
}

TEST_P(TransferRules, ALinkToAFileArrivesWithAPlainFileMode) {
    RULES_REQUIRE(GetParam(), links);
    ProtocolSession& r = s();
    ASSERT_TRUE(r.folder().copyPrepared({"readme.txt", "link to file"}));
    const std::optional<FileInfoClass> link = r.Listed("link to file");
    ASSERT_TRUE(link.has_value());
    ASSERT_TRUE(r.Get({*link})) << r.client().fError;
    const std::string local = r.h().local + "/link to file";
    EXPECT_EQ(ReadFile(local), ReadFile(r.folder().local("readme.txt")));
    struct stat info {};
    ASSERT_EQ(::lstat(local.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    // The link's own "rwxrwxrwx" is no mode for the file.
    EXPECT_EQ(info.st_mode & 0111, 0u) << std::oct << info.st_mode;
}

// A folder's size counts each file on the server once: a link adds what it leads to when links
// are followed (never its own bytes, never a file counted already, never a folder), and nothing
// otherwise.
// "sized" holds 1000 bytes in data.bin and 100 in inner/deep.bin, and links to both, to a folder,
// to nothing and to 10 bytes outside it.
void MakeLinkedTree(rules::RemoteFolder& folder) {
    ASSERT_TRUE(folder.writeFile("sized/data.bin", std::string(1000, 'd')));
    ASSERT_TRUE(folder.writeFile("sized/inner/deep.bin", std::string(100, 'e')));
    ASSERT_TRUE(folder.writeFile("other.bin", std::string(10, 'o')));
    const std::pair<const char*, const char*> links[] = {
        {"sized/same", "data.bin"},
        {"sized/inner/up", "../data.bin"},
        {"sized/inner/twice", "./../inner/deep.bin"},
        {"sized/outside", "../other.bin"},
        {"sized/dangling", "missing.bin"},
        {"sized/folder link", "inner"},
    };
    for (const auto& [link, target] : links) fs::create_symlink(target, folder.local(link));
}

// The size rules over every protocol and over each FTP test server, as each lists its links.
class LinkSizes : public TransferRules {};

TEST_P(LinkSizes, AFoldersSizeCountsEachFileOnceHoweverManyLinksLeadToIt) {
    RULES_REQUIRE(GetParam(), links);
    ProtocolSession& r = s();
    ASSERT_NO_FATAL_FAILURE(MakeLinkedTree(r.folder()));
    struct SCase {
        bool follow;
        const char* result;  // bytes, files, folders listed
    };
    const SCase cases[] = {
        {true, "1110 3 1 D"},
        {false, "1100 2 1 D"},
    };
    plat::UserDefaults store(r.h().root + "/Defaults.plist");
    NPrefs prefs(store);
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.follow ? "links followed" : "links not followed");
        prefs.SetFollowLinks(c.follow);
        bool counted = false;
        r.h().Run([&] { counted = r.client().GetLinkSize(r.Path("sized").c_str()); });
        EXPECT_TRUE(counted) << r.h().TranscriptText() << r.client().fError;
        EXPECT_EQ(r.client().ResultText().str(), c.result) << r.h().TranscriptText();
    }
}

// A selection of a file, links to it and to a folder beside it, that folder and a link leading out
// is counted together: each file and folder once, a chosen link by what it leads to (followed or
// not: the user chose it), never by its own bytes.
TEST_P(LinkSizes, ASelectionsSizeCountsALinkAndItsTargetOnce) {
    RULES_REQUIRE(GetParam(), links);
    ProtocolSession& r = s();
    ASSERT_NO_FATAL_FAILURE(MakeLinkedTree(r.folder()));
    ASSERT_TRUE(r.Enter("sized")) << r.h().TranscriptText();
    CFileInfoList selection;
    for (const char* name : {"data.bin", "same", "inner", "folder link", "outside"}) {
        const std::optional<FileInfoClass> listed = r.Listed(name);
        ASSERT_TRUE(listed) << name << r.h().TranscriptText();
        selection.Add(new FileInfoClass(*listed));
    }
    plat::UserDefaults store(r.h().root + "/Defaults.plist");
    NPrefs prefs(store);
    for (const bool follow : {true, false}) {
        SCOPED_TRACE(follow ? "links followed" : "links not followed");
        prefs.SetFollowLinks(follow);
        bool counted = false;
        r.h().Run([&] {
            testsupport::LoadList(r.client(), cmdMultiFolderSize, selection);
            counted = r.client().GetMultiLinkSize();
        });
        EXPECT_TRUE(counted) << r.h().TranscriptText() << r.client().fError;
        EXPECT_EQ(r.client().ResultText().str(), "1110 3 1 D") << r.h().TranscriptText();
    }
}

// Names of one file (hard links) add its bytes once, in a folder's size and in a selection's,
// where the listing gives the link count; a file that only looks the same (as large, as old, one
// name) or that has another count of names is a file of its own.
// "hard" holds a.bin (500 bytes, three names: b.bin and sub/c.bin), d.bin (a copy of it, one name)
// and e.bin (a copy of it, two names: f.bin).
void MakeHardLinkedTree(rules::RemoteFolder& folder) {
    ASSERT_TRUE(folder.writeFile("hard/a.bin", std::string(500, 'a')));
    ASSERT_TRUE(folder.writeFile("hard/d.bin", std::string(500, 'a')));
    ASSERT_TRUE(folder.writeFile("hard/e.bin", std::string(500, 'a')));
    ASSERT_TRUE(folder.makeFolder("hard/sub"));
    const fs::file_time_type when = fs::last_write_time(folder.local("hard/a.bin"));
    for (const char* name : {"hard/d.bin", "hard/e.bin"}) fs::last_write_time(folder.local(name), when);
    fs::create_hard_link(folder.local("hard/a.bin"), folder.local("hard/b.bin"));
    fs::create_hard_link(folder.local("hard/a.bin"), folder.local("hard/sub/c.bin"));
    fs::create_hard_link(folder.local("hard/e.bin"), folder.local("hard/f.bin"));
}

TEST_P(LinkSizes, NamesOfOneFileAddItsBytesOnce) {
    RULES_REQUIRE(GetParam(), links);
    ProtocolSession& r = s();
    ASSERT_NO_FATAL_FAILURE(MakeHardLinkedTree(r.folder()));
    bool counted = false;
    r.h().Run([&] { counted = r.client().GetLinkSize(r.Path("hard").c_str()); });
    EXPECT_TRUE(counted) << r.h().TranscriptText() << r.client().fError;
    // a.bin, d.bin, e.bin; sub listed.
    EXPECT_EQ(r.client().ResultText().str(), "1500 3 1 D") << r.h().TranscriptText();

    ASSERT_TRUE(r.Enter("hard")) << r.h().TranscriptText();
    struct SCase {
        std::vector<const char*> chosen;
        const char* result;
    };
    const SCase cases[] = {
        {{"a.bin", "b.bin"}, "500 1 0 D"},
        {{"b.bin", "d.bin", "a.bin"}, "1000 2 0 D"},
        {{"e.bin", "f.bin", "a.bin", "b.bin"}, "1000 2 0 D"},
        {{"a.bin", "sub"}, "500 1 1 D"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.result);
        CFileInfoList selection;
        for (const char* name : c.chosen) {
            const std::optional<FileInfoClass> listed = r.Listed(name);
            ASSERT_TRUE(listed) << name << r.h().TranscriptText();
            selection.Add(new FileInfoClass(*listed));
        }
        counted = false;
        r.h().Run([&] {
            testsupport::LoadList(r.client(), cmdMultiFolderSize, selection);
            counted = r.client().GetMultiLinkSize();
        });
        EXPECT_TRUE(counted) << r.h().TranscriptText() << r.client().fError;
        EXPECT_EQ(r.client().ResultText().str(), c.result) << r.h().TranscriptText();
    }
}

// ---- What the user is told

class RecordingHistory : public HistoryLogService {
public:
    void AddHistoryEvent(const char*, const char*, const char* item, int code, int replyCode, const char* replyText,
                         plat::Date, plat::Date) override {
        std::lock_guard<std::mutex> lock(fMutex);
        fEvents.push_back(std::to_string(code) + " " + item + ": " + std::to_string(replyCode) + " " + replyText);
    }
    std::vector<std::string> Events() {
        std::lock_guard<std::mutex> lock(fMutex);
        return fEvents;
    }

private:
    std::mutex fMutex;
    std::vector<std::string> fEvents;
};

TEST_P(TransferRules, AFailedDownloadShowsTheRefusalNotTheWayBack) {
    ProtocolSession& r = s();
    ASSERT_TRUE(r.folder().makeFolder("inner"));
    ASSERT_TRUE(r.Enter("inner"));
    auto history = std::make_shared<RecordingHistory>();
    SetHistoryLogService(history);
    EXPECT_FALSE(r.Get({DownloadHarness::File("missing.bin", 10)}));
    SetHistoryLogService(nullptr);
    EXPECT_EQ(r.client().fError, FtpReplyErr);
    const std::string reply = r.client().fReply.Message();
    EXPECT_EQ(reply.find("CWD"), std::string::npos) << reply;
    EXPECT_EQ(reply.find("successful"), std::string::npos) << reply;
    // The history carries what the server said, never a reply made up for it.
    for (const std::string& event : history->Events()) {
        EXPECT_EQ(event.find("successful"), std::string::npos) << event;
        EXPECT_EQ(event.find("Directory created"), std::string::npos) << event;
    }
}

TEST_P(TransferRules, TheSizeOfAFileIsItsLength) {
    ProtocolSession& r = s();
    ASSERT_TRUE(r.folder().writeFile("sized.bin", retrievetest::Pattern(12345)));
    bool sized = false;
    r.h().Run([&] {
        testsupport::LoadText(r.client(), cmdFileSize, "sized.bin");
        sized = r.client().GetFileSize();
    });
    ASSERT_TRUE(sized) << r.client().fError;
    EXPECT_EQ(r.client().ResultText(), "12345");
    const auto run = enginectltest::RunEnginectl({r.Url(), "size", "sized.bin"});
    ASSERT_EQ(run.status, 0) << enginectltest::Describe(run);
    EXPECT_EQ(run.out, "12345\n");
}

// Listings read the same whatever the user's language: month names and sizes stay where they are.
TEST_P(TransferRules, AListingReadsTheSameUnderAnotherLanguage) {
    RULES_REQUIRE(GetParam(), settableTimes);
    ProtocolSession& r = s();
    ASSERT_TRUE(r.folder().writeFile("march.txt", std::string(4321, 'm')));
    ASSERT_TRUE(r.folder().writeFile("recent.txt", "r"));
    // 5 March 2021, 12:00 UTC: a year-old file is listed with its year.
    const timespec old[2] = {{1614945600, 0}, {1614945600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, r.folder().local("march.txt").c_str(), old, 0), 0);
    testsupport::CLocaleScope german(testsupport::kOtherLocales);
    OSTREL_REQUIRE_LOCALE(german);
    const std::optional<FileInfoClass> march = r.Listed("march.txt");
    const std::optional<FileInfoClass> recent = r.Listed("recent.txt");
    ASSERT_TRUE(march.has_value()) << r.h().TranscriptText();
    ASSERT_TRUE(recent.has_value());
    EXPECT_EQ(march->size, 4321u);
    EXPECT_EQ(recent->size, 1u);
    const time_t listed = plat::UTCDateTimeToUnix(march->modTime);
    tm parts{};
    ASSERT_TRUE(gmtime_r(&listed, &parts));
    EXPECT_EQ(parts.tm_year + 1900, 2021);
    EXPECT_EQ(parts.tm_mon, 2);
    EXPECT_EQ(parts.tm_mday, 5);
}

// ---- Resume after a kill

TEST_P(TransferRules, ADownloadKilledWithTheProgramResumesWhereItStopped) {
    ProtocolSession& r = s();
    constexpr std::size_t kBytes = 64u * 1024 * 1024;
    const std::string bytes = retrievetest::Pattern(kBytes, 3);
    ASSERT_TRUE(r.folder().writeFile("big.bin", bytes));
    enginectltest::TempFolder local;
    enginectltest::TempFolder settings;
    const std::string final = local.File("big.bin");
    const std::string target = PartOf(final);
    const pid_t pid = enginectltest::StartEnginectl({r.Url(), "get", "big.bin", local.Path()}, settings.Path());
    ASSERT_GT(pid, 0);
    auto size = [&target] {
        struct stat st {};
        return stat(target.c_str(), &st) == 0 ? static_cast<std::size_t>(st.st_size) : 0;
    };
    // A fast run may end first; the resume then has nothing left to fetch. A child built with
    // a sanitizer on a loaded machine may take far longer than the usual wait to get there.
    (void)testsupport::WaitFor([&] { return size() >= bytes.size() / 4; }, kChildProgressSeconds);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    const std::size_t kept = size();
    ASSERT_GT(kept, 64u);
    // The bytes that came wait beside the final name; a pane shows no half file under it.
    EXPECT_FALSE(fs::exists(final));
    // The partial file is a whole start of the remote one and holds no disk beyond its bytes.
    ASSERT_EQ(ReadFile(target), bytes.substr(0, kept));
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_LE(static_cast<unsigned long long>(info.st_blocks) * kStatBlockBytes, kept + kFileSystemSlack);
    // A mark in the kept part, before the 64 bytes that are compared again, proves that only the rest comes.
    {
        std::fstream file(target, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(0);
        file.put(static_cast<char>(~bytes[0]));
    }
    const auto resumed =
        enginectltest::RunEnginectl({"--answer", "FtpFileExistErr=64", r.Url(), "get", "big.bin", local.Path()});
    ASSERT_EQ(resumed.status, 0) << enginectltest::Describe(resumed);
    const std::string result = ReadFile(final);
    ASSERT_EQ(result.size(), bytes.size());
    EXPECT_EQ(result[0], static_cast<char>(~bytes[0]));
    EXPECT_TRUE(result.compare(1, std::string::npos, bytes, 1, std::string::npos) == 0);
    EXPECT_FALSE(fs::exists(target)) << "the part stays beside the whole file";
}

// A download over a file the user chose to replace takes its place only once whole, and
// leaves no part behind.
TEST_P(TransferRules, AReplacingDownloadTakesTheFilesPlaceWhenWhole) {
    ProtocolSession& r = s();
    const std::string bytes = retrievetest::Pattern(300000, 4);
    ASSERT_TRUE(r.folder().writeFile("kept.bin", bytes));
    const std::string target = r.h().local + "/kept.bin";
    retrievetest::WriteFile(target, "the user's own file");
    r.h().answersFor[FtpFileExistErr] = {kAnswerYes, ""};
    ASSERT_TRUE(r.Get({DownloadHarness::File("kept.bin", bytes.size())})) << r.h().TranscriptText() << r.client().fError;
    EXPECT_TRUE(ReadFile(target) == bytes);
    EXPECT_FALSE(fs::exists(PartOf(target)));
    EXPECT_EQ(r.h().AskedCodes(), (std::vector<int>{FtpSetSize, FtpFileExistErr}));
}

// ---- The user's stop

// Wherever a stop catches a transfer, it ends with the protocol's one stop
// error and never as a success: before the command has sent anything, or with
// the first bytes of a large file on the disk.
TEST_P(TransferRules, AStopBeforeOrDuringATransferEndsWithTheProtocolsStopError) {
    ProtocolSession& r = s();
    constexpr std::size_t kBigBytes = 64u * 1024 * 1024;
    const std::string big = retrievetest::Pattern(kBigBytes, 5);
    ASSERT_TRUE(r.folder().writeFile("big.bin", big));
    const std::string source = r.h().root + "/up.bin";
    retrievetest::WriteFile(source, "up");
    const std::string target = r.h().local + "/big.bin";
    auto download = [&] { return r.Get({DownloadHarness::File("big.bin", kBigBytes)}); };
    auto upload = [&] { return r.Put({source}, r.Path()); };
    auto sizeOf = [](const std::string& path) {
        std::error_code ignored;
        const auto size = fs::file_size(path, ignored);
        return ignored ? 0 : size;
    };
    auto localSize = [&] { return sizeOf(target); };
    enum class EMoment { kBeforeItBegins, kMidFile };
    struct {
        const char* label;
        EMoment moment;
        std::function<bool()> transfer;
    } const cases[] = {{"download stopped before it begins", EMoment::kBeforeItBegins, download},
                       {"upload stopped before it begins", EMoment::kBeforeItBegins, upload},
                       {"download stopped mid-file", EMoment::kMidFile, download}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::error_code ignored;
        fs::remove(target, ignored);
        fs::remove(PartOf(target), ignored);
        bool done = true;
        if (c.moment == EMoment::kBeforeItBegins) {
            r.client().StopThread();
            done = c.transfer();
        } else {
            std::thread stopper([&] {
                (void)testsupport::WaitFor([&] { return sizeOf(PartOf(target)) > 0; });
                r.client().StopThread();
            });
            done = c.transfer();
            stopper.join();
        }
        r.client().ResumeThread();
        if (c.moment == EMoment::kMidFile && done && localSize() == kBigBytes) {
            // This machine moved the whole file before the stop reached the transfer: then it
            // rightly counts as done, and the hung transfers of HostileRules show the rest.
            EXPECT_EQ(r.client().fError, FtpNoErr);
            continue;
        }
        EXPECT_FALSE(done) << r.h().TranscriptText();
        EXPECT_EQ(r.client().fError, GetParam().stopError) << r.h().TranscriptText();
        if (c.moment == EMoment::kBeforeItBegins) {
            EXPECT_EQ(localSize(), 0u);
        }
        EXPECT_FALSE(fs::exists(target)) << "a stopped download shows under its final name";
        // The session goes on: the next command runs as if nothing had been stopped.
        ASSERT_TRUE(r.Enter()) << r.h().TranscriptText();
    }
    EXPECT_FALSE(r.folder().exists("up.bin"));
}

// A transfer stopped mid-file keeps the part that came, and the next transfer of the file goes on
// from it: the result is the whole file, byte for byte. A mark put into the kept part proves that
// only the rest travels the second time.
TEST_P(TransferRules, AStoppedTransferKeepsItsPartAndResumesFromIt) {
    ProtocolSession& r = s();
    constexpr std::size_t kBytes = 64u * 1024 * 1024;
    constexpr std::size_t kStopAfter = 1024 * 1024;  // bytes on the disk before the stop
    const std::string bytes = retrievetest::Pattern(kBytes, 9);
    auto sizeOf = [](const std::string& path) -> std::size_t {
        std::error_code ignored;
        const auto size = fs::file_size(path, ignored);
        return ignored ? 0 : static_cast<std::size_t>(size);
    };
    auto mark = [&](const std::string& path) {
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(0);
        file.put(static_cast<char>(~bytes[0]));
    };
    // Runs `transfer` with a stop as soon as `partial` holds kStopAfter bytes; false when the
    // whole file went before the stop reached it (the rest of the case has nothing to show).
    auto stopMidFile = [&](const std::string& partial, const std::function<bool()>& transfer) {
        std::thread stopper([&] {
            (void)testsupport::WaitFor([&] { return sizeOf(partial) >= kStopAfter; }, kChildProgressSeconds);
            r.client().StopThread();
        });
        const bool done = transfer();
        stopper.join();
        r.client().ResumeThread();
        if (done && sizeOf(partial) == kBytes) return false;
        EXPECT_FALSE(done) << r.h().TranscriptText();
        EXPECT_EQ(r.client().fError, GetParam().stopError) << r.h().TranscriptText();
        const std::size_t kept = sizeOf(partial);
        EXPECT_GT(kept, 0u) << "the stopped transfer's part is gone";
        EXPECT_LT(kept, kBytes);
        EXPECT_TRUE(ReadFile(partial) == bytes.substr(0, kept)) << "the part is not a start of the file";
        return kept > 0;
    };
    auto expectResumed = [&](const std::string& path) {
        const std::string result = ReadFile(path);
        ASSERT_EQ(result.size(), bytes.size());
        EXPECT_EQ(result[0], static_cast<char>(~bytes[0])) << "the file was sent again from its start";
        EXPECT_TRUE(result.compare(1, std::string::npos, bytes, 1, std::string::npos) == 0);
    };
    r.h().answersFor[FtpFileExistErr] = {kAnswerResume, ""};

    // A download.
    ASSERT_TRUE(r.folder().writeFile("down.bin", bytes));
    const std::string target = r.h().local + "/down.bin";
    auto download = [&] { return r.Get({DownloadHarness::File("down.bin", kBytes)}); };
    if (stopMidFile(PartOf(target), download)) {
        EXPECT_FALSE(fs::exists(target)) << "a stopped download shows under its final name";
        mark(PartOf(target));
        ASSERT_TRUE(r.Enter()) << r.h().TranscriptText();
        ASSERT_TRUE(download()) << r.h().TranscriptText() << r.client().fError;
        expectResumed(target);
        EXPECT_FALSE(fs::exists(PartOf(target)));
    }

    // An upload, where the protocol can go on with one.
    if (!GetParam().resumesUploads) return;
    const std::string source = r.h().root + "/up.bin";
    retrievetest::WriteFile(source, bytes);
    const std::string onServer = r.folder().local("up.bin");
    ASSERT_FALSE(onServer.empty());
    // The server's part lies beside the file until it is whole, as a download's does.
    const std::string partOnServer = r.folder().local(PartName("up.bin"));
    auto upload = [&] { return r.Put({source}, r.Path()); };
    ASSERT_TRUE(r.Enter()) << r.h().TranscriptText();
    if (stopMidFile(partOnServer, upload)) {
        EXPECT_FALSE(fs::exists(onServer)) << "a stopped upload shows under its final name";
        mark(partOnServer);
        ASSERT_TRUE(r.Enter()) << r.h().TranscriptText();
        ASSERT_TRUE(upload()) << r.h().TranscriptText() << r.client().fError;
        expectResumed(onServer);
        EXPECT_FALSE(fs::exists(partOnServer));
    }
}

// An upload writes beside the server's file and takes its place only once whole: stopped
// mid-file, it leaves the file it would replace as it was, shows nothing under the name of a
// new one, and keeps its part, which the next upload goes on from.
TEST_P(TransferRules, AStoppedUploadLeavesTheServersFileAsItWasAndResumesFromItsPart) {
    ProtocolSession& r = s();
    if (r.folder().local().empty()) GTEST_SKIP() << "the server keeps no plain files to watch while they arrive";
    constexpr std::size_t kBytes = 64u * 1024 * 1024;
    constexpr std::size_t kStopAfter = 1024 * 1024;
    const std::string bytes = retrievetest::Pattern(kBytes, 13);
    const std::string original = retrievetest::Pattern(5000, 3);
    auto sizeOf = [](const std::string& path) -> std::size_t {
        std::error_code ignored;
        const auto size = fs::file_size(path, ignored);
        return ignored ? 0 : static_cast<std::size_t>(size);
    };
    // A failed upload too: the local file shrinks on the way, so fewer bytes go than it had.
    const struct {
        const char* label;
        bool existing;
        bool fails;
    } cases[] = {{"stopped over a file to replace", true, false},
                 {"stopped, a new file", false, false},
                 {"failed over a file to replace", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A PUT declares the file's length before its body: one that shrinks on the way leaves
        // the server waiting for the rest, which is no question of where the bytes go.
        if (c.fails && !GetParam().resumesUploads) continue;
        const std::string name = c.fails ? "failed.bin" : c.existing ? "kept.bin" : "fresh.bin";
        if (c.existing) {
            ASSERT_TRUE(r.folder().writeFile(name, original));
        }
        const std::string source = r.h().root + "/" + name;
        retrievetest::WriteFile(source, bytes);
        const std::string onServer = r.folder().local(name);
        const std::string part = r.folder().local(PartName(name));
        r.h().answersFor[FtpFileExistErr] = {kAnswerYes, ""};
        ASSERT_TRUE(r.Enter()) << r.h().TranscriptText();
        bool sawPartOnly = false;
        std::thread stopper([&] {
            (void)testsupport::WaitFor([&] { return sizeOf(part) >= kStopAfter; }, kChildProgressSeconds);
            // While the bytes arrive, the name shows the old file or nothing.
            sawPartOnly = c.existing ? ReadFile(onServer) == original : !fs::exists(onServer);
            if (c.fails) truncate(source.c_str(), static_cast<off_t>(2 * kStopAfter));
            else r.client().StopThread();
        });
        const bool done = r.Put({source}, r.Path());
        stopper.join();
        r.client().ResumeThread();
        // A stop that lands on the rename ends the request while the server may still be moving
        // the whole part into place (a WebDAV MOVE over a file removes that file first): the name
        // settles on the old file, nothing, or the whole new one, never on a part of it.
        (void)testsupport::WaitFor(
            [&] {
                const std::string now = ReadFile(onServer);
                return now == bytes || (c.existing ? now == original : !fs::exists(onServer));
            },
            kChildProgressSeconds);
        if (ReadFile(onServer) == bytes) {
            // The whole file went before the stop reached it (a server that holds a PUT's
            // body elsewhere until it ends shows no part, and the stop may land on the
            // rename): it took the file's place whole.
            EXPECT_FALSE(fs::exists(part));
            continue;
        }
        EXPECT_TRUE(sawPartOnly) << "part of the file showed under its name";
        // A failed file answered to go on ends the command well; a stopped one never does.
        if (!c.fails) {
            EXPECT_FALSE(done) << r.h().TranscriptText();
        }
        if (c.existing) {
            EXPECT_TRUE(ReadFile(onServer) == original) << "the file to replace was changed";
        } else {
            EXPECT_FALSE(fs::exists(onServer)) << "a stopped upload shows under its final name";
        }
        if (c.fails || !GetParam().resumesUploads) continue;
        const std::size_t kept = sizeOf(part);
        ASSERT_GT(kept, 0u) << "the stopped upload's part is gone";
        EXPECT_TRUE(ReadFile(part) == bytes.substr(0, kept)) << "the part is not a start of the file";
        r.h().answersFor[FtpFileExistErr] = {kAnswerResume, ""};
        ASSERT_TRUE(r.Enter()) << r.h().TranscriptText();
        ASSERT_TRUE(r.Put({source}, r.Path())) << r.h().TranscriptText() << r.client().fError;
        EXPECT_TRUE(ReadFile(onServer) == bytes) << "the resumed file is not the local one";
        EXPECT_FALSE(fs::exists(part));
    }
}


// A few items ask the server about their own names, not a listing of the destination: into a
// folder that may be written but not listed (a drop folder), a taken name is still asked about
// and kept when the answer is No, and a free one is sent.
TEST_P(TransferRules, AnUploadIntoAFolderThatCannotBeListedStillAsksAboutATakenName) {
    ProtocolSession& r = s();
    const std::string drop = r.folder().local("drop");
    if (drop.empty()) GTEST_SKIP() << "the server keeps no plain files whose modes shut a listing out";
    ASSERT_TRUE(r.folder().makeFolder("drop"));
    ASSERT_TRUE(r.folder().writeFile("drop/taken.bin", "the server's own bytes"));
    const std::string taken = r.h().root + "/taken.bin";
    const std::string fresh = r.h().root + "/fresh.bin";
    retrievetest::WriteFile(taken, "the local bytes of taken.bin");
    retrievetest::WriteFile(fresh, "the local bytes of fresh.bin");
    fs::permissions(drop, fs::perms::owner_write | fs::perms::owner_exec | fs::perms::group_write |
                              fs::perms::group_exec | fs::perms::others_write | fs::perms::others_exec);
    r.h().answersFor[FtpFileExistErr] = {kAnswerNo, ""};
    const bool sent = r.Put({taken, fresh}, r.Path("drop"));
    fs::permissions(drop, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    EXPECT_TRUE(sent) << r.h().TranscriptText() << r.client().fError;
    EXPECT_EQ(r.h().AskedCodes(), (std::vector<int>{FtpSetSize2, FtpFileExistErr})) << r.h().TranscriptText();
    EXPECT_EQ(ReadFile(drop + "/taken.bin"), "the server's own bytes");
    EXPECT_EQ(ReadFile(drop + "/fresh.bin"), "the local bytes of fresh.bin");
}

// A text upload asks about a taken name in the text type and sends in it: the question's SIZE,
// which some servers answer only in binary, leaves the type the upload chose, so the file sent
// over the taken name arrives as the same file sent under a free one.
TEST_P(TransferRules, ATextUploadOverATakenNameAsksAndArrivesAsText) {
    ProtocolSession& r = s();
    ASSERT_TRUE(r.folder().writeFile("text/notes.txt", "the server's old notes"));
    CFileInfoList list;
    auto* header = new FileInfoClass();
    header->name = r.Path("text").c_str();
    header->attributes = 0x100;
    header->size = 3;  // text
    list.Add(header);
    for (const char* name : {"notes.txt", "fresh.txt"}) {
        const std::string local = r.h().root + "/" + name;
        retrievetest::WriteFile(local, "one\ntwo\n");
        const plat::FSSpec spec{1, local};
        auto* entry = new FileInfoClass(&spec, name, 8, 0, static_cast<const plat::UTCDateTime*>(nullptr), nullptr, 0);
        entry->displayName = CString(plat::UString::FromUTF8(name).value_or(plat::UString()));
        list.Add(entry);
    }
    r.h().answersFor[FtpFileExistErr] = {kAnswerYes, ""};
    bool sent = false;
    r.h().Run([&] {
        testsupport::LoadList(r.client(), cmdPutFiles, list);
        sent = r.client().PutFiles(false);
    });
    EXPECT_TRUE(sent) << r.h().TranscriptText() << r.client().fError;
    EXPECT_EQ(r.h().AskedCodes(), (std::vector<int>{FtpSetSize2, FtpFileExistErr})) << r.h().TranscriptText();
    const std::map<std::string, std::string> arrived = r.folder().tree("text");
    ASSERT_EQ(arrived.size(), 2u);
    EXPECT_NE(arrived.at("fresh.txt"), "the server's old notes");
    EXPECT_EQ(arrived.at("notes.txt"), arrived.at("fresh.txt"));
}

// A queued download row names one file by its whole path; the file is asked about by its name,
// not found in a listing of its folder, and arrives with the server's bytes and mode; a name
// that is not there fails the row and leaves nothing.
TEST_P(TransferRules, AQueuedRowFetchesAFileByItsPathWithTheServersMode) {
    ProtocolSession& r = s();
    constexpr std::uint32_t kHeaderFullPath = 0x20;
    const struct {
        const char* name;
        bool there;
    } cases[] = {{"plain.bin", true}, {"with space.bin", true}, {"none.bin", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = std::string("the bytes of ") + c.name;
        if (c.there) {
            ASSERT_TRUE(r.folder().writeFile(std::string("row/") + c.name, bytes));
        }
        ASSERT_TRUE(r.folder().writeFile("row/sibling.bin", "another file of the folder"));
        const bool modes = GetParam().modes && r.client().Features().modes && !r.folder().local().empty();
        if (modes && c.there) {
            ASSERT_EQ(::chmod(r.folder().local(std::string("row/") + c.name).c_str(), 0750), 0);
        }
        const bool done = r.Get({DownloadHarness::File(r.Path(std::string("row/") + c.name), 0)}, kHeaderFullPath);
        const std::string local = r.h().local + "/" + c.name;
        if (!c.there) {
            EXPECT_FALSE(done);
            EXPECT_EQ(r.client().fError, FtpFileIncompl);
            EXPECT_FALSE(fs::exists(local));
            continue;
        }
        ASSERT_TRUE(done) << r.h().TranscriptText() << r.client().fError;
        EXPECT_EQ(ReadFile(local), bytes);
        EXPECT_FALSE(fs::exists(r.h().local + "/sibling.bin"));
        if (!modes) continue;
        struct stat info {};
        ASSERT_EQ(::stat(local.c_str(), &info), 0);
        const unsigned mask = CMacFS::ProcessUmask();
        EXPECT_EQ(info.st_mode & 0777, (0750u & ~mask) | 0600u) << std::oct << info.st_mode;
    }
}

// The size pass and the removal go down a tree through the one folder walk: on every protocol the
// tree counts its bytes and files whole and goes whole, empty folders included.
TEST_P(TransferRules, ATreeIsCountedAndRemovedWholeOnEveryProtocol) {
    ProtocolSession& r = s();
    ASSERT_TRUE(r.folder().writeFile("gone/a.txt", "abc"));
    ASSERT_TRUE(r.folder().writeFile("gone/sub/b.bin", "bytes"));
    ASSERT_TRUE(r.folder().writeFile("gone/sub/deeper/c.txt", "seven b"));
    ASSERT_TRUE(r.folder().makeFolder("gone/empty"));
    ASSERT_TRUE(r.Enter()) << r.h().TranscriptText();
    const std::optional<FileInfoClass> listed = r.Listed("gone");
    ASSERT_TRUE(listed) << r.h().TranscriptText();
    CFileInfoList list;
    list.Add(new FileInfoClass(*listed));
    bool complete = true;
    unsigned long long total = 0;
    r.h().Run([&] { total = r.client().GetTotalFilesSize(&list, 0, &complete, nullptr, nullptr, nullptr, nullptr); });
    EXPECT_TRUE(complete) << r.h().TranscriptText();
    EXPECT_EQ(total, 15u);
    EXPECT_EQ(r.client().FilesFound(), 3);
    bool removed = false;
    r.h().Run([&] { removed = r.client().RemoveFullDirectory("gone"); });
    EXPECT_TRUE(removed) << r.h().TranscriptText() << r.client().fError;
    EXPECT_FALSE(r.folder().exists("gone"));
}

// A kept part whose last bytes no longer match the file cannot be continued: the answer Replace
// fetches the whole file again from its start, whatever the protocol.
TEST_P(TransferRules, AResumeOverAChangedPartIsReplacedWithTheWholeFileWhenAsked) {
    ProtocolSession& r = s();
    constexpr std::size_t kBytes = 64u * 1024 * 1024;
    constexpr std::size_t kStopAfter = 1024 * 1024;
    const std::string bytes = retrievetest::Pattern(kBytes, 11);
    auto sizeOf = [](const std::string& path) -> std::size_t {
        std::error_code ignored;
        const auto size = fs::file_size(path, ignored);
        return ignored ? 0 : static_cast<std::size_t>(size);
    };
    ASSERT_TRUE(r.folder().writeFile("again.bin", bytes));
    const std::string target = r.h().local + "/again.bin";
    const std::string part = PartOf(target);
    auto download = [&] { return r.Get({DownloadHarness::File("again.bin", kBytes)}); };
    std::thread stopper([&] {
        (void)testsupport::WaitFor([&] { return sizeOf(part) >= kStopAfter; }, kChildProgressSeconds);
        r.client().StopThread();
    });
    const bool done = download();
    stopper.join();
    r.client().ResumeThread();
    if (done) GTEST_SKIP() << "the whole file went before the stop reached it";
    const std::size_t kept = sizeOf(part);
    ASSERT_GT(kept, 0u);
    {
        // The last byte of the part, inside the bytes a resume compares again.
        std::fstream file(part, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(static_cast<std::streamoff>(kept - 1));
        file.put(static_cast<char>(~bytes[kept - 1]));
    }
    r.h().answersFor[FtpFileExistErr] = {kAnswerResume, ""};
    r.h().answersFor[FtpResumeDiffErr] = {kAnswerYes, ""};
    ASSERT_TRUE(r.Enter()) << r.h().TranscriptText();
    EXPECT_TRUE(download()) << r.h().TranscriptText() << r.client().fError;
    EXPECT_TRUE(ReadFile(target) == bytes) << "the file is not the server's";
    EXPECT_FALSE(fs::exists(part));
}

INSTANTIATE_TEST_SUITE_P(Protocols, TransferRules, ::testing::ValuesIn(rules::Protocols()), rules::RowName);

// A name beginning with "." that the server holds is asked about however the destination is
// searched, though some servers list such names only when asked to: an upload of enough items to
// take one listing of the folder, and a folder's upload, which lists each level. Skip keeps the
// server's bytes; Replace sends the local ones.
class HiddenNames : public TransferRules {};

constexpr const char* kHiddenName = ".htaccess";
constexpr const char* kServersHidden = "the server's hidden bytes";
constexpr const char* kLocalHidden = "the local hidden bytes";
// Enough items that the upload takes one listing of its destination, not a question per name.
constexpr int kListedItems = 9;

TEST_P(HiddenNames, AnUploadOfManyItemsAsksAboutAHiddenNameTheServerHolds) {
    const struct {
        int answer;
        const char* arrives;
    } cases[] = {{kAnswerNo, kServersHidden}, {kAnswerYes, kLocalHidden}};
    ProtocolSession& r = s();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        const std::string folder = "many" + std::to_string(c.answer);
        const std::string local = r.h().root + "/" + folder;
        fs::create_directories(local);
        ASSERT_TRUE(r.folder().writeFile(folder + "/" + kHiddenName, kServersHidden));
        std::vector<std::string> items{local + "/" + kHiddenName};
        retrievetest::WriteFile(items.front(), kLocalHidden);
        for (int i = 1; i < kListedItems; ++i) {
            items.push_back(local + "/f" + std::to_string(i) + ".txt");
            retrievetest::WriteFile(items.back(), "local " + std::to_string(i));
        }
        r.h().answersFor[FtpFileExistErr] = {c.answer, ""};
        r.h().asked.clear();
        EXPECT_TRUE(r.Put(items, r.Path(folder))) << r.h().TranscriptText() << r.client().fError;
        const std::map<std::string, std::string> arrived = r.folder().tree(folder);
        ASSERT_EQ(arrived.size(), static_cast<std::size_t>(kListedItems)) << r.h().TranscriptText();
        EXPECT_EQ(arrived.at(kHiddenName), c.arrives) << r.h().TranscriptText();
        EXPECT_EQ(arrived.at("f1.txt"), "local 1");
        const std::vector<int> asked = r.h().AskedCodes();
        EXPECT_EQ(std::count(asked.begin(), asked.end(), FtpFileExistErr), 1) << r.h().TranscriptText();
        // The other names are answered by the listing alone: no question of their own.
        EXPECT_EQ(r.h().TranscriptText().find("SIZE f"), std::string::npos) << r.h().TranscriptText();
    }
}

// A folder sends its "." names under the preference for hidden items; the session's listings may
// still leave them out (the preference came on after the log-in, or the server refused "-la").
TEST_P(HiddenNames, AFolderUploadAsksAboutAHiddenNameTheServerHoldsAtEachLevel) {
    const struct {
        int answer;
        const char* arrives;
    } cases[] = {{kAnswerNo, kServersHidden}, {kAnswerYes, kLocalHidden}};
    ProtocolSession& r = s();
    plat::UserDefaults store(r.h().root + "/Defaults.plist");
    NPrefs prefs(store);
    prefs.SetShowPer(true);
    r.client().TakePreferences();
    r.client().SetShowPermissions(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        const std::string into = "into" + std::to_string(c.answer);
        const std::string local = r.h().root + "/" + into + "/site";
        fs::create_directories(local + "/inner");
        for (const char* level : {"", "inner/"}) {
            const std::string name = std::string(level) + kHiddenName;
            ASSERT_TRUE(r.folder().writeFile(into + "/site/" + name, kServersHidden));
            retrievetest::WriteFile(local + "/" + name, kLocalHidden);
            retrievetest::WriteFile(local + "/" + level + "plain.txt", "plain");
        }
        r.h().answersFor[FtpFileExistErr] = {c.answer, ""};
        r.h().asked.clear();
        EXPECT_TRUE(r.Put({local}, r.Path(into))) << r.h().TranscriptText() << r.client().fError;
        const std::map<std::string, std::string> arrived = r.folder().tree(into + "/site");
        for (const std::string& name : {std::string(kHiddenName), std::string("inner/") + kHiddenName}) {
            ASSERT_TRUE(arrived.count(name)) << name << r.h().TranscriptText();
            EXPECT_EQ(arrived.at(name), c.arrives) << name << r.h().TranscriptText();
        }
        EXPECT_EQ(arrived.at("inner/plain.txt"), "plain");
        const std::vector<int> asked = r.h().AskedCodes();
        EXPECT_EQ(std::count(asked.begin(), asked.end(), FtpFileExistErr), 2) << r.h().TranscriptText();
    }
}

// A batch stopped part way left the part of a file (a hidden name) that the resume table holds as
// unfinished: the batch sent again goes on from that part, though the listing leaves it out. The
// part's bytes are marked, so what arrives shows whether the upload went on from them.
TEST_P(HiddenNames, AManyItemUploadGoesOnFromTheHiddenPartItsStoppedRunLeft) {
    if (!GetParam().resumesUploads) GTEST_SKIP() << GetParam().name << " always sends a whole file";
    ProtocolSession& r = s();
    const std::string local = r.h().root + "/batch";
    fs::create_directories(local);
    std::vector<std::string> items;
    for (int i = 0; i < kListedItems; ++i) {
        items.push_back(local + "/f" + std::to_string(i) + ".txt");
        retrievetest::WriteFile(items.back(), "local " + std::to_string(i));
    }
    const std::string stopped = items[3];
    const std::string whole(4000, 'L');
    const std::string held(1000, 'P');
    retrievetest::WriteFile(stopped, whole);
    ASSERT_TRUE(r.folder().writeFile(std::string("batch/") + PartName("f3.txt"), held));
    r.h().rows->rows.emplace_back(stopped, ResumeTableService::kStopped);
    r.h().answersFor[FtpFileExistErr] = {kAnswerResume, ""};
    EXPECT_TRUE(r.Put(items, r.Path("batch"), 0, true)) << r.h().TranscriptText() << r.client().fError;
    const std::map<std::string, std::string> arrived = r.folder().tree("batch");
    ASSERT_EQ(arrived.size(), static_cast<std::size_t>(kListedItems)) << r.h().TranscriptText();
    EXPECT_EQ(arrived.at("f3.txt"), held + whole.substr(held.size())) << r.h().TranscriptText();
    EXPECT_EQ(arrived.at("f4.txt"), "local 4");
}

INSTANTIATE_TEST_SUITE_P(Protocols, HiddenNames, ::testing::ValuesIn(rules::ProtocolsAndFtpServers()), rules::RowName);
INSTANTIATE_TEST_SUITE_P(Protocols, LinkSizes, ::testing::ValuesIn(rules::ProtocolsAndFtpServers()), rules::RowName);

// ---- Hostile servers

TEST_P(HostileRules, AShortFileIsAnErrorAndItsPartStaysForAResume) {
    auto peer = GetParam().hostileFile(rules::EHostileFile::kShort);
    auto h = Harness();
    ASSERT_TRUE(peer->Open(*h)) << h->TranscriptText();
    EXPECT_FALSE(h->Get({DownloadHarness::File("data.bin", rules::kAnnouncedSize)}));
    EXPECT_EQ(h->client->fError, FtpRecvDataErr) << h->TranscriptText();
    const std::string part = PartOf(h->local + "/data.bin");
    EXPECT_EQ(ReadFile(part), rules::HostileBytes(rules::kSentBytes));
    EXPECT_FALSE(fs::exists(h->local + "/data.bin")) << "a part shows under the final name";
    EXPECT_EQ(h->segments->saved.count(part), 1u) << "no resume record";
    EXPECT_NE(h->rows->Find(h->local + "/data.bin"), ResumeTableService::kDone);
}

// A server that sends less than the file, more than it, or stops sending: the file the user
// chose to replace stays as it was, byte for byte.
TEST_P(HostileRules, AFailedDownloadOverAFileToReplaceLeavesThatFileAsItWas) {
    const struct {
        const char* label;
        rules::EHostileFile kind;
        unsigned long long announced;
    } cases[] = {{"short", rules::EHostileFile::kShort, rules::kAnnouncedSize},
                 {"endless", rules::EHostileFile::kEndless, rules::kSentBytes},
                 {"hung, then stopped", rules::EHostileFile::kHung, rules::kAnnouncedSize}};
    const std::string original = retrievetest::Pattern(5000, 7);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto peer = GetParam().hostileFile(c.kind);
        auto h = Harness();
        ASSERT_TRUE(peer->Open(*h)) << h->TranscriptText();
        const std::string target = h->local + "/data.bin";
        retrievetest::WriteFile(target, original);
        h->answersFor[FtpFileExistErr] = {kAnswerYes, ""};
        std::thread stopper;
        if (c.kind == rules::EHostileFile::kHung)
            stopper = std::thread([&] {
                (void)testsupport::WaitFor([&] {
                    std::error_code ignored;
                    return fs::file_size(PartOf(target), ignored) == rules::kSentBytes;
                });
                h->client->StopThread();
            });
        EXPECT_FALSE(h->Get({DownloadHarness::File("data.bin", c.announced)})) << h->TranscriptText();
        if (stopper.joinable()) stopper.join();
        h->client->ResumeThread();
        EXPECT_TRUE(ReadFile(target) == original) << "the file to replace was changed";
    }
}

TEST_P(HostileRules, MoreBytesThanTheFileHoldsEndTheDownloadWithAnError) {
    auto peer = GetParam().hostileFile(rules::EHostileFile::kEndless);
    auto h = Harness();
    ASSERT_TRUE(peer->Open(*h)) << h->TranscriptText();
    const double took = Timed([&] { EXPECT_FALSE(h->Get({DownloadHarness::File("data.bin", rules::kSentBytes)})); });
    EXPECT_EQ(h->client->fError, FtpRecvDataErr);
    EXPECT_LT(took, kHangSeconds) << h->TranscriptText();
    EXPECT_NE(h->TranscriptText().find("sent more than the 100 bytes"), std::string::npos) << h->TranscriptText();
    // Nothing beyond the announced size reached the disk.
    std::error_code ignored;
    EXPECT_LE(fs::file_size(PartOf(h->local + "/data.bin"), ignored), rules::kSentBytes);
    EXPECT_FALSE(fs::exists(h->local + "/data.bin"));
}

TEST_P(HostileRules, AStopEndsAHungTransferAtOnce) {
    auto peer = GetParam().hostileFile(rules::EHostileFile::kHung);
    auto h = Harness();
    ASSERT_TRUE(peer->Open(*h)) << h->TranscriptText();
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        // Once the transfer hangs with its first bytes written, the user stops it.
        (void)testsupport::WaitFor([&] {
            std::error_code ignored;
            return fs::file_size(PartOf(h->local + "/data.bin"), ignored) == rules::kSentBytes;
        });
        h->client->StopThread();
        stopped = true;
    });
    const double took = Timed([&] { EXPECT_FALSE(h->Get({DownloadHarness::File("data.bin", rules::kAnnouncedSize)})); });
    stopper.join();
    EXPECT_TRUE(stopped);
    EXPECT_LT(took, kHangSeconds) << h->TranscriptText();
    // Never success: WebDAV and S3 report the user's stop itself, the others the walk's abort.
    EXPECT_EQ(h->client->fError, GetParam().stopError) << h->TranscriptText();
    h->client->ResumeThread();
}

TEST_P(HostileRules, AnEndlessTreeEndsAtTheDepthLimitWithItsOwnError) {
    auto peer = GetParam().endlessTree();
    auto h = Harness();
    ASSERT_TRUE(peer->Open(*h)) << h->TranscriptText();
    EXPECT_FALSE(h->Get({DownloadHarness::Folder("a")}));
    EXPECT_EQ(h->client->fError, FtpCdListErr) << h->TranscriptText();
    EXPECT_NE(h->TranscriptText().find(kTooDeep), std::string::npos);
    int depth = 0;
    for (fs::path folder = h->local; fs::is_directory(folder / "a"); folder /= "a") ++depth;
    EXPECT_EQ(depth, CRemoteWalkLevel::kDepthLimit);
}

INSTANTIATE_TEST_SUITE_P(Protocols, HostileRules, ::testing::ValuesIn(rules::Protocols()), rules::RowName);

}  // namespace
