// Extraction into a folder that holds items already, members that try to
// leave the folder, names a shell or a program would have misread, odd and
// absolute member names, failures and a disk too small.
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "support/SmallDisk.h"
#include "core/OverwritePayload.h"
#include "engine/FtpErrors.h"
#include "engine/Questions.h"
#include "platform/StringTable.h"
#include "tests/tools/ZipFixture.h"

using testsupport::SmallDisk;
using testsupport::Incompressible;

namespace {

using ziptest::TempFolder;
namespace fs = std::filesystem;

// The name serves twice: Create writes the archive under it, and Open later gets nothing but that
// path. So the ending has to fit the type passed to Create.
struct SKind {
    const char* name;
    EZipType type;
};
// One zip and one plain tar cover both families of archive. The tests that need a compressed tar
// as well declare a list of their own.
const SKind kKinds[] = {{"a.zip", kZipZip}, {"a.tar", kZipTar}};

// An archive of a.txt, b.txt, c.txt ("new a" ...) and folder d/ with d/in.txt.
void MakeLetters(ziptest::ZipUnderTest& under, const TempFolder& folder, const SKind& kind) {
    // Every member holds "new" plus its name while MakeOld writes "old" plus the name, so one read
    // of a file in out/ tells whether it was replaced, kept or never delivered.
    for (const char* name : {"a", "b", "c"}) ziptest::WriteFile(folder / ("staging/" + std::string(name) + ".txt"), std::string("new ") + name);
    ziptest::WriteFile(folder / "staging/d/in.txt", "new in");
    const std::string list = ziptest::WriteList(folder, "create.list", {"a.txt", "b.txt", "c.txt", "d"});
    under.zip.Create(list, folder / "staging", kind.type, folder / kind.name, {});
    // ASSERT_TRUE returns from the function it stands in, which is why this helper is void and
    // leaves its result in the caller's objects. The wait comes before Open because Create only
    // starts a job, and the archive counts as written once that job has ended.
    ASSERT_TRUE(under.pane.WaitForEnd());
    under.Open(folder / kind.name);
    ASSERT_TRUE(under.List());
}

// out/ holds an old a.txt, b.txt and d/ (with old.txt).
std::string MakeOld(const TempFolder& folder) {
    // The names are chosen to collide in part: a.txt, b.txt and d exist on both sides, while c.txt
    // exists only in the archive and so must arrive without a question. Callers count on exactly
    // these three items.
    const std::string out = folder / "out";
    ziptest::WriteFile(out + "/a.txt", "old a");
    ziptest::WriteFile(out + "/b.txt", "old b");
    ziptest::WriteFile(out + "/d/old.txt", "old in d");
    return out;
}

// The text matters for kAnswerNewName, where it carries the name the user typed. The other answers
// leave it empty.
ziptest::SAnswer Say(unsigned code, std::string text = {}) { return {code, std::move(text)}; }

}  // namespace

