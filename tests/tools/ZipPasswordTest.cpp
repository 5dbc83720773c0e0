// A zip made with a password, and its members extracted: the question comes
// for each member, a wrong password asks again, a refusal extracts nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/FtpErrors.h"
#include "engine/Questions.h"
#include "tests/tools/ZipFixture.h"

namespace {

using ziptest::TempFolder;
namespace fs = std::filesystem;

constexpr const char* kPassword = "pa ss\"word";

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
    // Answers the password questions with these texts in turn; cancel after them.
    void Answers(std::vector<std::string> texts) {
        under.pane.answer = [texts, next = std::size_t{0}](const ziptest::SAsked& asked) mutable {
            EXPECT_EQ(asked.code, FtpZipPass);
            EXPECT_EQ(asked.mask, question::kMaskOkCancel);
            EXPECT_EQ(static_cast<const plat::UString*>(asked.request)->ToUTF8(),
                      "This archive is protected by a password. Enter it to extract the item.");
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
    locked.Answers({"wrong", kPassword});
    const std::string list = ziptest::WriteList(locked.folder, "one.list", {"one.txt"});
    locked.under.zip.UnpackFile(&list, &locked.out, kZipActionExtractToFolder);
    ASSERT_TRUE(locked.under.pane.WaitForEnd());
    EXPECT_EQ(locked.under.pane.questions.size(), 2u);
    EXPECT_EQ(ziptest::ReadFile(locked.out + "/one.txt"), "first secret\n");
}

TEST(ZipPassword, EachListedMemberAsksForItsPassword) {
    Locked locked;
    locked.Answers({kPassword, kPassword});
    const std::string list = ziptest::WriteList(locked.folder, "two.list", {"one.txt", "two.txt"});
    locked.under.zip.UnpackFile(&list, &locked.out, kZipActionExtractToFolder);
    ASSERT_TRUE(locked.under.pane.WaitForEnd());
    EXPECT_EQ(locked.under.pane.questions.size(), 2u);
    EXPECT_EQ(ziptest::ReadFile(locked.out + "/one.txt"), "first secret\n");
    EXPECT_EQ(ziptest::ReadFile(locked.out + "/two.txt"), "second secret\n");
}

TEST(ZipPassword, TheWholeArchiveAsksOnce) {
    Locked locked;
    locked.Answers({kPassword});
    locked.under.zip.UnpackFile(nullptr, &locked.out, kZipActionExtractToFolder);
    ASSERT_TRUE(locked.under.pane.WaitForEnd());
    EXPECT_EQ(locked.under.pane.questions.size(), 1u);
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
