/*
 * Checks the CMacFS calls for single items and names: converting between paths, references and
 * specs, reading and setting sizes, permissions and dates, decoding percent escapes and server
 * names, and reading and writing data forks. MacFSTest makes the shared text converters and a new
 * folder, then its helpers create items there and turn their paths into references for the call
 * under test. Outputs are often preset to a value that is not expected, which shows whether a call
 * wrote to them or left them alone. Converters, locale, time zone, umask and environment are
 * shared by the whole process, so the tests that change them save the old state and restore it.
 */
#include "core/MacFS.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <unicode/ucal.h>
#include <unicode/uloc.h>

#include "support/FileAccessAsUser.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/CString.h"
#include "core/XFileInfo.h"
#include "core/XString.h"
#include "platform/StringTable.h"

namespace fs = std::filesystem;
using plat::UString;

namespace {

UString U(const char* utf8) { return UString::Lit(utf8); }
UString U(const std::string& utf8) { return UString::Lit(utf8); }

// A CString can hold no string at all, and Get then returns null. Such a CString and an empty one
// both read as empty here, so this helper cannot tell them apart.
UString Text(const CString& s) { return s.Get() ? *s.Get() : UString(); }

// A fresh folder per test with a few items of every kind.
class MacFSTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes before any name is converted, since calls that get a null converter fall back on
        // these shared ones.
        ASSERT_TRUE(MakeSharedTextConverters());
        char pattern[] = "/tmp/macfs-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // Resolves links in the path, /tmp itself may be one, because the tests compare paths as
        // text.
        dir_ = fs::canonical(pattern).string();
    }
    void TearDown() override {
        std::error_code ignored;  // a left-over temp folder harms nothing
        fs::remove_all(dir_, ignored);
    }

    std::string PathOf(const std::string& name) const { return dir_ + "/" + name; }

    std::string MakeFile(const std::string& name, std::size_t bytes) {
        std::string path = PathOf(name);
        // The temporary stream closes at the end of the statement, so the full size is on disk
        // when the path is returned.
        std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
        return path;
    }
    std::string MakeFolder(const std::string& name) {
        std::string path = PathOf(name);
        fs::create_directory(path);
        return path;
    }
    std::string MakeLink(const std::string& name, const std::string& target) {
        std::string path = PathOf(name);
        // The target is stored as given. A relative one is resolved from the folder that holds the
        // link, and it need not exist.
        fs::create_symlink(target, path);
        return path;
    }

    plat::FSRef Ref(const std::string& path) {
        plat::FSRef ref;
        // Records a failure and goes on, so the caller may then get a reference that was never
        // filled. Tests for missing items build the FSRef by hand instead, because this conversion
        // expects the item to exist.
        EXPECT_TRUE(CMacFS::NSPathToRef(U(path), ref)) << path;
        return ref;
    }

    std::string dir_;
};

// --- Paths and references ---

struct ItemCase {
    const char* name;
    enum Kind { kFile, kFolder, kFileLink, kFolderLink } kind;
    // The attribute bits expected for the item: a link to a folder carries the alias bit and the
    // folder bit together.
    std::uint32_t attributes;
};

// Adds only the parameter interface, because MacFSTest already derives from testing::Test;
// TestWithParam would bring in that base a second time.
class MacFSPathTest : public MacFSTest, public ::testing::WithParamInterface<ItemCase> {};

TEST_P(MacFSPathTest, PathToItemAndBack) {
    const ItemCase& c = GetParam();
    // Both targets are made for all cases, so the link cases have something real to point to and
    // the expected folder bit can be found.
    MakeFile("target file", 10);
    MakeFolder("target folder");
    std::string path;
    switch (c.kind) {
        case ItemCase::kFile: path = MakeFile(c.name, 3); break;
        case ItemCase::kFolder: path = MakeFolder(c.name); break;
        // The file link is relative and the folder link below is absolute, so both ways of writing
        // a target are covered.
        case ItemCase::kFileLink: path = MakeLink(c.name, "target file"); break;
        case ItemCase::kFolderLink: path = MakeLink(c.name, PathOf("target folder")); break;
    }

    plat::FSRef ref;
    ASSERT_TRUE(CMacFS::NSPathToRef(U(path), ref));
    EXPECT_EQ(ref.path, path);  // a final link is not followed
    CString back;
    ASSERT_TRUE(CMacFS::RefToNSPath(ref, back));
    EXPECT_EQ(Text(back), U(path));
    CString name;
    ASSERT_TRUE(CMacFS::GetName(ref, name));
    EXPECT_EQ(Text(name), U(c.name));

    plat::FSSpec spec;
    ASSERT_TRUE(CMacFS::NSPathToSpec(U(path), spec));
    // Volume 0 belongs to the root of the disks view, which has no file path, so a real item must
    // have another number.
    EXPECT_NE(spec.volume, 0);
    CString specBack;
    ASSERT_TRUE(CMacFS::SpecToNSPath(spec, specBack));
    EXPECT_EQ(Text(specBack), U(path));
    char buffer[1024];
    ASSERT_TRUE(CMacFS::GetRealPath(spec, buffer, sizeof buffer));
    EXPECT_STREQ(buffer, path.c_str());

    // Plain files expect 0, so the start value shows that the call really wrote its result.
    std::uint32_t attributes = 99;
    ASSERT_TRUE(CMacFS::GetAttrAndSize(ref, attributes, nullptr, kSizeDataLogical, nullptr,
                                       nullptr));
    EXPECT_EQ(attributes, c.attributes);
    // IsFolder looks at the item itself: a link to a folder has the folder bit among its
    // attributes but is still not a folder here.
    EXPECT_EQ(CMacFS::IsFolder(ref), c.kind == ItemCase::kFolder);
}

