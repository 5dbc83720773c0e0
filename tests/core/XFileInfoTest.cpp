/*
 * Exercises a file entry type and the list that holds such entries; real files on disk come into
 * play just where an FSSpec is resolved. Most list tests start from Filled, which hands new
 * entries to its list and keeps raw pointers to them, so that a test can check which object came
 * back and not merely an equal one. Reading goes through Get, which takes the index by reference,
 * advances it even on failure, and works together with a cursor inside the list that CursorIndex
 * reveals. Several tests therefore depend on the exact order of reads, since an earlier read
 * decides where the cursor stands for the next one.
 */
#include "core/XFileInfo.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Seconds since 1904 of a local calendar time, as the listing conversion makes it.
plat::UTCDateTime LocalTime(int year, int month, int day, int hour, int minute, int second) {
    // The braces zero the members that are not set below, so mktime reads no indeterminate values.
    std::tm parts{};
    // A std::tm counts years from 1900 and months from 0, so July 2005 is stored as 105 and 6.
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    // A negative flag makes mktime work out whether daylight saving applies on that date; a fixed
    // 0 or 1 could shift the expected value by an hour in some time zones.
    parts.tm_isdst = -1;
    return plat::UnixToUTCDateTime(std::mktime(&parts));
}

FileInfoClass* Entry(const char* name) {
    // The cast chooses between the constructors taking a UTCDateTime and an FTIME_T pointer; a
    // plain nullptr would fit both. The caller gets a raw pointer and must hand it to a list or
    // delete it.
    return new FileInfoClass(name, 0, 0, static_cast<const plat::UTCDateTime*>(nullptr),
                             nullptr, nullptr, nullptr);
}

// A list of the named entries, and the entries themselves in order.
struct Filled {
    // The list destroys the entries it holds, so the pointers in `entries` are borrowed. After a
    // removal the matching pointer may no longer be dereferenced, although its slot stays in the
    // vector and the later positions do not shift.
    CFileInfoList list;
    std::vector<FileInfoClass*> entries;
    explicit Filled(const std::vector<const char*>& names) {
        for (const char* n : names) {
            entries.push_back(Entry(n));
            list.Add(entries.back());
        }
    }
};

// --- FileInfoClass ---

TEST(FileInfoClassTest, DefaultEntryHasOneBlankUserAndGroupAndEmptyPermissions) {
    // User and group start as one blank, not as empty text, while permissions start empty. Code
    // that tests for a missing user with an empty string would miss this.
    FileInfoClass e;
    EXPECT_STREQ(e.user.c_str(), " ");
    EXPECT_STREQ(e.group.c_str(), " ");
    EXPECT_STREQ(e.permissions.c_str(), "");
    EXPECT_STREQ(e.name.c_str(), "");
    EXPECT_EQ(e.attributes, 0u);
    EXPECT_EQ(e.size, 0u);
    EXPECT_EQ(e.fileNumber, 0u);
    EXPECT_EQ(e.spec, nullptr);
    EXPECT_EQ(e.ref, nullptr);
    EXPECT_EQ(e.data, nullptr);
}

TEST(FileInfoClassTest, RemoteEntryTakesItsFieldsAndDefaultsNullTexts) {
    plat::UTCDateTime t{0, 123456, 0};
    FileInfoClass e("file.txt", 42, kFileAttrLink, &t, "joe", "staff", "-rw-r--r--");
    EXPECT_STREQ(e.name.c_str(), "file.txt");
    EXPECT_EQ(e.size, 42u);
    EXPECT_EQ(e.attributes, static_cast<std::uint32_t>(kFileAttrLink));
    EXPECT_EQ(e.modTime, t);
    EXPECT_STREQ(e.user.c_str(), "joe");
    EXPECT_STREQ(e.group.c_str(), "staff");
    EXPECT_STREQ(e.permissions.c_str(), "-rw-r--r--");
    // No display name was passed here: a plain ASCII name supplies it.
    EXPECT_TRUE(e.displayName.IsValueTheSame(CString("file.txt")));

    // Null texts end up with the same values as in a default entry: a blank for user and group,
    // empty for name and permissions. A null time leaves modTime at its default value.
    FileInfoClass n(nullptr, 0, 0, static_cast<const plat::UTCDateTime*>(nullptr), nullptr,
                    nullptr, nullptr);
    EXPECT_STREQ(n.name.c_str(), "");
    EXPECT_STREQ(n.user.c_str(), " ");
    EXPECT_STREQ(n.group.c_str(), " ");
    EXPECT_STREQ(n.permissions.c_str(), "");
    EXPECT_EQ(n.modTime, plat::UTCDateTime{});
}

