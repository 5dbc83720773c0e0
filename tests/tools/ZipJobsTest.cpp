// The archive jobs with the real programs: creating, listing, adding,
// deleting and extracting each kind, a delete that tar refuses, cancelling,
// and a program that is not there.
#include <sys/mount.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "support/SmallDisk.h"
#include "engine/FtpErrors.h"
#include "platform/StringTable.h"
#include "tests/tools/ZipFixture.h"

using testsupport::SmallDisk;
using testsupport::Incompressible;

namespace {

using ziptest::TempFolder;
namespace fs = std::filesystem;

// staging/top.txt, staging/dir/inner.txt, staging/dir/deeper/leaf.bin
void MakeStaging(const std::string& staging) {
    // WriteFile makes the missing parent folders itself, so no step here creates dir or
    // dir/deeper. The sizes and texts are relied on later: the listing test expects 70000 bytes
    // for "deeper", and top.txt is compared with the literal "top\n".
    ziptest::WriteFile(staging + "/top.txt", "top\n");
    ziptest::WriteFile(staging + "/dir/inner.txt", "inner text\n");
    std::string binary;
    // Since 7 and 256 share no factor, the values run through all 256 byte values before they
    // repeat: 0, 7, 14 and so on. Zero bytes and line ends are among them, so a text conversion on
    // the way in or out would change the file.
    for (int i = 0; i < 70000; ++i) binary.push_back(static_cast<char>(i * 7 % 256));
    ziptest::WriteFile(staging + "/dir/deeper/leaf.bin", binary);
}

// Naming "dir" is enough to get its whole content into the archive. The same two names are what a
// listing of the top must give, so the tests use this list both as input and as expectation.
const std::vector<std::string> kTopNames = {"top.txt", "dir"};

// Takes its argument by value, so the caller's vector keeps its order. The comparisons sort both
// sides because neither the archive programs' order nor that of directory_iterator is part of what
// is tested.
std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

// Makes `name` from the staging tree and opens it.
void MakeArchive(ziptest::ZipUnderTest& under, const TempFolder& folder, const std::string& name, EZipType type,
                 const std::vector<std::string>& params = {}) {
    // A failed ASSERT in this helper returns from the helper but not from the test that called it.
    // Creating counts as a job with an end message of its own, so a test that starts here already
    // has pane.ends at 1.
    MakeStaging(folder / "staging");
    const std::string list = ziptest::WriteList(folder, "create.list", kTopNames);
    const std::string archive = folder / name;
    under.zip.Create(list, folder / "staging", type, archive, params);
    // WaitForEnd wants one end more than have arrived when it is called. Every job therefore needs
    // its own wait before the next one starts, or the count would be met by the wrong job.
    ASSERT_TRUE(under.pane.WaitForEnd());
    ASSERT_TRUE(ziptest::Exists(archive));
    under.Open(archive);
}

struct SKind {
    const char* name;
    EZipType type;
};
// The name's suffix and the type go together: Create is told the type, while Open gets no more
// than the path.
const SKind kKinds[] = {{"a.zip", kZipZip}, {"a.tar", kZipTar}, {"a.tgz", kZipTgz}, {"a.tbz", kZipTbz}};

}  // namespace

