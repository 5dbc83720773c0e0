// Extraction into a folder that holds items already, members that try to
// leave the folder, and names a shell or a program would have misread.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/OverwritePayload.h"
#include "engine/FtpErrors.h"
#include "engine/Questions.h"
#include "tests/tools/ZipFixture.h"

namespace {

using ziptest::TempFolder;
namespace fs = std::filesystem;

struct SKind {
    const char* name;
    EZipType type;
};
const SKind kKinds[] = {{"a.zip", kZipZip}, {"a.tar", kZipTar}};

// An archive of a.txt, b.txt, c.txt ("new a" ...) and folder d/ with d/in.txt.
void MakeLetters(ziptest::ZipUnderTest& under, const TempFolder& folder, const SKind& kind) {
    for (const char* name : {"a", "b", "c"}) ziptest::WriteFile(folder / ("staging/" + std::string(name) + ".txt"), std::string("new ") + name);
    ziptest::WriteFile(folder / "staging/d/in.txt", "new in");
    const std::string list = ziptest::WriteList(folder, "create.list", {"a.txt", "b.txt", "c.txt", "d"});
    under.zip.Create(list, folder / "staging", kind.type, folder / kind.name, {});
    ASSERT_TRUE(under.pane.WaitForEnd());
    under.Open(folder / kind.name);
    ASSERT_TRUE(under.List());
}

// out/ holds an old a.txt, b.txt and d/ (with old.txt).
std::string MakeOld(const TempFolder& folder) {
    const std::string out = folder / "out";
    ziptest::WriteFile(out + "/a.txt", "old a");
    ziptest::WriteFile(out + "/b.txt", "old b");
    ziptest::WriteFile(out + "/d/old.txt", "old in d");
    return out;
}

}  // namespace

TEST(ZipExtractSafety, ExistingItemsAreAskedAboutOneByOne) {
    struct SCase {
        const char* what;
        std::vector<unsigned> answers;  // in the order a.txt, b.txt, d
        std::vector<std::string> a_b_c;  // what a.txt, b.txt, c.txt hold afterwards
        bool newFolder;                  // d/ is the archive's
        std::size_t questions;
    };
    const SCase cases[] = {
        {"yes, no, yes", {kAnswerYes, kAnswerNo, kAnswerYes}, {"new a", "old b", "new c"}, true, 3},
        {"yes to all", {kAnswerYesToAll}, {"new a", "new b", "new c"}, true, 1},
        {"no to all", {kAnswerNo, kAnswerNoToAll}, {"old a", "old b", "new c"}, false, 2},
        {"cancel extracts nothing", {kAnswerYes, kAnswerCancel}, {"old a", "old b", ""}, false, 2},
    };
    for (const SKind& kind : kKinds) {
        for (const SCase& test : cases) {
            SCOPED_TRACE(std::string(kind.name) + ": " + test.what);
            TempFolder folder;
            ziptest::ZipUnderTest under;
            MakeLetters(under, folder, kind);
            const std::string out = MakeOld(folder);
            under.pane.warnExisting = true;
            std::vector<std::string> asked;
            under.pane.answer = [&, next = std::size_t{0}](const ziptest::SAsked& question) mutable {
                plat::UString name, firstSize, firstDate, secondSize, secondDate;
                int direction = 0;
                EXPECT_TRUE(ConvertOWFilesFromArray(*static_cast<const plat::Value*>(question.request)->AsArray(), name,
                                                    firstSize, firstDate, secondSize, secondDate, direction));
                asked.push_back(name.ToUTF8());
                EXPECT_EQ(question.code, name.ToUTF8() == "d" ? FtpDirExistErr : FtpFileExistErr);
                EXPECT_EQ(question.mask, question::kMaskAllButtons);
                EXPECT_EQ(direction, kOWOther);
                return ziptest::SAnswer{next < test.answers.size() ? test.answers[next++] : kAnswerCancel, {}};
            };
            const std::string list = ziptest::WriteList(folder, "out.list", {"a.txt", "b.txt", "c.txt", "d/"});
            under.zip.UnpackFile(&list, &out, kZipActionExtractToFolder);
            ASSERT_TRUE(under.pane.WaitForEnd());
            EXPECT_EQ(under.pane.questions.size(), test.questions);
            const char* names[] = {"a.txt", "b.txt", "c.txt"};
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(ziptest::ReadFile(out + "/" + names[i]).value_or(""), test.a_b_c[i]) << names[i];
            EXPECT_EQ(ziptest::Exists(out + "/d/in.txt"), test.newFolder);
            EXPECT_EQ(ziptest::Exists(out + "/d/old.txt"), !test.newFolder) << "a folder is swapped whole";
            std::size_t items = 0;
            for (const auto& item : fs::directory_iterator(out)) items += !item.path().filename().string().starts_with(".");
            EXPECT_EQ(items, test.a_b_c[2].empty() ? 3u : 4u) << "nothing of the job's own is left";
        }
    }
}

