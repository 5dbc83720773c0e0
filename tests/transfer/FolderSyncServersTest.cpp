// Folder synchronisation against the real vsftpd: a local folder and a
// server folder with planted differences (each reason once, nested
// folders, names with blanks and non-ASCII letters) give the recorded rows
// and reasons each set of options asks for; carrying out the plan leaves
// the trees differing only in what the options left out, and a second
// comparison plans nothing. A step that fails stays in the plan, a stopped
// run leaves no part of a file under its name, and the next run finishes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/ServerFolder.h"
#include "support/TestServers.h"
#include "transfer/SynchroHarness.h"

namespace {

namespace fs = std::filesystem;
using synchrotest::StoppingClient;
using synchrotest::SyncHarness;
using EDirection = SSynchroOptions::EDirection;

// Every planted file is dated from here (within the last half year, so the
// listing shows its time of day).
const std::time_t kBase = std::time(nullptr) - 86400;
constexpr std::time_t kTwoHours = 7200;

std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void SetTime(const std::string& path, std::time_t when) {
    const timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

void WriteLocal(const std::string& root, const std::string& relative, const std::string& bytes, std::time_t when) {
    const fs::path path = fs::path(root) / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    SetTime(path.string(), when);
}

void WriteRemote(testsupport::ServerFolder& folder, const std::string& relative, const std::string& bytes,
                 std::time_t when) {
    ASSERT_TRUE(folder.writeFile(relative, bytes)) << folder.error();
    SetTime(folder.local(relative), when);
}

// The planted trees: one item for each reason, and one that is the same.
void Plant(testsupport::ServerFolder& remote, const std::string& local) {
    WriteRemote(remote, "same.txt", "same", kBase);
    WriteLocal(local, "same.txt", "same", kBase);
    WriteRemote(remote, "folder with blanks/newer \xC3\xA4.txt", "remote new", kBase + kTwoHours);
    WriteLocal(local, "folder with blanks/newer \xC3\xA4.txt", "local old", kBase);
    WriteRemote(remote, "folder with blanks/older \xC3\xB6.txt", "remote old", kBase - kTwoHours);
    WriteLocal(local, "folder with blanks/older \xC3\xB6.txt", "local new", kBase);
    WriteRemote(remote, "folder with blanks/deep/remote only \xC3\xBC.txt", "remote", kBase);
    fs::create_directories(fs::path(local) / "folder with blanks/deep");
    WriteRemote(remote, "remote folder/inner/x.txt", "x", kBase);
    ASSERT_TRUE(remote.makeFolder("empty remote")) << remote.error();
    WriteLocal(local, "lone local.txt", "lone", kBase);
    WriteLocal(local, "local folder/y.txt", "y", kBase);
    // The same date: only a comparison by size tells them apart.
    WriteRemote(remote, "size differs.bin", "12345", kBase);
    WriteLocal(local, "size differs.bin", "123", kBase);
}

// What `diff -r` reports: the topmost item only one side holds, and every
// file whose bytes differ.
void Differences(const fs::path& a, const fs::path& b, const std::string& relative, std::set<std::string>* out) {
    std::set<std::string> names;
    for (const fs::path& side : {a, b})
        for (const auto& entry : fs::directory_iterator(side / relative)) names.insert(entry.path().filename().string());
    for (const std::string& name : names) {
        const std::string item = relative.empty() ? name : relative + "/" + name;
        const fs::path left = a / item;
        const fs::path right = b / item;
        if (!fs::exists(fs::symlink_status(left)) || !fs::exists(fs::symlink_status(right)) ||
            fs::is_directory(left) != fs::is_directory(right)) {
            out->insert(item);
        } else if (fs::is_directory(left)) {
            Differences(a, b, item, out);
        } else if (ReadWhole(left) != ReadWhole(right)) {
            out->insert(item);
        }
    }
}

std::set<std::string> Differences(const std::string& a, const std::string& b) {
    std::set<std::string> out;
    Differences(a, b, "", &out);
    return out;
}

// The recorded FILES rows as "relative path: reason".
std::set<std::string> Recorded(SyncHarness& h, const testsupport::ServerFolder& folder) {
    std::set<std::string> rows;
    const std::string prefix = folder.remote() + "/";
    for (const SynchroDatabase::SFile& file : h.Database().Files()) {
        const std::string relative =
            file.fullName.rfind(prefix, 0) == 0 ? file.fullName.substr(prefix.size()) : file.fullName;
        rows.insert(relative + ": " + std::to_string(file.because));
    }
    return rows;
}

struct SOptionCase {
    const char* label;
    EDirection direction;
    bool removeLone;
    bool sizeOnly;
    bool subfolders;
    std::set<std::string> recorded;     // FILES rows after the first comparison
    std::set<std::string> leftAlone;    // what still differs once the plan ran
};

const std::string kNewer = "folder with blanks/newer \xC3\xA4.txt";
const std::string kOlder = "folder with blanks/older \xC3\xB6.txt";
const std::string kRemoteOnly = "folder with blanks/deep/remote only \xC3\xBC.txt";

const SOptionCase kOptionCases[] = {
    {"down", EDirection::kDownload, false, false, true,
     {"folder with blanks: 2", kNewer + ": 2", "folder with blanks/deep: 1", kRemoteOnly + ": 1", "remote folder: 1",
      "remote folder/inner: 1", "remote folder/inner/x.txt: 1", "empty remote: 1"},
     {kOlder, "lone local.txt", "local folder", "size differs.bin"}},
    {"down, deleting", EDirection::kDownload, true, false, true,
     {"folder with blanks: 2", kNewer + ": 2", "folder with blanks/deep: 1", kRemoteOnly + ": 1", "remote folder: 1",
      "remote folder/inner: 1", "remote folder/inner/x.txt: 1", "empty remote: 1", "lone local.txt: 5",
      "local folder: 5"},
     {kOlder, "size differs.bin"}},
    {"up", EDirection::kUpload, false, false, true,
     {"folder with blanks: 3", kOlder + ": 3", "lone local.txt: 5", "local folder: 5"},
     {kNewer, kRemoteOnly, "remote folder", "empty remote", "size differs.bin"}},
    // A folder only the server holds goes whole: nothing inside it is listed.
    {"up, deleting", EDirection::kUpload, true, false, true,
     {"folder with blanks: 6", kOlder + ": 3", "folder with blanks/deep: 1", kRemoteOnly + ": 1", "remote folder: 1",
      "empty remote: 1", "lone local.txt: 5", "local folder: 5"},
     {kNewer, "size differs.bin"}},
    {"both", EDirection::kBoth, false, false, true,
     {"folder with blanks: 6", kNewer + ": 2", kOlder + ": 3", "folder with blanks/deep: 1", kRemoteOnly + ": 1",
      "remote folder: 1", "remote folder/inner: 1", "remote folder/inner/x.txt: 1", "empty remote: 1",
      "lone local.txt: 5", "local folder: 5"},
     {"size differs.bin"}},
    // Sizes that differ are stored as newer on the server, whose copy is kept.
    {"both, by size", EDirection::kBoth, false, true, true,
     {"folder with blanks: 2", kNewer + ": 2", kOlder + ": 2", "folder with blanks/deep: 1", kRemoteOnly + ": 1",
      "remote folder: 1", "remote folder/inner: 1", "remote folder/inner/x.txt: 1", "empty remote: 1",
      "lone local.txt: 5", "local folder: 5", "size differs.bin: 2"},
     {}},
    // Without folders only the top folder's own files take part.
    {"both, no folders", EDirection::kBoth, false, false, false,
     {"lone local.txt: 5"},
     {kNewer, kOlder, kRemoteOnly, "remote folder", "empty remote", "local folder", "size differs.bin"}},
};

class FolderSyncServers : public ::testing::Test {
protected:
    void SetUp() override {
        OSTREL_REQUIRE_SERVER("vsftpd");
        server_ = *testsupport::FindTestServer("vsftpd");
    }
    testsupport::TestServer server_;
};

// Every option case on `server`: the rows it records, what the plan leaves alone, and nothing
// to do the second time.
void RunOptionCases(const testsupport::TestServer& server) {
    for (const SOptionCase& c : kOptionCases) {
        SCOPED_TRACE(c.label);
        testsupport::ServerFolder remote(server, "sync-options");
        ASSERT_TRUE(remote.ok()) << remote.error();
        SyncHarness h;
        Plant(remote, h.local);
        ASSERT_TRUE(h.Open(server)) << h.TranscriptText();
        SSynchroOptions options = SSynchroOptions::For(c.direction, c.removeLone);
        options.sizeOnly = c.sizeOnly;
        options.subfolders = c.subfolders;

        ASSERT_TRUE(h.Compare(remote.remote(), options)) << h.TranscriptText();
        EXPECT_EQ(Recorded(h, remote), c.recorded);
        ASSERT_TRUE(h.Execute()) << "error " << h.client->fError << "\n" << h.TranscriptText();
        EXPECT_EQ(Differences(h.local, remote.local()), c.leftAlone);
        EXPECT_TRUE(h.Plan().empty());

        ASSERT_TRUE(h.Compare(remote.remote(), options)) << h.TranscriptText();
        EXPECT_EQ(Recorded(h, remote), std::set<std::string>{}) << "a second comparison finds nothing to do";
        EXPECT_TRUE(h.Plan().empty());
    }
}

TEST_F(FolderSyncServers, EachSetOfOptionsRecordsItsReasonsAndLeavesOnlyWhatItExcluded) {
    RunOptionCases(server_);
}

// The folders' CWD, PRET and PASV, a download's SIZE, PRET and PASV and an upload's RNFR and
// RNTO go out together: the servers that read them so (pure-ftpd wants PRET) give the same rows
// and trees.
class FolderSyncOtherServers : public ::testing::TestWithParam<const char*> {};

TEST_P(FolderSyncOtherServers, EachSetOfOptionsRecordsTheSameReasonsAndLeavesTheSameItems) {
    OSTREL_REQUIRE_SERVER(GetParam());
    RunOptionCases(*testsupport::FindTestServer(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Servers, FolderSyncOtherServers, ::testing::Values("pureftpd", "proftpd"),
                         [](const auto& info) { return std::string(info.param); });

// In mode 3 the remote deletions run in the upload pass, in name order, and
// again, inside out, in the last pass; the uploads wait for another mode.
TEST_F(FolderSyncServers, InModeThreeRemoteDeletionsTakeTheUploadPass) {
    testsupport::ServerFolder remote(server_, "sync-mode3");
    ASSERT_TRUE(remote.ok()) << remote.error();
    SyncHarness h;
    WriteRemote(remote, "gone/1.txt", "1", kBase);
    WriteRemote(remote, "gone/sub/2.txt", "2", kBase);
    WriteRemote(remote, "kept/3.txt", "3", kBase);
    fs::create_directories(fs::path(h.local) / "kept");
    WriteLocal(h.local, "kept/new.txt", "new", kBase);
    ASSERT_TRUE(h.Open(server_));
    SSynchroOptions options = SSynchroOptions::For(EDirection::kUpload, true);
    options.mode = SSynchroOptions::kModeEarlyRemoteDeletion;
    ASSERT_TRUE(h.Compare(remote.remote(), options));
    ASSERT_TRUE(h.Execute()) << "error " << h.client->fError << "\n" << h.TranscriptText();
    EXPECT_FALSE(fs::exists(remote.local("gone")));
    EXPECT_FALSE(fs::exists(remote.local("kept/3.txt")));
    EXPECT_FALSE(fs::exists(remote.local("kept/new.txt")));
    const std::vector<SynchroDatabase::SAction> plan = h.Plan();
    ASSERT_EQ(plan.size(), 1u);
    EXPECT_EQ(plan[0].action, SynchroDatabase::kUploadFile);
}

// The total is announced once, before any step: the bytes of every planned
// download and file upload.
TEST_F(FolderSyncServers, ThePlannedBytesAreAnnouncedFirstAndAnEmptyPlanAnnouncesNone) {
    testsupport::ServerFolder remote(server_, "sync-total");
    ASSERT_TRUE(remote.ok()) << remote.error();
    SyncHarness h;
    WriteRemote(remote, "a/down.bin", std::string(3000, 'd'), kBase);
    WriteLocal(h.local, "a/up.bin", std::string(500, 'u'), kBase);
    ASSERT_TRUE(h.Open(server_));
    ASSERT_TRUE(h.Compare(remote.remote(), SSynchroOptions::For(EDirection::kBoth, false)));
    ASSERT_TRUE(h.Execute()) << "error " << h.client->fError << "\n" << h.TranscriptText();
    ASSERT_EQ(h.asked.size(), 1u);
    EXPECT_EQ(h.asked[0].code, FtpSetSize);
    EXPECT_EQ(h.asked[0].total, 3500u);
    EXPECT_TRUE(Differences(h.local, remote.local()).empty());

    h.asked.clear();
    ASSERT_TRUE(h.Compare(remote.remote(), SSynchroOptions::For(EDirection::kBoth, false)));
    ASSERT_TRUE(h.Execute());
    ASSERT_EQ(h.asked.size(), 1u);
    EXPECT_EQ(h.asked[0].total, 0u);
}

// Uploads to one remote folder go as one upload command; the next folder
// sends the batch before it.
TEST_F(FolderSyncServers, UploadsAreSentOncePerRemoteFolder) {
    class CountingClient : public CFtpSession {
    public:
        bool PutFiles(bool all) override {
            FileInfoClass* header = nullptr;
            int index = 0;
            std::string line;
            if (ParamList() && const_cast<CFileInfoList*>(ParamList())->Get(header, index)) line = header->name.str();
            line += " " + std::to_string(ParamList() ? ParamList()->GetCount() - 1 : 0);
            uploads.push_back(line);
            return ZIziClient::PutFiles(all);
        }
        std::vector<std::string> uploads;
    };
    testsupport::ServerFolder remote(server_, "sync-batches");
    ASSERT_TRUE(remote.ok()) << remote.error();
    auto client = std::make_shared<CountingClient>();
    SyncHarness h(client);
    ASSERT_TRUE(remote.makeFolder("a")) << remote.error();
    ASSERT_TRUE(remote.makeFolder("b")) << remote.error();
    for (const char* name : {"a/1", "a/2", "a/3", "b/1", "b/2"}) WriteLocal(h.local, name, name, kBase);
    ASSERT_TRUE(h.Open(server_));
    ASSERT_TRUE(h.Compare(remote.remote(), SSynchroOptions::For(EDirection::kUpload, false)));
    ASSERT_TRUE(h.Execute()) << "error " << h.client->fError << "\n" << h.TranscriptText();
    EXPECT_EQ(client->uploads, (std::vector<std::string>{remote.remote("a") + " 3", remote.remote("b") + " 2"}));
    EXPECT_TRUE(Differences(h.local, remote.local()).empty());
}

struct SFailureCase {
    const char* label;
    EDirection direction;
    bool removeLone;
    const char* locked;     // the server folder whose permissions refuse the step
    mode_t lockedMode;
    int stuckAction;        // the step that stays in the plan
};

// A refused download, upload or deletion fails the run and stays in the
// plan; nothing of it reads as done.
TEST_F(FolderSyncServers, AStepTheServerRefusesStaysInThePlanAndFailsTheRun) {
    const SFailureCase cases[] = {
        {"download", EDirection::kDownload, false, "locked/file.txt", 0000, SynchroDatabase::kDownload},
        {"upload", EDirection::kUpload, false, "locked", 0555, SynchroDatabase::kUploadFile},
        {"remote deletion", EDirection::kUpload, true, "locked", 0555, SynchroDatabase::kDeleteRemote},
    };
    for (const SFailureCase& c : cases) {
        SCOPED_TRACE(c.label);
        testsupport::ServerFolder remote(server_, "sync-refused");
        ASSERT_TRUE(remote.ok()) << remote.error();
        SyncHarness h;
        if (c.stuckAction == SynchroDatabase::kUploadFile) {
            ASSERT_TRUE(remote.makeFolder("locked"));
            WriteLocal(h.local, "locked/file.txt", "local", kBase);
        } else {
            WriteRemote(remote, "locked/file.txt", "remote", kBase);
            fs::create_directories(fs::path(h.local) / "locked");
        }
        ASSERT_EQ(chmod(remote.local(c.locked).c_str(), c.lockedMode), 0);
        ASSERT_TRUE(h.Open(server_));
        ASSERT_TRUE(h.Compare(remote.remote(), SSynchroOptions::For(c.direction, c.removeLone)));
        EXPECT_FALSE(h.Execute());
        EXPECT_NE(h.client->fError, FtpNoErr);
        const std::vector<SynchroDatabase::SAction> plan = h.Plan();
        ASSERT_EQ(plan.size(), 1u);
        EXPECT_EQ(plan[0].action, c.stuckAction);
        // No copy, whole or part, under the file's own name, and no part left beside it.
        if (c.stuckAction == SynchroDatabase::kDownload) {
            EXPECT_FALSE(fs::exists(fs::path(h.local) / "locked/file.txt"));
            EXPECT_TRUE(fs::is_empty(fs::path(h.local) / "locked"));
        }
        if (c.stuckAction == SynchroDatabase::kUploadFile) {
            EXPECT_FALSE(fs::exists(remote.local("locked/file.txt")));
        }
        if (c.stuckAction == SynchroDatabase::kDeleteRemote) {
            EXPECT_TRUE(fs::exists(remote.local("locked/file.txt")));
        }
        ASSERT_EQ(chmod(remote.local("locked").c_str(), 0755), 0);
    }
}

std::string RandomBytes(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes[i] = static_cast<char>(seed >> 24);
    }
    return bytes;
}

// Every file of `from` is either missing in `to` or whole there, and no part
// of a copy lies about under a name of its own.
void ExpectWholeOrMissing(const fs::path& from, const fs::path& to, int* whole, int* missing) {
    for (const auto& entry : fs::recursive_directory_iterator(from)) {
        if (!entry.is_regular_file()) continue;
        const fs::path copy = to / fs::relative(entry.path(), from);
        if (!fs::exists(copy)) {
            ++*missing;
            continue;
        }
        EXPECT_TRUE(ReadWhole(copy) == ReadWhole(entry.path())) << copy << " is no whole copy";
        ++*whole;
    }
}

TEST_F(FolderSyncServers, AStoppedRunLeavesNoPartialFileAndTheNextRunFinishes) {
    constexpr std::size_t kFileBytes = 4 << 20;
    constexpr int kFiles = 4;
    for (const EDirection direction : {EDirection::kDownload, EDirection::kUpload}) {
        const bool down = direction == EDirection::kDownload;
        SCOPED_TRACE(down ? "download" : "upload");
        testsupport::ServerFolder remote(server_, "sync-stopped");
        ASSERT_TRUE(remote.ok()) << remote.error();
        auto client = std::make_shared<StoppingClient>();
        SyncHarness h(client);
        for (int i = 0; i < kFiles; ++i) {
            const std::string name = "big/" + std::to_string(i) + ".bin";
            const std::string bytes = RandomBytes(kFileBytes, static_cast<unsigned>(i + 1));
            if (down) WriteRemote(remote, name, bytes, kBase);
            else WriteLocal(h.local, name, bytes, kBase);
        }
        if (down) fs::create_directories(fs::path(h.local) / "big");
        else ASSERT_TRUE(remote.makeFolder("big"));
        const fs::path source = down ? fs::path(remote.local()) : fs::path(h.local);
        const fs::path target = down ? fs::path(h.local) : fs::path(remote.local());
        ASSERT_TRUE(h.Open(server_));
        const SSynchroOptions options = SSynchroOptions::For(direction, false);
        ASSERT_TRUE(h.Compare(remote.remote(), options));
        client->fStopAfter = kFileBytes * 1.5;
        EXPECT_FALSE(h.Execute());
        client->fStopAfter = 0;
        int whole = 0;
        int missing = 0;
        ExpectWholeOrMissing(source, target, &whole, &missing);
        EXPECT_EQ(whole + missing, kFiles);
        EXPECT_GT(missing, 0) << "the run was stopped in the middle";
        if (down) {
            for (const auto& entry : fs::recursive_directory_iterator(target))
                EXPECT_EQ(entry.path().filename().string().rfind(".ostrel-part.", 0), std::string::npos) << entry.path();
        }

        // A new run starts on a reconnected client, as after the user's Stop.
        client->ResumeThread();
        ASSERT_TRUE(h.Open(server_)) << h.TranscriptText();
        ASSERT_TRUE(h.Compare(remote.remote(), options)) << h.TranscriptText();
        ASSERT_TRUE(h.Execute()) << "error " << h.client->fError << "\n" << h.TranscriptText();
        EXPECT_TRUE(Differences(h.local, remote.local()).empty());
    }
}

}  // namespace
