// A zip made with a password, and its members extracted: the question comes
// once for the archive, a wrong password asks again saying so, a refusal
// extracts nothing, and the password never shows in unzip's argument list
// or environment.
#include <dirent.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/FtpErrors.h"
#include "engine/Questions.h"
#include "tests/tools/ZipFixture.h"

namespace {

using ziptest::TempFolder;
namespace fs = std::filesystem;

constexpr const char* kPassword = "pa ss\"word";
constexpr const char* kAsked = "The archive \"locked.zip\" is protected by a password. Enter it to extract its items.";
constexpr const char* kAskedAgain =
    "The password of the archive \"locked.zip\" is not right. Enter it again to extract its items.";

// What /proc shows of this process's unzip children: argument lists and environments.
std::vector<std::string> ChildrenShown() {
    std::vector<std::string> shown;
    DIR* proc = opendir("/proc");
    if (!proc) return shown;
    while (dirent* entry = readdir(proc)) {
        const std::string pid = entry->d_name;
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::optional<std::string> stat = ziptest::ReadFile("/proc/" + pid + "/stat");
        if (!stat) continue;
        // "pid (comm) state ppid ..."
        const std::size_t close = stat->rfind(')');
        if (close == std::string::npos || stat->find("(unzip)") == std::string::npos) continue;
        if (std::atoi(stat->c_str() + close + 3) != getpid()) continue;
        for (const char* part : {"/cmdline", "/environ"})
            if (const std::optional<std::string> text = ziptest::ReadFile("/proc/" + pid + part)) shown.push_back(*text);
    }
    closedir(proc);
    return shown;
}

struct Locked {
    TempFolder folder;
    ziptest::ZipUnderTest under;
    std::string out = folder / "out";

    Locked() {
        ziptest::WriteFile(folder / "staging/one.txt", "first secret\n");
        ziptest::WriteFile(folder / "staging/two.txt", "second secret\n");
        const std::string list = ziptest::WriteList(folder, "create.list", {"one.txt", "two.txt"});
        under.zip.Create(list, folder / "staging", kZipZip, folder / "locked.zip", {"9", kPassword});
        EXPECT_TRUE(under.pane.WaitForEnd());
        under.Open(folder / "locked.zip");
        EXPECT_TRUE(under.List());
        fs::create_directory(out);
    }
    std::vector<std::string> prompts;  // the questions' texts
    std::vector<std::string> shown;    // what /proc showed of unzip at each question
    // Answers the password questions with these texts in turn; cancel after them.
    void Answers(std::vector<std::string> texts) {
        under.pane.answer = [this, texts, next = std::size_t{0}](const ziptest::SAsked& asked) mutable {
            // Any other question is the failure notice: its words say what unzip said.
            EXPECT_EQ(asked.code, FtpZipPass) << static_cast<const plat::UString*>(asked.request)->ToUTF8();
            EXPECT_EQ(asked.mask, question::kMaskOkCancel);
            prompts.push_back(static_cast<const plat::UString*>(asked.request)->ToUTF8());
            // unzip waits at its prompt meanwhile, holding what it was given before.
            for (std::string& text : ChildrenShown()) shown.push_back(std::move(text));
            if (next >= texts.size()) return ziptest::SAnswer{kAnswerCancel, {}};
            // The sheet sends its text with the terminating zero.
            return ziptest::SAnswer{kAnswerYes, texts[next++] + std::string(1, '\0')};
        };
    }
};

}  // namespace

TEST(ZipPassword, TheArchiveIsEncrypted) {
    Locked locked;
    const std::optional<std::string> info = ziptest::Run({"zipinfo", "-v", locked.folder / "locked.zip"});
    ASSERT_TRUE(info);
    EXPECT_NE(info->find("file security status:                           encrypted"), std::string::npos);
    EXPECT_EQ(ziptest::Names(locked.under.zip.Listing()).size(), 2u);
}