// Each case plays a scripted user against a fresh archive and a fresh out/ folder, then checks the
// number of questions, the bytes of every file and the count of items left. The archive is rebuilt
// for each round, so no case sees what another one delivered.
TEST(ZipExtractSafety, ExistingItemsAreAskedAboutOneByOne) {
    struct SCase {
        const char* what;
        std::vector<ziptest::SAnswer> answers;  // in the order a.txt, b.txt, d
        // An empty string stands for a file that must not exist, because the check below turns a
        // failed read into "" as well. No file in these cases is really empty, so the two can't be
        // confused.
        std::vector<std::string> a_b_c;  // what a.txt, b.txt, c.txt hold afterwards
        // True expects d/in.txt present and d/old.txt gone, false the reverse. The two contents
        // are never expected side by side, as a folder is replaced and not merged.
        bool newFolder;                  // d/ is the archive's
        std::size_t questions;
        // A path such as d2/in.txt is allowed here for a renamed folder. Only the part before the
        // first slash counts as an item of out/.
        std::vector<std::pair<std::string, std::string>> renamed = {};  // new names and what they hold
    };
    // Take "no to all": No keeps a.txt, No to all at b.txt also settles d, so two questions are
    // asked and c.txt still arrives since nothing collides with it. In the cancel case a.txt was
    // already answered with Yes and yet stays old, so no answer may take effect before the last
    // one is in. In the last case the slash typed in "../up.txt" becomes a colon, which leaves one
    // plain name inside out/.
    const SCase cases[] = {
        {"yes, no, yes", {Say(kAnswerYes), Say(kAnswerNo), Say(kAnswerYes)}, {"new a", "old b", "new c"}, true, 3},
        {"yes to all", {Say(kAnswerYesToAll)}, {"new a", "new b", "new c"}, true, 1},
        {"no to all", {Say(kAnswerNo), Say(kAnswerNoToAll)}, {"old a", "old b", "new c"}, false, 2},
        {"cancel extracts nothing", {Say(kAnswerYes), Say(kAnswerCancel)}, {"old a", "old b", ""}, false, 2},
        // The sheet sends the typed name with its terminating zero.
        {"a new name extracts under it",
         {Say(kAnswerNewName, std::string("a2.txt", 7)), Say(kAnswerNo), Say(kAnswerNo)}, {"old a", "old b", "new c"}, false, 3,
         {{"a2.txt", "new a"}}},
        {"a new name that is taken asks again",
         {Say(kAnswerNewName, "b.txt"), Say(kAnswerNewName, "a3.txt"), Say(kAnswerNo), Say(kAnswerNo)}, {"old a", "old b", "new c"},
         false, 4, {{"a3.txt", "new a"}}},
        {"a new name stays one name in the folder",
         {Say(kAnswerNewName, "../up.txt"), Say(kAnswerNo), Say(kAnswerNewName, "d2")}, {"old a", "old b", "new c"}, false, 3,
         {{"..:up.txt", "new a"}, {"d2/in.txt", "new in"}}},
    };
    for (const SKind& kind : kKinds) {
        for (const SCase& test : cases) {
            SCOPED_TRACE(std::string(kind.name) + ": " + test.what);
            TempFolder folder;
            ziptest::ZipUnderTest under;
            MakeLetters(under, folder, kind);
            const std::string out = MakeOld(folder);
            // Without this flag the job replaces existing items silently, as the next test shows,
            // and the scripted answers would never be used.
            under.pane.warnExisting = true;
            std::vector<std::string> asked;
            // The counter lives inside the lambda, so it runs on from one question to the next and
            // starts at zero again for each case. That is why the lambda has to be mutable.
            under.pane.answer = [&, next = std::size_t{0}](const ziptest::SAsked& question) mutable {
                plat::UString name, firstSize, firstDate, secondSize, secondDate;
                int direction = 0;
                // The request is an untyped pointer whose real type depends on the question. For
                // an existing item it is a Value holding an array, while the question about free
                // space passes a UString, so the cast must match the code being asked.
                EXPECT_TRUE(ConvertOWFilesFromArray(*static_cast<const plat::Value*>(question.request)->AsArray(), name,
                                                    firstSize, firstDate, secondSize, secondDate, direction));
                asked.push_back(name.ToUTF8());
                // The list names the folder as "d/", but the question shows it as "d", without the
                // slash. Files and folders are told apart by the error code.
                EXPECT_EQ(question.code, name.ToUTF8() == "d" ? FtpDirExistErr : FtpFileExistErr);
                EXPECT_EQ(question.mask, question::kMaskAllButtons);
                EXPECT_EQ(direction, kOWOther);
                // A question beyond the script is answered with Cancel, so the job still ends and
                // the count of questions below reports the surplus.
                return next < test.answers.size() ? test.answers[next++] : ziptest::SAnswer{kAnswerCancel, {}};
            };
            const std::string list = ziptest::WriteList(folder, "out.list", {"a.txt", "b.txt", "c.txt", "d/"});
            under.zip.UnpackFile(&list, &out, kZipActionExtractToFolder);
            ASSERT_TRUE(under.pane.WaitForEnd());
            EXPECT_EQ(under.pane.questions.size(), test.questions);
            const char* names[] = {"a.txt", "b.txt", "c.txt"};
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(ziptest::ReadFile(out + "/" + names[i]).value_or(""), test.a_b_c[i]) << names[i];
            for (const auto& [name, bytes] : test.renamed) EXPECT_EQ(ziptest::ReadFile(out + "/" + name), bytes) << name;
            // This is where "../up.txt" would land if the typed name were used as a path starting
            // from out/.
            EXPECT_FALSE(ziptest::Exists(folder / "up.txt"));
            EXPECT_EQ(ziptest::Exists(out + "/d/in.txt"), test.newFolder);
            EXPECT_EQ(ziptest::Exists(out + "/d/old.txt"), !test.newFolder) << "a folder is swapped whole";
            // Names with a leading dot are left out here and in the set below, so both sides of
            // the comparison agree. In the last case "..:up.txt" is skipped on both sides, and
            // a.txt, b.txt, c.txt, d and d2 make 4 + 1 = 5.
            std::size_t items = 0;
            for (const auto& item : fs::directory_iterator(out)) items += !item.path().filename().string().starts_with(".");
            // A set is used so that several files below one renamed folder would still count as a
            // single item.
            std::set<std::string> renamedItems;
            for (const auto& [name, bytes] : test.renamed)
                if (!name.starts_with(".")) renamedItems.insert(name.substr(0, name.find('/')));
            EXPECT_EQ(items, (test.a_b_c[2].empty() ? 3u : 4u) + renamedItems.size()) << "nothing of the job's own is left";
        }
    }
}