TEST(ZipExtractSafety, WithoutTheQuestionExistingItemsAreReplaced) {
    for (const SKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        TempFolder folder;
        ziptest::ZipUnderTest under;
        MakeLetters(under, folder, kind);
        const std::string out = MakeOld(folder);
        const std::string list = ziptest::WriteList(folder, "out.list", {"a.txt", "d/"});
        under.zip.UnpackFile(&list, &out, kZipActionExtractToFolder);
        ASSERT_TRUE(under.pane.WaitForEnd());
        EXPECT_TRUE(under.pane.questions.empty());
        EXPECT_EQ(ziptest::ReadFile(out + "/a.txt"), "new a");
        EXPECT_EQ(ziptest::ReadFile(out + "/d/in.txt"), "new in");
        EXPECT_FALSE(ziptest::Exists(out + "/d/old.txt"));
    }
}

TEST(ZipExtractSafety, AnExistingItemGivesWayOnlyToASuccessfulExtraction) {
    // tar fails on the member that is not in the archive: nothing that exists is replaced.
    TempFolder folder;
    ziptest::ZipUnderTest under;
    MakeLetters(under, folder, kKinds[1]);
    const std::string out = MakeOld(folder);
    const std::string list = ziptest::WriteList(folder, "out.list", {"a.txt", "not-there.txt", "c.txt"});
    under.zip.UnpackFile(&list, &out, kZipActionExtractToFolder);
    ASSERT_TRUE(under.pane.WaitForEnd());
    EXPECT_EQ(ziptest::ReadFile(out + "/a.txt"), "old a");
    EXPECT_EQ(ziptest::ReadFile(out + "/c.txt"), "new c") << "new items still arrive";
}

TEST(ZipExtractSafety, MembersNeverLeaveTheChosenFolder) {
    TempFolder folder;
    const std::string outside = folder / "outside";
    fs::create_directories(outside);
    const std::string top = folder / "work";
    ziptest::WriteFile(top + "/up.txt", "climbed\n");
    ziptest::WriteFile(top + "/make/fine.txt", "fine\n");
    ziptest::WriteFile(top + "/real/lnk/through.txt", "through\n");
    fs::create_directories(top + "/links");
    ASSERT_EQ(symlink(outside.c_str(), (top + "/links/lnk").c_str()), 0);
    ziptest::WriteFile(folder / "abs.txt", "absolute\n");

    const std::string tarPath = folder / "evil.tar";
    const std::string zipPath = folder / "evil.zip";
    ASSERT_TRUE(ziptest::Run({"tar", "-cPf", tarPath, "../up.txt", folder / "abs.txt"}, top + "/make"));
    ASSERT_TRUE(ziptest::Run({"tar", "-rf", tarPath, "fine.txt"}, top + "/make"));
    ASSERT_TRUE(ziptest::Run({"tar", "-rf", tarPath, "lnk"}, top + "/links"));
    ASSERT_TRUE(ziptest::Run({"tar", "-rf", tarPath, "lnk/through.txt"}, top + "/real"));
    ASSERT_TRUE(ziptest::Run({"zip", "-q", zipPath, "../up.txt", "fine.txt"}, top + "/make"));
    ASSERT_TRUE(ziptest::Run({"zip", "-qy", zipPath, "lnk"}, top + "/links"));
    ASSERT_TRUE(ziptest::Run({"zip", "-q", zipPath, "lnk/through.txt"}, top + "/real"));

    const std::string absolute = (folder / "abs.txt").substr(1);
    for (const std::string& archive : {tarPath, zipPath}) {
        SCOPED_TRACE(archive);
        for (const bool listed : {true, false}) {
            SCOPED_TRACE(listed ? "listed members" : "the whole archive");
            TempFolder destination;
            const std::string out = destination / "out";
            fs::create_directories(out);
            ziptest::ZipUnderTest under;
            under.Open(archive);
            ASSERT_TRUE(under.List());
            const std::string list = ziptest::WriteList(
                destination, "out.list", {"../up.txt", "/" + absolute, absolute, "fine.txt", "lnk", "lnk/through.txt"});
            under.zip.UnpackFile(listed ? &list : nullptr, &out, kZipActionExtractToFolder);
            ASSERT_TRUE(under.pane.WaitForEnd());
            EXPECT_TRUE(fs::is_empty(outside)) << "nothing went through the link";
            for (const auto& item : fs::directory_iterator(outside)) fs::remove_all(item.path());
            EXPECT_FALSE(ziptest::Exists(destination / "up.txt"));
            EXPECT_EQ(ziptest::ReadFile(folder / "abs.txt"), "absolute\n");
            const std::string fine = listed ? out + "/fine.txt" : under.zip.TmpDest() + "/fine.txt";
            EXPECT_EQ(ziptest::ReadFile(fine), "fine\n");
            // Whatever arrived lies inside the destination.
            for (const auto& item : fs::recursive_directory_iterator(destination.Path())) {
                const std::string path = fs::weakly_canonical(item.path().parent_path()).string();
                EXPECT_TRUE(path.starts_with(fs::weakly_canonical(destination.Path()).string())) << item.path();
            }
        }
    }
}

