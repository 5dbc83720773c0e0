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
constexpr const char* kWrongPassword = "wrong secret";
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
        // One wrong password in 256 passes a member's random encryption header and only fails
        // its checksum after extraction: made again until the tests' wrong one fails at the header.
        for (int attempt = 0; attempt < 20; ++attempt) {
            fs::remove(folder / "locked.zip");
            under.zip.Create(list, folder / "staging", kZipZip, folder / "locked.zip", {"9", kPassword});
            EXPECT_TRUE(under.pane.WaitForEnd());
            const std::optional<std::string> tested =
                ziptest::Run({"unzip", "-t", "-P", kWrongPassword, folder / "locked.zip"}, {}, true);
            if (tested && tested->find("2 files skipped because of incorrect password") != std::string::npos) break;
        }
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

// The traditional zip encryption, to build an archive whose encryption header
// an empty password passes as well (one random header in 256 does).
class CZipCipher {
public:
    explicit CZipCipher(std::string_view password) {
        for (const char c : password) Update(static_cast<std::uint8_t>(c));
    }
    std::uint8_t Encrypt(std::uint8_t plain) {
        const std::uint8_t cipher = plain ^ Stream();
        Update(plain);
        return cipher;
    }
    std::uint8_t Decrypt(std::uint8_t cipher) {
        const std::uint8_t plain = cipher ^ Stream();
        Update(plain);
        return plain;
    }

private:
    static std::uint32_t CrcByte(std::uint32_t crc, std::uint8_t byte) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        return crc;
    }
    std::uint8_t Stream() const {
        const std::uint16_t t = static_cast<std::uint16_t>(fKeys[2] | 2);
        return static_cast<std::uint8_t>((t * (t ^ 1)) >> 8);
    }
    void Update(std::uint8_t plain) {
        fKeys[0] = CrcByte(fKeys[0], plain);
        fKeys[1] = (fKeys[1] + (fKeys[0] & 0xFF)) * 134775813u + 1;
        fKeys[2] = CrcByte(fKeys[2], static_cast<std::uint8_t>(fKeys[1] >> 24));
    }
    std::uint32_t fKeys[3] = {0x12345678u, 0x23456789u, 0x34567890u};
};

