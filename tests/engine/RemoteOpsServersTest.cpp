// Remote file operations against the real test servers: MKD, rename, DELE,
// RMD, the recursive removal of a tree with dotfiles and a link to a folder
// outside it (whose content must survive), a permission change that the
// next listing shows, and a selection's change that leaves a link's target alone. Each test works in a server folder of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "engine/LoginHarness.h"
#include "support/CommandParams.h"
#include "support/ServerFolder.h"
#include "support/TestServers.h"

using logintest::ClientHarness;
namespace fs = std::filesystem;

namespace {

class RemoteOpsServerTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        OSTREL_REQUIRE_SERVER(GetParam());
        server_ = *testsupport::FindTestServer(GetParam());
        folder_.emplace(server_, "remote-ops");
        ASSERT_TRUE(folder_->ok()) << folder_->error();
        workName_ = folder_->remote();
        work_ = folder_->local();
        ASSERT_TRUE(h_.Connect(server_.host + ":" + std::to_string(server_.port))) << h_.TranscriptText();
        ASSERT_TRUE(h_.Login(server_.user, server_.password)) << h_.TranscriptText();
        h_.Run([&] { ASSERT_TRUE(h_.client->Cwd(workName_.c_str())) << h_.TranscriptText(); });
    }
    void TearDown() override {
        if (h_.client->Connected().Get()) h_.Run([&] { h_.client->Disconnect(); });
    }

    // Items made on the disk belong to the server's user, every folder on the way included:
    // the server may only delete what lies in folders its user can write to.
    std::string Relative(const fs::path& path) const { return fs::relative(path, work_).string(); }
    void MakeFolder(const fs::path& path) { ASSERT_TRUE(folder_->makeFolder(Relative(path))) << folder_->error(); }
    void MakeFile(const fs::path& path, const std::string& text) {
        ASSERT_TRUE(folder_->writeFile(Relative(path), text)) << folder_->error();
    }
    void MakeLink(const fs::path& path, const fs::path& target) {
        fs::create_directory_symlink(target, path);
        folder_->giveToServerUser(Relative(path));
    }
    // Skips a test whose check needs a folder listing while listing is not built.
    bool ListingWorks() {
        CFileInfoList list;
        bool listed = false;
        h_.Run([&] { listed = h_.client->DoList(&list, kSwitchOn, kSwitchOn, kSwitchOff, nullptr, false); });
        if (!listed && h_.client->fError == FtpInitErr) return false;
        h_.client->fError = FtpNoErr;
        return true;
    }

    // The transcript and every question asked, for the message of a failed check.
    std::string Conversation() {
        std::string text = "transcript:\n" + h_.TranscriptText();
        for (const auto& question : h_.questions)
            text += "\nquestion (error " + std::to_string(question.code) + "): " + question.text;
        return text;
    }

    testsupport::TestServer server_;
    std::optional<testsupport::ServerFolder> folder_;
    std::string workName_;
    fs::path work_;
    ClientHarness h_;
};

TEST_P(RemoteOpsServerTest, MakesRenamesDeletesAndRemovesSingleItems) {
    MakeFile(work_ / "doomed.txt", "bye");
    h_.Run([&] {
        EXPECT_TRUE(h_.client->Mkd("made")) << h_.client->fReply.Message();
        EXPECT_TRUE(h_.client->RenameFile("made", "renamed", true)) << h_.client->fReply.Message();
        EXPECT_TRUE(h_.client->Dele("doomed.txt")) << h_.client->fReply.Message();
    });
    EXPECT_FALSE(fs::exists(work_ / "made"));
    EXPECT_TRUE(fs::is_directory(work_ / "renamed"));
    EXPECT_FALSE(fs::exists(work_ / "doomed.txt"));
    h_.Run([&] {
        EXPECT_TRUE(h_.client->Rmd("renamed")) << h_.client->fReply.Message();
        EXPECT_FALSE(h_.client->Dele("never-there.txt"));
        EXPECT_EQ(h_.client->fError, FtpReplyErr);
    });
    EXPECT_FALSE(fs::exists(work_ / "renamed"));
}

TEST_P(RemoteOpsServerTest, RemovesATreeWithDotfilesButNotWhatALinkInItLeadsTo) {
    if (!ListingWorks()) GTEST_SKIP() << "folder listing is not built yet";
    MakeFolder(work_ / "target");
    MakeFile(work_ / "target" / "keep.txt", "keep me");
    MakeFolder(work_ / "tree" / "sub" / ".hidden folder");
    MakeFile(work_ / "tree" / ".dotfile", "x");
    MakeFile(work_ / "tree" / "sub" / "plain.txt", "y");
    MakeFile(work_ / "tree" / "sub" / ".hidden folder" / ".deep", "z");
    MakeLink(work_ / "tree" / "link to target", "../target");
    bool removed = false;
    h_.Run([&] { removed = h_.client->RemoveFullDirectory("tree"); });
    SCOPED_TRACE(Conversation());
    EXPECT_TRUE(removed) << h_.client->fError;
    EXPECT_FALSE(fs::exists(fs::symlink_status(work_ / "tree")));
    EXPECT_TRUE(fs::exists(work_ / "target" / "keep.txt"));
    EXPECT_TRUE(h_.questions.empty());
}