// Here warnExisting keeps its default. The folder must still be swapped as a whole: the old
// d/old.txt has to vanish even though the archive has no member of that name.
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

TEST(ZipExtractSafety, AFailedExtractionIsReportedAndDeliversNothing) {
    // tar and unzip fail on the member that is not in the archive: nothing that
    // exists is replaced, nothing new arrives, and the program's words are shown.
    for (const SKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        TempFolder folder;
        ziptest::ZipUnderTest under;
        MakeLetters(under, folder, kind);
        const std::string out = MakeOld(folder);
        // The missing member stands between two good ones. a.txt would replace an old file and
        // c.txt would be new, so the checks below cover both ways in which a half-finished
        // extraction could show.
        const std::string list = ziptest::WriteList(folder, "out.list", {"a.txt", "not-there.txt", "c.txt"});
        under.zip.UnpackFile(&list, &out, kZipActionExtractToFolder);
        ASSERT_TRUE(under.pane.WaitForEnd());
        EXPECT_TRUE(under.zip.Failed());
        // Told through the job's result at its end, not asked while the job still runs.
        EXPECT_TRUE(under.pane.questions.empty());
        const CommandResult& result = *under.zip.LastResult();
        EXPECT_EQ(result.error, FtpZipFailed);
        EXPECT_FALSE(result.stopped);
        EXPECT_NE(result.errorText.find("not-there.txt"), std::string::npos) << result.errorText;
        EXPECT_EQ(ziptest::ReadFile(out + "/a.txt"), "old a");
        EXPECT_FALSE(ziptest::Exists(out + "/c.txt")) << "nothing of a failed extraction arrives";
        // Unlike the count in the first test this one skips no dot names, so a hidden working
        // folder left behind would raise it above the three items a.txt, b.txt and d.
        std::size_t items = 0;
        for ([[maybe_unused]] const auto& item : fs::directory_iterator(out)) ++items;
        EXPECT_EQ(items, 3u) << "the job's own folder went too";
    }
}