// Runs five jobs on one archive object for each kind: create, list the top, list a folder, extract
// two members, extract everything. The later steps depend on the archive made by the first, which
// is why most waits are ASSERTs.
TEST(ZipJobs, CreateListAndExtractEveryKind) {
    for (const SKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        TempFolder folder;
        ziptest::ZipUnderTest under;
        MakeArchive(under, folder, kind.name, kind.type);
        EXPECT_EQ(under.pane.icons.back(), EZipIcon::kPack);

        ASSERT_TRUE(under.List());
        // Four files and folders lie at different depths, but the top level shows just "top.txt"
        // and "dir". What lies deeper is folded into "dir".
        EXPECT_EQ(Sorted(ziptest::Names(under.zip.Listing())), Sorted(kTopNames));
        // At the top the current folder is shown as the archive's own name; inside, as the second
        // listing below checks, it is the folder's name without a slash.
        EXPECT_EQ(under.zip.CFolder().ToUTF8(), kind.name);
        EXPECT_EQ(under.zip.LastAction(), kZipActionList);
        EXPECT_EQ(under.pane.icons.back(), EZipIcon::kList);
        // inner.txt is not an entry of the top level, so finding it here shows that the raw file
        // holds the full output and not the filtered listing.
        EXPECT_NE(ziptest::ReadFile(under.zip.RawListingPath()).value_or("").find("inner.txt"), std::string::npos)
            << "the raw listing keeps the program's output";
        ASSERT_TRUE(under.List("dir"));
        EXPECT_EQ(Sorted(ziptest::Names(under.zip.Listing())), Sorted({"inner.txt", "deeper"}));
        EXPECT_EQ(under.zip.CFolder().ToUTF8(), "dir");
        // A folder's size is the sum of the files below it. Here that is leaf.bin alone, 70000
        // bytes.
        EXPECT_EQ(under.zip.Listing().FileExist("deeper")->size, 70000u);

        // One member out, into a folder: under its own name, byte for byte.
        const std::string out = folder / "out";
        fs::create_directory(out);
        // The list gives full member paths, with a slash at the end for a folder. The extraction
        // drops the leading "dir/", so dir/inner.txt is expected as out/inner.txt and
        // dir/deeper/leaf.bin as out/deeper/leaf.bin.
        const std::string list = ziptest::WriteList(folder, "out.list", {"dir/inner.txt", "dir/deeper/"});
        under.zip.UnpackFile(&list, &out, kZipActionExtractToFolder);
        ASSERT_TRUE(under.pane.WaitForEnd());
        EXPECT_EQ(ziptest::ReadFile(out + "/inner.txt"), ziptest::ReadFile(folder / "staging/dir/inner.txt"));
        EXPECT_EQ(ziptest::ReadFile(out + "/deeper/leaf.bin"), ziptest::ReadFile(folder / "staging/dir/deeper/leaf.bin"));
        std::vector<std::string> left;
        for (const auto& item : fs::directory_iterator(out)) left.push_back(item.path().filename());
        EXPECT_EQ(Sorted(left), Sorted({"inner.txt", "deeper"})) << "the job's own folder went";

        // The whole archive: a new folder named after it.
        const std::string all = folder / "all";
        fs::create_directory(all);
        // A null list stands for the whole archive. Unlike the extraction by list, the content
        // does not go straight into the destination but into a new folder inside it, whose path
        // TmpDest gives.
        under.zip.UnpackFile(nullptr, &all, kZipActionExtractToFolder);
        ASSERT_TRUE(under.pane.WaitForEnd());
        const std::string made = under.zip.TmpDest();
        // For a.zip the path begins with all/a.zip_ and the rest of the name is left open, so the
        // test has to ask for it instead of building it.
        EXPECT_TRUE(made.starts_with(all + "/" + kind.name + "_")) << made;
        EXPECT_EQ(ziptest::ReadFile(made + "/dir/deeper/leaf.bin"), ziptest::ReadFile(folder / "staging/dir/deeper/leaf.bin"));
        EXPECT_EQ(ziptest::ReadFile(made + "/top.txt"), "top\n");
        // One end for each of the five jobs: create, two listings, two extractions. A job that
        // sent two would show up here as a sixth.
        EXPECT_EQ(under.pane.ends, 5);
    }
}