TEST_P(RemoteOpsServerTest, ChmodShowsInTheNextListing) {
    if (!ListingWorks()) GTEST_SKIP() << "folder listing is not built yet";
    MakeFile(work_ / "mode.txt", "m");
    fs::permissions(work_ / "mode.txt", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                            fs::perms::others_read);
    CFileInfoList list;
    bool listed = false;
    h_.Run([&] {
        EXPECT_TRUE(h_.client->ChangePerm("mode.txt", "600")) << h_.client->fReply.Message();
        listed = h_.client->DoList(&list, kSwitchOn, kSwitchOn, kSwitchOff, nullptr, false);
    });
    // The listing itself stays out of the transcript: name what it held.
    std::string names;
    FileInfoClass* listedEntry = nullptr;
    for (int i = 0; list.AreMoreFiles(i) && list.Get(listedEntry, i);)
        names += " \"" + std::string(listedEntry->name.c_str()) + "\"";
    SCOPED_TRACE("listed " + std::string(listed ? "ok" : "failed") + ", error " +
                 std::to_string(h_.client->fError) + ", names:" + names + "\n" + Conversation());
    EXPECT_TRUE(listed);
    const FileInfoClass* entry = list.FileExist("mode.txt");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(std::string(entry->permissions.c_str()), "-rw-------");
}

TEST_P(RemoteOpsServerTest, ASelectionsPermissionChangeLeavesALinkAndItsTargetAlone) {
    if (!ListingWorks()) GTEST_SKIP() << "folder listing is not built yet";
    MakeFile(work_ / "plain.txt", "p");
    MakeFile(work_ / "target.txt", "t");
    for (const char* name : {"plain.txt", "target.txt"}) fs::permissions(work_ / name, fs::perms(0644));
    fs::create_symlink("target.txt", work_ / "link");
    folder_->giveToServerUser("link");
    // The selection as the pane holds it: the listed entries of the file and the link.
    CFileInfoList listed;
    h_.Run([&] { ASSERT_TRUE(h_.client->DoList(&listed, kSwitchOn, kSwitchOn, kSwitchOff, nullptr, false)); });
    SCOPED_TRACE(Conversation());
    CFileInfoList selection;
    // The first entry carries the masks: others' read cleared, no walk.
    auto* carrier = new FileInfoClass("", 0, 0, static_cast<const FTIME_T*>(nullptr), nullptr, nullptr, nullptr);
    carrier->size = (std::uint64_t{0} << 16) | (0xFFFF & ~std::uint64_t{0004});
    selection.Add(carrier);
    for (const char* name : {"plain.txt", "link"}) {
        const FileInfoClass* entry = listed.FileExist(name);
        ASSERT_NE(entry, nullptr) << name;
        selection.Add(new FileInfoClass(*entry));
    }
    ASSERT_TRUE(selection.FileExist("link")->attributes & kFileAttrLink);
    bool changed = false;
    h_.Run([&] {
        testsupport::LoadList(*h_.client, cmdChangeMultiPerm, selection);
        changed = h_.client->ChangeMultiPerm();
    });
    EXPECT_TRUE(changed) << h_.client->fReply.Message();
    const auto mode = [&](const char* name) { return unsigned(fs::status(work_ / name).permissions()); };
    EXPECT_EQ(mode("plain.txt"), 0640u);
    EXPECT_EQ(mode("target.txt"), 0644u) << "the link's target keeps its mode";
    EXPECT_TRUE(fs::is_symlink(work_ / "link"));
}

TEST_P(RemoteOpsServerTest, SizeOfAFileIsItsLengthAndOfAMissingOneKeepsTheOldValue) {
    MakeFile(work_ / "sized.bin", std::string(12345, 'a'));
    unsigned long long size = 7;
    h_.Run([&] {
        // Some servers refuse SIZE in text mode.
        EXPECT_TRUE(h_.client->SendCmd("TYPE", "I") > 0 && h_.client->FinishControlCommand());
        EXPECT_TRUE(h_.client->GetSize("sized.bin", size)) << h_.client->fReply.Message();
        EXPECT_EQ(size, 12345u);
        EXPECT_FALSE(h_.client->GetSize("missing.bin", size));
    });
    EXPECT_EQ(size, 12345u);
}

INSTANTIATE_TEST_SUITE_P(Servers, RemoteOpsServerTest, ::testing::ValuesIn(testsupport::kFtpServerNames));

}  // namespace