// Both archives hold a member that climbs with "..", and a symbolic link followed by a member
// whose path leads through that link. The tar also holds an absolute name. Each archive is
// extracted once by a list and once whole.
TEST(ZipExtractSafety, MembersNeverLeaveTheChosenFolder) {
    TempFolder folder;
    // This folder is the target of the link inside the archives. It lies apart from every
    // destination, so anything found in it can only have come through the link.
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
    // With -P tar stores the leading slash and the "..", which it would otherwise strip from the
    // names.
    ASSERT_TRUE(ziptest::Run({"tar", "-cPf", tarPath, "../up.txt", folder / "abs.txt"}, top + "/make"));
    ASSERT_TRUE(ziptest::Run({"tar", "-rf", tarPath, "fine.txt"}, top + "/make"));
    // The order of these two appends matters. links/lnk is a symbolic link and real/lnk a true
    // folder, so the archive first brings the link and then lnk/through.txt. An extraction that
    // followed the link would write into outside.
    ASSERT_TRUE(ziptest::Run({"tar", "-rf", tarPath, "lnk"}, top + "/links"));
    ASSERT_TRUE(ziptest::Run({"tar", "-rf", tarPath, "lnk/through.txt"}, top + "/real"));
    ASSERT_TRUE(ziptest::Run({"zip", "-q", zipPath, "../up.txt", "fine.txt"}, top + "/make"));
    // The y option stores the link itself. Without it zip would follow the link and there would be
    // no link member to test.
    ASSERT_TRUE(ziptest::Run({"zip", "-qy", zipPath, "lnk"}, top + "/links"));
    ASSERT_TRUE(ziptest::Run({"zip", "-q", zipPath, "lnk/through.txt"}, top + "/real"));

    // The listed round asks for this member both with and without its leading slash, hence the
    // bare form. The zip has no such member at all.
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
            // A null list asks for the whole archive, while a pointer names a file that holds the
            // wanted members.
            under.zip.UnpackFile(listed ? &list : nullptr, &out, kZipActionExtractToFolder);
            ASSERT_TRUE(under.pane.WaitForEnd());
            EXPECT_TRUE(fs::is_empty(outside)) << "nothing went through the link";
            // The outside folder is shared by all four rounds, so it is emptied here. Otherwise
            // one stray file would make every later round fail too.
            for (const auto& item : fs::directory_iterator(outside)) fs::remove_all(item.path());
            EXPECT_FALSE(ziptest::Exists(destination / "up.txt"));
            EXPECT_EQ(ziptest::ReadFile(folder / "abs.txt"), "absolute\n");
            // tar and unzip refuse members of these (a ".." name, a path through a link): the
            // extraction is reported as failed and nothing of it arrives.
            EXPECT_TRUE(under.zip.Failed());
            EXPECT_EQ(under.zip.LastResult()->error, FtpZipFailed);
            EXPECT_TRUE(fs::is_empty(out));
            // Whatever arrived lies inside the destination.
            for (const auto& item : fs::recursive_directory_iterator(destination.Path())) {
                // Only the parent is resolved, so a link that arrived would be judged by where it
                // lies and not by where it points. The destination is resolved as well, because
                // the temporary folder may itself be reached through a link.
                const std::string path = fs::weakly_canonical(item.path().parent_path()).string();
                EXPECT_TRUE(path.starts_with(fs::weakly_canonical(destination.Path()).string())) << item.path();
            }
        }
    }
}

TEST(ZipExtractSafety, NamesThatAShellOrAProgramWouldMisreadPassAsTheyAre) {
    // The first two names look like options, the next two hold shell substitutions that would
    // create a file if they were run, then come quotes and separators, and the last two would act
    // as patterns. Each has to come through creating, listing, extracting and deleting as plain
    // text.
    const std::vector<std::string> names = {"-rf", "--to-command=touch PWNED3", "$(touch PWNED)", "`touch PWNED2`",
                                            "q\"uo'te", "semi;colon & amp", "a*b", "x[1]"};
    for (const SKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        TempFolder folder;
        // The archive's own path is just as odd.
        const std::string where = folder / "-dir $(touch PWNED4) `x`";
        for (const std::string& name : names) ziptest::WriteFile(folder / ("staging/" + name), "bytes of " + name);
        // The decoys are what the patterns would match: a*b fits axb and x[1] fits x1. They lie in
        // staging but not in the list, so an expanded pattern would put them into the archive and
        // the listing would no longer equal the names.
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

        // Two of the eight names go, one that looks like an option and one that looks like a
        // pattern, so six must remain. The listing is read without another List call, so the
        // delete job has to have refreshed it by the time it ends.
        const std::string remove = ziptest::WriteList(folder, "remove.list", {"-rf", "a*b"});
        under.zip.DeleteFile(&remove);
        ASSERT_TRUE(under.pane.WaitForEnd());
        EXPECT_EQ(ziptest::Names(under.zip.Listing()).size(), names.size() - 2);

        // A substitution that ran would leave its file in whatever folder the command was started
        // from, so every likely one is searched, the test's own working folder included.
        for (const char* made : {"PWNED", "PWNED2", "PWNED3", "PWNED4"})
            for (const std::string& place : {folder / "staging", out, folder.Path(), where, std::string(".")})
                EXPECT_FALSE(ziptest::Exists(place + "/" + made)) << place << "/" << made;
    }
}