TEST(FileInfoClassTest, NameWithHighByteGetsNoDisplayName) {
    // The byte 0xE9 lies above the ASCII range, so no display name is derived from the name.
    FileInfoClass e("caf\xE9", 0, 0, static_cast<const plat::UTCDateTime*>(nullptr), nullptr,
                    nullptr, nullptr);
    // Comparing with a null UString is how a missing display name is recognised; the cast picks
    // that overload over the CString one.
    EXPECT_TRUE(e.displayName.IsValueTheSame(static_cast<const plat::UString*>(nullptr)));
}

TEST(FileInfoClassTest, GivenDisplayNameIsKept) {
    plat::UString shown(std::u16string(u"caf\u00E9"));
    // The name has high bytes here too, but a display name passed by the caller is kept as it is.
    // This constructor takes no permissions, which is why they are expected to be empty.
    FileInfoClass e("caf\xC3\xA9", 0, 0, &shown, static_cast<const FTIME_T*>(nullptr), "u", "g");
    EXPECT_TRUE(e.displayName.IsValueTheSame(&shown));
    EXPECT_STREQ(e.permissions.c_str(), "");
}

TEST(FileInfoClassTest, ListingTimeFollowsTheYearRule) {
    struct Case {
        int year;
        int fullYear;
    };
    // Years below 50 get 2000 added, so 49 becomes 2049. From 50 on, 1900 is added, so 50 becomes
    // 1950 and 105 becomes 2005, as with a tm_year. A full year such as 2021 stays unchanged.
    const std::vector<Case> cases = {{5, 2005}, {49, 2049}, {50, 1950}, {99, 1999},
                                     {105, 2005}, {2021, 2021}};
    for (const Case& c : cases) {
        FTIME_T ft{c.year, 7, 14, 12, 30, 15};
        FileInfoClass e("f", 0, 0, &ft, nullptr, nullptr, nullptr);
        // The listing time is read as local time, so the expected value must pass through mktime
        // as well; a fixed number would hold in one time zone only.
        EXPECT_EQ(e.modTime, LocalTime(c.fullYear, 7, 14, 12, 30, 15)) << c.year;
    }
}

TEST(FileInfoClassTest, LocalEntryKeepsACopyOfItsFSSpecAndNumber) {
    plat::FSSpec spec{1, "/tmp/x"};
    FileInfoClass e(&spec, "x", 7, 0, static_cast<const plat::UTCDateTime*>(nullptr), "-rw",
                    99);
    ASSERT_NE(e.spec, nullptr);
    // A different address with equal contents proves a copy, so the caller's FSSpec may go out of
    // scope while the entry lives on.
    EXPECT_NE(e.spec.get(), &spec);
    EXPECT_EQ(*e.spec, spec);
    EXPECT_EQ(e.fileNumber, 99u);
    EXPECT_STREQ(e.user.c_str(), " ");
    EXPECT_STREQ(e.permissions.c_str(), "-rw");
}

