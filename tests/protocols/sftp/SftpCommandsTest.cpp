// The client's commands as the window runs them: history events of folder
// operations, a moving upload that asks to remove the local originals, and
// a stopped download that keeps the connection.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <mutex>

#include "SshdHarness.h"
#include "engine/EnginectlRun.h"
#include "engine/EngineServices.h"
#include "engine/FtpErrors.h"
#include "support/CommandParams.h"

using namespace sftptest;

namespace {

constexpr std::uint32_t kHeaderMove = 0x2;
constexpr std::uint32_t kHeaderWholeFolder = 0x100;
constexpr std::uint64_t kModeBinary = 2;

struct SEvent {
    std::string item;
    int code = 0;
};

class RecordingHistory : public HistoryLogService {
public:
    void AddHistoryEvent(const char*, const char*, const char* item, int code, int, const char*, plat::Date,
                         plat::Date) override {
        std::lock_guard<std::mutex> lock(fMutex);
        fEvents.push_back({item, code});
    }
    std::vector<SEvent> Events() {
        std::lock_guard<std::mutex> lock(fMutex);
        return fEvents;
    }

private:
    std::mutex fMutex;
    std::vector<SEvent> fEvents;
};

TEST(SftpCommands, FolderOperationsRecordHistoryEvents) {
    OSTREL_REQUIRE_SSHD();
    SshConfig config(sshd, true);
    testsupport::ServerFolder folder(sshd.server, "sftp-history");
    ASSERT_TRUE(folder.ok()) << folder.error();
    ASSERT_TRUE(folder.writeFile("old.txt", "x"));
    auto history = std::make_shared<RecordingHistory>();
    SetHistoryLogService(history);
    SftpHarness harness;
    ASSERT_TRUE(harness.Open(sshd, true, ""));
    bool ok = false;
    harness.Run([&] {
        SCFtpClient& c = *harness.client;
        ok = c.Cwd(folder.local().c_str()) && c.Mkd("made") && c.RenameFile("old.txt", "new.txt", false) &&
             c.Dele("new.txt") && c.Rmd("made");
    });
    SetHistoryLogService(nullptr);
    ASSERT_TRUE(ok) << harness.TranscriptText();
    std::vector<std::pair<int, std::string>> got;
    for (const SEvent& e : history->Events()) got.emplace_back(e.code, e.item);
    const std::vector<std::pair<int, std::string>> expected = {
        {kHistoryMkd, folder.local("made")},
        {kHistoryRename, "old.txt --> new.txt"},
        {kHistoryDelete, folder.local("new.txt")},
        {kHistoryDelete, folder.local("made")},
    };
    EXPECT_EQ(got, expected);
}

TEST(SftpCommands, AMovingUploadRemovesTheLocalOriginalsItself) {
    OSTREL_REQUIRE_SSHD();
    SshConfig config(sshd, true);
    testsupport::ServerFolder folder(sshd.server, "sftp-move");
    ASSERT_TRUE(folder.ok()) << folder.error();
    enginectltest::TempFolder local;
    {
        std::ofstream(local.File("moved.bin"), std::ios::binary) << std::string(100000, 'm');
        std::ofstream(local.File("empty.bin"), std::ios::binary);
    }
    SftpHarness harness;
    harness.answers[FtpRmvFiles] = {kAnswerYes, ""};
    ASSERT_TRUE(harness.Open(sshd, true, ""));
    auto list = std::make_unique<CFileInfoList>();
    auto* header = new FileInfoClass();
    header->name = folder.local().c_str();
    header->attributes = kHeaderWholeFolder | kHeaderMove;
    header->size = kModeBinary;
    list->Add(header);
    for (const char* name : {"moved.bin", "empty.bin"}) {
        const plat::FSSpec spec{1, local.File(name)};
        auto* entry = new FileInfoClass(&spec, "", 0, 0, static_cast<const plat::UTCDateTime*>(nullptr), nullptr, 0);
        XString resolved;
        ASSERT_TRUE(entry->ResolveFSSpec(&resolved, kSizeDataLogical));
        entry->name = resolved;
        entry->displayName = CString(plat::UString::Lit(name));
        list->Add(entry);
    }
    bool sent = false;
    harness.Run([&] {
        testsupport::LoadList(*harness.client, cmdPutFiles, *list);
        sent = harness.client->PutFiles(false);
    });
    ASSERT_TRUE(sent) << harness.TranscriptText() << harness.client->fError << harness.client->fReply.Message();
    // No window or queue answer stands between the move and its originals.
    EXPECT_EQ(harness.Count(FtpRmvFiles), 0);
    EXPECT_FALSE(std::filesystem::exists(local.File("moved.bin")));
    EXPECT_FALSE(std::filesystem::exists(local.File("empty.bin")));
    EXPECT_EQ(enginectltest::ReadWhole(folder.local("moved.bin")), std::string(100000, 'm'));
    struct stat st {};
    ASSERT_EQ(stat(folder.local("empty.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    // The empty file was opened and closed with no WRITE at all.
    const std::string transcript = harness.TranscriptText();
    EXPECT_EQ(transcript.find("SSH2_FXP_WRITE"), transcript.rfind("SSH2_FXP_WRITE"));
}

TEST(SftpCommands, AStopBeforeTheFirstBlockEndsTheDownloadWithNothingOnTheDisk) {
    OSTREL_REQUIRE_SSHD();
    SshConfig config(sshd, true);
    testsupport::ServerFolder folder(sshd.server, "sftp-stop");
    ASSERT_TRUE(folder.ok()) << folder.error();
    ASSERT_TRUE(folder.writeFile("big.bin", std::string(8 * 1024 * 1024, 'b')));
    enginectltest::TempFolder local;
    SftpHarness harness;
    ASSERT_TRUE(harness.Open(sshd, true, ""));
    bool got = true;
    harness.Run([&] {
        SCFtpClient& c = *harness.client;
        ASSERT_TRUE(c.Cwd(folder.local().c_str()));
        // The stop request stands before the first block: the download ends at once.
        c.StopThread();
        const plat::UString name = plat::UString::Lit("big.bin");
        const plat::FSRef target{local.Path()};
        got = c.RetriveFile("big.bin", &name, &target, "-rw-r--r--", 0, false, nullptr, nullptr);
        c.ResumeThread();
    });
    EXPECT_FALSE(got);
    // A part stays for a resume; here none came.
    struct stat st {};
    if (stat(local.File("big.bin").c_str(), &st) == 0) {
        EXPECT_EQ(st.st_size, 0);
    }
    // The connection is still usable.
    bool listed = false;
    harness.Run([&] { listed = harness.client->Pwd(nullptr); });
    EXPECT_TRUE(listed) << harness.TranscriptText();
}

}  // namespace
