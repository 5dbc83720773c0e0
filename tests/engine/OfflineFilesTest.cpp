// Record listings, link-name files and the cached listing's path: the exact
// line format, what reads back, and the lines that must be refused.
#include "engine/OfflineFiles.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <memory>
#include <string>
#include <vector>

#include "core/MacFS.h"

using namespace OfflineFiles;

namespace {

// Lets a unique_ptr close the stream, so a test that stops at an ASSERT leaves no file open.
struct FileCloser {
    void operator()(FILE* file) const {
        if (file != nullptr) std::fclose(file);
    }
};
using File = std::unique_ptr<FILE, FileCloser>;

// tmpfile opens for reading and writing and removes the file on close, so tests share no path and
// leave nothing behind.
File TempFile() { return File(std::tmpfile()); }

File FileWith(const std::string& text) {
    File file = TempFile();
    std::fwrite(text.data(), 1, text.size(), file.get());
    // A stream must be repositioned between writing and reading; the caller gets it at the first
    // byte.
    std::rewind(file.get());
    return file;
}

// Reads the file from its start wherever the position was, and leaves it at the end. A test that
// reads records after this has to rewind first.
std::string Contents(FILE* file) {
    std::rewind(file);
    std::string text;
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    return text;
}

// Makes an entry with new; the tests hand it to a list and do not delete it. The time goes in as
// the address of this function's own parameter, which is valid until the return.
FileInfoClass* Entry(const char* name, const char* user, std::uint64_t size,
                     std::uint32_t attributes, plat::UTCDateTime time = {}) {
    return new FileInfoClass(name, size, attributes, &time, user, nullptr, nullptr);
}

std::vector<std::string> Names(CFileInfoList& list) {
    std::vector<std::string> names;
    FileInfoClass* entry = nullptr;
    // The loop header has no step of its own: the list calls move the index on, so adding ++i
    // would skip entries.
    for (int i = 0; list.AreMoreFiles(i);)
        if (list.Get(entry, i)) names.push_back(entry->name.str());
    return names;
}

// Gives null for an index without an entry. The index is a copy, so the caller's own counter stays
// as it is.
FileInfoClass* At(CFileInfoList& list, int index) {
    FileInfoClass* entry = nullptr;
    return list.Get(entry, index) ? entry : nullptr;
}

// Counts lookups; answers with a fixed path.
class FakeCache : public OfflineCacheService {
public:
    bool initializeOfflineBrowser() override { return true; }
    FILE* getOfflineInfo(const char*, const char*, const char*) override { return nullptr; }
    FILE* getOfflineLinkInfo(const char*, const char*, const char*, bool) override { return nullptr; }
    XString getOfflineName(const char* server, const char* user, const char* path, int link) override {
        ++lookups;
        // Joins the arguments with bars, so one comparison checks their values and their order
        // together.
        asked = std::string(server) + "|" + user + "|" + path + "|" + std::to_string(link);
        return "/cache/Offline/abc123";
    }
    FILE* getTempFileID() override { return nullptr; }
    FILE* getTempLinkID() override { return nullptr; }
    bool confirmFile(FILE*) override { return true; }
    bool confirmLink(FILE*) override { return true; }
    void removeOldFile(FILE*) override {}
    bool clearOfflineInfo(const char*, const char*, const char*) override { return false; }

    int lookups = 0;
    std::string asked;
};

}  // namespace

// --- The time field ---

TEST(OfflineRecordTime, PacksTheThreePartsLittleEndianInOrder) {
    plat::UTCDateTime time;
    time.highSeconds = 0x0102;
    time.lowSeconds = 0x03040506;
    time.fraction = 0x0708;
    // Bytes 02 01 | 06 05 04 03 | 08 07 read as one little-endian number.
    EXPECT_EQ(PackRecordTime(time), 0x0708030405060102ull);
    EXPECT_EQ(UnpackRecordTime(0x0708030405060102ull), time);
}

// --- Writing ---