TEST(ZipExtractSafety, AFullDiskIsReportedAndDeliversNothing) {
    // GTEST_SKIP returns from the test, so nothing below runs without the rights to mount.
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small disk needs root";
    const SKind kinds[] = {{"full.zip", kZipZip}, {"full.tar", kZipTar}, {"full.tgz", kZipTgz}};
    for (const SKind& kind : kinds) {
        for (const bool listed : {true, false}) {
            SCOPED_TRACE(std::string(kind.name) + (listed ? ", listed members" : ", the whole archive"));
            TempFolder folder;
            ziptest::WriteFile(folder / "staging/small.txt", "fits\n");
            // Random-like bytes stay large even in the compressed kinds. small.txt would fit on
            // the disk by itself, so its absence at the end shows that complete members are held
            // back too.
            ziptest::WriteFile(folder / "staging/big.bin", Incompressible(600 * 1024));
            ziptest::ZipUnderTest under;
            const std::string list = ziptest::WriteList(folder, "create.list", {"small.txt", "big.bin"});
            under.zip.Create(list, folder / "staging", kind.type, folder / kind.name, {});
            ASSERT_TRUE(under.pane.WaitForEnd());
            under.Open(folder / kind.name);
            ASSERT_TRUE(under.List());

            const std::string out = folder / "disk";
            // The disk is mounted only after the archive has been built next to it, so the
            // extraction alone has to live with the small space. Being declared after the folder
            // it is destroyed first, before the tree that contains its mount point.
            SmallDisk disk(out);
            ASSERT_TRUE(disk.Mounted());
            // The archive announces more than the disk holds; the user goes on all the same.
            std::vector<int> asked;
            under.pane.answer = [&](const ziptest::SAsked& question) {
                asked.push_back(question.code);
                return ziptest::SAnswer{kAnswerYes, {}};
            };
            const std::string members = ziptest::WriteList(folder, "out.list", {"small.txt", "big.bin"});
            under.zip.UnpackFile(listed ? &members : nullptr, &out, kZipActionExtractToFolder);
            ASSERT_TRUE(under.pane.WaitForEnd());
            EXPECT_TRUE(under.zip.Failed());
            // Exactly one question is expected: the warning before the start. When the disk then
            // really fills up, that is told through the job's result and not asked.
            EXPECT_EQ(asked, (std::vector<int>{FtpZipNoRoom}));
            const CommandResult& result = *under.zip.LastResult();
            EXPECT_EQ(result.error, FtpZipFailed);
            const std::string bare = plat::LocalizedString("FtpZipFailed").ToUTF8();
            EXPECT_GT(result.errorText.size(), bare.size() - 4) << "the program's own words are shown";
            // A placeholder still standing in the text would mean that the program's words were
            // never put into the message.
            EXPECT_EQ(result.errorText.find("%@"), std::string::npos) << result.errorText;
            EXPECT_TRUE(fs::is_empty(out)) << "neither the member cut short nor the whole one arrives";
        }
    }
}