TEST(FileInfoClassTest, CopyIsDeepButSharesTheAttachedObject) {
    plat::FSSpec spec{1, "/tmp/a"};
    plat::FSRef ref{"/tmp/a"};
    // The entry gets an FSSpec here, and a reference and a data object below, so that the copy has
    // to deal with the three pointer members at once.
    FileInfoClass a(&spec, "a", 1, 0, static_cast<const plat::UTCDateTime*>(nullptr), "p", 3);
    a.SetRef(&ref);
    a.SetData(std::make_shared<const plat::Value>(plat::Value(5)));
    FileInfoClass b(a);
    ASSERT_NE(b.spec, nullptr);
    ASSERT_NE(b.ref, nullptr);
    EXPECT_NE(b.spec.get(), a.spec.get());
    EXPECT_NE(b.ref.get(), a.ref.get());
    EXPECT_EQ(*b.spec, spec);
    // Comparing the pointers shows that both entries refer to one data object. It is attached as a
    // const Value, so neither entry can change it for the other through this pointer.
    EXPECT_EQ(b.data, a.data);
    b.name = "b";
    // Writing through the copy's own FSSpec would show up in `a` if the two shared it.
    b.spec->path = "/tmp/b";
    EXPECT_STREQ(a.name.c_str(), "a");
    EXPECT_EQ(a.spec->path, "/tmp/a");

    // Assignment is tried on an entry whose spec is still null, so it has to create the copy and
    // cannot just overwrite an existing one.
    FileInfoClass c;
    c = a;
    EXPECT_EQ(*c.spec, spec);
    c = c;  // self-assignment keeps everything
    EXPECT_EQ(*c.spec, spec);
    EXPECT_STREQ(c.name.c_str(), "a");
}

TEST(FileInfoClassTest, SettersReplaceOrClear) {
    FileInfoClass e;
    plat::FSSpec spec{1, "/x"};
    e.SetInfo(&spec);
    ASSERT_NE(e.spec, nullptr);
    // Null clears the FSSpec, and SetData below treats null in the same way.
    e.SetInfo(nullptr);
    EXPECT_EQ(e.spec, nullptr);
    e.SetData(std::make_shared<const plat::Value>(plat::Value(1)));
    e.SetData(nullptr);
    EXPECT_EQ(e.data, nullptr);
    FTIME_T ft{2020, 1, 2, 12, 0, 0};
    e.SetTime(&ft);
    EXPECT_EQ(e.modTime, LocalTime(2020, 1, 2, 12, 0, 0));
    // Null does not clear the time, unlike the two setters above: the value set before must
    // survive.
    e.SetTime(nullptr);
    EXPECT_EQ(e.modTime, LocalTime(2020, 1, 2, 12, 0, 0));
}

// Gives each test a fresh folder holding one file of five bytes, so the expected size is known and
// tests running side by side do not meet.
class ResolveFSSpecTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char templ[] = "/tmp/xfileinfo.XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir_ = templ;
        file_ = dir_ + "/data.bin";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file. A named stream could still hold the bytes in its buffer when a test asks for
        // the size.
        std::ofstream(file_) << "hello";
    }
    // The file has to go first, because rmdir refuses a folder that is not empty.
    void TearDown() override {
        // Best effort: a leftover temp folder does not affect other tests.
        (void)unlink(file_.c_str());
        (void)rmdir(dir_.c_str());
    }
    std::string dir_;
    std::string file_;
};

TEST_F(ResolveFSSpecTest, FillsReferenceNameAttributesAndSize) {
    plat::FSSpec spec{1, file_};
    // Name and size are deliberately at odds with the file, so "data.bin" and 5 further down can
    // only come from resolving the FSSpec.
    FileInfoClass e(&spec, "ignored", 0, kFileAttrHidden,
                    static_cast<const plat::UTCDateTime*>(nullptr), nullptr, 0);
    XString name;
    ASSERT_TRUE(e.ResolveFSSpec(&name, kSizeDataLogical));
    EXPECT_STREQ(name.c_str(), "data.bin");
    ASSERT_NE(e.ref, nullptr);
    EXPECT_EQ(e.ref->path, file_);
    EXPECT_EQ(e.size, 5u);
    EXPECT_EQ(e.attributes & kFileAttrFolder, 0u);
}

TEST_F(ResolveFSSpecTest, MarksAFolder) {
    plat::FSSpec spec{1, dir_};
    FileInfoClass e(&spec, "d", 0, 0, static_cast<const FTIME_T*>(nullptr));
    // The name output is optional; null just means that the caller does not want it.
    ASSERT_TRUE(e.ResolveFSSpec(nullptr, kSizeDataLogical));
    EXPECT_NE(e.attributes & kFileAttrFolder, 0u);
}

TEST_F(ResolveFSSpecTest, FailsWithoutFSSpecOrItem) {
    // Two separate failures are covered: an entry that never got an FSSpec, and one whose FSSpec
    // names a path with nothing behind it.
    FileInfoClass none;
    EXPECT_FALSE(none.ResolveFSSpec(nullptr, kSizeDataLogical));
    plat::FSSpec missing{1, dir_ + "/missing"};
    FileInfoClass e(&missing, "m", 0, 0, static_cast<const FTIME_T*>(nullptr));
    EXPECT_FALSE(e.ResolveFSSpec(nullptr, kSizeDataLogical));
}