TEST(ZipExtractSafety, NamesThatAShellOrAProgramWouldMisreadPassAsTheyAre) {
    const std::vector<std::string> names = {"-rf", "--to-command=touch PWNED3", "$(touch PWNED)", "`touch PWNED2`",
                                            "q\"uo'te", "semi;colon & amp", "a*b", "x[1]"};
    for (const SKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        TempFolder folder;
        // The archive's own path is just as odd.
        const std::string where = folder / "-dir $(touch PWNED4) `x`";
        for (const std::string& name : names) ziptest::WriteFile(folder / ("staging/" + name), "bytes of " + name);
        ziptest::WriteFile(folder / "staging/axb", "decoy");
        ziptest::WriteFile(folder / "staging/x1", "decoy");
        fs::create_directories(where);
        const std::string archive = where + "/\"odd\" 'name' " + kind.name;
        ziptest::ZipUnderTest under;
        const std::string list = ziptest::WriteList(folder, "create.list", names);
        under.zip.Create(list, folder / "staging", kind.type, archive, {});
        ASSERT_TRUE(under.pane.WaitForEnd());
        under.Open(archive);
        ASSERT_TRUE(under.List());
        std::vector<std::string> listed = ziptest::Names(under.zip.Listing());
        std::sort(listed.begin(), listed.end());
        std::vector<std::string> expected = names;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(listed, expected);

        const std::string out = folder / "out";
        fs::create_directories(out);
        const std::string extract = ziptest::WriteList(folder, "out.list", names);
        under.zip.UnpackFile(&extract, &out, kZipActionExtractToFolder);
        ASSERT_TRUE(under.pane.WaitForEnd());
        for (const std::string& name : names) EXPECT_EQ(ziptest::ReadFile(out + "/" + name), "bytes of " + name) << name;
        EXPECT_FALSE(ziptest::Exists(out + "/axb")) << "a name is no pattern";

        const std::string remove = ziptest::WriteList(folder, "remove.list", {"-rf", "a*b"});
        under.zip.DeleteFile(&remove);
        ASSERT_TRUE(under.pane.WaitForEnd());
        EXPECT_EQ(ziptest::Names(under.zip.Listing()).size(), names.size() - 2);

        for (const char* made : {"PWNED", "PWNED2", "PWNED3", "PWNED4"})
            for (const std::string& place : {folder / "staging", out, folder.Path(), where, std::string(".")})
                EXPECT_FALSE(ziptest::Exists(place + "/" + made)) << place << "/" << made;
    }
}