// Zeros shrink to almost nothing in the compressed kinds, so the archive's own size gives no hint
// of trouble. The question has to rest on the unpacked size that the archive announces.
TEST(ZipExtractSafety, AnArchiveAnnouncingMoreThanTheDiskHoldsAsksFirst) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small disk needs root";
    const SKind kinds[] = {{"bomb.zip", kZipZip}, {"bomb.tar", kZipTar}, {"bomb.tbz", kZipTbz}};
    struct SCase {
        const char* what;
        unsigned answer;
        std::vector<int> questions;
    };
    // Going on anyway is the full disk's own test.
    const SCase cases[] = {
        {"cancel: nothing runs", kAnswerCancel, {FtpZipNoRoom}},
        {"no: nothing runs", kAnswerNo, {FtpZipNoRoom}},
    };
    for (const SKind& kind : kinds) {
        for (const bool listed : {true, false}) {
            for (const SCase& test : cases) {
                SCOPED_TRACE(std::string(kind.name) + (listed ? ", listed members: " : ", the whole archive: ") + test.what);
                TempFolder folder;
                // Two MiB of zeros pack into a few KiB.
                ziptest::WriteFile(folder / "staging/zeros.bin", std::string(2 * 1024 * 1024, '\0'));
                ziptest::ZipUnderTest under;
                const std::string list = ziptest::WriteList(folder, "create.list", {"zeros.bin"});
                under.zip.Create(list, folder / "staging", kind.type, folder / kind.name, {});
                ASSERT_TRUE(under.pane.WaitForEnd());
                under.Open(folder / kind.name);
                ASSERT_TRUE(under.List());

                const std::string out = folder / "disk";
                SmallDisk disk(out);
                ASSERT_TRUE(disk.Mounted());
                std::vector<int> asked;
                under.pane.answer = [&](const ziptest::SAsked& question) {
                    asked.push_back(question.code);
                    // The request is read as a UString only for this code, since the cast is
                    // unchecked and other questions pass other types. The expected text names the
                    // archive by its file name, without the folder.
                    if (question.code == FtpZipNoRoom) {
                        EXPECT_EQ(question.mask, question::kMaskOkCancel);
                        EXPECT_EQ(static_cast<const plat::UString*>(question.request)->ToUTF8(),
                                  "The archive \"" + std::string(kind.name) +
                                      "\" unpacks to more than the free space where it goes, so the disk would fill "
                                      "up. Extract it all the same?");
                    }
                    return ziptest::SAnswer{test.answer, {}};
                };
                const std::string members = ziptest::WriteList(folder, "out.list", {"zeros.bin"});
                under.zip.UnpackFile(listed ? &members : nullptr, &out, kZipActionExtractToFolder);
                ASSERT_TRUE(under.pane.WaitForEnd());
                // Comparing the whole vector checks the number and the kind of questions in one
                // go. No and Cancel must have the same effect here, with the disk left empty.
                EXPECT_EQ(asked, test.questions);
                EXPECT_TRUE(fs::is_empty(out));
            }
        }
    }
}

// Three spellings of a name can differ: the bytes in the archive, the entry in the listing and the
// name on disk. Each case packs with the real program, selects by the listing's spelling and
// checks which name arrives.
TEST(ZipExtractSafety, OddlyNamedMembersArriveUnderSafeNames) {
    struct SCase {
        const char* what;
        // The program runs inside staging and writes its archive to "..", so an archive of "."
        // doesn't try to pack itself.
        std::vector<std::string> make;  // the program's arguments, run in the staging folder
        const char* archive;
        std::vector<std::string> extract;  // the listing's entries to extract
        std::vector<std::pair<std::string, std::string>> arrives;  // names in the destination and their bytes
        // Each of these causes one question, so its size is also the expected number of questions.
        std::vector<std::string> old = {};  // items there before, replaced when asked
    };
    // For a line feed between a and b the tar listing shows a backslash and an n, and the file
    // arrives as a_b. The zip listing shows a^Jb and the file keeps that name. Extracting the "."
    // entry of dot.tgz makes a folder named dot after the archive, inside which the line feed
    // survives unchanged, while "./ok.txt" arrives as plain ok.txt.
    const SCase cases[] = {
        {"a zip name with control bytes replaces what is there under its name",
         {"zip", "-q", "../odd.zip", "a\nb"}, "odd.zip", {"a^Jb"}, {{"a^Jb", "line feed"}}, {"a^Jb"}},
        {"a tar name with a line feed replaces what is there under its safe name",
         {"tar", "-cf", "../odd.tar", "a\nb"}, "odd.tar", {"a\\nb"}, {{"a_b", "line feed"}}, {"a_b"}},
        {"a line feed in a tar name", {"tar", "-cf", "../odd.tar", "a\nb", "ok.txt"}, "odd.tar", {"a\\nb", "ok.txt"},
         {{"a_b", "line feed"}, {"ok.txt", "ok"}}},
        {"a line feed in a zip name", {"zip", "-q", "../odd.zip", "a\nb", "ok.txt"}, "odd.zip", {"a^Jb", "ok.txt"},
         {{"a^Jb", "line feed"}, {"ok.txt", "ok"}}},
        {"a tar rooted at ./", {"tar", "-czf", "../dot.tgz", "."}, "dot.tgz", {"."},
         {{"dot/ok.txt", "ok"}, {"dot/a\nb", "line feed"}}},
        {"inside a tar rooted at ./", {"tar", "-cf", "../inner.tar", "."}, "inner.tar", {"./ok.txt"}, {{"ok.txt", "ok"}}},
    };
    for (const SCase& test : cases) {
        SCOPED_TRACE(test.what);
        TempFolder folder;
        ziptest::WriteFile(folder / "staging/a\nb", "line feed");
        ziptest::WriteFile(folder / "staging/ok.txt", "ok");
        ASSERT_TRUE(ziptest::Run(test.make, folder / "staging"));
        ziptest::ZipUnderTest under;
        under.Open(folder / test.archive);
        ASSERT_TRUE(under.List());
        const std::string out = folder / "out";
        fs::create_directories(out);
        for (const std::string& name : test.old) ziptest::WriteFile(out + "/" + name, "old");
        under.pane.warnExisting = true;
        under.pane.answer = [](const ziptest::SAsked&) { return ziptest::SAnswer{kAnswerYes, {}}; };
        const std::string list = ziptest::WriteList(folder, "out.list", test.extract);
        under.zip.UnpackFile(&list, &out, kZipActionExtractToFolder);
        ASSERT_TRUE(under.pane.WaitForEnd());
        EXPECT_FALSE(under.zip.Failed());
        EXPECT_EQ(under.pane.questions.size(), test.old.size());
        std::set<std::string> arrived;
        for (const auto& [name, bytes] : test.arrives) {
            EXPECT_EQ(ziptest::ReadFile(out + "/" + name), bytes) << name;
            // Only the top level is compared, so dot/ok.txt and the other file in dot both reduce
            // to the one entry "dot".
            arrived.insert(name.substr(0, name.find('/')));
        }
        std::set<std::string> present;
        for (const auto& item : fs::directory_iterator(out)) present.insert(item.path().filename());
        EXPECT_EQ(present, arrived) << "nothing else, nothing of the job's own";
    }
}