// Both changes are followed by a new listing of the level that was open, within the same job. The
// test reads Listing() straight after the wait, with no List() of its own in between.
TEST(ZipJobs, AppendAndDeleteChangeTheArchive) {
    const SKind kinds[] = {{"a.zip", kZipZip}, {"a.tar", kZipTar}};
    for (const SKind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        TempFolder folder;
        ziptest::ZipUnderTest under;
        MakeArchive(under, folder, kind.name, kind.type);
        // Opening "dir/" first decides which level is listed again after the change; without it
        // the names checked below would be those of the top.
        ASSERT_TRUE(under.List("dir/"));

        // Staged as the pane stages a drop into "dir/".
        const std::string staging = folder / "tar.stage";
        // The staging folder mirrors the archive's paths, so the file lies under dir/ there and
        // the list names it "dir/added.txt". AppendFile takes the folder over: it must be gone
        // once the job has ended.
        ziptest::WriteFile(staging + "/dir/added.txt", "added\n");
        const std::string add = ziptest::WriteList(folder, "add.list", {"dir/added.txt"});
        under.zip.AppendFile(&add, staging);
        ASSERT_TRUE(under.pane.WaitForEnd());
        EXPECT_EQ(under.zip.LastAction(), kZipActionRelist);
        EXPECT_EQ(Sorted(ziptest::Names(under.zip.Listing())), Sorted({"inner.txt", "deeper", "added.txt"}));
        EXPECT_FALSE(ziptest::Exists(staging));

        const std::string remove = ziptest::WriteList(folder, "remove.list", {"dir/inner.txt", "dir/deeper/"});
        under.zip.DeleteFile(&remove);
        ASSERT_TRUE(under.pane.WaitForEnd());
        EXPECT_EQ(ziptest::Names(under.zip.Listing()), std::vector<std::string>{"added.txt"});
        EXPECT_EQ(under.pane.icons.back(), EZipIcon::kNone) << "deleting leaves the pane's icon";
        // Create, list, append and delete give four ends. The relisting after a change sends no
        // end message of its own.
        EXPECT_EQ(under.pane.ends, 4);
    }
}