// --- CFileInfoList: adding and removing ---

// A move takes the entries themselves: the same objects, the source left empty and usable.
TEST(CFileInfoListTest, MoveTakesTheEntriesAndLeavesTheSourceEmpty) {
    CFileInfoList source;
    auto* first = new FileInfoClass("a", 1, 0, static_cast<const plat::UTCDateTime*>(nullptr), "", "", "");
    source.Add(first);
    source.Add(new FileInfoClass("b", 2, 0, static_cast<const plat::UTCDateTime*>(nullptr), "", "", ""));
    CFileInfoList moved(std::move(source));
    EXPECT_EQ(moved.GetCount(), 2);
    // The same address shows that the entry was handed over and not copied.
    EXPECT_EQ(moved.At(0), first);
    EXPECT_TRUE(source.Empty());  // NOLINT(bugprone-use-after-move): the moved-from state is the point
    EXPECT_EQ(source.GetCount(), 0);
    // At answers null for an index without an entry, so callers can test the result and need not
    // check the count first.
    EXPECT_EQ(source.At(0), nullptr);
    CFileInfoList assigned;
    // This entry must disappear in the assignment below: the count is 2 afterwards, not 3.
    assigned.Add(new FileInfoClass("old", 3, 0, static_cast<const plat::UTCDateTime*>(nullptr), "", "", ""));
    assigned = std::move(moved);
    ASSERT_EQ(assigned.GetCount(), 2);
    EXPECT_EQ(assigned.At(0), first);
    EXPECT_STREQ(assigned.At(1)->name.c_str(), "b");
    EXPECT_EQ(assigned.At(2), nullptr);
    // Adding to the emptied list shows that it kept no link to the entries it gave away.
    source.Add(new FileInfoClass("c", 4, 0, static_cast<const plat::UTCDateTime*>(nullptr), "", "", ""));
    EXPECT_EQ(source.GetCount(), 1);
}

TEST(CFileInfoListTest, AddOfNullFailsAndKeepsCount) {
    Filled f({"a"});
    // A null entry is refused at both ends with false, and the count stays at 1.
    EXPECT_FALSE(f.list.Add(nullptr));
    EXPECT_FALSE(f.list.InsertAtTop(nullptr));
    EXPECT_EQ(f.list.GetCount(), 1);
}