TEST(OfflineRecords, WriteSkipsTheUpFolderAndWritesExactLines) {
    CFileInfoList list;
    // The up folder is put first, so a writer that skipped it by stopping would write nothing at
    // all.
    list.Add(Entry("..", " ", 0, 4));
    list.Add(Entry("a", " ", 5, 4, plat::UnixToUTCDateTime(0)));
    list.Add(Entry("b c", "anna", 1234567890123ull, 0x28));
    File file = TempFile();
    ASSERT_TRUE(WriteOffline(&list, file.get()));
    const std::string aTime = std::to_string(PackRecordTime(plat::UnixToUTCDateTime(0)));
    // The fields are name, user, time, size and attributes, with a backquote before the first and
    // after each. Numbers are decimal, so 0x28 appears as 40, and the time left at its default as
    // 0.
    EXPECT_EQ(Contents(file.get()), "`a` `" + aTime + "`5`4`\n`b c`anna`0`1234567890123`40`\n");
}

TEST(OfflineRecords, EmptyListWritesNothingAndSucceeds) {
    CFileInfoList list;
    File file = TempFile();
    EXPECT_TRUE(WriteOffline(&list, file.get()));
    EXPECT_EQ(Contents(file.get()), "");
}

TEST(OfflineRecords, EntriesThatCouldNotReadBackAreSkippedAndReported) {
    // A backquote would split a field, a line feed would end the record early, and an empty name
    // would vanish, since the reader skips empty fields.
    const struct {
        const char* name;
        const char* user;
    } unstorable[] = {
        {"with`quote", "u"}, {"with\nfeed", "u"}, {"n", "us`er"}, {"n", "us\ner"}, {"", "u"},
    };
    for (const auto& c : unstorable) {
        CFileInfoList list;
        list.Add(Entry("first", "u", 1, 0));
        // The bad entry stands between two good ones. The writer must leave it out, go on to
        // "last", and still return false.
        list.Add(Entry(c.name, c.user, 2, 0));
        list.Add(Entry("last", "u", 3, 0));
        File file = TempFile();
        EXPECT_FALSE(WriteOffline(&list, file.get())) << c.name << "/" << c.user;
        std::rewind(file.get());
        CFileInfoList back;
        EXPECT_TRUE(ReadOffline(&back, file.get()));
        EXPECT_EQ(Names(back), (std::vector<std::string>{"first", "last"}));
    }
}

TEST(OfflineRecords, EmptyUserIsWrittenAsTheDefaultBlank) {
    CFileInfoList list;
    FileInfoClass* entry = Entry("n", " ", 1, 0);
    // Set directly on the entry, after it was built with a blank. Written as it is, the empty user
    // would be skipped on reading and the line would have one field too few; a blank keeps the
    // count at five.
    entry->user = "";
    list.Add(entry);
    File file = TempFile();
    ASSERT_TRUE(WriteOffline(&list, file.get()));
    std::rewind(file.get());
    CFileInfoList back;
    ASSERT_TRUE(ReadOffline(&back, file.get()));
    ASSERT_EQ(back.GetCount(), 1);
    EXPECT_EQ(At(back, 0)->user.str(), " ");
}

TEST(OfflineRecords, LineAboveTheBoundIsNotWrittenCut) {
    // The fixed part, "`` `0`0`0`\n", is 11 characters, so this name makes a line of exactly
    // kRecordLineMax with the line feed counted. One more letter goes past the bound.
    const std::string fits(kRecordLineMax - std::string("`` `0`0`0`\n").size(), 'n');
    const std::string tooLong = fits + "n";
    CFileInfoList list;
    list.Add(Entry(fits.c_str(), " ", 0, 0));
    list.Add(Entry(tooLong.c_str(), " ", 0, 0));
    list.Add(Entry("after", " ", 0, 0));
    File file = TempFile();
    EXPECT_FALSE(WriteOffline(&list, file.get()));
    std::rewind(file.get());
    CFileInfoList back;
    EXPECT_TRUE(ReadOffline(&back, file.get()));
    // The long entry is missing altogether: a shortened name would read back as a file that does
    // not exist.
    EXPECT_EQ(Names(back), (std::vector<std::string>{fits, "after"}));
}