TEST(ZipPassword, AWrongPasswordAsksAgainAndTheRightOneExtracts) {
    Locked locked;
    locked.Answers({"wrong secret", kPassword});
    const std::string list = ziptest::WriteList(locked.folder, "one.list", {"one.txt"});
    locked.under.zip.UnpackFile(&list, &locked.out, kZipActionExtractToFolder);
    ASSERT_TRUE(locked.under.pane.WaitForEnd());
    EXPECT_EQ(locked.prompts, (std::vector<std::string>{kAsked, kAskedAgain}));
    EXPECT_EQ(ziptest::ReadFile(locked.out + "/one.txt"), "first secret\n");
    EXPECT_FALSE(locked.under.zip.Failed());
    // At the second question unzip held the wrong password: not in its arguments, not in its environment.
    ASSERT_FALSE(locked.shown.empty()) << "unzip was seen waiting";
    for (const std::string& text : locked.shown) EXPECT_EQ(text.find("wrong secret"), std::string::npos) << text;
}

TEST(ZipPassword, AWrongPasswordRefusedExtractsNothing) {
    Locked locked;
    locked.Answers({"wrong secret"});
    const std::string list = ziptest::WriteList(locked.folder, "two.list", {"one.txt", "two.txt"});
    locked.under.zip.UnpackFile(&list, &locked.out, kZipActionExtractToFolder);
    ASSERT_TRUE(locked.under.pane.WaitForEnd());
    EXPECT_EQ(locked.prompts, (std::vector<std::string>{kAsked, kAskedAgain})) << "the second member asks no more";
    EXPECT_TRUE(fs::is_empty(locked.out));
}

TEST(ZipPassword, TheListedMembersAskOnceForTheArchive) {
    Locked locked;
    locked.Answers({kPassword});
    const std::string list = ziptest::WriteList(locked.folder, "two.list", {"one.txt", "two.txt"});
    locked.under.zip.UnpackFile(&list, &locked.out, kZipActionExtractToFolder);
    ASSERT_TRUE(locked.under.pane.WaitForEnd());
    EXPECT_EQ(locked.prompts, std::vector<std::string>{kAsked});
    EXPECT_EQ(ziptest::ReadFile(locked.out + "/one.txt"), "first secret\n");
    EXPECT_EQ(ziptest::ReadFile(locked.out + "/two.txt"), "second secret\n");
    // The next job asks again: the password belonged to that one.
    const std::string again = locked.folder / "again";
    fs::create_directory(again);
    locked.Answers({kPassword});
    locked.under.zip.UnpackFile(&list, &again, kZipActionExtractToFolder);
    ASSERT_TRUE(locked.under.pane.WaitForEnd());
    EXPECT_EQ(locked.prompts, (std::vector<std::string>{kAsked, kAsked}));
    EXPECT_EQ(ziptest::ReadFile(again + "/two.txt"), "second secret\n");
}

TEST(ZipPassword, TheWholeArchiveAsksOnce) {
    Locked locked;
    locked.Answers({kPassword});
    locked.under.zip.UnpackFile(nullptr, &locked.out, kZipActionExtractToFolder);
    ASSERT_TRUE(locked.under.pane.WaitForEnd());
    EXPECT_EQ(locked.prompts, std::vector<std::string>{kAsked});
    EXPECT_EQ(ziptest::ReadFile(locked.under.zip.TmpDest() + "/two.txt"), "second secret\n");
}

TEST(ZipPassword, RefusingThePasswordExtractsNothingAndKeepsWhatExists) {
    Locked locked;
    locked.Answers({});
    ziptest::WriteFile(locked.out + "/one.txt", "mine\n");
    const std::string list = ziptest::WriteList(locked.folder, "one.list", {"one.txt"});
    locked.under.zip.UnpackFile(&list, &locked.out, kZipActionExtractToFolder);
    ASSERT_TRUE(locked.under.pane.WaitForEnd());
    EXPECT_EQ(locked.under.pane.questions.size(), 1u);
    EXPECT_EQ(ziptest::ReadFile(locked.out + "/one.txt"), "mine\n");
    std::vector<std::string> left;
    for (const auto& item : fs::directory_iterator(locked.out)) left.push_back(item.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"one.txt"});
}