TEST(ZipExtractSafety, MembersWithALeadingSlashAreListedAndExtractedBelowTheFolder) {
    TempFolder folder;
    ziptest::WriteFile(folder / "staging/abs.txt", "absolute");
    ziptest::WriteFile(folder / "staging/ok.txt", "ok");
    const std::string absolute = folder / "staging/abs.txt";
    // -P keeps the leading slash in the stored name. ok.txt is added as an ordinary relative
    // member, so the top level has one of each sort.
    ASSERT_TRUE(ziptest::Run({"tar", "-cPf", "../abs.tar", absolute, "ok.txt"}, folder / "staging"));
    ziptest::ZipUnderTest under;
    under.Open(folder / "abs.tar");
    ASSERT_TRUE(under.List());
    std::vector<std::string> top = ziptest::Names(under.zip.Listing());
    std::sort(top.begin(), top.end());
    // The absolute member shows up under the first folder of its path, without the slash and
    // without an entry of empty name. That folder is tmp because the temporary folder lies below
    // /tmp.
    EXPECT_EQ(top, (std::vector<std::string>{"ok.txt", "tmp"}));
    // The levels below list too.
    const std::string inner = absolute.substr(1, absolute.rfind('/'));  // "tmp/.../staging/"
    ASSERT_TRUE(under.List(inner.c_str()));
    std::vector<std::string> deepest = ziptest::Names(under.zip.Listing());
    EXPECT_EQ(deepest, std::vector<std::string>{"abs.txt"});

    const std::string out = folder / "out";
    fs::create_directories(out);
    // The member is asked for as the listing spells it, without the leading slash that the archive
    // stores, so the job has to match the two.
    const std::string list = ziptest::WriteList(folder, "out.list", {inner + "abs.txt"});
    under.zip.UnpackFile(&list, &out, kZipActionExtractToFolder);
    ASSERT_TRUE(under.pane.WaitForEnd());
    EXPECT_FALSE(under.zip.Failed());
    EXPECT_EQ(ziptest::ReadFile(out + "/abs.txt"), "absolute");
    EXPECT_EQ(ziptest::ReadFile(absolute), "absolute") << "the original stays as it was";
    // One item means that abs.txt lies directly in out/. Had the stored folders been rebuilt there
    // would be a tmp folder instead, and a working folder left behind would raise the count.
    std::size_t items = 0;
    for ([[maybe_unused]] const auto& item : fs::directory_iterator(out)) ++items;
    EXPECT_EQ(items, 1u);
}