TEST(OfflineRecords, WriteFailureEndsWithFalse) {
    CFileInfoList list;
    list.Add(Entry("a", " ", 1, 0));
    // The stream is open for reading, so writing to it fails without the need for a full disk.
    File readOnly(std::fopen("/dev/null", "r"));
    ASSERT_NE(readOnly, nullptr);
    EXPECT_FALSE(WriteOffline(&list, readOnly.get()));
}

// --- Reading ---

TEST(OfflineRecords, RoundTripKeepsEveryStoredField) {
    plat::UTCDateTime halfSecond = plat::UnixToUTCDateTime(1700000000, 0x8000);
    plat::UTCDateTime maxFraction = plat::UnixToUTCDateTime(1, 0xFFFF);
    // Covers blanks at both ends, bytes above 127, the largest 64-bit size and 32-bit attributes,
    // other separators in the name, and fractions of a second.
    const struct {
        const char* name;
        const char* user;
        std::uint64_t size;
        std::uint32_t attributes;
        plat::UTCDateTime time;
    } cases[] = {
        {"a", " ", 5, 4, plat::UnixToUTCDateTime(0)},
        {"  leading and inner  blanks ", "anna", 0, 0, {}},
        {"caf\xe9 \xfc", "r\xf6ot", 0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFu, halfSecond},
        {"semi;colon,comma", "u", 1ull << 40, kFileAttrLink | kFileAttrHidden, maxFraction},
    };
    CFileInfoList list;
    for (const auto& c : cases) list.Add(Entry(c.name, c.user, c.size, c.attributes, c.time));
    File file = TempFile();
    ASSERT_TRUE(WriteOffline(&list, file.get()));
    CFileInfoList back;
    std::rewind(file.get());
    ASSERT_TRUE(ReadOffline(&back, file.get()));
    ASSERT_EQ(back.GetCount(), static_cast<int>(std::size(cases)));
    for (int i = 0; i < back.GetCount(); ++i) {
        const auto& c = cases[i];
        FileInfoClass* entry = At(back, i);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(entry->name.str(), c.name);
        EXPECT_EQ(entry->user.str(), c.user);
        EXPECT_EQ(entry->size, c.size);
        EXPECT_EQ(entry->attributes, c.attributes);
        EXPECT_EQ(entry->modTime, c.time);
        // Group and permissions are not part of the line, so they come back as the defaults of a
        // new entry: a blank and an empty text.
        EXPECT_EQ(entry->group.str(), " ");
        EXPECT_EQ(entry->permissions.str(), "");
    }
}

TEST(OfflineRecords, ReadGivesDisplayNamesThroughTheRemoteNameConverter) {
    File file = FileWith("`caf\xe9` `0`1`0`\n`plain` `0`1`0`\n");
    CFileInfoList byDefault;
    ASSERT_TRUE(ReadOffline(&byDefault, file.get()));
    EXPECT_EQ(At(byDefault, 0)->displayName.ToUTF8(), "caf\xc3\xa9");  // read as Latin-1
    // The name holds a byte outside ASCII, so the entry carries a converted copy for display
    // instead of showing the raw name.
    EXPECT_FALSE(At(byDefault, 0)->displayName.ShowsTheName());
    // A plain name shows as itself, with no converted copy of its own.
    EXPECT_EQ(At(byDefault, 1)->displayName.ToUTF8(), "plain");
    EXPECT_TRUE(At(byDefault, 1)->displayName.ShowsTheName());

    std::rewind(file.get());
    std::vector<std::string> asked;
    CFileInfoList converted;
    // A converter passed in is called for each entry in file order, the plain one too, and what it
    // sets is kept in place of the default Latin-1 reading.
    ASSERT_TRUE(ReadOffline(&converted, file.get(), [&](FileInfoClass& entry) {
        asked.push_back(entry.name.str());
        entry.displayName = CString(plat::UString::Lit("shown"));
    }));
    EXPECT_EQ(asked, (std::vector<std::string>{"caf\xe9", "plain"}));
    EXPECT_EQ(At(converted, 0)->displayName.ToUTF8(), "shown");
}