TEST(CFileInfoListTest, InsertAtTopPrependsAndResetsCursor) {
    Filled f({"b", "c"});
    FileInfoClass* out = nullptr;
    int i = 0;
    // This read moves the cursor to 1, so the 0 expected after the insertion is a real reset.
    // Without it the cursor would go on with an outdated position: index 1 meant "c" before the
    // insertion and means "b" after it.
    ASSERT_TRUE(f.list.Get(out, i));
    FileInfoClass* a = Entry("a");
    ASSERT_TRUE(f.list.InsertAtTop(a));
    EXPECT_EQ(f.list.CursorIndex(), 0);
    std::vector<std::string> names;
    // Get advances j itself and returns false past the last entry, so the loop needs neither an
    // increment nor a count.
    for (int j = 0; f.list.Get(out, j);) names.push_back(out->name.c_str());
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(CFileInfoListTest, RemoveItemOfForeignEntryOnlyResetsCursor) {
    Filled f({"a", "b", "c"});
    FileInfoClass* out = nullptr;
    int i = 0;
    f.list.Get(out, i);
    f.list.Get(out, i);
    EXPECT_EQ(f.list.CursorIndex(), 2);
    // It carries the same name as the first entry, which shows that RemoveItem goes by address and
    // not by name. It also lives on the stack, so deleting it would be undefined behaviour.
    FileInfoClass foreign("a", 0, 0, static_cast<const plat::UTCDateTime*>(nullptr), nullptr,
                          nullptr, nullptr);
    f.list.RemoveItem(&foreign);  // must not be destroyed by the list
    EXPECT_EQ(f.list.CursorIndex(), 0);
    EXPECT_EQ(f.list.GetCount(), 3);
    EXPECT_STREQ(foreign.name.c_str(), "a");
    // Index and reset cursor start at 0 together again, and the first entry is still the original
    // object.
    i = 0;
    ASSERT_TRUE(f.list.Get(out, i));
    EXPECT_EQ(out, f.entries[0]);
}

TEST(CFileInfoListTest, RemoveItemUnlinksMiddleAndTail) {
    Filled f({"a", "b", "c"});
    // The middle entry goes first and the last one second, so that relinking neighbours and moving
    // the tail back are both exercised.
    f.list.RemoveItem(f.entries[1]);
    EXPECT_EQ(f.list.GetCount(), 2);
    f.list.RemoveItem(f.entries[2]);
    EXPECT_EQ(f.list.GetCount(), 1);
    // The tail moved back: a new entry follows "a".
    FileInfoClass* d = Entry("d");
    f.list.Add(d);
    FileInfoClass* out = nullptr;
    // After the two removals "a" has index 0, so the new entry must be found at index 1.
    int i = 1;
    ASSERT_TRUE(f.list.Get(out, i));
    EXPECT_EQ(out, d);
    EXPECT_EQ(f.list.GetCount(), 2);
}

TEST(CFileInfoListTest, RemoveFirstItemAndRemoveAll) {
    Filled f({"a", "b"});
    f.list.RemoveFirstItem();
    EXPECT_EQ(f.list.GetCount(), 1);
    EXPECT_EQ(f.list.FileExist("a"), nullptr);
    // The second entry has moved up and is still the same object.
    EXPECT_EQ(f.list.FileExist("b"), f.entries[1]);
    f.list.RemoveFirstItem();
    EXPECT_TRUE(f.list.Empty());
    f.list.RemoveFirstItem();  // on an empty list: nothing
    EXPECT_EQ(f.list.GetCount(), 0);
    ASSERT_TRUE(f.list.Add(Entry("c")));  // the list stays usable
    EXPECT_EQ(f.list.GetCount(), 1);
    f.list.RemoveAll();
    EXPECT_TRUE(f.list.Empty());
    EXPECT_EQ(f.list.CursorIndex(), 0);
    EXPECT_FALSE(f.list.AreMoreFiles(0));
}

// --- CFileInfoList: reading with the cursor ---

TEST(CFileInfoListTest, GetOnEmptyListFailsAndStillAdvancesIndex) {
    CFileInfoList list;
    FileInfoClass* out = nullptr;
    int i = 0;
    EXPECT_FALSE(list.Get(out, i));
    EXPECT_EQ(i, 1);
    EXPECT_FALSE(list.Get(out, i));
    EXPECT_EQ(i, 2);
    // A negative index is no special case: the read fails and the index goes up by one, from -3 to
    // -2.
    i = -3;
    EXPECT_FALSE(list.Get(out, i));
    EXPECT_EQ(i, -2);
}

TEST(CFileInfoListTest, SequentialReadingFollowsTheCursorAndOtherReadsWalk) {
    Filled f({"a", "b", "c", "d"});
    FileInfoClass* out = nullptr;
    int i = 0;
    for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(f.list.Get(out, i));
        EXPECT_EQ(out, f.entries[k]);
        EXPECT_EQ(i, k + 1);
        // While index and cursor agree, a read returns the entry at that position and moves both
        // on by one.
        EXPECT_EQ(f.list.CursorIndex(), k + 1);
    }
    // Entry 1 again: found by walking; the cursor stays at 3.
    i = 1;
    ASSERT_TRUE(f.list.Get(out, i));
    EXPECT_EQ(out, f.entries[1]);
    EXPECT_EQ(i, 2);
    EXPECT_EQ(f.list.CursorIndex(), 3);
    // The index equals the cursor again, so reading resumes with "d" although entry 1 was read in
    // between.
    i = 3;
    ASSERT_TRUE(f.list.Get(out, i));
    EXPECT_EQ(out, f.entries[3]);
    // Past the end: false, index still advanced.
    ASSERT_FALSE(f.list.Get(out, i));
    // The successful read took the index from 3 to 4 and the failed one took it to 5.
    EXPECT_EQ(i, 5);
}