TEST(ZipJobs, TarDeleteKeepsTheArchiveModeAndLeavesNoTemporaryFile) {
    TempFolder folder;
    ziptest::ZipUnderTest under;
    MakeArchive(under, folder, "a.tar", kZipTar);
    // 0640 differs from the 0644 that the common umask 022 gives a new file, so an archive
    // replaced by a fresh file without its mode carried over would be noticed.
    chmod(under.zip.Archive().c_str(), 0640);
    const std::string remove = ziptest::WriteList(folder, "remove.list", {"top.txt"});
    under.zip.DeleteFile(&remove);
    ASSERT_TRUE(under.pane.WaitForEnd());
    // No List() came before the delete, and the listing still holds the top level afterwards,
    // without top.txt.
    EXPECT_EQ(ziptest::Names(under.zip.Listing()), std::vector<std::string>{"dir"});
    struct stat st;
    ASSERT_EQ(stat(under.zip.Archive().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // The check looks at the start of the name, so the archive a.tar itself does not match.
    for (const auto& item : fs::directory_iterator(folder.Path()))
        EXPECT_FALSE(item.path().filename().string().starts_with("tar.")) << item.path();
}

TEST(ZipJobs, NamesAndProgressReachThePane) {
    TempFolder folder;
    ziptest::ZipUnderTest under;
    SPortCommTimings every;
    // With both intervals at zero, messages are not held back by time. The extraction may be over
    // quickly, and the checks below need at least one progress message and one name from it.
    every.progressInterval = 0;
    every.itemNameInterval = 0;
    under.zip.Channel().SetTimings(every);
    std::string data(4 << 20, 'x');
    ziptest::WriteFile(folder / "staging/one.bin", data);
    ziptest::WriteFile(folder / "staging/two.bin", data);
    const std::string list = ziptest::WriteList(folder, "create.list", {"one.bin", "two.bin"});
    under.zip.Create(list, folder / "staging", kZipTar, folder / "p.tar", {});
    ASSERT_TRUE(under.pane.WaitForEnd());
    // The first name message of a creation is a localized text and not a file name; the check
    // expects the English wording.
    EXPECT_EQ(under.pane.names.front(), "Adding to the archive\u2026") << "the text first";
    under.Open(folder / "p.tar");
    const std::string out = folder / "out";
    fs::create_directory(out);
    // Drops what the creation reported, above all its opening text, which would fail the loop
    // below. The loop would also pass on an empty vector, hence the separate check that names did
    // arrive.
    under.pane.names.clear();
    under.zip.UnpackFile(nullptr, &out, kZipActionExtractToFolder);
    ASSERT_TRUE(under.pane.WaitForEnd());
    EXPECT_GT(under.pane.progressMessages, 0);
    EXPECT_FALSE(under.pane.names.empty());
    for (const std::string& name : under.pane.names) EXPECT_TRUE(name == "one.bin" || name == "two.bin") << name;
}

TEST(ZipJobs, ADeleteThatTarRefusesLeavesTheArchiveByteIdentical) {
    for (const SKind& kind : {SKind{"a.tgz", kZipTgz}, SKind{"a.tbz", kZipTbz}}) {
        SCOPED_TRACE(kind.name);
        TempFolder folder;
        ziptest::ZipUnderTest under;
        MakeArchive(under, folder, kind.name, kind.type);
        const std::optional<std::string> before = ziptest::ReadFile(under.zip.Archive());
        // ReadFile gives an empty optional when the file cannot be opened, and two empty optionals
        // compare equal. This check keeps the comparison after the delete from passing that way.
        ASSERT_TRUE(before);
        const std::string remove = ziptest::WriteList(folder, "remove.list", {"top.txt"});
        under.zip.DeleteFile(&remove);
        ASSERT_TRUE(under.pane.WaitForEnd());
        // tar cannot delete from a compressed archive, so the job must end with the file
        // untouched, and the loop below makes sure that no temporary copy stays beside it.
        EXPECT_EQ(ziptest::ReadFile(under.zip.Archive()), before);
        EXPECT_EQ(Sorted(ziptest::Names(under.zip.Listing())), Sorted(kTopNames)) << "listed again, unchanged";
        EXPECT_TRUE(ziptest::Exists(remove)) << "the list stays for another try";
        for (const auto& item : fs::directory_iterator(folder.Path()))
            EXPECT_FALSE(item.path().filename().string().starts_with("tar.")) << item.path();
    }
}

TEST(ZipJobs, CancelEndsTheJobOnceAndLeavesNothingBehind) {
    TempFolder folder;
    ziptest::ZipUnderTest under;
    // Enough data that tar is still busy when the cancel comes.
    std::string big(32 << 20, '\0');
    // Sets one byte in each 4096, so 8192 of the 33554432 bytes; the value starts again from 0
    // after 256 steps.
    for (std::size_t i = 0; i < big.size(); i += 4096) big[i] = static_cast<char>(i / 4096);
    ziptest::WriteFile(folder / "staging/big.bin", big);
    const std::string list = ziptest::WriteList(folder, "create.list", {"big.bin"});
    under.zip.Create(list, folder / "staging", kZipTar, folder / "big.tar", {});
    ASSERT_TRUE(under.pane.WaitForEnd());
    under.Open(folder / "big.tar");

    const std::string out = folder / "out";
    fs::create_directory(out);
    under.zip.UnpackFile(nullptr, &out, kZipActionExtractToFolder);
    // The cancel comes before the run loop has turned since the start. WaitForEnd counts from the
    // ends seen so far, so the end message has to arrive through the run loop; one delivered
    // inside Cancel would leave the wait running into its time limit.
    under.zip.Cancel();
    ASSERT_TRUE(under.pane.WaitForEnd());
    // Keeps delivering messages for a while after the end, so that a second end message arriving
    // late would still be counted. The two expected ends are the creation's and the cancelled
    // extraction's.
    plat::RunLoop::Current().RunFor(0.3);
    EXPECT_EQ(under.pane.ends, 2) << "one end message for the cancelled job";
    EXPECT_TRUE(fs::is_empty(out)) << "the cancelled extraction's folder went";
}

TEST(ZipJobs, WithoutTheProgramsAListingIsEmptyAndStillEnds) {
    TempFolder folder;
    // The environment points at a folder that does not exist, so no archive program can be found.
    // The archive's content, a single "x", plays no part.
    ziptest::ZipUnderTest under(SToolEnvironment{folder / "no-programs-here"});
    ziptest::WriteFile(folder / "a.zip", "x");
    under.Open(folder / "a.zip");
    ASSERT_TRUE(under.List());
    // GetCount is used because Names() leaves out the parent entry and would give the same result
    // for a listing that holds "..".
    EXPECT_EQ(under.zip.Listing().GetCount(), 0) << "not even the parent entry";
    const std::string out = folder / "out";
    fs::create_directory(out);
    under.zip.UnpackFile(nullptr, &out, kZipActionExtractToView);
    ASSERT_TRUE(under.pane.WaitForEnd());
    EXPECT_EQ(under.pane.ends, 2);
}

TEST(ZipJobs, ExtractingWithoutADestinationUsesATemporaryFolder) {
    TempFolder folder;
    ziptest::ZipUnderTest under;
    MakeArchive(under, folder, "a.zip", kZipZip);
    ASSERT_TRUE(under.List());
    const std::string list = ziptest::WriteList(folder, "view.list", {"top.txt"});
    under.zip.UnpackFile(&list, nullptr, kZipActionExtractToView);
    ASSERT_TRUE(under.pane.WaitForEnd());
    const std::string destination = under.zip.DestFolder();
    // Must stop the test when it fails: with an empty destination the path below would become
    // "/top.txt" and the clean-up would be called with an empty path.
    ASSERT_FALSE(destination.empty());
    EXPECT_EQ(ziptest::ReadFile(destination + "/top.txt"), "top\n");
    EXPECT_EQ(under.zip.LastAction(), kZipActionExtractToView);
    // The archive object chose this folder itself, so the test removes it and does not count on
    // TempFolder, which clears no more than its own path.
    CMacFS::RemoveDirectory(destination.c_str());
}

namespace {

// 153600 bytes. The full-disk cases need a small disk that takes an archive with one file of this
// size, but not one with two, nor a second copy of the archive next to the first.
constexpr std::size_t kFits = 150 * 1024;

}  // namespace

// A job that could not make or change the archive as asked says so in its result, worded as a
// change (not an extraction) with the program's reason, instead of ending as if it went well;
// a delete leaves the archive as it was.
TEST(ZipJobs, AChangeThatFailsIsToldInTheJobsResult) {
    enum class EDo { kDelete, kAdd, kCreate };
    struct SCase {
        const char* name;
        const char* archive;
        EZipType type;
        EDo what;
        bool fullDisk;  // else tar refuses it (a gzip tar cannot be changed in place)
        bool readOnly = false;  // the disk takes nothing more at all
    };
    const SCase cases[] = {
        {"tar refuses a delete from a gzip tar", "a.tgz", kZipTgz, EDo::kDelete, false},
        {"a tar delete on a full disk", "a.tar", kZipTar, EDo::kDelete, true},
        {"a zip delete on a full disk", "a.zip", kZipZip, EDo::kDelete, true},
        {"a tar delete on a read-only disk", "a.tar", kZipTar, EDo::kDelete, true, true},
        {"a zip delete on a read-only disk", "a.zip", kZipZip, EDo::kDelete, true, true},
        {"a tar addition on a full disk", "a.tar", kZipTar, EDo::kAdd, true},
        {"a zip addition on a full disk", "a.zip", kZipZip, EDo::kAdd, true},
        {"a tar made on a full disk", "new.tar", kZipTar, EDo::kCreate, true},
        {"a zip made on a full disk", "new.zip", kZipZip, EDo::kCreate, true},
    };
    // The localized text has a "%@" where the reason goes. What stands before it must open the
    // job's error text, and anything longer than that counts as the reason.
    const std::string bare = plat::LocalizedString("ZipChangeFailed").ToUTF8();
    const std::string opening = bare.substr(0, bare.find("%@"));
    for (const SCase& each : cases) {
        SCOPED_TRACE(each.name);
        // Without root just the first case runs, the delete from a gzip tar; the other eight are
        // passed over without a failure.
        if (each.fullDisk && ::geteuid() != 0) continue;  // mounting a small disk needs root
        TempFolder folder;
        ziptest::WriteFile(folder / "src/top.txt", "top\n");
        ziptest::WriteFile(folder / "src/big.bin", Incompressible(kFits, 0x9E3779B97F4A7C15ull));
        ziptest::WriteFile(folder / "src/more.bin", Incompressible(kFits, 0xD1B54A32D192ED03ull));
        const std::string disk = folder / "disk";
        // Declared after the folder and so destroyed before it: the disk's object is gone by the
        // time TempFolder removes the directory that holds the mount point.
        std::unique_ptr<SmallDisk> small;
        if (each.fullDisk) {
            small = std::make_unique<SmallDisk>(disk);
            ASSERT_TRUE(small->Mounted());
        } else {
            fs::create_directories(disk);
        }
        const std::string archive = disk + "/" + each.archive;
        ziptest::ZipUnderTest under;
        std::optional<std::string> before;
        if (each.what != EDo::kCreate) {
            // The starting archive is made by running the programs directly, so the job under test
            // is the first change to it. The archive's path comes last here because tar's -f takes
            // the next argument as its file; the members follow.
            std::vector<std::string> argv = each.type == kZipZip ? std::vector<std::string>{"zip", "-q", "-0", archive}
                                          : each.type == kZipTgz ? std::vector<std::string>{"tar", "-czf", archive}
                                                                 : std::vector<std::string>{"tar", "-cf", archive};
            argv.insert(argv.end(), {"top.txt", "big.bin"});
            ASSERT_TRUE(ziptest::Run(argv, folder / "src"));
            under.Open(archive);
            ASSERT_TRUE(under.List());
            before = ziptest::ReadFile(archive);
            // The disk turns read-only after the archive has been made, listed and read, since
            // making it needs a writable disk.
            if (each.readOnly) {
                ASSERT_TRUE(small->MakeReadOnly());
            }
        }
        switch (each.what) {
            case EDo::kDelete: {
                const std::string remove = ziptest::WriteList(folder, "remove.list", {"top.txt"});
                under.zip.DeleteFile(&remove);
                break;
            }
            case EDo::kAdd: {
                // Staging folder and list files lie outside the small disk, so the lack of space
                // hits the archive alone.
                const std::string staging = folder / "stage";
                ziptest::WriteFile(staging + "/more.bin", *ziptest::ReadFile(folder / "src/more.bin"));
                const std::string add = ziptest::WriteList(folder, "add.list", {"more.bin"});
                under.zip.AppendFile(&add, staging);
                break;
            }
            case EDo::kCreate: {
                const std::string list = ziptest::WriteList(folder, "create.list", {"big.bin", "more.bin"});
                under.zip.Create(list, folder / "src", each.type, archive, {});
                break;
            }
        }
        ASSERT_TRUE(under.pane.WaitForEnd());
        EXPECT_TRUE(under.zip.Failed());
        const CommandResult& result = *under.zip.LastResult();
        EXPECT_EQ(result.error, FtpZipFailed);
        EXPECT_STREQ(result.errorKey, "ZipChangeFailed");
        // A failure is not a cancelled job, and the two must stay apart in the result.
        EXPECT_FALSE(result.stopped);
        EXPECT_TRUE(result.errorText.starts_with(opening)) << result.errorText;
        EXPECT_GT(result.errorText.size(), opening.size()) << "the reason is given";
        EXPECT_TRUE(under.pane.questions.empty()) << "a failure is no question";
        if (each.what != EDo::kCreate) {
            // EXPECT_TRUE around the comparison, because EXPECT_EQ would print both archives, more
            // than 150 KB of binary data each, on a failure.
            EXPECT_TRUE(ziptest::ReadFile(archive) == before) << "the archive is left as it was, not cut off";
            EXPECT_EQ(Sorted(ziptest::Names(under.zip.Listing())), Sorted({"top.txt", "big.bin"}));
        }
    }
}

// An archive the program cannot read at all is told through the listing's result, not shown as
// an empty archive; an empty archive, and a level below the top that holds nothing, are no failure.
TEST(ZipJobs, AnArchiveThatCannotBeReadIsToldWhenItsTopIsListed) {
    struct SCase {
        const char* name;
        std::string bytes;
        const char* level;  // none: the top
        bool fails;
        const char* said;   // a word of the program's own reason
    };
    // The length is given because the bytes contain zeros; without it the string would end after
    // the first four.
    const std::string emptyZip("PK\x05\x06\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 22);
    // The 700 bytes of junk.tar fill one 512-byte tar block and part of the next, so tar has a
    // whole header block to reject. The 10240 zero bytes are 20 empty blocks, which tar reads as
    // the end of an archive with no members.
    const SCase cases[] = {
        {"junk.zip", "not an archive", nullptr, true, "junk.zip"},
        {"junk.tar", std::string(700, 'j'), nullptr, true, "tar"},
        {"junk.tgz", "not gzip at all", nullptr, true, "gzip"},
        {"empty.zip", emptyZip, nullptr, false, nullptr},
        {"empty.tar", std::string(10240, '\0'), nullptr, false, nullptr},
    };
    const std::string bare = plat::LocalizedString("ZipListFailed").ToUTF8();
    const std::string opening = bare.substr(0, bare.find("%@"));
    for (const SCase& each : cases) {
        SCOPED_TRACE(each.name);
        TempFolder folder;
        ziptest::WriteFile(folder / each.name, each.bytes);
        ziptest::ZipUnderTest under;
        under.Open(folder / each.name);
        ASSERT_TRUE(under.List(each.level));
        const CommandResult& result = *under.zip.LastResult();
        EXPECT_EQ(under.zip.Failed(), each.fails);
        // The cases that succeed have no expected word, so the loop must move on before the search
        // below, which cannot take a null pointer.
        if (!each.fails) {
            EXPECT_EQ(result.error, FtpNoErr) << result.errorText;
            continue;
        }
        EXPECT_EQ(result.error, FtpZipFailed);
        EXPECT_STREQ(result.errorKey, "ZipListFailed");
        EXPECT_TRUE(result.errorText.starts_with(opening)) << result.errorText;
        // The search starts behind the opening, so a word that happens to be in the localized text
        // does not pass for the program's reason.
        EXPECT_NE(result.errorText.find(each.said, opening.size()), std::string::npos)
            << "the program's reason is given: " << result.errorText;
    }

    // Without the program the reason names it.
    {
        TempFolder folder;
        ziptest::ZipUnderTest under(SToolEnvironment{folder / "no-programs-here"});
        ziptest::WriteFile(folder / "a.zip", "x");
        under.Open(folder / "a.zip");
        ASSERT_TRUE(under.List());
        const std::string errorText = under.zip.LastResult()->errorText;
        EXPECT_STREQ(under.zip.LastResult()->errorKey, "ZipListFailed");
        EXPECT_NE(errorText.find("\"zipinfo\""), std::string::npos) << errorText;
    }

    // A level a delete emptied lists as nothing, and that is no failure.
    for (const SKind& kind : {SKind{"a.zip", kZipZip}, SKind{"a.tar", kZipTar}}) {
        SCOPED_TRACE(kind.name);
        TempFolder folder;
        ziptest::ZipUnderTest under;
        MakeArchive(under, folder, kind.name, kind.type);
        ASSERT_TRUE(under.List("dir/"));
        // Deletes the very level that is open. top.txt stays in the archive, so the new listing is
        // of an empty level in an archive that still has content.
        const std::string remove = ziptest::WriteList(folder, "remove.list", {"dir/"});
        under.zip.DeleteFile(&remove);
        ASSERT_TRUE(under.pane.WaitForEnd());
        EXPECT_FALSE(under.zip.Failed()) << under.zip.LastResult()->errorText;
        EXPECT_EQ(ziptest::Names(under.zip.Listing()), std::vector<std::string>{});
    }
}