TEST(OfflineRecords, BadLinesStopReadingAndKeepTheEntriesBefore) {
    // In the first case the empty field is skipped, which leaves b, 5, 3 and 4: four fields where
    // five are needed. 4294967296 is 2 to the power of 32, one more than the attributes can hold.
    const struct {
        const char* line;
        const char* why;
    } cases[] = {
        {"`b``5`3`4`\n", "empty user"},
        {"`b`u`5`3`\n", "four fields"},
        {"\n", "empty line"},
        {"`b`u`five`3`4`\n", "time not a number"},
        {"`b`u`5`3x`4`\n", "size not a number"},
        {"`b`u`5`3`4294967296`\n", "attributes above 32 bits"},
    };
    for (const auto& c : cases) {
        // A good record stands on both sides of the bad line. The one before must be kept, and the
        // one after must not be read, so reading stops and does not skip.
        File file = FileWith(std::string("`a`u`1`2`3`\n") + c.line + "`c`u`1`2`3`\n");
        CFileInfoList list;
        EXPECT_FALSE(ReadOffline(&list, file.get())) << c.why;
        EXPECT_EQ(Names(list), std::vector<std::string>{"a"}) << c.why;
    }
}

// A minus sign is accepted and wraps to 64 bits: -1 becomes all ones and -2 one less.
TEST(OfflineRecords, NegativeNumbersKeepTheirSixtyFourBits) {
    File file = FileWith("`a`u`-1`-2`3`\n");
    CFileInfoList list;
    ASSERT_TRUE(ReadOffline(&list, file.get()));
    EXPECT_EQ(At(list, 0)->size, 0xFFFFFFFFFFFFFFFEull);
    EXPECT_EQ(PackRecordTime(At(list, 0)->modTime), 0xFFFFFFFFFFFFFFFFull);
}

TEST(OfflineRecords, OverLongLineIsRefusedNotReadAsTwoRecords) {
    // Both the part up to the bound and the tail after it would read as
    // records of their own.
    const std::string head = "`a`u`1`2`3`";
    // Fills the first part up to exactly kRecordLineMax. A reader that took the line in pieces of
    // that size would find one record in the head and another, "b", in the tail.
    const std::string junk(kRecordLineMax - head.size(), 'J');
    File file = FileWith("`p`u`1`2`3`\n" + head + junk + "`b`u`1`2`3`\n");
    CFileInfoList list;
    EXPECT_FALSE(ReadOffline(&list, file.get()));
    EXPECT_EQ(Names(list), std::vector<std::string>{"p"});

    // A line of exactly the bound, line feed included, and a last line
    // without its line feed both read.
    std::string fits(kRecordLineMax - std::string("``u`1`2`3`\n").size(), 'y');
    // The 11 characters around the name bring the first line to the bound exactly. The second ends
    // with the file instead of a line feed.
    File atBound = FileWith("`" + fits + "`u`1`2`3`\n`z`u`1`2`3`");
    CFileInfoList both;
    EXPECT_TRUE(ReadOffline(&both, atBound.get()));
    EXPECT_EQ(Names(both), (std::vector<std::string>{fits, "z"}));
}