TEST(CFileInfoListTest, ReadingOneAheadOfTheCursorMovesIt) {
    Filled f({"a", "b", "c"});
    FileInfoClass* out = nullptr;
    int i = 1;  // the cursor stands at 0: one ahead
    ASSERT_TRUE(f.list.Get(out, i));
    EXPECT_EQ(out, f.entries[1]);
    // The cursor now stands on the entry just returned, not behind it as after a read in step.
    // That is why the next index, 2, is once more one ahead.
    EXPECT_EQ(f.list.CursorIndex(), 1);
    ASSERT_TRUE(f.list.Get(out, i));  // i == 2, again one ahead
    EXPECT_EQ(out, f.entries[2]);
    EXPECT_EQ(f.list.CursorIndex(), 2);
    ASSERT_FALSE(f.list.Get(out, i));  // i == 3: off the end
    EXPECT_EQ(i, 4);
}

TEST(CFileInfoListTest, WalkingReadFailsPastTheEnd) {
    Filled f({"a", "b"});
    FileInfoClass* out = nullptr;
    // Index 7 is neither the cursor position nor one ahead of it, so the list is walked from its
    // start; the failure leaves the cursor at 0.
    int i = 7;
    EXPECT_FALSE(f.list.Get(out, i));
    EXPECT_EQ(i, 8);
    EXPECT_EQ(f.list.CursorIndex(), 0);
}

TEST(CFileInfoListTest, EntryAddedAfterReadingToTheEndIsRead) {
    CFileInfoList list;
    FileInfoClass* a = Entry("a");
    list.Add(a);
    FileInfoClass* out = nullptr;
    int i = 0;
    ASSERT_TRUE(list.Get(out, i));
    EXPECT_EQ(out, a);
    FileInfoClass* b = Entry("b");
    // The reader has already consumed the last entry when this one arrives. The next read at index
    // 1 must still find it, so reaching the end may not finish the reading for good.
    list.Add(b);
    ASSERT_TRUE(list.Get(out, i));
    EXPECT_EQ(out, b);
}

// An index counts as having an entry from 0 up to the count minus one; with two entries, 2 and -1
// are both refused.
TEST(CFileInfoListTest, AreMoreFilesTellsWhetherAnEntryExists) {
    Filled f({"a", "b"});
    EXPECT_TRUE(f.list.AreMoreFiles(0));
    EXPECT_TRUE(f.list.AreMoreFiles(1));
    EXPECT_FALSE(f.list.AreMoreFiles(2));
    EXPECT_FALSE(f.list.AreMoreFiles(-1));
}

// --- CFileInfoList: copies ---

TEST(CFileInfoListTest, CopyHoldsCopiesAndOutlivesNothing) {
    // Held by pointer so that the source can be destroyed halfway through, while the assigned copy
    // is still in use.
    auto source = std::make_unique<Filled>(std::vector<const char*>{"a", "b"});
    {
        // The copy dies at the end of this block. The checks after it would read freed entries if
        // the copy had shared them with the source.
        CFileInfoList copy(source->list);
        EXPECT_EQ(copy.GetCount(), 2);
        FileInfoClass* out = nullptr;
        int i = 0;
        ASSERT_TRUE(copy.Get(out, i));
        EXPECT_NE(out, source->entries[0]);
        EXPECT_STREQ(out->name.c_str(), "a");
        out->name = "changed";
    }
    EXPECT_STREQ(source->entries[0]->name.c_str(), "a");
    EXPECT_EQ(source->list.GetCount(), 2);

    CFileInfoList assigned;
    assigned.Add(Entry("old"));
    assigned = source->list;
    EXPECT_EQ(assigned.GetCount(), 2);
    // Assignment replaces the old contents and does not append to them.
    EXPECT_EQ(assigned.FileExist("old"), nullptr);
    EXPECT_EQ(assigned.CursorIndex(), 0);
    source.reset();  // the assigned copy stays intact
    ASSERT_NE(assigned.FileExist("b"), nullptr);

    // Going through a reference produces a genuine self-assignment. A list that cleared itself
    // before copying would end up empty here.
    CFileInfoList& alias = assigned;
    assigned = alias;  // self-assignment keeps the entries
    EXPECT_EQ(assigned.GetCount(), 2);
}