std::uint32_t Crc32(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<std::uint8_t>(c);
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void Put16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}
void Put32(std::string& out, std::uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// A zip of one stored member encrypted with `password`, whose header an empty password passes too.
std::string ZipWhoseHeaderAnEmptyPasswordPasses(const std::string& name, const std::string& content,
                                               const std::string& password) {
    const std::uint32_t crc = Crc32(content);
    std::string sealed;
    for (std::uint32_t seed = 0;; ++seed) {
        std::uint8_t header[12];
        for (int i = 0; i < 11; ++i) header[i] = static_cast<std::uint8_t>((seed >> (i % 4 * 8)) + i * 37);
        header[11] = static_cast<std::uint8_t>(crc >> 24);  // the byte unzip checks a password by
        CZipCipher cipher(password);
        sealed.clear();
        for (const std::uint8_t byte : header) sealed += static_cast<char>(cipher.Encrypt(byte));
        CZipCipher empty("");
        std::uint8_t last = 0;
        for (const char byte : sealed) last = empty.Decrypt(static_cast<std::uint8_t>(byte));
        if (last != header[11]) continue;
        for (const char byte : content) sealed += static_cast<char>(cipher.Encrypt(static_cast<std::uint8_t>(byte)));
        break;
    }
    constexpr std::uint32_t kTime = 0x6000, kDate = 0x5A21, kEncrypted = 1, kStored = 0, kVersion = 20;
    std::string zip;
    Put32(zip, 0x04034B50);
    for (const std::uint32_t field : {kVersion, kEncrypted, kStored, kTime, kDate}) Put16(zip, field);
    Put32(zip, crc);
    Put32(zip, static_cast<std::uint32_t>(sealed.size()));
    Put32(zip, static_cast<std::uint32_t>(content.size()));
    Put16(zip, static_cast<std::uint32_t>(name.size()));
    Put16(zip, 0);
    zip += name + sealed;
    const std::uint32_t directory = static_cast<std::uint32_t>(zip.size());
    Put32(zip, 0x02014B50);
    for (const std::uint32_t field : {kVersion, kVersion, kEncrypted, kStored, kTime, kDate}) Put16(zip, field);
    Put32(zip, crc);
    Put32(zip, static_cast<std::uint32_t>(sealed.size()));
    Put32(zip, static_cast<std::uint32_t>(content.size()));
    Put16(zip, static_cast<std::uint32_t>(name.size()));
    for (int i = 0; i < 4; ++i) Put16(zip, 0);  // extra, comment, disk, internal attributes
    Put32(zip, 0);                              // external attributes
    Put32(zip, 0);                              // the local header's offset
    zip += name;
    const std::uint32_t directorySize = static_cast<std::uint32_t>(zip.size()) - directory;
    Put32(zip, 0x06054B50);
    for (const std::uint32_t field : {0u, 0u, 1u, 1u}) Put16(zip, field);
    Put32(zip, directorySize);
    Put32(zip, directory);
    Put16(zip, 0);
    return zip;
}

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
    locked.Answers({kWrongPassword, kPassword});
    const std::string list = ziptest::WriteList(locked.folder, "one.list", {"one.txt"});
    locked.under.zip.UnpackFile(&list, &locked.out, kZipActionExtractToFolder);
    ASSERT_TRUE(locked.under.pane.WaitForEnd());
    EXPECT_EQ(locked.prompts, (std::vector<std::string>{kAsked, kAskedAgain}));
    EXPECT_EQ(ziptest::ReadFile(locked.out + "/one.txt"), "first secret\n");
    EXPECT_FALSE(locked.under.zip.Failed());
    // At the second question unzip held the wrong password: not in its arguments, not in its environment.
    ASSERT_FALSE(locked.shown.empty()) << "unzip was seen waiting";
    for (const std::string& text : locked.shown) EXPECT_EQ(text.find(kWrongPassword), std::string::npos) << text;
}

TEST(ZipPassword, AWrongPasswordRefusedExtractsNothing) {
    Locked locked;
    locked.Answers({kWrongPassword});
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

// unzip tries an empty line as a password too: refusing, for a member whose
// header an empty password passes, extracts nothing and reports no failure.
TEST(ZipPassword, ARefusalIsNeverTriedAsAnEmptyPassword) {
    for (const bool listed : {true, false}) {
        SCOPED_TRACE(listed ? "listed members" : "the whole archive");
        TempFolder folder;
        ziptest::WriteFile(folder / "locked.zip", ZipWhoseHeaderAnEmptyPasswordPasses("one.txt", "first secret\n", kPassword));
        ziptest::ZipUnderTest under;
        under.Open(folder / "locked.zip");
        ASSERT_TRUE(under.List());
        // The archive is sound: its password extracts the member.
        const std::optional<std::string> right = ziptest::Run({"unzip", "-p", "-P", kPassword, folder / "locked.zip"});
        ASSERT_EQ(right, "first secret\n");
        const std::string out = folder / "out";
        fs::create_directory(out);
        std::vector<int> codes;
        under.pane.answer = [&codes](const ziptest::SAsked& asked) {
            codes.push_back(asked.code);
            return ziptest::SAnswer{kAnswerCancel, {}};
        };
        const std::string list = ziptest::WriteList(folder, "one.list", {"one.txt"});
        under.zip.UnpackFile(listed ? &list : nullptr, &out, kZipActionExtractToFolder);
        ASSERT_TRUE(under.pane.WaitForEnd());
        EXPECT_EQ(codes, std::vector<int>{FtpZipPass}) << "no failure notice after the refusal";
        EXPECT_FALSE(under.zip.Failed());
        EXPECT_TRUE(fs::is_empty(out));
        if (!listed) {
            EXPECT_FALSE(ziptest::Exists(under.zip.TmpDest() + "/one.txt"));
        }
    }
}