TEST(OfflineRecords, StrTokRSkipsEmptyFields) {
    // Neighbouring separators count as one, so an empty field cannot be told from none. The line
    // feed is no separator here and comes out as a field of its own.
    const struct {
        const char* text;
        std::vector<std::string> fields;
    } cases[] = {
        {"`a``b`", {"a", "b"}},
        {"a`b", {"a", "b"}},
        {"````", {}},
        {"", {}},
        {"` x `\n", {" x ", "\n"}},
    };
    for (const auto& c : cases) {
        // The splitter works inside the text it is given, so it gets a copy that may be changed,
        // and the cursor carries the position from call to call.
        std::string copy = c.text;
        char* cursor = copy.data();
        std::vector<std::string> fields;
        while (char* field = StrTokR(&cursor, "`")) fields.push_back(field);
        EXPECT_EQ(fields, c.fields) << c.text;
    }
    EXPECT_EQ(StrTokR(nullptr, "`"), nullptr);
}

// --- Link-name files ---

TEST(OfflineLinkFiles, AddedNamesAreFoundWholeLinesOnly) {
    File file = TempFile();
    // 304 characters, longer than the 255 that a search compares, and ending in "docs", which is
    // also a name of its own.
    const std::string longName = std::string(300, 'L') + "docs";
    for (const char* name : {"docs", "my media", longName.c_str()})
        EXPECT_TRUE(AddLinkToFile(name, file.get()));
    EXPECT_EQ(Contents(file.get()), "docs\nmy media\n" + longName + "\n");

    const struct {
        std::string name;
        bool found;
    } cases[] = {
        {"docs", true},
        {"my media", true},
        {"my", false},
        {"docs2", false},
        {"doc", false},
        {longName, true},
        // Same first 255 characters: compared no further.
        {std::string(255, 'L') + "other", true},
        {"", false},
    };
    // The searches share one open file and nothing rewinds it between them, so a search has to
    // start from the beginning by itself.
    for (const auto& c : cases)
        EXPECT_EQ(LinkFileContainsFileName(c.name.c_str(), file.get()), c.found) << c.name;
    // Adding after a search still appends.
    EXPECT_TRUE(AddLinkToFile("more", file.get()));
    EXPECT_TRUE(LinkFileContainsFileName("more", file.get()));
    EXPECT_TRUE(LinkFileContainsFileName("docs", file.get()));
}

TEST(OfflineLinkFiles, TailOfAnOverLongLineIsNotTakenForAName) {
    // A reader that fetched 255 characters at a time would see "tail" as the start of a new line.
    // The rest of a long line must be passed over up to its line feed.
    File file = FileWith(std::string(255, 'x') + "tail\n");
    EXPECT_FALSE(LinkFileContainsFileName("tail", file.get()));
}

TEST(OfflineLinkFiles, NamesThatWouldSplitOrVanishAreRefused) {
    File file = TempFile();
    // Written as it stands, this would read back as two names, "two" and "lines".
    EXPECT_FALSE(AddLinkToFile("two\nlines", file.get()));
    EXPECT_FALSE(AddLinkToFile("", file.get()));
    EXPECT_FALSE(AddLinkToFile(nullptr, file.get()));
    EXPECT_FALSE(AddLinkToFile("x", nullptr));
    // Refusal has to come before the first byte is written; a half-written name would join up with
    // the next one added.
    EXPECT_EQ(Contents(file.get()), "");
    EXPECT_FALSE(LinkFileContainsFileName("lines", file.get()));
    EXPECT_FALSE(LinkFileContainsFileName("x", nullptr));
}

// --- The cached listing's path ---

TEST(OfflineListName, AsksTheCacheOnlyWhenConnected) {
    FakeCache cache;
    // Without a connection the result is empty and the cache is not asked, as the count of 0 on
    // the next line shows.
    EXPECT_TRUE(OfflineListName(&cache, false, "h", "u", "/d").IsEmpty());
    EXPECT_EQ(cache.lookups, 0);
    // A missing cache gives an empty path too, even when connected.
    EXPECT_TRUE(OfflineListName(nullptr, true, "h", "u", "/d").IsEmpty());
    EXPECT_EQ(OfflineListName(&cache, true, "h", "u", "/d").str(), "/cache/Offline/abc123");
    // The last part is the link argument: 0 asks for the listing's own path.
    EXPECT_EQ(cache.asked, "h|u|/d|0");
}