// --- CFileInfoList: lookups ---

TEST(CFileInfoListTest, LookupsByNameNumberAndDisplayName) {
    CFileInfoList list;
    plat::UString shown(std::u16string(u"Caf\u00E9"));
    // The four entries differ in what they can be found by: a plain name, a high-byte name without
    // display name, a display name unlike the name, and an empty name with a number.
    FileInfoClass* plain = Entry("a");
    FileInfoClass* accented =
        new FileInfoClass("caf\xE9", 0, 0, static_cast<const plat::UTCDateTime*>(nullptr),
                          nullptr, nullptr, nullptr);  // no display name
    FileInfoClass* withShown = new FileInfoClass(
        "cafe", 0, 0, &shown, static_cast<const plat::UTCDateTime*>(nullptr), nullptr, nullptr);
    plat::FSSpec spec{1, "/x"};
    FileInfoClass* local = new FileInfoClass(
        &spec, "", 0, 0, static_cast<const plat::UTCDateTime*>(nullptr), nullptr, 77);
    for (FileInfoClass* e : {plain, accented, withShown, local}) list.Add(e);

    EXPECT_EQ(list.FileExist("a"), plain);
    // Name lookup distinguishes upper and lower case.
    EXPECT_EQ(list.FileExist("A"), nullptr);
    // FileExist finds nothing for a null name, although one entry has an empty name; Find at the
    // end of this test does return that entry. The two are not interchangeable for null input.
    EXPECT_EQ(list.FileExist(static_cast<const char*>(nullptr)), nullptr);
    EXPECT_EQ(list.FileExist(std::uint64_t{77}), local);
    EXPECT_EQ(list.FileExist(std::uint64_t{78}), nullptr);
    EXPECT_EQ(list.FileExist(&shown), withShown);
    // A null display name finds the entry that has none; Find never does.
    EXPECT_EQ(list.FileExist(static_cast<const plat::UString*>(nullptr)), accented);
    EXPECT_EQ(list.Find(static_cast<const plat::UString*>(nullptr)), nullptr);
    EXPECT_EQ(list.Find(&shown), withShown);
    EXPECT_EQ(list.Find("cafe"), withShown);
    // Find compares as XString: null equals the empty name.
    EXPECT_EQ(list.Find(static_cast<const char*>(nullptr)), local);
}

// --- CFileInfoList: the parent-folder entry ---

TEST(CFileInfoListTest, SetUpDirTimeWithListingTimeOnlyOnParentEntry) {
    FTIME_T ft{2020, 3, 4, 12, 0, 0};
    // The ".." entry stands second here, so nothing may change: the listing time is applied to the
    // first entry, and just when that one is named "..".
    Filled other({"a", ".."});
    other.list.SetUpDirTime(&ft);
    EXPECT_EQ(other.entries[0]->modTime, plat::UTCDateTime{});
    EXPECT_EQ(other.entries[1]->modTime, plat::UTCDateTime{});

    Filled parent({"..", "a"});
    parent.list.SetUpDirTime(&ft);
    EXPECT_EQ(parent.entries[0]->modTime, LocalTime(2020, 3, 4, 12, 0, 0));
    EXPECT_EQ(parent.entries[1]->modTime, plat::UTCDateTime{});

    CFileInfoList empty;
    empty.SetUpDirTime(&ft);  // nothing to set, no crash
}

TEST(CFileInfoListTest, SetUpDirTimeAndInfoSetTheFirstEntry) {
    Filled f({"a", "b"});
    plat::UTCDateTime t{0, 99, 0};
    // This overload sets the first entry whatever its name is, here "a", while the one taking a
    // listing time insists on "..".
    f.list.SetUpDirTime(&t);
    EXPECT_EQ(f.entries[0]->modTime, t);
    EXPECT_EQ(f.entries[1]->modTime, plat::UTCDateTime{});
    plat::FSSpec spec{1, "/p"};
    f.list.SetUpDirInfo(&spec);
    ASSERT_NE(f.entries[0]->spec, nullptr);
    EXPECT_EQ(*f.entries[0]->spec, spec);
    EXPECT_EQ(f.entries[1]->spec, nullptr);
}

}  // namespace