// The cases are named by index because test names may hold only letters, digits and underscores,
// while the item names contain spaces, dots and accents.
INSTANTIATE_TEST_SUITE_P(
    Items, MacFSPathTest,
    ::testing::Values(ItemCase{"plain.txt", ItemCase::kFile, 0},
                      ItemCase{"name with spaces.txt", ItemCase::kFile, 0},
                      ItemCase{"Ünïcødé café – 日本.txt", ItemCase::kFile, 0},
                      ItemCase{".hidden", ItemCase::kFile, 0},
                      ItemCase{"a folder", ItemCase::kFolder, kAttrFolder},
                      ItemCase{"dossier été", ItemCase::kFolder, kAttrFolder},
                      ItemCase{"file link", ItemCase::kFileLink, kAttrAlias},
                      ItemCase{"folder link", ItemCase::kFolderLink, kAttrAlias | kAttrFolder}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(MacFSTest, RelativeAndDottedPathsBecomeAbsolute) {
    MakeFolder("sub");
    std::string file = MakeFile("sub/f", 1);
    plat::FSRef ref;
    // "sub/./../sub//f/" comes down to "sub/f". The closing slash is dropped as well, although the
    // system itself would refuse it after a file name.
    ASSERT_TRUE(CMacFS::NSPathToRef(U(dir_ + "/sub/./../sub//f/"), ref));
    EXPECT_EQ(ref.path, file);
    // The item has to exist for the conversion to succeed. An empty path and a null one also give
    // false instead of standing for the current folder.
    EXPECT_FALSE(CMacFS::NSPathToRef(U(dir_ + "/missing"), ref));
    EXPECT_FALSE(CMacFS::NSPathToRef(U(""), ref));
    EXPECT_FALSE(CMacFS::MakeSpecFromPath(nullptr, nullptr, &ref));
}

TEST_F(MacFSTest, LinkResolvesToItsTargetThroughAChain) {
    std::string target = MakeFile("real", 42);
    MakeLink("first", "real");
    // "second" points to "first", which points to "real", so reaching the target takes two steps.
    std::string chain = MakeLink("second", "first");
    std::uint32_t attributes = 0;
    std::uint64_t size = 0;
    plat::FSRef resolved;
    ASSERT_TRUE(CMacFS::GetAttrAndSize(Ref(chain), attributes, &size, kSizeDataLogical, nullptr,
                                       &resolved));
    EXPECT_EQ(attributes, kAttrAlias);
    // The resolved reference names the end of the chain, while attributes and size still describe
    // the link that was asked about.
    EXPECT_EQ(resolved.path, target);
    EXPECT_EQ(size, std::string("first").size());  // the link's own size

    plat::UTCDateTime date;
    // The last argument decides whose size is reported: true gives the 42 bytes of the target,
    // false the 5 bytes of the link text "first".
    ASSERT_TRUE(CMacFS::GetDateSize(Ref(chain), date, size, kSizeDataLogical, true));
    EXPECT_EQ(size, 42u);
    ASSERT_TRUE(CMacFS::GetDateSize(Ref(chain), date, size, kSizeDataLogical, false));
    EXPECT_EQ(size, 5u);
}

TEST_F(MacFSTest, BrokenLinkIsALinkThatStaysUnresolved) {
    std::string link = MakeLink("dangling", "nowhere");
    std::uint32_t attributes = 0;
    plat::FSRef resolved;
    ASSERT_TRUE(CMacFS::GetAttrAndSize(Ref(link), attributes, nullptr, kSizeDataLogical, nullptr,
                                       &resolved));
    EXPECT_EQ(attributes, kAttrAlias);
    // With no target to be found, the resolved reference is the link itself, and the call still
    // succeeds. Callers cannot take success as a sign that the target exists.
    EXPECT_EQ(resolved.path, link);
    EXPECT_FALSE(CMacFS::FileExists(link.c_str()));  // stat follows the link
}

TEST_F(MacFSTest, MissingItemFailsWithoutTouchingOutputs) {
    plat::FSRef missing{PathOf("missing")};
    std::uint32_t attributes = 77;
    std::uint64_t size = 77;
    // A failed call leaves its outputs as they were, so the start values of 77 and the name "kept"
    // must survive.
    EXPECT_FALSE(CMacFS::GetAttrAndSize(missing, attributes, &size, kSizeDataLogical, nullptr,
                                        nullptr));
    EXPECT_EQ(attributes, 77u);
    EXPECT_EQ(size, 77u);
    CString name(U("kept"));
    EXPECT_FALSE(CMacFS::GetName(missing, name));
    EXPECT_EQ(Text(name), U("kept"));
}

TEST_F(MacFSTest, PathLongerThanTheOldFixedBufferWorks) {
    // Nested folders making a path of more than 4019 bytes (below PATH_MAX).
    std::string path = dir_;
    const std::string component(200, 'd');
    // Each round adds 201 characters. From the usual 22 of "/tmp/macfs-test-" and its six letters,
    // 20 rounds reach 4042, which is over 4030 and still below the limit of 4096 for a path.
    while (path.size() < 4030) {
        path += "/" + component;
        ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << path.size();
    }
    plat::FSRef ref;
    ASSERT_TRUE(CMacFS::NSPathToRef(U(path), ref));
    CString back;
    ASSERT_TRUE(CMacFS::RefToNSPath(ref, back));
    EXPECT_EQ(Text(back), U(path));
    std::vector<SPathInfo> table;
    ASSERT_TRUE(CMacFS::MakeSplitPath(ref, table, true));
    EXPECT_GT(table.size(), 20u);
    char small[64];
    // When the path does not fit, the buffer holds an empty text and not the beginning of the
    // path, which would name another item.
    EXPECT_FALSE(CMacFS::GetRealPath(ref, small, sizeof small));
    EXPECT_STREQ(small, "");
}

TEST_F(MacFSTest, SplitPathAndDisplayPaths) {
    MakeFolder("f1");
    std::string file = MakeFile("f1/item", 1);
    plat::FSRef ref = Ref(file);

    std::vector<SPathInfo> table;
    ASSERT_TRUE(CMacFS::MakeSplitPath(ref, table, false));
    ASSERT_GE(table.size(), 3u);
    // The table runs from the item upwards: entry 0 is the item, entry 1 the folder that holds it,
    // and so on.
    EXPECT_EQ(table[0].name, "item");
    EXPECT_EQ(table[0].spec.path, file);
    EXPECT_EQ(table[1].name, "f1");
    EXPECT_EQ(table[1].spec.path, PathOf("f1"));

    plat::Array names;
    // With true the array holds plain names. With false, below, it holds dictionaries with the
    // name under "n" and the item, packed as data, under "f".
    ASSERT_TRUE(CMacFS::MakeSplitPath(names, ref, true));
    // Both forms must walk the same components, so their lengths agree.
    ASSERT_EQ(names.size(), table.size());
    ASSERT_NE(names[0].AsString(), nullptr);
    EXPECT_EQ(*names[0].AsString(), U("item"));
    plat::Array dicts;
    ASSERT_TRUE(CMacFS::MakeSplitPath(dicts, ref, false));
    const plat::Dictionary* first = dicts.at(0).AsDictionary();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(*first->at("n").AsString(), U("item"));
    plat::FSSpec fromData;
    // The packed data has to give back the same spec as the table, volume number included, because
    // the specs are compared as a whole.
    ASSERT_TRUE(CMacFS::DataToSpec(*first->at("f").AsData(), fromData));
    EXPECT_EQ(fromData, table[0].spec);

    // The call appends to the string it is given, so callers that want the path alone must start
    // with an empty one.
    CString colonPath(U(">"));
    ASSERT_TRUE(CMacFS::MakePath(ref, colonPath));
    std::string colons = Text(colonPath).ToUTF8();
    EXPECT_EQ(colons.substr(0, 1), ">");  // appended to what was there
    EXPECT_TRUE(colons.ends_with(":f1:item")) << colons;

    char buffer[4096];
    ASSERT_TRUE(CMacFS::MakePath(ref, buffer, sizeof buffer));
    std::string mixed = buffer;
    // The buffer form joins the components below the volume with slashes; a colon appears further
    // left, unlike in the string form above, where colons separate the last names too.
    EXPECT_TRUE(mixed.ends_with("/f1/item")) << mixed;
    EXPECT_NE(mixed.find(':'), std::string::npos);
    // Too small: whole components only, never a later one after a gap.
    char small[8];
    EXPECT_FALSE(CMacFS::MakePath(ref, small, sizeof small));
    EXPECT_EQ(std::string(small).find("item"), std::string::npos);

    plat::FSSpec spec;
    ASSERT_TRUE(CMacFS::NSPathToSpec(U(file), spec));
    UString macPath;
    ASSERT_TRUE(CMacFS::MakeMacPath(spec, macPath));
    EXPECT_TRUE(macPath.ToUTF8().ends_with("::item")) << macPath.ToUTF8();
}

TEST_F(MacFSTest, DisksRootRoundTripsThroughItsLocalizedName) {
    UString disks = plat::LocalizedString("MsgDisksView");
    ASSERT_NE(disks, U("MsgDisksView"));  // the table has the key
    plat::FSSpec spec;
    ASSERT_TRUE(CMacFS::NSPathToSpec(disks, spec));
    // The localized name of the disks view is accepted in place of a path and gives volume 0, the
    // mark for "above all volumes".
    EXPECT_EQ(spec.volume, 0);
    CString name;
    ASSERT_TRUE(CMacFS::GetName(spec, name));
    EXPECT_EQ(Text(name), disks);
    UString macPath;
    ASSERT_TRUE(CMacFS::MakeMacPath(spec, macPath));
    EXPECT_EQ(macPath, disks);
    CString path;
    // The disks view is no folder on disk, so there is no path to convert it to.
    EXPECT_FALSE(CMacFS::SpecToNSPath(spec, path));
}

TEST_F(MacFSTest, ParentNameAndEquality) {
    MakeFolder("p");
    std::string file = MakeFile("p/c", 1);
    plat::FSRef parent;
    ASSERT_TRUE(CMacFS::GetParent(Ref(file), parent));
    EXPECT_EQ(parent.path, PathOf("p"));
    // The root folder has no parent, and the call says so instead of returning the root again.
    EXPECT_FALSE(CMacFS::GetParent(plat::FSRef{"/"}, parent));

    plat::FSSpec a, b;
    // The same file turned into a spec by two different calls must compare equal, volume number
    // included.
    ASSERT_TRUE(CMacFS::MakeSpecFromPath(file.c_str(), &a, nullptr));
    ASSERT_TRUE(CMacFS::NSPathToSpec(U(file), b));
    EXPECT_TRUE(CMacFS::EqualFSSpec(a, b));
    plat::FSSpec specParent;
    ASSERT_TRUE(CMacFS::GetParent(a, specParent));
    EXPECT_FALSE(CMacFS::EqualFSSpec(a, specParent));
    EXPECT_EQ(specParent.volume, a.volume);

    std::int16_t volume = 0;
    ASSERT_TRUE(CMacFS::GetVolumeRef(Ref(file), volume));
    EXPECT_EQ(volume, a.volume);
    std::uint64_t id = 0;
    ASSERT_TRUE(CMacFS::GetItemID(a, id));
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // The item number is the inode, so it identifies an item only together with its volume.
    EXPECT_EQ(id, st.st_ino);
}

TEST_F(MacFSTest, FileExistsAtDirStaysInsideTheFolder) {
    MakeFolder("d");
    MakeFile("d/child", 1);
    MakeFile("outside", 1);
    plat::FSRef folder = Ref(PathOf("d"));
    plat::FSRef child;
    EXPECT_TRUE(CMacFS::FileExistsAtDir(U("child"), folder, &child));
    EXPECT_EQ(child.path, PathOf("d/child"));
    // "../outside" does exist on disk, so it fails only because the name leads out of the folder.
    // "." and ".." exist too, but are not items inside it.
    for (const char* name : {"../outside", "..", ".", "", "missing"}) {
        EXPECT_FALSE(CMacFS::FileExistsAtDir(U(name), folder, nullptr)) << name;
    }
    // The form with two references asks whether the item lies in the folder; existing somewhere
    // else is not enough.
    EXPECT_TRUE(CMacFS::FileExistsAtDir(Ref(PathOf("d/child")), folder));
    EXPECT_FALSE(CMacFS::FileExistsAtDir(Ref(PathOf("outside")), folder));
}

// The result is true when the folder holds something that counts, so an empty folder gives false.
// A lone .DS_Store does not count, but any other hidden file does. A missing folder and a null
// path also give false, so false alone does not prove that an empty folder is there.
TEST_F(MacFSTest, EmptyFolderCountsItemsOtherThanFolderMetadata) {
    std::string empty = MakeFolder("empty");
    std::string onlyMeta = MakeFolder("meta");
    MakeFile("meta/.DS_Store", 1);
    std::string full = MakeFolder("full");
    MakeFile("full/.hidden", 1);
    EXPECT_FALSE(CMacFS::EmptyFolder(empty.c_str()));
    EXPECT_FALSE(CMacFS::EmptyFolder(onlyMeta.c_str()));
    EXPECT_TRUE(CMacFS::EmptyFolder(full.c_str()));
    EXPECT_FALSE(CMacFS::EmptyFolder(PathOf("missing").c_str()));
    EXPECT_FALSE(CMacFS::EmptyFolder(nullptr));
}

TEST(MacFSNames, HiddenMeansALeadingDot) {
    EXPECT_TRUE(CMacFS::IsHiddenName(".profile"));
    EXPECT_FALSE(CMacFS::IsHiddenName("a.txt"));
    EXPECT_FALSE(CMacFS::IsHiddenName(""));
}

// --- Sizes ---

struct ProperSizeCase {
    // An int and not the enum, so that values outside the enum, such as 5 and -1, can be tried as
    // well.
    int mode;
    std::uint64_t expected;
};

class MacFSProperSize : public ::testing::TestWithParam<ProperSizeCase> {};

TEST_P(MacFSProperSize, FollowsTheRuleOfTheMode) {
    // The four sizes differ so that each result shows which fields went in: 100 + 30 = 130 for
    // mode 2, 4096 + 512 = 4608 for mode 3, and 30, the smaller of 30 and 512, for mode 4. Mode 0
    // and values outside the range give 0.
    SCatalogInfo info;
    info.dataLogicalSize = 100;
    info.dataPhysicalSize = 4096;
    info.rsrcLogicalSize = 30;
    info.rsrcPhysicalSize = 512;
    EXPECT_EQ(CMacFS::GetProperSize(static_cast<ESizeCalcSize>(GetParam().mode), info),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Modes, MacFSProperSize,
                         ::testing::Values(ProperSizeCase{0, 0}, ProperSizeCase{1, 100},
                                           ProperSizeCase{2, 130}, ProperSizeCase{3, 4608},
                                           ProperSizeCase{4, 30}, ProperSizeCase{5, 0},
                                           ProperSizeCase{-1, 0}));

TEST(MacFSSizes, SizesAboveTheLimitCountAsZeroInEveryMode) {
    SCatalogInfo info;
    info.dataLogicalSize = CMacFS::kMaxReportedSize;
    info.dataPhysicalSize = CMacFS::kMaxReportedSize;
    // The limit itself is still reported; only what lies above it counts as 0.
    EXPECT_EQ(CMacFS::GetProperSize(kSizeDataLogical, info), CMacFS::kMaxReportedSize);
    // One more byte lifts the sum over the limit although each part is within it, so the sum is
    // what gets checked.
    info.rsrcLogicalSize = 1;
    info.rsrcPhysicalSize = 1;
    EXPECT_EQ(CMacFS::GetProperSize(kSizeBothLogical, info), 0u);
    EXPECT_EQ(CMacFS::GetProperSize(kSizeBothPhysical, info), 0u);
    info.dataLogicalSize = CMacFS::kMaxReportedSize + 1;
    EXPECT_EQ(CMacFS::GetProperSize(kSizeDataLogical, info), 0u);
    // Mode 4 takes the smaller of the two, so both have to be over the limit for its result to
    // become 0.
    info.rsrcLogicalSize = info.rsrcPhysicalSize = CMacFS::kMaxReportedSize + 1;
    EXPECT_EQ(CMacFS::GetProperSize(kSizeRsrcSmaller, info), 0u);
}

TEST(MacFSSizes, SizeFlagsRequestTheSizesOfTheMode) {
    struct Case {
        int mode;
        std::uint32_t bits;
    } cases[] = {{0, kCatInfoRsrcSizes},
                 {1, kCatInfoDataSizes},
                 {2, kCatInfoDataSizes | kCatInfoRsrcSizes},
                 {3, kCatInfoDataSizes | kCatInfoRsrcSizes},
                 {4, kCatInfoRsrcSizes},
                 {9, 0}};
    for (const Case& c : cases) {
        // Starts with a bit already set: the call must add its bits and keep those that were
        // there. An unknown mode such as 9 adds none.
        std::uint32_t bits = 1;
        CMacFS::SetSizeFlags(static_cast<ESizeCalcSize>(c.mode), bits);
        EXPECT_EQ(bits, c.bits | 1) << c.mode;
    }
}

TEST_F(MacFSTest, FileSizeForEachMode) {
    std::string file = MakeFile("sized", 5000);
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // st_blocks counts units of 512 bytes whatever the block size of the file system. A 5000-byte
    // file in two blocks of 4096 has 16 units, which is 8192 bytes.
    const std::uint64_t physical = static_cast<std::uint64_t>(st.st_blocks) * 512;
    struct Case {
        ESizeCalcSize mode;
        std::uint64_t expected;
    } cases[] = {{kSizeNone, 0},         {kSizeDataLogical, 5000}, {kSizeBothLogical, 5000},
                 {kSizeBothPhysical, physical}, {kSizeRsrcSmaller, 0},
                 {static_cast<ESizeCalcSize>(7), 0}};
    plat::FSSpec spec;
    ASSERT_TRUE(CMacFS::NSPathToSpec(U(file), spec));
    for (const Case& c : cases) {
        // Starts at 1 so that an expected 0 must have been written by the call.
        std::uint64_t size = 1;
        ASSERT_TRUE(CMacFS::GetSize(Ref(file), size, c.mode));
        EXPECT_EQ(size, c.expected) << c.mode;
        ASSERT_TRUE(CMacFS::GetSize(spec, size, c.mode));
        EXPECT_EQ(size, c.expected) << c.mode;
    }
    // Makes sure that the physical case above did not merely compare 0 with 0.
    EXPECT_GT(physical, 0u);
}

// The size of a folder is not the sum of its content: the 9000 bytes inside do not show in any
// mode, and the date-and-size call reports 0 as well.
TEST_F(MacFSTest, FolderSizeIsZeroInEveryMode) {
    std::string folder = MakeFolder("box");
    MakeFile("box/content", 9000);
    for (int mode = 0; mode <= 4; ++mode) {
        std::uint64_t size = 1;
        ASSERT_TRUE(CMacFS::GetSize(Ref(folder), size, static_cast<ESizeCalcSize>(mode)));
        EXPECT_EQ(size, 0u) << mode;
    }
    plat::UTCDateTime date;
    std::uint64_t size = 1;
    ASSERT_TRUE(CMacFS::GetDateSize(Ref(folder), date, size, kSizeDataLogical, true));
    EXPECT_EQ(size, 0u);
}

TEST_F(MacFSTest, SparseFileAboveTheLimitReadsZero) {
    struct Case {
        std::uint64_t length;
        std::uint64_t expected;
    } cases[] = {{CMacFS::kMaxReportedSize, CMacFS::kMaxReportedSize},
                 {CMacFS::kMaxReportedSize + 1, 0}};
    for (const Case& c : cases) {
        std::string path = PathOf("sparse");
        int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        // ftruncate sets the length without writing data, so a file this long takes hardly any
        // space on file systems that support sparse files.
        bool grown = ftruncate(fd, static_cast<off_t>(c.length)) == 0;
        // Closed before the skip below, which leaves the test at once.
        close(fd);
        if (!grown) GTEST_SKIP() << "file system refuses a 1 TB sparse file";
        std::uint64_t size = 1;
        ASSERT_TRUE(CMacFS::GetSize(Ref(path), size, kSizeDataLogical));
        EXPECT_EQ(size, c.expected);
        // UnixSize has no upper limit and gives the real length, also where GetSize turns it into
        // 0.
        EXPECT_EQ(CMacFS::UnixSize(path.c_str()), c.length);
        unlink(path.c_str());
    }
}

TEST_F(MacFSTest, NameAttributesAndSizeTogether) {
    std::string file = MakeFile("né.txt", 12);
    plat::FSSpec spec;
    ASSERT_TRUE(CMacFS::NSPathToSpec(U(file), spec));
    std::uint32_t attributes = 1;
    std::uint64_t size = 0;
    plat::HFSUniStr255 uni;
    ASSERT_TRUE(CMacFS::GetAttrNameSize(spec, attributes, uni, size, kSizeDataLogical));
    // In this record the length counts UTF-16 units, 6 for this name. GetUniFileName, tested
    // further down, uses the same field for bytes, so the two must not be mixed up.
    EXPECT_EQ(std::u16string(uni.unicode, uni.length), u"né.txt");
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(attributes, 0u);
    char name[16];
    ASSERT_TRUE(CMacFS::GetAttrNameSize(spec, attributes, name, sizeof name, size,
                                        kSizeDataLogical));
    EXPECT_STREQ(name, "né.txt");
    // "né.txt" takes 7 bytes in UTF-8 and one for the end, which fits the 16 above but not 3. The
    // call then fails instead of reporting a shortened name as a success.
    char tiny[3];
    EXPECT_FALSE(CMacFS::GetAttrNameSize(spec, attributes, tiny, sizeof tiny, size,
                                         kSizeDataLogical));

    // A missing item: the name alone, the unknown size and no folder bit.
    plat::FSSpec gone{spec.volume, PathOf("gone")};
    CString goneName;
    attributes = 99;
    // Unlike GetAttrAndSize, this call succeeds for a missing item. The name is taken from the
    // path, and callers have to recognise the case by kUnknownSize.
    EXPECT_TRUE(CMacFS::GetAttrNameSize(gone, attributes, goneName, size, kSizeDataLogical));
    EXPECT_EQ(Text(goneName), U("gone"));
    EXPECT_EQ(size, CMacFS::kUnknownSize);
    EXPECT_EQ(attributes, 0u);
}

// --- Attributes and dates ---

TEST_F(MacFSTest, PermissionsReadAndSet) {
    std::string file = MakeFile("perm", 1);
    std::string folder = MakeFolder("permdir");
    struct Case {
        std::string path;
        std::uint16_t set;
        // Reading gives the type bits together with the permissions, so 0640 set on a file reads
        // back as S_IFREG | 0640. The last row writes the same kind of value in hexadecimal:
        // 0x41C0 is octal 040700, a folder with 0700.
        std::uint16_t read;
    } cases[] = {{file, 0640, S_IFREG | 0640},
                 {file, S_IFDIR | 0604, S_IFREG | 0604},  // type bits are not written
                 {folder, 0755, S_IFDIR | 0755},
                 {folder, 0700, 0x41C0}};
    for (const Case& c : cases) {
        ASSERT_TRUE(CMacFS::SetAttr(Ref(c.path), c.set));
        std::uint16_t mode = 0;
        ASSERT_TRUE(CMacFS::GetAttr(Ref(c.path), mode));
        EXPECT_EQ(mode, c.read) << c.path;
    }
    EXPECT_FALSE(CMacFS::SetAttr(plat::FSRef{PathOf("missing")}, 0644));
}

TEST_F(MacFSTest, PermissionsAreNeverSetThroughALink) {
    std::string target = MakeFile("target", 1);
    // chmod sets a known start value, as the mode of a newly made file depends on the umask.
    ASSERT_EQ(chmod(target.c_str(), 0600), 0);
    std::string link = PathOf("link");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    EXPECT_FALSE(CMacFS::SetAttr(Ref(link), 0777));
    struct stat st {};
    // stat follows the link, so this reads the target's permissions, which must be the ones set
    // above.
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST(MacFSUmask, IsReadWithoutBeingChanged) {
    const mode_t before = umask(027);
    EXPECT_EQ(CMacFS::ProcessUmask(), 027);
    // umask can only be read by setting it. Restoring the old value therefore also returns the one
    // in force until now, and it must still be 027 after ProcessUmask has looked at it.
    EXPECT_EQ(umask(before), 027u);  // still in force after the read
}

TEST_F(MacFSTest, DatesReadAndSet) {
    std::string file = MakeFile("dated", 1);
    std::string link = MakeLink("dated link", "dated");
    struct Case {
        std::int64_t unixSeconds;
        // Counts 1/65536 of a second: 32768 is half a second, and 1 is the smallest step, about 15
        // microseconds. Both have to survive being written to the file and read back.
        std::uint16_t fraction;
    } cases[] = {{1000000000, 0}, {1700000000, 32768}, {86400 * 365, 1}};
    for (const Case& c : cases) {
        plat::UTCDateTime when = plat::UnixToUTCDateTime(c.unixSeconds, c.fraction);
        ASSERT_TRUE(CMacFS::SetTime(Ref(file), when));
        plat::UTCDateTime read;
        ASSERT_TRUE(CMacFS::GetModTime(Ref(file), read));
        EXPECT_EQ(read, when) << c.unixSeconds;
    }
    plat::FSSpec spec;
    ASSERT_TRUE(CMacFS::NSPathToSpec(U(file), spec));
    plat::UTCDateTime date = plat::UnixToUTCDateTime(1234567890);
    ASSERT_TRUE(CMacFS::SetDate(spec, date));
    std::uint32_t attributes = 0;
    std::uint64_t size = 0;
    plat::UTCDateTime read;
    ASSERT_TRUE(CMacFS::GetAttrDateSize(spec, attributes, read, size, kSizeDataLogical));
    EXPECT_EQ(read, date);

    // Setting a link's date changes the link, not its target.
    plat::UTCDateTime linkDate = plat::UnixToUTCDateTime(1111111111);
    ASSERT_TRUE(CMacFS::SetTime(Ref(link), linkDate));
    ASSERT_TRUE(CMacFS::GetModTime(Ref(link), read));
    EXPECT_EQ(read, linkDate);
    ASSERT_TRUE(CMacFS::GetModTime(Ref(file), read));
    EXPECT_EQ(read, date);
    // Following the link changes only the size, which now is the target's.
    ASSERT_TRUE(CMacFS::GetDateSize(Ref(link), read, size, kSizeDataLogical, true));
    EXPECT_EQ(read, linkDate);  // the date stays the link's own
    EXPECT_FALSE(CMacFS::SetTime(plat::FSRef{PathOf("missing")}, date));
}

TEST_F(MacFSTest, CreatorAndTypeSucceedOnlyForExistingItems) {
    std::string file = MakeFile("typed", 1);
    // Only the result is checked: true for an existing item, false for a missing one.
    EXPECT_TRUE(CMacFS::SetCreatorAndType(Ref(file), 0x3F3F3F3F, 0x54455854));
    EXPECT_FALSE(CMacFS::SetCreatorAndType(plat::FSRef{PathOf("missing")}, 0, 0));
}

TEST(MacFSDates, DateObjectRoundTrip) {
    plat::UTCDateTime when = plat::UnixToUTCDateTime(1700000000, 16384);
    plat::Date date = CMacFS::UTCDateToDate(when);
    // 16384 of 65536 is a quarter of a second. A double holds .25 exactly, so the way back gives
    // the same fraction.
    EXPECT_DOUBLE_EQ(date.seconds, 1700000000.25);
    EXPECT_EQ(CMacFS::DateToUTCDate(date), when);
    // A date of all zeros means "no date". One with only the fraction set already counts as a
    // date.
    EXPECT_FALSE(CMacFS::UTCDateTimeOK(plat::UTCDateTime{}));
    EXPECT_TRUE(CMacFS::UTCDateTimeOK(plat::UTCDateTime{0, 0, 1}));
}

struct YearCase {
    int listed;
    int year;
};

// Listings give years in several forms. 0 to 49 read as 2000 to 2049 and 50 to 99 as 1950 to 1999.
// 105 is taken as years since 1900 and gives 2005, while four-digit years stay as they are.
class MacFSYearRule : public ::testing::TestWithParam<YearCase> {};

TEST_P(MacFSYearRule, ListingYearReadsAsCalendarYear) {
    FTIME_T t;
    t.year = GetParam().listed;
    t.month = 7;
    t.day = 14;
    t.hour = 13;
    t.minute = 45;
    t.second = 30;
    // The listed fields are local time, so the check turns the result back with localtime_r and
    // does not depend on the time zone of the machine.
    plat::UTCDateTime utc = CMacFS::FTimeToUTC(t);
    time_t seconds = static_cast<time_t>(plat::UTCDateTimeToUnix(utc));
    struct tm local{};
    ASSERT_NE(localtime_r(&seconds, &local), nullptr);
    EXPECT_EQ(local.tm_year + 1900, GetParam().year);
    // tm_mon counts from 0, so the listed month 7 is 6 here.
    EXPECT_EQ(local.tm_mon, 6);
    EXPECT_EQ(local.tm_mday, 14);
    EXPECT_EQ(local.tm_hour, 13);
    EXPECT_EQ(local.tm_min, 45);
    EXPECT_EQ(local.tm_sec, 30);
}

INSTANTIATE_TEST_SUITE_P(Years, MacFSYearRule,
                         ::testing::Values(YearCase{0, 2000}, YearCase{49, 2049},
                                           YearCase{50, 1950}, YearCase{99, 1999},
                                           YearCase{105, 2005}, YearCase{1950, 1950},
                                           YearCase{1999, 1999}, YearCase{2024, 2024}));

// The date styles follow the locale, its field order and month names included.
TEST(MacFSDates, DateStylesFollowTheLocale) {
    // Copied into a string, because the text behind the returned pointer may no longer be valid
    // once the default locale is changed below.
    const std::string before = uloc_getDefault();
    UChar zone[128];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t zoneLength = ucal_getDefaultTimeZone(zone, 128, &status);
    ASSERT_TRUE(U_SUCCESS(status));
    // Fixes the zone because the expected texts name a day. The moment is 22:13:20 on 14 November
    // in UTC, so a zone two hours ahead would already show the 15th.
    ucal_setDefaultTimeZone(u"UTC", &status);
    ASSERT_TRUE(U_SUCCESS(status));
    const plat::UTCDateTime when = plat::UnixToUTCDateTime(1700000000);  // 14 November 2023
    struct Case {
        const char* locale;
        // 1 gives the long form with the month written out and 2 the medium one. 0 and 7 both come
        // out as the short form, "14.11.23" in German and "11/14/23" in American English.
        int style;
        const char* text;
    };
    const Case cases[] = {
        {"de_DE", 1, "14. November 2023"}, {"de_DE", 2, "14.11.2023"}, {"de_DE", 0, "14.11.23"},
        {"en_US", 1, "November 14, 2023"}, {"en_US", 2, "Nov 14, 2023"}, {"en_US", 7, "11/14/23"},
        {"fr_FR", 1, "14 novembre 2023"},
    };
    for (const Case& c : cases) {
        // ICU calls do nothing when the status already holds an error, so it is cleared before
        // each use.
        status = U_ZERO_ERROR;
        uloc_setDefault(c.locale, &status);
        ASSERT_TRUE(U_SUCCESS(status));
        CString text;
        CMacFS::UTCDateToString(when, text, c.style);
        EXPECT_EQ(text.ToUTF8(), c.text) << c.locale << " style " << c.style;
    }
    status = U_ZERO_ERROR;
    uloc_setDefault(before.c_str(), &status);
    // The zone is set again from a text that must end with a zero, so the end is marked at the
    // length ICU reported.
    zone[zoneLength] = 0;
    ucal_setDefaultTimeZone(zone, &status);
}

TEST(MacFSDates, DateAndTimeTextsAreNotEmpty) {
    plat::UTCDateTime when = plat::UnixToUTCDateTime(1700000000);
    // Uses whatever locale the machine has, so only the presence of a text can be checked and not
    // its wording.
    for (int style : {0, 1, 2, 7}) {
        CString text;
        CMacFS::UTCDateToString(when, text, style);
        EXPECT_FALSE(text.IsEmpty()) << style;
    }
    CString withSeconds, without;
    CMacFS::UTCTimeToString(when, withSeconds, true);
    CMacFS::UTCTimeToString(when, without, false);
    // The form with seconds must be longer, as "22:13:20" is against "22:13".
    EXPECT_GT(withSeconds.Length(), without.Length());
}

// --- Percent escapes ---

struct PercentCase {
    const char* in;
    const char* out;
};

class MacFSPercent : public ::testing::TestWithParam<PercentCase> {};

TEST_P(MacFSPercent, DecodesInBothForms) {
    XString bytes;
    // The same input goes through the byte form and then the unit form; for these cases both must
    // give the same text.
    CMacFS::ConvertPercent(GetParam().in, bytes);
    EXPECT_STREQ(bytes.c_str(), GetParam().out);
    UString units;
    CMacFS::ConvertPercent(U(GetParam().in), units);
    EXPECT_EQ(units, U(GetParam().out));
}

// Only a percent sign followed by two hexadecimal digits is an escape, in either letter case;
// anything else stays as it is. In "%%41" the first sign is followed by "%4", so it is kept, and
// the second one with 41 gives "A". "100%" and "%2" end too early to be escapes.
INSTANTIATE_TEST_SUITE_P(
    Escapes, MacFSPercent,
    ::testing::Values(PercentCase{"a%2Fb", "a/b"}, PercentCase{"a%2fb", "a/b"},
                      PercentCase{"%41%62c", "Abc"}, PercentCase{"100%", "100%"},
                      PercentCase{"%2", "%2"}, PercentCase{"x%zz", "x%zz"},
                      PercentCase{"%g1", "%g1"}, PercentCase{"%%41", "%A"},
                      PercentCase{"%20end", " end"}, PercentCase{"", ""}));

TEST(MacFSPercentForms, ZeroEndsOnlyTheByteForm) {
    XString bytes;
    CMacFS::ConvertPercent("ab%00cd", bytes);
    // The decoded zero ends a C string, so what follows it is lost to callers of the byte form.
    EXPECT_STREQ(bytes.c_str(), "ab");
    UString units;
    CMacFS::ConvertPercent(U("ab%00cd"), units);
    // The length is given because a string built from the literal alone would stop at the zero.
    // The unit form keeps all five characters.
    EXPECT_EQ(units.Units(), std::u16string(u"ab\0cd", 5));
    // The unit form gives one character per escape, not UTF-8 decoding.
    CMacFS::ConvertPercent(U("%C3%A9"), units);
    EXPECT_EQ(units.Units(), u"\u00C3\u00A9");
    CMacFS::ConvertPercent(UString(std::u16string(u"%\u0661\u0662")), units);
    EXPECT_EQ(units.Units(), u"%\u0661\u0662");  // not hexadecimal digits
}

TEST(MacFSPercentForms, HexDigitValues) {
    struct Case {
        char c;
        // Characters that are not hexadecimal digits give 0, the same as '0'. Callers have to
        // check the digit first, since the value does not show the difference.
        int value;
    } cases[] = {{'0', 0}, {'9', 9}, {'A', 10}, {'f', 15}, {'F', 15}, {'g', 0}, {'%', 0}};
    for (const Case& c : cases) EXPECT_EQ(CMacFS::axtoi(c.c), c.value) << c.c;
}

// --- Server names ---

struct ServerNameCase {
    const char* label;
    plat::TextEncoding encoding;
    const char* local;   // UTF-8
    std::string remote;  // the server's bytes
    // False when the encoding lacks one of the characters; remote is then left empty and is not
    // compared.
    bool representable;
};

class MacFSServerNames : public ::testing::TestWithParam<ServerNameCase> {
protected:
    void SetUp() override { ASSERT_TRUE(MakeSharedTextConverters()); }
};

TEST_P(MacFSServerNames, ConvertBothWays) {
    const ServerNameCase& c = GetParam();
    // Gives one converter for each direction. The pair owns both, so it has to live as long as the
    // raw pointers passed below are in use.
    auto pair = plat::TextConverterPair::ForServer(c.encoding);
    ASSERT_NE(pair.localToRemote, nullptr);
    ASSERT_NE(pair.remoteToLocal, nullptr);

    char buffer[64];
    // The size handed over does not include the closing zero, which is why one byte of the buffer
    // is held back.
    bool converted = CMacFS::GetRealFileName(U(c.local), buffer, sizeof buffer - 1,
                                             pair.localToRemote.get());
    EXPECT_EQ(converted, c.representable);
    if (c.representable) {
        EXPECT_EQ(std::string(buffer), c.remote);
        CString back;
        // The way back is checked only for names that could be converted, since otherwise there
        // are no server bytes to start from.
        CMacFS::RemoteFileNameToMac(c.remote.c_str(), back, pair.remoteToLocal.get(), false);
        EXPECT_EQ(Text(back), U(c.local));
    } else {
        EXPECT_STREQ(buffer, c.local);  // the local (UTF-8) form instead
    }
}

// The euro sign shows how the encodings differ: ISO Latin-1 lacks it, Windows Latin-1 has it at
// 0x80 and Mac Roman at 0xDB. A single missing character, as in "a日b", makes the whole name count
// as not representable.
INSTANTIATE_TEST_SUITE_P(
    Encodings, MacFSServerNames,
    ::testing::Values(
        ServerNameCase{"utf8", plat::kEncodingUTF8, "café 日本", "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC",
                       true},
        ServerNameCase{"latin1", plat::kEncodingISOLatin1, "café", "caf\xE9", true},
        ServerNameCase{"latin1_no_euro", plat::kEncodingISOLatin1, "5 €", "", false},
        ServerNameCase{"windows_latin1", plat::kEncodingWindowsLatin1, "5 € é", "5 \x80 \xE9", true},
        ServerNameCase{"windows_latin1_no_kanji", plat::kEncodingWindowsLatin1, "日", "", false},
        ServerNameCase{"mac_roman", plat::kEncodingMacRoman, "été €", "\x8Et\x8E \xDB", true},
        ServerNameCase{"mac_roman_no_kanji", plat::kEncodingMacRoman, "a日b", "", false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(MacFSTest, NullConverterMeansTheSharedISOLatin1Ones) {
    char buffer[16];
    // A null converter selects the shared ISO Latin-1 one, so é is sent as the single byte E9 and
    // not as its two UTF-8 bytes.
    ASSERT_TRUE(CMacFS::GetRealFileName(U("é"), buffer, sizeof buffer - 1, nullptr));
    EXPECT_STREQ(buffer, "\xE9");
    CString local;
    CMacFS::RemoteFileNameToMac("\xE9", local, nullptr, false);
    EXPECT_EQ(Text(local), U("é"));
}

TEST_F(MacFSTest, MissingSharedConvertersFallBack) {
    plat::TextConverter* savedTo = gUnicodeISOConverter;
    plat::TextConverter* savedFrom = gISOUnicodeConverter;
    // The shared converters are taken away only for the calls below. Results are stored first and
    // checked after the converters are back, so a failed check cannot leave later tests without
    // them.
    gUnicodeISOConverter = nullptr;
    gISOUnicodeConverter = nullptr;
    char buffer[16];
    bool sent = CMacFS::GetRealFileName(U("é"), buffer, sizeof buffer - 1, nullptr);
    CString local;
    // 0x80 is the euro sign in Windows Latin-1. 0x81 has no character there and comes out as
    // U+0081, so no byte of the name is lost.
    CMacFS::RemoteFileNameToMac("\x80\x81", local, nullptr, false);  // Windows Latin-1 reading
    plat::HFSUniStr255 uni;
    // Room for all 255 units in bytes, so the failure comes from the missing converter and not
    // from lack of space.
    uni.length = 510;
    bool uniMade = CMacFS::GetUniFileName("x", uni, nullptr);
    gUnicodeISOConverter = savedTo;
    gISOUnicodeConverter = savedFrom;

    EXPECT_FALSE(sent);
    EXPECT_STREQ(buffer, "\xC3\xA9");
    EXPECT_EQ(Text(local).Units(), u"\u20AC\u0081");
    EXPECT_FALSE(uniMade);
}

TEST_F(MacFSTest, ServerNameThatDoesNotDecodeReadsAsWindowsLatin1) {
    CString local;
    // E9 followed by a space is not valid UTF-8, so the UTF-8 converter cannot read the name. The
    // whole name is then read as Windows Latin-1, in which E9 is é and 80 is the euro sign.
    CMacFS::RemoteFileNameToMac("caf\xE9 \x80", local, gFullUniNameConverter, false);
    EXPECT_EQ(Text(local), U("café €"));
    CString untouched(U("old"));
    // A null name leaves the output as it was and does not empty it.
    CMacFS::RemoteFileNameToMac(nullptr, untouched, nullptr, false);
    EXPECT_EQ(Text(untouched), U("old"));
}

TEST_F(MacFSTest, PercentFlagAndURLNames) {
    CString local;
    // The last argument decides whether escapes are decoded. With false, as below, a percent sign
    // in a server's name is an ordinary character.
    CMacFS::RemoteFileNameToMac("a%2Fb", local, nullptr, true);
    EXPECT_EQ(Text(local), U("a/b"));
    CMacFS::RemoteFileNameToMac("a%2Fb", local, nullptr, false);
    EXPECT_EQ(Text(local), U("a%2Fb"));
    // C3 and A9 together become one é, so the escapes are decoded to bytes first and the bytes
    // then read as UTF-8. "%2541" gives "%41" and not "A".
    CMacFS::RemoteURLFileNameToMac("caf%C3%A9%2F%2541", local);
    EXPECT_EQ(Text(local), U("café/%41"));  // decoded once only
}

TEST_F(MacFSTest, LongServerNameIsNotCutToTheOldRecord) {
    // Longer than the 255 units a HFSUniStr255 can hold, so the name cannot have passed through
    // that record on its way.
    std::string name(400, 'n');
    CString local;
    CMacFS::RemoteFileNameToMac(name.c_str(), local, nullptr, false);
    EXPECT_EQ(local.Length(), 400u);
}

TEST_F(MacFSTest, NameThatDoesNotFitIsNotSentCut) {
    char buffer[4];
    // The name is longer than the 3 bytes allowed, so the result is false and the buffer holds
    // only "ab". Callers must not send what is in the buffer after a false, since it would name
    // another file.
    EXPECT_FALSE(CMacFS::GetRealFileName(U("abcdef"), buffer, 3, nullptr));
    EXPECT_STREQ(buffer, "ab");
    EXPECT_FALSE(CMacFS::GetRealFileName(U("ééé"), buffer, 3, gFullRealNameConverter));
    EXPECT_STREQ(buffer, "\xC3\xA9");  // cut between characters
    // A name that fills the 3 bytes exactly is still accepted; the fourth byte of the buffer takes
    // the closing zero.
    ASSERT_TRUE(CMacFS::GetRealFileName(U("abc"), buffer, 3, nullptr));
    EXPECT_STREQ(buffer, "abc");
}

TEST_F(MacFSTest, UnicodeRecordCapacityInBytes) {
    plat::HFSUniStr255 uni;
    // On the way in the length is the capacity in bytes, on the way out the number of bytes used.
    // 6 bytes hold three units, and 5 hold two, so 4 is returned.
    uni.length = 6;  // room for three units
    // A cut name counts as success here, unlike in GetRealFileName, so the result does not tell
    // whether the name was complete.
    ASSERT_TRUE(CMacFS::GetUniFileName("abcdef", uni, nullptr));
    EXPECT_EQ(uni.length, 6);
    EXPECT_EQ(std::u16string(uni.unicode, 3), u"abc");
    uni.length = 5;  // an odd capacity holds whole units only
    ASSERT_TRUE(CMacFS::GetUniFileName("abcdef", uni, nullptr));
    EXPECT_EQ(uni.length, 4);
    uni.length = 510;
    // The E9 at the end is not valid UTF-8. With room for 255 units, the failure can only come
    // from the conversion.
    EXPECT_FALSE(CMacFS::GetUniFileName("caf\xE9", uni, gFullUniNameConverter));
}

TEST_F(MacFSTest, UniStr255ConversionsOfLocalNames) {
    plat::HFSUniStr255 uni;
    // For local names a null converter means UTF-8 and not ISO Latin-1 as for server names. The
    // seven bytes of "né 日" become four units.
    ASSERT_TRUE(CMacFS::CToUniStr255("né 日", uni, nullptr));
    EXPECT_EQ(std::u16string(uni.unicode, uni.length), u"né 日");
    char c[32];
    ASSERT_TRUE(CMacFS::UniStr255ToC(uni, c, sizeof c, nullptr));
    EXPECT_STREQ(c, "né 日");
    // A Pascal string keeps its length in the first byte and so holds at most 255 more, 256 in
    // all. It has no closing zero, which is why the text is built with an explicit length.
    unsigned char pascal[256];
    ASSERT_TRUE(CMacFS::UniStr255ToPas(uni, pascal, nullptr));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(pascal + 1), pascal[0]), "né 日");
    ASSERT_TRUE(CMacFS::PasToUniStr255(pascal, uni, nullptr));
    EXPECT_EQ(std::u16string(uni.unicode, uni.length), u"né 日");

    // A character the target lacks becomes "?".
    auto latin = plat::TextConverter::Make(plat::kEncodingUTF16, plat::kEncodingISOLatin1);
    ASSERT_TRUE(CMacFS::UniStr255ToC(uni, c, sizeof c, latin.get()));
    EXPECT_STREQ(c, "n\xE9 ?");
    // Cut to the buffer, between characters.
    ASSERT_TRUE(CMacFS::UniStr255ToC(uni, c, 3, nullptr));
    EXPECT_STREQ(c, "n");

    std::string longName(300, 'x');
    // 300 characters are cut to the 255 units the record can hold, again with success as the
    // result.
    ASSERT_TRUE(CMacFS::CToUniStr255(longName.c_str(), uni, nullptr));
    EXPECT_EQ(uni.length, 255);
}

TEST_F(MacFSTest, ConcurrentConversionsThroughSharedConverters) {
    // Many threads share the converters; the one mutex keeps each result whole.
    constexpr int kThreads = 4;
    constexpr int kRounds = 300;
    std::vector<std::thread> threads;
    // One counter for each thread, so the threads never write to the same element and need no lock
    // of their own.
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &failures] {
            // Even threads convert one name and odd threads another, so a result mixed up between
            // two threads would not match what its thread expects.
            UString name = U(t % 2 == 0 ? "café" : "naïve");
            const char* expected = t % 2 == 0 ? "caf\xE9" : "na\xEFve";
            for (int i = 0; i < kRounds; ++i) {
                char buffer[32];
                if (!CMacFS::GetRealFileName(name, buffer, sizeof buffer - 1, nullptr) ||
                    std::strcmp(buffer, expected) != 0) {
                    ++failures[t];
                }
                CString back;
                CMacFS::RemoteFileNameToMac(expected, back, nullptr, false);
                if (Text(back) != name) ++failures[t];
            }
        });
    }
    // The counters may be read only after all threads have ended.
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << t;
}

// --- Forks ---

TEST_F(MacFSTest, DataForkWriteAndRead) {
    std::string file = MakeFile("fork", 0);
    int fork = -1;
    ASSERT_EQ(CMacFS::Open2GBDF(Ref(file), kForkReadWrite, fork), kNoErr);
    std::string data = "0123456789";
    // This form reports an error code, while the one used further down reports the number of bytes
    // written. The type of the last argument picks between them.
    std::int16_t error = 1;
    EXPECT_TRUE(CMacFS::DF2GWrite(fork, static_cast<std::uint32_t>(data.size()), data.data(),
                                  error));
    EXPECT_EQ(error, kNoErr);
    // Reading and writing share one position, which stands after the tenth byte now, so it has to
    // go back to the start.
    ASSERT_EQ(lseek(fork, 0, SEEK_SET), 0);
    char in[16] = {};
    std::uint32_t actual = 0;
    EXPECT_TRUE(CMacFS::DF2GRead(fork, 4, in, &actual));
    EXPECT_EQ(actual, 4u);
    // Asking past the end gives what there is, and false.
    EXPECT_FALSE(CMacFS::DF2GRead(fork, 10, in + 4, &actual));
    EXPECT_EQ(actual, 6u);
    EXPECT_EQ(std::string(in), data);
    // At the end of the file nothing is left to read and the result is false. The count may be
    // null when it is not wanted.
    EXPECT_FALSE(CMacFS::DF2GRead(fork, 1, in, nullptr));
    EXPECT_EQ(CMacFS::CloseFork(fork), kNoErr);

    ASSERT_EQ(CMacFS::Open2GBDF(Ref(file), kForkRead, fork), kNoErr);
    EXPECT_FALSE(CMacFS::DF2GWrite(fork, 1, "x", &actual));
    EXPECT_EQ(CMacFS::CloseFork(fork), kNoErr);
}

TEST_F(MacFSTest, CurrentPermissionReadsAFileThatRefusesWriting) {
    FileAccessAsUser asUser;  // the superuser may write anything
    ASSERT_TRUE(asUser.Active());
    std::string file = MakeFile("readonly", 5);
    ASSERT_EQ(chmod(file.c_str(), 0400), 0);
    int fork = -1;
    EXPECT_EQ(CMacFS::Open2GBDF(Ref(file), kForkReadWrite, fork), kErrAccessDenied);
    // kForkCurrent takes the access the file allows: with mode 0400 it opens for reading, where
    // the request for reading and writing above was refused.
    ASSERT_EQ(CMacFS::Open2GBDF(Ref(file), kForkCurrent, fork), kNoErr);
    char in[5];
    EXPECT_TRUE(CMacFS::DF2GRead(fork, 5, in, nullptr));
    EXPECT_EQ(CMacFS::CloseFork(fork), kNoErr);
}

TEST_F(MacFSTest, OpeningFailsForResourceForkFolderAndMissingItem) {
    std::string file = MakeFile("f", 1);
    std::string folder = MakeFolder("d");
    int fork = -1;
    // The file exists, but asking for its resource fork is answered with "not found", and the fork
    // number stays as it was.
    EXPECT_EQ(CMacFS::Open2GBRF(Ref(file), kForkRead, fork), kErrFileNotFound);
    EXPECT_EQ(fork, -1);
    EXPECT_NE(CMacFS::Open2GBDF(Ref(folder), kForkRead, fork), kNoErr);
    EXPECT_EQ(CMacFS::Open2GBDF(plat::FSRef{PathOf("missing")}, kForkRead, fork),
              kErrFileNotFound);
    EXPECT_EQ(fork, -1);
}

// A named pipe has no reader or writer here: opening it must neither block nor succeed.
TEST_F(MacFSTest, OpeningANamedPipeOrADeviceFailsWithoutBlocking) {
    std::string pipe = PathOf("pipe");
    // A plain open of a pipe for reading would wait until some process opens it for writing, and
    // none does here, so a blocking open would hang the test.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& path : {pipe, std::string("/dev/zero")}) {
        for (const int permission : {kForkRead, kForkReadWrite}) {
            int fork = -1;
            EXPECT_NE(CMacFS::Open2GBDF(Ref(path), permission, fork), kNoErr) << path;
            EXPECT_EQ(fork, -1);
        }
    }
}

TEST_F(MacFSTest, DataForkSeeksBeyondFourGigabytes) {
    std::string file = MakeFile("big", 0);
    int fork = -1;
    ASSERT_EQ(CMacFS::Open2GBDF(Ref(file), kForkReadWrite, fork), kNoErr);
    // 2^32 + 10 is 4294967306. Kept in 32 bits it would become 10, and the size checked at the end
    // would be 13 instead of 4294967309.
    const off_t far = (off_t{1} << 32) + 10;
    // Seeking past the end does not make the file longer; only the write below does, leaving a
    // hole in front of it.
    if (lseek(fork, far, SEEK_SET) != far) {
        CMacFS::CloseFork(fork);
        GTEST_SKIP() << "file system refuses large offsets";
    }
    std::uint32_t actual = 0;
    bool written = CMacFS::DF2GWrite(fork, 3, "end", &actual);
    // Closed before the possible skip, which leaves the test and would otherwise keep the fork
    // open.
    CMacFS::CloseFork(fork);
    if (!written) GTEST_SKIP() << "file system refuses a sparse 4 GB file";
    std::uint64_t size = 0;
    ASSERT_TRUE(CMacFS::GetSize(Ref(file), size, kSizeDataLogical));
    EXPECT_EQ(size, static_cast<std::uint64_t>(far) + 3);
}

TEST(MacFSErrors, ErrnoMapsToErrorCodes) {
    struct Case {
        int err;
        int code;
    } cases[] = {{0, kNoErr},          {ENOENT, kErrFileNotFound}, {EACCES, kErrAccessDenied},
                 {EEXIST, kErrDuplicateName}, {ENOSPC, kErrDiskFull}, {EIO, kErrIO}};
    // The codes are compared one by one, because callers tell cases such as a duplicate name or a
    // full disk apart by them.
    for (const Case& c : cases) EXPECT_EQ(CMacFS::ErrnoToError(c.err), c.code) << c.err;
}

TEST_F(MacFSTest, TrashFolderOfTheUser) {
    std::string data = MakeFolder("data");
    MakeFolder("data/Trash");
    MakeFolder("data/Trash/files");
    const char* saved = std::getenv("XDG_DATA_HOME");
    // The value is copied because setenv below may change the text that getenv points to. The
    // pointer itself serves only to tell whether the variable was set at all.
    std::string savedValue = saved ? saved : "";
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    plat::FSSpec trash, files, other;
    ASSERT_TRUE(CMacFS::NSPathToSpec(U(data + "/Trash"), trash));
    ASSERT_TRUE(CMacFS::NSPathToSpec(U(data + "/Trash/files"), files));
    ASSERT_TRUE(CMacFS::NSPathToSpec(U(data), other));
    // The answers depend on XDG_DATA_HOME, so they are collected while it points to the test
    // folder and checked after it has been restored.
    bool isTrash = CMacFS::IsTrashFolder(trash);
    bool isFiles = CMacFS::IsTrashFolder(files);
    bool isOther = CMacFS::IsTrashFolder(other);
    if (saved) setenv("XDG_DATA_HOME", savedValue.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
    EXPECT_TRUE(isTrash);
    // Both the Trash folder and the "files" folder inside it, where the trashed items lie, count
    // as the trash; the data folder above them does not.
    EXPECT_TRUE(isFiles);
    EXPECT_FALSE(isOther);
}

}  // namespace
