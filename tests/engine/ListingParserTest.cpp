/*
 * Feeds single listing lines to CListingParser and compares the resulting entries, status and
 * detected format with expected values. The fixture pins the clock and the preferences, and its
 * Feed plays the part of the listing reader, including the recovery after a rejected line; entries
 * collect in one list until a test empties it. One table of line cases is run three times: as it
 * stands, under another locale, and into an entry handed back after use. Further tests hold the
 * quick readers against the general ones, which serve as the reference, and cover year correction,
 * hidden names, links and name conversion.
 */
#include "engine/ListingParser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/MacFS.h"
#include "core/TimeClass.h"
#include "core/XFileInfo.h"
#include "platform/TextConverter.h"
#include "support/Locale.h"

namespace {

using Calendar = std::array<int, 6>;  // year, month, day, hour, minute, second

constexpr const char* kUnixSyst = "UNIX Type: L8";
constexpr const char* kNoOwner = " ";  // what an entry shows for a missing column

// 15 June 2024, noon, local time: "tomorrow" is 16 June.
std::time_t FixedNow() {
    TimeClass t;
    // A nonfatal check, because an ASSERT returns without a value and would not compile in a
    // function that returns one.
    EXPECT_TRUE(t.Set(2024, 6, 15, 12, 0, 0));
    return t.GetTime();
}

// Turns the entry's time back into calendar fields through TimeClass, the class FixedNow sets the
// clock with, so expected times can be written in the tables just as they stand in the line.
Calendar When(const FileInfoClass& entry) {
    Calendar c{};
    TimeClass(static_cast<std::time_t>(plat::UTCDateTimeToUnix(entry.modTime)))
        .Get(c[0], c[1], c[2], c[3], c[4], c[5]);
    return c;
}

// Collects pointers in list order. The entries stay with the list, so the pointers are to be used
// before the list is emptied or handed to ReuseEntries.
std::vector<FileInfoClass*> Entries(CFileInfoList& list) {
    std::vector<FileInfoClass*> out;
    FileInfoClass* entry = nullptr;
    // The loop header has no increment because the index is moved on by the list calls themselves;
    // a ++i here would skip entries.
    for (int i = 0; list.AreMoreFiles(i);)
        if (list.Get(entry, i)) out.push_back(entry);
    return out;
}

// Each test gets its own parser and list with the same start: noon on 15 June 2024, hidden names
// left out, links kept, link targets not shown. A test that needs another setting changes it after
// SetUp.
class ListingParserTest : public ::testing::Test {
protected:
    void SetUp() override {
        MakeSharedTextConverters();  // without them names read as Windows Latin-1, fine for ASCII
        parser.SetNow(FixedNow());
        SListingPrefs prefs;
        prefs.showHidden = false;
        prefs.showLinks = true;
        prefs.showLinkDest = false;
        parser.SetPreferences(prefs);
    }

    // Feeds lines as the listing reader does: a rejected line sets the
    // format back to 0 and is skipped; a VMS name line waits for the next.
    int Feed(const std::vector<std::string>& lines) {
        // Counts lines taken, not entries made. A line skipped by rule, such as "..", a socket or
        // a hidden name, is taken and adds nothing, while an entry spread over two lines counts
        // once, because its first line is refused with FtpListLineErr.
        int taken = 0;
        for (const std::string& text : lines) {
            // DecodeLine takes a writable, terminated buffer, so each line is copied rather than
            // passed from the constant text.
            std::vector<char> line(text.begin(), text.end());
            line.push_back('\0');
            if (parser.DecodeLine(line.data(), &list)) {
                ++taken;
                continue;
            }
            ZOvaError status = parser.GetStatus();
            EXPECT_TRUE(status == FtpListErr || status == FtpListLineErr) << text;
            parser.SetListingFormat(kListingUnknown);
            // FtpListLineErr has to survive into the next call: it is how the parser knows that
            // the coming line completes a name it already holds. Clearing it here would lose the
            // entry in the VMSEntryOnTwoLines case. Any other error is cleared so that it does not
            // colour the next line.
            if (status != FtpListLineErr) parser.SetStatus(FtpNoErr);
        }
        return taken;
    }

    // Calls one parser directly on a copy of `text`.
    template <typename Parse>
    bool ParseWith(Parse parse, const std::string& text) {
        // Unlike Feed, this skips format detection and leaves the status as the parser set it, so
        // the caller can check the exact error and has to reset it before the next line.
        std::vector<char> line(text.begin(), text.end());
        line.push_back('\0');
        return (parser.*parse)(line.data(), &list);
    }

    CListingParser parser;
    // Grows over several Feed calls in one test; counts expected late in a test include the
    // entries made earlier.
    CFileInfoList list;
};

// --- Example lines of every format ---

struct LineCase {
    // Used as the test's name, see the instantiations.
    const char* label;
    // The server's system reply, given to the parser before the lines. Where it is empty, the
    // format has to be found from the columns alone.
    const char* syst;
    std::vector<std::string> lines;
    // After a year, one padding blank is dropped: "2005  two" gives "two". After a time, the
    // blanks beyond the separator belong to the name: "12:30   three" gives "  three". A VMS
    // folder loses its ".DIR;1", while a VMS file keeps its version, as in "LOGIN.COM;2".
    const char* name;
    // In bytes, and 0 for folders whatever the line says. VMS sizes are blocks of 512, with the
    // first number of a pair counting: "12/15" gives 12 * 512 = 6144. Units are powers of 1024:
    // "12K" gives 12288 and "1.5M" gives 1572864. A size of -1 is read as 32 bits, 4294967295, and
    // one too large for 64 bits becomes 0.
    std::uint64_t size;
    std::uint32_t attributes;
    // Parts missing from the line are 0. A date without a year gets 2024 or, if that falls after
    // tomorrow, 2023: "12-25 08:00" is 2023, "06-10 13:45" is 2024. A year in the line is kept
    // even in the future, as for 29 July 2024. Fractions of a second are dropped and a zone such
    // as "+0100" does not shift the time.
    Calendar when;
    // Two kinds of absence are told apart: an empty text where a Unix line lacks the column, and
    // the single blank of kNoOwner where the format has no such column or, for VMS, the line gives
    // no owner.
    const char* owner;
    const char* group;
    // The first word of a Unix or Mac OS line as it stands; for NetWare just the type letter,
    // without the bracketed rights. DOS lines give an empty text, and VMS protections are
    // translated into the Unix form.
    const char* permissions;
    // The format the parser should have settled on after the last line, found from the line and
    // the system reply, not set by the test.
    int format;
};

// The entry holds every field the line case gives.
void ExpectEntryOf(const FileInfoClass& e, const LineCase& c) {
    EXPECT_STREQ(e.name.c_str(), c.name);
    // The displayed text can be compared with the same constant because the names in the table are
    // plain ASCII and none of the lines is a link, whose target could be cut.
    EXPECT_EQ(e.displayName.ToUTF8(), c.name);
    EXPECT_EQ(e.size, c.size);
    EXPECT_EQ(e.attributes, c.attributes);
    EXPECT_EQ(When(e), c.when);
    EXPECT_STREQ(e.user.c_str(), c.owner);
    EXPECT_STREQ(e.group.c_str(), c.group);
    EXPECT_STREQ(e.permissions.c_str(), c.permissions);
}

// Joins the prepared parser with a table row. Suites derived from this class run their own test
// over the same rows without repeating this one.
class ListingLineTable : public ListingParserTest,
                         public ::testing::WithParamInterface<LineCase> {};

TEST_P(ListingLineTable, LineGivesTheExpectedEntry) {
    const LineCase& c = GetParam();
    parser.SetSystText(c.syst);
    Feed(c.lines);
    std::vector<FileInfoClass*> entries = Entries(list);
    // Stops the test here if the count is wrong, since the next line takes the first entry.
    ASSERT_EQ(entries.size(), 1u);
    const FileInfoClass& e = *entries[0];
    ExpectEntryOf(e, c);
    // Also shows that detection recovers: in the row with "total 12" the first line is refused and
    // the format reset, and the second line still ends up as Unix.
    EXPECT_EQ(parser.GetListingFormat(), c.format);
    EXPECT_EQ(parser.GetStatus(), FtpNoErr);
}

// One row for each layout, under each date order, size form or missing column that the parser
// reads. Rows with two lines test how lines depend on each other. A new row is picked up by the
// suites for other languages and for refilled entries as well, so its expected values must hold
// there too.
const LineCase kLineCases[] = {
    {"UnixInnerBlankKept", kUnixSyst,
     {"-rw-r--r--   1 owner  staff  1024 Jan 10  2005 a b.txt"}, "a b.txt", 1024, 0,
     {2005, 1, 10, 0, 0, 0}, "owner", "staff", "-rw-r--r--", kListingUnix},
    {"UnixLeadingBlankAfterTimeKept", kUnixSyst,
     {"-rw-r--r--   1 owner  staff  1024 Jan 10 12:30  x"}, " x", 1024, 0,
     {2024, 1, 10, 12, 30, 0}, "owner", "staff", "-rw-r--r--", kListingUnix},
    {"UnixNoGroupColumn", "", {"drwxr-xr-x 2 owner 512 Mar 3 2001 dir"}, "dir", 0,
     kFileAttrFolder, {2001, 3, 3, 0, 0, 0}, "owner", "", "drwxr-xr-x", kListingUnix},
    {"UnixYearPaddedByOneBlank", "", {"-rw-r--r-- 1 o g 5 Jan 10 2005  two"}, "two", 5, 0,
     {2005, 1, 10, 0, 0, 0}, "o", "g", "-rw-r--r--", kListingUnix},
    {"UnixBlanksAfterTimeAllKept", "", {"-rw-r--r-- 1 o g 5 Jan 10 12:30   three"}, "  three", 5,
     0, {2024, 1, 10, 12, 30, 0}, "o", "g", "-rw-r--r--", kListingUnix},
    {"UnixDayBeforeMonth", "", {"-rw-r--r-- 1 owner group 1024 10 Jan 2005 name"}, "name",
     1024, 0, {2005, 1, 10, 0, 0, 0}, "owner", "group", "-rw-r--r--", kListingUnix},
    {"UnixDayBeforeMonthNameWithBlanks", "",
     {"-rw-r--r-- 1 owner group 1024 10 Jan 2005 my  file"}, "my  file", 1024, 0,
     {2005, 1, 10, 0, 0, 0}, "owner", "group", "-rw-r--r--", kListingUnix},
    {"UnixNegativeSizeIs32Bit", "", {"-rw-r--r-- 1 o -1 Jan 10 2005 neg"}, "neg", 4294967295u,
     0, {2005, 1, 10, 0, 0, 0}, "o", "-1", "-rw-r--r--", kListingUnix},
    {"UnixOverflowingSizeIsZero", "",
     {"-rw-r--r-- 1 o g 99999999999999999999999 Jan 10 2005 big"}, "big", 0, 0,
     {2005, 1, 10, 0, 0, 0}, "o", "g", "-rw-r--r--", kListingUnix},
    {"UnixTotalLineSkipped", "", {"total 12", "-rw-r--r-- 1 o g 5 Jan 10 2005 f"}, "f", 5, 0,
     {2005, 1, 10, 0, 0, 0}, "o", "g", "-rw-r--r--", kListingUnix},
    {"MacOSFolderWord", "", {"drwxrwxrwx               folder        2 May 10  1996 network"},
     "network", 0, kFileAttrFolder, {1996, 5, 10, 0, 0, 0}, kNoOwner, kNoOwner, "drwxrwxrwx",
     kListingMacOS},
    {"DOSFolderAtNoonPM", "", {"04-27-00  12:09PM       <DIR>          pub"}, "pub", 0,
     kFileAttrFolder, {2000, 4, 27, 12, 9, 0}, kNoOwner, kNoOwner, "", kListingDOS},
    {"DOSFileAM", "", {"01-05-99  01:00AM  123 readme.txt"}, "readme.txt", 123, 0,
     {1999, 1, 5, 1, 0, 0}, kNoOwner, kNoOwner, "", kListingDOS},
    {"DOSAfternoonPM", "", {"11-30-05  03:15PM  2048 report.doc"}, "report.doc", 2048, 0,
     {2005, 11, 30, 15, 15, 0}, kNoOwner, kNoOwner, "", kListingDOS},
    {"DOSMidnightAM", "", {"11-30-05  12:05AM  1 night.log"}, "night.log", 1, 0,
     {2005, 11, 30, 0, 5, 0}, kNoOwner, kNoOwner, "", kListingDOS},
    {"DOSFourDigitYearAndNameBlanks", "", {"04-27-2005  09:09  10     spaced name "},
     "spaced name ", 10, 0, {2005, 4, 27, 9, 9, 0}, kNoOwner, kNoOwner, "", kListingDOS},
    {"VMSFolder", "", {"SUBDIR.DIR;1  1/3  12-MAR-2003 09:15 [SYSTEM] (RWE,RWE,RE,E)"},
     "SUBDIR", 0, kFileAttrFolder, {2003, 3, 12, 9, 15, 0}, "[SYSTEM]", kNoOwner,
     "-rwxrwxr-x", kListingVMS},
    {"VMSEntryOnTwoLines", "",
     {"A_RATHER_LONG_FILE_NAME.TXT;12", "12/15 1-JAN-2004 10:20:30 [GRP,OWN] (RWED,RWED,RE,)"},
     "A_RATHER_LONG_FILE_NAME.TXT;12", 6144, 0, {2004, 1, 1, 10, 20, 30}, "[GRP,OWN]", kNoOwner,
     "-rwxrwxr-x", kListingVMS},
    {"VMSWithoutOwner", "", {"LOGIN.COM;2  4  3-FEB-2001 08:00 (RWED,RE,,)"}, "LOGIN.COM;2",
     2048, 0, {2001, 2, 3, 8, 0, 0}, kNoOwner, kNoOwner, "-rwxr-x---", kListingVMS},
    {"VMSWithoutProtection", "", {"A.TXT;1  2  3-FEB-2001 08:00 [ME]"}, "A.TXT;1", 1024, 0,
     {2001, 2, 3, 8, 0, 0}, "[ME]", kNoOwner, "----------", kListingVMS},
    // Dates in numbers, sizes grouped or with a unit: read whole, or not at all.
    {"UnixMonthDayAndYear", kUnixSyst, {"-rw-r--r--   1 root     other        531 09-26 2000 README2"},
     "README2", 531, 0, {2000, 9, 26, 0, 0, 0}, "root", "other", "-rw-r--r--", kListingUnix},
    {"UnixMonthDayAndTimeOfThisYear", kUnixSyst, {"-rw-r--r-- 1 o g 531 06-10 13:45 notes"}, "notes", 531,
     0, {2024, 6, 10, 13, 45, 0}, "o", "g", "-rw-r--r--", kListingUnix},
    {"UnixMonthDayAfterTomorrowIsLastYear", kUnixSyst, {"-rw-r--r-- 1 o g 531 12-25 08:00 later"}, "later",
     531, 0, {2023, 12, 25, 8, 0, 0}, "o", "g", "-rw-r--r--", kListingUnix},
    {"UnixIsoDateAndTime", kUnixSyst, {"-rw-r--r--   1 root     other        531 2003-03-03 03:03 READ ME"},
     "READ ME", 531, 0, {2003, 3, 3, 3, 3, 0}, "root", "other", "-rw-r--r--", kListingUnix},
    {"UnixFullIsoTimeAndZone", kUnixSyst,
     {"-rw-r--r-- 1 root other 531 2003-03-03 03:03:04.123456789 +0100 full iso"}, "full iso", 531, 0,
     {2003, 3, 3, 3, 3, 4}, "root", "other", "-rw-r--r--", kListingUnix},
    {"UnixIsoDateAloneWithItsPadding", kUnixSyst, {"-rw-r--r-- 1 root other 531 2003-03-03  a b"}, "a b",
     531, 0, {2003, 3, 3, 0, 0, 0}, "root", "other", "-rw-r--r--", kListingUnix},
    {"UnixSlashedMonthFirst", kUnixSyst, {"-rw-r--r-- 1 root other 531 03/26/2003 slashed"}, "slashed", 531,
     0, {2003, 3, 26, 0, 0, 0}, "root", "other", "-rw-r--r--", kListingUnix},
    {"UnixSlashedDayFirstWhenItCannotBeAMonth", kUnixSyst,
     {"-rw-r--r-- 1 root other 531 26/03/2003 10:20 eu"}, "eu", 531, 0, {2003, 3, 26, 10, 20, 0}, "root",
     "other", "-rw-r--r--", kListingUnix},
    {"UnixSlashedYearFirst", kUnixSyst, {"-rw-r--r-- 1 root other 531 2003/03/26 ymd"}, "ymd", 531, 0,
     {2003, 3, 26, 0, 0, 0}, "root", "other", "-rw-r--r--", kListingUnix},
    {"UnixNumericDateWithoutGroup", kUnixSyst, {"drwxr-xr-x 2 root 4096 2003-03-03 03:03 dir"}, "dir", 0,
     kFileAttrFolder, {2003, 3, 3, 3, 3, 0}, "root", "", "drwxr-xr-x", kListingUnix},
    {"UnixNumericDateAfterNumericOwnerAndGroup", kUnixSyst,
     {"-rw-r--r-- 1 1001 1001 531 2003-03-03 03:03 n"}, "n", 531, 0, {2003, 3, 3, 3, 3, 0}, "1001",
     "1001", "-rw-r--r--", kListingUnix},
    {"UnixSizeWithAUnit", kUnixSyst, {"-rw-r--r-- 1 owner staff 12K Jan 10 2005 unit.txt"}, "unit.txt",
     12288, 0, {2005, 1, 10, 0, 0, 0}, "owner", "staff", "-rw-r--r--", kListingUnix},
    {"UnixFractionalSizeWithAUnit", kUnixSyst, {"-rw-r--r-- 1 owner staff 1.5M Jan 10 2005 u"}, "u",
     1572864, 0, {2005, 1, 10, 0, 0, 0}, "owner", "staff", "-rw-r--r--", kListingUnix},
    {"UnixSizeWithAUnitAndNoGroup", kUnixSyst, {"-rw-r--r-- 1 owner 2G Jan 10 2005 u"}, "u",
     2147483648u, 0, {2005, 1, 10, 0, 0, 0}, "owner", "", "-rw-r--r--", kListingUnix},
    {"UnixSizeGroupedByCommas", kUnixSyst, {"-rw-r--r-- 1 owner staff 1,234 Jan 10 2005 g"}, "g", 1234, 0,
     {2005, 1, 10, 0, 0, 0}, "owner", "staff", "-rw-r--r--", kListingUnix},
    {"UnixIsoDateWithSecondsAndNumericOwners", kUnixSyst,
     {"-rw-r--r--   1 1000     100            12 2003-03-15 10:20:30 an old file"}, "an old file", 12, 0,
     {2003, 3, 15, 10, 20, 30}, "1000", "100", "-rw-r--r--", kListingUnix},
    // Dates in other orders, and columns some servers leave out.
    {"UnixMonthInNumbers", kUnixSyst, {"-rw-r--r--   1 root     other        531 3 29 03:26 numeric"}, "numeric",
     531, 0, {2024, 3, 29, 3, 26, 0}, "root", "other", "-rw-r--r--", kListingUnix},
    {"UnixMonthInNumbersAfterTomorrowIsLastYear", kUnixSyst, {"-rw-r--r-- 1 o g 531 12 25 08:00 later"}, "later",
     531, 0, {2023, 12, 25, 8, 0, 0}, "o", "g", "-rw-r--r--", kListingUnix},
    {"UnixMonthInNumbersWithAYear", kUnixSyst, {"-rw-r--r-- 1 o g 531 3 29 2001 old"}, "old", 531, 0,
     {2001, 3, 29, 0, 0, 0}, "o", "g", "-rw-r--r--", kListingUnix},
    {"UnixMonthDayCommaYearAndTime", kUnixSyst, {"-rwxr-xr-x   1 user     group     1234 Oct 08, 2002 09:47 v s"},
     "v s", 1234, 0, {2002, 10, 8, 9, 47, 0}, "user", "group", "-rwxr-xr-x", kListingUnix},
    {"UnixDayMonthTimeAndYear", kUnixSyst, {"-rw-r--r-- 1 user group 1234 29 Jul 02:27 2014 daybefore"},
     "daybefore", 1234, 0, {2014, 7, 29, 2, 27, 0}, "user", "group", "-rw-r--r--", kListingUnix},
    {"UnixDayMonthTimeAndYearInTheFuture", kUnixSyst, {"-rw-r--r-- 1 user group 1 29 Jul 02:27 2024 j"}, "j", 1,
     0, {2024, 7, 29, 2, 27, 0}, "user", "group", "-rw-r--r--", kListingUnix},
    {"UnixNeitherOwnerNorGroup", kUnixSyst, {"-rw-r--r--   1 1234 Jan 10  2005 no owner"}, "no owner", 1234, 0,
     {2005, 1, 10, 0, 0, 0}, "", "", "-rw-r--r--", kListingUnix},
    {"UnixDottedYearFirst", kUnixSyst, {"-rw-r--r-- 1 user group 1234 2004.07.15 dotted"}, "dotted", 1234, 0,
     {2004, 7, 15, 0, 0, 0}, "user", "group", "-rw-r--r--", kListingUnix},
    {"UnixDottedDayFirstWithTime", kUnixSyst, {"-rw-r--r-- 1 user group 1234 15.07.2004 10:20 dotted"}, "dotted",
     1234, 0, {2004, 7, 15, 10, 20, 0}, "user", "group", "-rw-r--r--", kListingUnix},
    {"UnixDayMonthNameAndTwoDigitYear", kUnixSyst, {"-rw-r--r-- 1 user group 1234 01-jun-99 dashed"}, "dashed",
     1234, 0, {1999, 6, 1, 0, 0, 0}, "user", "group", "-rw-r--r--", kListingUnix},
    {"UnixDayMonthNameAndYear", kUnixSyst, {"-rw-r--r-- 1 user 1234 1-Jun-2004 12:00 dashed"}, "dashed", 1234, 0,
     {2004, 6, 1, 12, 0, 0}, "user", "", "-rw-r--r--", kListingUnix},
    {"NetWareNamePaddingIsNoPartOfTheName", "", {"d [R----F--] supervisor            512       Jan 16 18:53    pub"},
     "pub", 0, kFileAttrFolder, {2024, 1, 16, 18, 53, 0}, "supervisor", "", "d", kListingUnix},
    {"NetWareFile", "", {"- [RWCEAFMS] rhesus             214059       Oct 20 2003    netware.txt"},
     "netware.txt", 214059, 0, {2003, 10, 20, 0, 0, 0}, "rhesus", "", "-", kListingUnix},
    {"DOSYearFirstAndGroupedSize", "", {"2002-09-02  19:06                9,730 DOS file 2"}, "DOS file 2",
     9730, 0, {2002, 9, 2, 19, 6, 0}, kNoOwner, kNoOwner, "", kListingDOS},
    {"DOSYearFirstFolder", "", {"2002-09-02  18:48       <DIR>          DOS dir 2"}, "DOS dir 2", 0,
     kFileAttrFolder, {2002, 9, 2, 18, 48, 0}, kNoOwner, kNoOwner, "", kListingDOS},
    {"DOSMillionsGrouped", "", {"01-10-2005  12:30PM      1,234,567 big.iso"}, "big.iso", 1234567, 0,
     {2005, 1, 10, 12, 30, 0}, kNoOwner, kNoOwner, "", kListingDOS},
    {"VMSWithoutTime", "", {"vms_dir_2.DIR;1  1  19-NOV-2001 [root] (RWE,RWE,RE,RE)"}, "vms_dir_2", 0,
     kFileAttrFolder, {2001, 11, 19, 0, 0, 0}, "[root]", kNoOwner, "-rwxrwxr-x", kListingVMS},
    {"VMSOwnerBeforeTheBlocks", "", {"FILE2.TXT;1  [GRP,OWN] 12/15 1-JAN-2004 10:20:30 (RWED,RWED,RE,)"},
     "FILE2.TXT;1", 6144, 0, {2004, 1, 1, 10, 20, 30}, "[GRP,OWN]", kNoOwner, "-rwxrwxr-x", kListingVMS},
    {"VMSBlocksAfterTheDate", "", {"FILE5.TXT;1  1-JAN-2004 10:20:30.55 12/15 [GRP,OWN] (RWED,RWED,RE,)"},
     "FILE5.TXT;1", 6144, 0, {2004, 1, 1, 10, 20, 30}, "[GRP,OWN]", kNoOwner, "-rwxrwxr-x", kListingVMS},
};

// The label becomes the end of the test's name, so gtest needs it to be unique in the table and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(AllFormats, ListingLineTable, ::testing::ValuesIn(kLineCases),
                         [](const auto& info) { return std::string(info.param.label); });

// Lines whose date, time or size no rule reads fully: no entry at all, rather than one with a
// name, size or date taken from the wrong column.
class ListingUnreadLineTable : public ListingParserTest,
                               public ::testing::WithParamInterface<const char*> {};

TEST_P(ListingUnreadLineTable, GivesNoEntry) {
    parser.SetSystText(kUnixSyst);
    // Zero lines taken means that the line was refused as an error. A line skipped by rule would
    // leave the list empty too, but would count as 1.
    EXPECT_EQ(Feed({GetParam()}), 0);
    // The text after << is evaluated only when the check fails, that is when the list has an
    // entry, so front() is not reached on an empty vector.
    EXPECT_TRUE(list.Empty()) << Entries(list).front()->name.c_str();
}

// Each line is one step away from a readable one: a day outside its month (30 February), a month
// 13 in either order ("13/13/2003"), digits not grouped in threes ("12,34"), an unknown unit
// ("12Q") or a two-digit year after a comma ("Oct 08, 02"). Without a name function the tests are
// numbered, so inserting a line in the middle renames those after it.
INSTANTIATE_TEST_SUITE_P(
    AllFormats, ListingUnreadLineTable,
    ::testing::Values("-rw-r--r-- 1 owner staff 1024 10-Jan 2005 monthday",
                      "-rw-r--r-- 1 owner staff 1024 10 2005 no month",
                      "-rw-r--r-- 1 owner staff 1024 Jan 10 xx:yy badtime",
                      "-rw-r--r-- 1 owner staff 1024 Jan 32 2005 badday",
                      "-rw-r--r-- 1 owner staff 1024 2003-02-30 10:00 february30",
                      "-rw-r--r-- 1 owner staff 1024 2003-13-01 10:00 month13",
                      "-rw-r--r-- 1 owner staff 1024 13/13/2003 neither",
                      "-rw-r--r-- 1 owner staff 12Q Jan 10 2005 unit", "04-27-00  12:09PM  12,34  badgrouping",
                      "13-27-00  12:09PM  5 nomonth", "04-27-00  25:09  5 badhour", "04-27-00  12:09XM  5 badsuffix",
                      "2002-09-02  19:06  9.730 dotted", "FILE.TXT;1  12  1-JAN-2004 10:20 extra (RWED,,,)",
                      "FILE.TXT;1  12  1-FOO-2004 10:20", "drwxrwxrwx   folder   2 Foo 10  1996 nomonth",
                      "drwxrwxrwx   folder   17x Apr 26  2000  badsize",
                      "-rw-r--r-- 1 owner 17x Apr 26 2000 badsize",
                      "-rw-r--r-- 1 owner staff 1024 13 29 03:26 month13",
                      "-rw-r--r-- 1 owner staff 1024 3 32 03:26 day32",
                      "-rw-r--r-- 1 owner staff 1024 Oct 08, 02 09:47 shortyear",
                      "-rw-r--r-- 1 owner staff 1024 Oct 32, 2002 09:47 day32",
                      "-rw-r--r-- 1 owner staff 1024 2004.13.15 month13",
                      "-rw-r--r-- 1 owner staff 1024 2004.07 noday",
                      "-rw-r--r-- 1 owner staff 1024 31-feb-99 february31",
                      "-rw-r--r-- 1 owner staff 1024 01-jux-99 nomonth"));

// Only "." and ".." are no entries; a name that merely begins with dots is a name, hidden by the
// rule of its format.
TEST_F(ListingParserTest, NamesBeginningWithDotsAreNamesOfEveryFormat) {
    struct Case {
        const char* line;
        const char* name;
        bool hiddenRule;  // Unix and Mac OS lines follow the hidden-files switch
    } cases[] = {
        {"-rw-r--r-- 1 o g 5 Jan 10 2005 ..hidden", "..hidden", true},
        {"-rw-r--r-- 1 o g 5 2005-01-10 12:30 ...", "...", true},
        {"drwxrwxrwx   folder   2 May 10  1996 ..folder", "..folder", true},
        {"04-27-00  12:09PM  5 ..dos", "..dos", false},
        {"..VMS.TXT;1  1  12-MAR-2003 09:15", "..VMS.TXT;1", false},
    };
    for (const bool shown : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.line) + (shown ? ", hidden shown" : ", hidden not shown"));
            // Every line is treated as a listing of its own: the list is emptied so that one entry
            // can be expected, and the parser is restarted because the next line may be of another
            // format.
            list.RemoveAll();
            parser.StartListing();
            parser.SetHiddenSwitch(shown ? kSwitchOn : kSwitchOff);
            // The count is 1 in both rounds, since a hidden name is skipped by rule and not
            // refused. Whether it became an entry is seen from the list below.
            EXPECT_EQ(Feed({c.line}), 1);
            std::vector<FileInfoClass*> entries = Entries(list);
            if (c.hiddenRule && !shown) {
                EXPECT_TRUE(entries.empty());
                continue;
            }
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_STREQ(entries[0]->name.c_str(), c.name);
        }
    }
}

// --- Year rules ---

TEST_F(ListingParserTest, TimeInPlaceOfYearAfterTomorrowGivesLastYear) {
    // The clock stands at 15 June 2024, so 16 June is still accepted as this year, to allow for
    // servers whose date is ahead; 17 June and 25 December move back to 2023, while 2 January lies
    // in the past and stays in 2024.
    Feed({"-rw-r--r-- 1 o g 5 Jun 16 08:00 tomorrow", "-rw-r--r-- 1 o g 5 Jun 17 08:00 later",
          "-rw-r--r-- 1 o g 5 Dec 25 12:30 christmas", "-rw-r--r-- 1 o g 5 Jan  2 12:30 new"});
    std::vector<FileInfoClass*> entries = Entries(list);
    ASSERT_EQ(entries.size(), 4u);
    // The parentheses keep the commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ(When(*entries[0]), (Calendar{2024, 6, 16, 8, 0, 0}));
    EXPECT_EQ(When(*entries[1]), (Calendar{2023, 6, 17, 8, 0, 0}));
    EXPECT_EQ(When(*entries[2]), (Calendar{2023, 12, 25, 12, 30, 0}));
    EXPECT_EQ(When(*entries[3]), (Calendar{2024, 1, 2, 12, 30, 0}));
}

TEST_F(ListingParserTest, ConvertYearOrTimeReadsTimesAndYears) {
    struct Case {
        const char* word;
        // Years come out as their last two digits: "1999" is 99 and "2005" is 5. A time takes the
        // year of the parser's clock, 24. The two-character word "05" does not count as a year and
        // gives 0, and of "123:45" the first two digits make the hour, 12.
        int year, hour, minute;
    } cases[] = {{"12:30", 24, 12, 30}, {"1:05", 24, 1, 5}, {"1999", 99, 0, 0},
                 {"2005", 5, 0, 0},     {"05", 0, 0, 0},    {"123:45", 24, 12, 45}};
    for (const Case& c : cases) {
        FTIME_T t;
        t.month = 7;
        t.day = 9;
        // A value no word gives, so the check for 0 below proves that the seconds are cleared and
        // not just left alone.
        t.second = 33;
        parser.ConvertYearOrTime(c.word, t);
        EXPECT_EQ(t.year, c.year) << c.word;
        EXPECT_EQ(t.hour, c.hour) << c.word;
        EXPECT_EQ(t.minute, c.minute) << c.word;
        EXPECT_EQ(t.second, 0) << c.word;
        EXPECT_EQ(t.month, 7) << c.word;  // month and day untouched
        EXPECT_EQ(t.day, 9) << c.word;
    }
}

TEST_F(ListingParserTest, UsualTimeOrYearReaderAgreesWithTheGeneralOneOrDeclines) {
    // Only "HH:MM" and "YYYY" are read at once; every other word, however close, is left to the
    // general readers (0), and what is read matches ConvertYearOrTime field for field.
    struct Case {
        const char* word;
        // The number of characters read, which equals the whole word, or 0 when the reader
        // declines. "1:05" is a time the general reader accepts, yet it is declined here because
        // its hour has one digit.
        std::size_t length;
    } cases[] = {{"12:30", 5}, {"00:00", 5}, {"23:59", 5}, {"1999", 4}, {"2005", 4}, {"0014", 4},
                 {"1:05", 0},  {"123:45", 0}, {"12:3", 0}, {"12:345", 0}, {"12-30", 0}, {"12:3a", 0},
                 {"20055", 0}, {"205", 0},  {"2a05", 0},  {"", 0},       {":", 0},     {"1", 0}};
    const auto fields = [](const FTIME_T& t) {
        return std::array<int, 6>{t.year, t.month, t.day, t.hour, t.minute, t.second};
    };
    // Marks that differ from what the words give. After a declined word all six must still be
    // there, because the general reader then starts from the same structure.
    const std::array<int, 6> untouched{1, 7, 9, 4, 4, 33};
    for (const Case& c : cases) {
        FTIME_T usual{1, 7, 9, 4, 4, 33};
        ASSERT_EQ(parser.ReadUsualTimeOrYear(c.word, usual), c.length) << '"' << c.word << '"';
        if (c.length == 0) {
            EXPECT_EQ(fields(usual), untouched) << '"' << c.word << "\" left as it was";
            continue;
        }
        // Starts from the same marks as the quick reader's structure, so month and day, which
        // neither reader sets, compare equal too.
        FTIME_T general{1, 7, 9, 4, 4, 33};
        parser.ConvertYearOrTime(c.word, general);
        EXPECT_EQ(fields(usual), fields(general)) << c.word;
    }
    // The reader of a word with its length known (no terminator after it) says the same.
    for (const Case& c : cases) {
        // The added text would complete some of the short words if the length were ignored: "12:3"
        // becomes "12:30...", "205" becomes "2050..." and "1" becomes "10:00:0".
        const std::string word = std::string(c.word) + "0:00:0";  // what follows must not count
        FTIME_T sized{1, 7, 9, 4, 4, 33}, usual{1, 7, 9, 4, 4, 33};
        ASSERT_EQ(parser.ReadUsualTimeOrYear(word.c_str(), std::strlen(c.word), sized), c.length) << '"' << c.word << '"';
        (void)parser.ReadUsualTimeOrYear(c.word, usual);
        EXPECT_EQ(fields(sized), fields(usual)) << c.word;
    }
}

TEST_F(ListingParserTest, OnePassReaderAgreesWithTheGeneralOneOrDeclines) {
    // The usual layout is read in one pass; every other line, however close, is declined and
    // left to the general readers. Either way the entry (or the lack of one) and the status are
    // what the general readers alone give.
    struct Case {
        std::string line;
        // Whether the one-pass reader should accept the layout, which says nothing about the line
        // being valid. A size of nineteen digits is accepted and one of twenty is declined,
        // although 18446744073709551615 still fits 64 bits. A numeric group, a missing group, a
        // one-digit hour and a very long line are also left to the general readers.
        bool onePass;
    } cases[] = {
        {"-rw-r--r--   1 user     group       214709840 Jan 15  2014 file-0000000.dat", true},
        {"drwxr-xr-x 2 u g 4096 Dec 12 19:32 folder", true},
        {"lrwxrwxrwx 1 u g 7 Jun  3 10:00 link -> target", true},
        {"-rw-r--r-- 1 u g 5 Feb 29  2024  padded name", true},
        {"-rw-r--r-- 1 u g 5 Mar 1 12:00  leading blank kept", true},
        {"-rw-r--r--\t1\tu\tg\t5\tjAN\t2\t2001\ttabs\tbetween", true},
        {"-rw-r--r-- 1 u g 5 Dec 31 12:00 later this year is last year", true},
        {"-rw-r--r-- 1 u g 9999999999999999999 Jan 1 2000 nineteen digits", true},
        {"-rw-r--r-- 1 u -1 5 Jan 1 2000 group not a number", true},
        {"-rw-r--r-- 1 u g 5 Jan 1 2000 .hidden", true},
        {"drwxr-xr-x 2 u g 4096 Jun 14 12:00 ..", true},
        {"  -rw-r--r-- 1 u g 5 Jan 1 2000 leading blanks", true},
        {"-rw-r--r-- 1 u g 18446744073709551615 Jan 1 2000 twenty digits", false},
        {"-rw-r--r-- 1 1001 1001 28 Dec 12 19:32 numeric group", false},
        {"-rw-r--r-- 1 owner 28 Dec 12 19:32 no group", false},
        {"-rw-r--r-- 1 u g 1,234 Dec 12 19:32 grouped size", false},
        {"-rw-r--r-- 1 u g 12K Dec 12 19:32 size with a unit", false},
        {"-rw-r--r-- 1 u g 28 Dec 015 19:32 three-digit day", false},
        {"-rw-r--r-- 1 u g 28 Dec 32 19:32 no such day", false},
        {"-rw-r--r-- 1 u g 28 Dec 0 19:32 day zero", false},
        {"-rw-r--r-- 1 u g 28 12 Dec 2005 day first", false},
        {"-rw-r--r-- 1 u g 28 Dec 12 1:05 short hour", false},
        {"-rw-r--r-- 1 u g 28 Dec 12 19:32:45 seconds", false},
        {"-rw-r--r-- 1 u g 28 Dez 12 19:32 other language", false},
        {"-rw-r--r-- 1 u g 28 2005-01-10 12:30 numeric date", false},
        {"-rw-r--r-- 1 u g 28 Dec 12 19:32", false},
        {"-rw-r--r-- 1 u g 28 Dec 12 19:32 ", false},
        {"-rw-r--r-- 1 u g 28 Dec 12 2005 name\nwith a line feed", false},
        {"-rw-r--r-- 1 u g 28 Dec 12 2005 " + std::string(200, 'n'), false},
    };
    // The reference parser: same clock, preferences and system reply, with the one-pass reader
    // switched off. If any other setting differed, a mismatch would no longer point at the
    // one-pass reader.
    CListingParser general;
    general.SetNow(FixedNow());
    general.SetPreferences(parser.GetPreferences());
    general.SetOnePassReader(false);
    for (CListingParser* p : {&parser, &general}) p->SetSystText(kUnixSyst);
    // Gathers everything a line can set in an entry into one comparable value. A field newly
    // filled by the readers has to be added here, or a difference in it goes unnoticed.
    const auto fields = [](const FileInfoClass& e) {
        return std::tuple(e.name.str(), e.displayName.ToUTF8(), e.size, e.attributes, When(e), e.user.str(),
                          e.group.str(), e.permissions.str(), e.linkCount);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Checked apart from the result: if the one-pass reader declined everything, the
        // comparisons below would still hold, because both parsers would take the general path.
        EXPECT_EQ(parser.TakesInOnePass(c.line), c.onePass);
        CFileInfoList generalList;
        parser.StartListing();
        general.StartListing();
        // Two copies, because DecodeLine gets a writable buffer and the second parser must see the
        // line as it was.
        std::string first = c.line, second = c.line;
        ASSERT_EQ(parser.DecodeLine(first.data(), &list), general.DecodeLine(second.data(), &generalList));
        EXPECT_EQ(parser.GetStatus(), general.GetStatus());
        // The ".." line makes no entry, so the parent's time is the place where the two readers
        // could differ on it.
        EXPECT_EQ(parser.GetUpDirTime().year, general.GetUpDirTime().year);
        const std::vector<FileInfoClass*> got = Entries(list), want = Entries(generalList);
        ASSERT_EQ(got.size(), want.size());
        if (!got.empty()) {
            EXPECT_EQ(fields(*got[0]), fields(*want[0]));
        }
        list.RemoveAll();
    }
}

// A Unix line's link count goes with its entry, from every reader of the layouts with the
// column; a rights column or a word that is no count gives none.
TEST_F(ListingParserTest, TheLinkCountColumnGoesWithTheEntry) {
    // The expected count is the second column. 9999999999 does not fit 32 bits and gives 0 rather
    // than a cut-off number, and so does NetWare's bracketed rights column, which stands in the
    // same place.
    const std::pair<const char*, std::uint32_t> cases[] = {
        {"-rw-r--r--   3 user     group          10 Jan 15  2014 usual", 3},
        {"-rw-r--r--   1 user     group          10 Jan 15  2014 one name", 1},
        {"-rw-r--r-- 12 1001 1001 28 Dec 12 19:32 numeric group", 12},
        {"-rw-r--r-- 2 owner 28 Dec 12 19:32 no group", 2},
        {"-rw-r--r-- 4 u g 28 2005-01-10 12:30 numeric date", 4},
        {"-rw-r--r-- 5 u 28 2005-01-10 12:30 numeric date, no group", 5},
        {"drwxr-xr-x 7 u g 4096 Dec 12 19:32 folder", 7},
        {"-rw-r--r-- 9999999999 u g 5 Jan 1 2000 too long a count", 0},
        {"- [RWCEAFMS] rhesus             214059       Oct 20 2003    netware.txt", 0},
    };
    // The usual layouts go through the one-pass reader in the first round and through the general
    // readers in the second; both have to fill in the count.
    for (const bool onePass : {true, false}) {
        parser.SetOnePassReader(onePass);
        for (const auto& [line, links] : cases) {
            SCOPED_TRACE(std::string(line) + (onePass ? "" : ", general readers"));
            parser.SetSystText(kUnixSyst);
            parser.StartListing();
            std::string text = line;
            ASSERT_TRUE(parser.DecodeLine(text.data(), &list));
            const std::vector<FileInfoClass*> got = Entries(list);
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0]->linkCount, links);
            // Copying an entry must take the count along.
            EXPECT_EQ(FileInfoClass(*got[0]).linkCount, links) << "copied";
            list.RemoveAll();
        }
    }
}

TEST_F(ListingParserTest, FreshEntriesHoldTheirTextsInNoMoreRoomThanTheyNeed) {
    // A listing of a million entries holds a million names: one grown by doubling instead of
    // made to size cost 16 bytes more each.
    const std::vector<std::string> lines = {
        "-rw-r--r-- 1 an-owner-of-twenty-one a-group-of-eighteen 5 Jan 1 2000 a-name-longer-than-fifteen.dat",
        "11-10-05  12:30PM       2048 a-dos-name-longer-than-fifteen.txt"};
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        // A new parser for every line, so that no entry or text from an earlier line can lend its
        // larger buffer and spoil the capacity check.
        CListingParser fresh;
        fresh.SetNow(FixedNow());
        fresh.SetPreferences(parser.GetPreferences());
        fresh.SetSystText(kUnixSyst);
        CFileInfoList entries;
        std::string text = line;
        ASSERT_TRUE(fresh.DecodeLine(text.data(), &entries));
        ASSERT_EQ(entries.GetCount(), 1);
        const FileInfoClass& e = *entries.At(0);
        // A std::string keeps short texts inside itself, with a capacity of 15 in libstdc++. Both
        // names here are longer, so their capacity has to equal their length exactly; growth by
        // doubling would exceed it.
        EXPECT_EQ(e.name.str().capacity(), std::max<std::size_t>(e.name.str().size(), 15)) << e.name.str();
        // Owner and group are shared texts, made with exactly their length.
        EXPECT_EQ(line.find(e.user.str()) != std::string::npos, true) << e.user.str();
        // The shared text has to be found in the line itself. For the DOS line this holds as well,
        // because its missing owner and group are single blanks and the line contains blanks.
        EXPECT_EQ(line.find(e.group.str()) != std::string::npos, true) << e.group.str();
    }
}

TEST_F(ListingParserTest, CorrectCurrentYearOnlyTouchesThisYearsLaterDates) {
    // The year is in the parser's two-digit form, 24 for 2024. Only dates of that year later than
    // 16 June go back by one; 31 December of 23, 5 or 99 stays as it is. The largest int must pass
    // through unchanged, which fails if the year is added to before it is compared.
    struct Case {
        FTIME_T in;
        int year;
    } cases[] = {{{24, 6, 16, 0, 0, 0}, 24}, {{24, 6, 17, 0, 0, 0}, 23},
                 {{24, 7, 1, 0, 0, 0}, 23},  {{23, 12, 31, 0, 0, 0}, 23},
                 {{5, 12, 31, 0, 0, 0}, 5},  {{99, 12, 31, 0, 0, 0}, 99},
                 {{2147483647, 12, 31, 0, 0, 0}, 2147483647}};  // no overflow
    // Taken by reference to non-const, since the correction is written into the structure it is
    // given.
    for (Case& c : cases) {
        parser.CorrectCurrentYearTime(&c.in);
        EXPECT_EQ(c.in.year, c.year) << c.in.month << "/" << c.in.day;
    }
}

// --- Words ---

TEST(ListingWordsTest, MonthNamesAndDigits) {
    // A month is exactly three letters in any case; 0 means no month and covers shorter and longer
    // words as well as an empty or null text, so callers can pass a missing word.
    EXPECT_EQ(CListingParser::MonthStringToNumber("Jan"), 1);
    EXPECT_EQ(CListingParser::MonthStringToNumber("DEC"), 12);
    EXPECT_EQ(CListingParser::MonthStringToNumber("mAr"), 3);
    EXPECT_EQ(CListingParser::MonthStringToNumber("Janu"), 0);
    EXPECT_EQ(CListingParser::MonthStringToNumber("Ja"), 0);
    EXPECT_EQ(CListingParser::MonthStringToNumber(""), 0);
    EXPECT_EQ(CListingParser::MonthStringToNumber(nullptr), 0);
    EXPECT_TRUE(CListingParser::IsMonthName("sep"));
    EXPECT_FALSE(CListingParser::IsMonthName("10"));
    EXPECT_TRUE(CListingParser::OnlyDigits("0123"));
    // An empty word counts as digits only, so a caller that needs a number has to check for
    // emptiness itself.
    EXPECT_TRUE(CListingParser::OnlyDigits(""));
    EXPECT_FALSE(CListingParser::OnlyDigits("12a"));
    EXPECT_FALSE(CListingParser::OnlyDigits("-1"));
}

TEST_F(ListingParserTest, VMSProtectionMapsReadWriteExecute) {
    // The first three of the four comma-separated groups become the three Unix triplets. R, W and
    // E turn into r, w and x, and D has no counterpart: "RWED" gives "rwx" and "RE" gives "r-x".
    // The fourth group is left out, so "(,,,RWED)" gives no rights at all. Missing groups or
    // parentheses are accepted, and the first character is "-" for folders too.
    EXPECT_STREQ(parser.DecodeVMSPermissions("(RWED,RWED,RE,)"), "-rwxrwxr-x");
    EXPECT_STREQ(parser.DecodeVMSPermissions("(RWE,RWE,RE,E)"), "-rwxrwxr-x");
    EXPECT_STREQ(parser.DecodeVMSPermissions("(,,,RWED)"), "----------");
    EXPECT_STREQ(parser.DecodeVMSPermissions("(R,W,E)"), "-r---w---x");
    EXPECT_STREQ(parser.DecodeVMSPermissions("RW"), "-rw-------");
    EXPECT_STREQ(parser.DecodeVMSPermissions(""), "----------");
}

TEST_F(ListingParserTest, UnixOrMacOSByColumnsAndSystReply) {
    // The system reply decides first: the same wide gap before the link count is Unix under a UNIX
    // reply and Mac OS under an empty one. Without a reply the columns decide: the word "folder"
    // or a wide gap means Mac OS, a second number or a month in its place means Unix, and too few
    // columns leave the format unknown.
    struct Case {
        const char* syst;
        const char* line;
        int format;
    } cases[] = {
        {"", "-rw", kListingUnknown},
        {"", "drwxrwxrwx  folder 2 May", kListingMacOS},
        {"", "-rw 1", kListingUnknown},
        {"", "-rw 1 2", kListingUnix},
        {"", "-rw 1 owner", kListingUnknown},
        {"", "-rw 1 owner 512 Mar", kListingUnix},
        {"", "-rw-r--r--   1 owner  staff 1 Jan", kListingUnix},
        {"", "-rw-r--r--        1 owner  staff 1 Jan", kListingMacOS},
        {"UNIX Type: L8", "-rw-r--r--        1 owner  staff", kListingUnix},
        {"MACOS WebSTAR", "-rw-r--r-- 1 owner  staff", kListingMacOS},
    };
    for (const Case& c : cases) {
        // The reply stays with the parser, so it is set for every case, the empty ones included.
        parser.SetSystText(c.syst);
        EXPECT_EQ(parser.UnixOrMacOS(c.line), c.format) << c.line;
    }
}

// --- Listing behaviour ---

TEST_F(ListingParserTest, TotalLineIsRejectedAndNextLineDetected) {
    std::string total = "total 1234";
    std::vector<char> line(total.begin(), total.end());
    line.push_back('\0');
    // Calls the parser directly, because Feed would clear the error before it could be checked.
    EXPECT_FALSE(parser.DecodeLine(line.data(), &list));
    EXPECT_EQ(parser.GetStatus(), FtpListErr);
    EXPECT_TRUE(list.Empty());
}

TEST_F(ListingParserTest, ChangedFormatIsDetectedAfterAnUnparsableLine) {
    // Three lines are fed and two are taken. The refused line in the middle makes Feed reset the
    // format; without that the DOS line would go on being read as Unix.
    EXPECT_EQ(Feed({"-rw-r--r-- 1 o g 5 Jan 10 2005 unix.txt", "-- not a listing line --",
                    "04-27-00  12:09PM  77 dos.txt"}),
              2);
    std::vector<FileInfoClass*> entries = Entries(list);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_STREQ(entries[0]->name.c_str(), "unix.txt");
    EXPECT_STREQ(entries[1]->name.c_str(), "dos.txt");
    EXPECT_EQ(entries[1]->size, 77u);
    EXPECT_EQ(parser.GetListingFormat(), kListingDOS);
}

TEST_F(ListingParserTest, DotEntriesAreSkippedAndParentTimeKept) {
    // A year of -1 means that no ".." line has been seen, which no real date can be confused with.
    EXPECT_EQ(parser.GetUpDirTime().year, -1);
    // Both lines are taken though neither makes an entry. The time kept afterwards is that of
    // "..", 4 March 2002, and not that of ".".
    EXPECT_EQ(Feed({"drwxr-xr-x 2 o g 512 Feb 3 2001 .", "drwxr-xr-x 2 o g 512 Mar 4 2002 .."}), 2);
    EXPECT_TRUE(list.Empty());
    EXPECT_EQ(parser.GetUpDirTime().year, 2);
    EXPECT_EQ(parser.GetUpDirTime().month, 3);
    EXPECT_EQ(parser.GetUpDirTime().day, 4);
    // A new listing has to forget the parent's time, or a server that sends no ".." would show the
    // one of the folder before.
    parser.StartListing();
    parser.SetPreferences(SListingPrefs{});
    EXPECT_EQ(parser.GetUpDirTime().year, -1);
    EXPECT_EQ(Feed({"04-27-00  12:09PM  <DIR>  .", "05-28-01  01:10PM  <DIR>  .."}), 2);
    EXPECT_TRUE(list.Empty());
    // DOS lines keep the year counted from 1900, so "01" for 2001 is 101, while the Unix line
    // above gave 2 for 2002. Code that uses this time has to accept both forms.
    EXPECT_EQ(parser.GetUpDirTime().year, 101);
    EXPECT_EQ(parser.GetUpDirTime().hour, 13);
}

TEST_F(ListingParserTest, LinksFollowTheKeepLinksSwitchAndShowLinkDest) {
    const std::string link = "lrwxrwxrwx 1 o g 9 Jan 10 2005 docs -> /var/docs";
    Feed({link});
    SListingPrefs prefs = parser.GetPreferences();
    prefs.showLinkDest = true;
    parser.SetPreferences(prefs);
    // The same line once more, now with the target shown. The first entry must keep the text it
    // was given when it was read, so the two differ in their display name alone.
    Feed({link});
    std::vector<FileInfoClass*> entries = Entries(list);
    ASSERT_EQ(entries.size(), 2u);
    for (FileInfoClass* e : entries) {
        EXPECT_STREQ(e->name.c_str(), "docs -> /var/docs");  // kept whole for resolving
        EXPECT_EQ(e->attributes, kFileAttrLink);
    }
    EXPECT_EQ(entries[0]->displayName.ToUTF8(), "docs");
    EXPECT_EQ(entries[1]->displayName.ToUTF8(), "docs -> /var/docs");

    parser.SetKeepLinksSwitch(kSwitchOff);
    // The switch set to off overrides the preference, which still keeps links. The line counts as
    // taken, but adds no entry.
    EXPECT_EQ(Feed({link}), 1);  // skipped by rule
    prefs.showLinks = false;
    parser.SetPreferences(prefs);
    parser.SetKeepLinksSwitch(kSwitchFromPrefs);
    EXPECT_EQ(Feed({link}), 1);
    parser.SetKeepLinksSwitch(kSwitchOn);
    Feed({link});
    // Two entries from the start and one from the last line: with the switch on, the link is kept
    // although the preference now says no. The two lines fed in between added nothing.
    EXPECT_EQ(list.GetCount(), 3);
}

TEST_F(ListingParserTest, HiddenNamesFollowTheHiddenSwitch) {
    const std::string unixLine = "-rw-r--r-- 1 o g 5 Jan 10 2005 .profile";
    const std::string macLine = "drwxrwxrwx   folder   2 May 10  1996 .hidden";
    // Feeds one hidden name of each format and leaves the format unknown at the end, so that the
    // next round can begin with the Unix line again.
    auto feedBoth = [&] {
        Feed({unixLine});
        parser.SetListingFormat(kListingUnknown);  // one listing is one format
        Feed({macLine});
        parser.SetListingFormat(kListingUnknown);
    };
    feedBoth();
    EXPECT_TRUE(list.Empty());
    parser.SetHiddenSwitch(kSwitchOn);
    feedBoth();
    std::vector<FileInfoClass*> entries = Entries(list);
    ASSERT_EQ(entries.size(), 2u);
    // Under Unix the leading dot sets the attribute as well; the Mac OS entry is filtered by the
    // same rule but carries just the folder attribute.
    EXPECT_EQ(entries[0]->attributes, kFileAttrHidden);
    EXPECT_EQ(entries[1]->attributes, kFileAttrFolder);  // Mac OS servers do not mark it
    parser.SetHiddenSwitch(kSwitchFromPrefs);
    SListingPrefs prefs = parser.GetPreferences();
    prefs.showHidden = true;
    parser.SetPreferences(prefs);
    Feed({unixLine});
    // With the switch back on the preference, which now shows hidden names, the Unix line adds a
    // third entry to the two above.
    EXPECT_EQ(list.GetCount(), 3);
}

TEST_F(ListingParserTest, SpecialFilesAreSkipped) {
    // The line is well formed, so it is taken, but a socket is neither file, folder nor link and
    // makes no entry.
    EXPECT_EQ(Feed({"srwxrwxrwx 1 o g 0 Jan 10 2005 socket"}), 1);
    EXPECT_TRUE(list.Empty());
}

TEST_F(ListingParserTest, MacOSOwnerNumberAndNameKeptWhole) {
    // The parser is called directly, since the narrow gap before the link count would not lead
    // detection to Mac OS. One blank after the year is the separator, so of the two before
    // "spaced" one stays in the name.
    EXPECT_TRUE(ParseWith(&CListingParser::MacOSListing,
                          "-rw-r--r--    1   skip  17920 Apr 26  2000  spaced"));
    std::vector<FileInfoClass*> entries = Entries(list);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_STREQ(entries[0]->name.c_str(), " spaced");
    EXPECT_STREQ(entries[0]->user.c_str(), "  ");
    EXPECT_EQ(entries[0]->size, 17920u);
}

TEST_F(ListingParserTest, VMSHeaderAndMissingFieldsAreRejected) {
    struct Case {
        const char* line;
        // FtpListErr refuses the line for good; FtpListLineErr says that a lone file name may be
        // completed by the next line, as for "NAME.TXT;1".
        ZOvaError status;
    } cases[] = {
        {"DISK$USER:[HOME.ME]", FtpListErr},
        {"Total of 3 files, 12/15 blocks.", FtpListErr},
        {"NAME.TXT;1  12/15", FtpListErr},
        {".DIR;1  1  12-MAR-2003 09:15", FtpListErr},  // no name left once ".DIR;1" is cut
        {"NAME.TXT;1", FtpListLineErr},
    };
    for (const Case& c : cases) {
        // ParseWith does not clear the status. A leftover FtpListLineErr would make the next case
        // be read as the second half of an entry.
        parser.SetStatus(FtpNoErr);
        EXPECT_FALSE(ParseWith(&CListingParser::VMSListing, c.line)) << c.line;
        EXPECT_EQ(parser.GetStatus(), c.status) << c.line;
    }
    EXPECT_TRUE(list.Empty());
}

TEST_F(ListingParserTest, MissingColumnsAreRejected) {
    // Each line stops before its name; the last one has every column but that, and still must not
    // give an entry with an empty name.
    const char* lines[] = {
        "-rw-r--r-- 1 owner",
        "-rw-r--r-- 1 o g 5 Jan",
        "04-27-00  12:09PM  <DIR>",
        "04-27-00",
        "drwxrwxrwx folder 2 May 10 1996",
    };
    for (const char* line : lines) {
        parser.StartListing();
        SListingPrefs prefs;
        parser.SetPreferences(prefs);
        EXPECT_EQ(Feed({line}), 0) << line;
    }
    EXPECT_TRUE(list.Empty());
}

TEST_F(ListingParserTest, NamesKeepSlashesAndControlCharacters) {
    // The parser keeps what the server sent; local file names are made safe elsewhere.
    parser.SetHiddenSwitch(kSwitchOn);
    // The hidden switch has to be on for these lines: the first name begins with a dot and would
    // otherwise be skipped.
    Feed({"-rw-r--r-- 1 o g 5 Jan 10 2005 ../../etc/passwd",
          std::string("-rw-r--r-- 1 o g 5 Jan 10 2005 bell\x07name")});
    std::vector<FileInfoClass*> entries = Entries(list);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_STREQ(entries[0]->name.c_str(), "../../etc/passwd");
    EXPECT_STREQ(entries[1]->name.c_str(), "bell\x07name");
}

// Every line of the table again under another language of the user's: the
// month names and dates are the server's, never the user's locale.
class ListingLineTableOtherLanguage : public ListingLineTable {};

// Changes the locale for the length of the test: the scope object is named, so it lives until the
// end and covers both the parsing and the checks. Month names looked up through the locale, or
// letter case folded by it, would show up here as a wrong date or a missing entry.
TEST_P(ListingLineTableOtherLanguage, LineGivesTheSameEntry) {
    testsupport::CLocaleScope other(testsupport::kOtherLocales);
    OSTREL_REQUIRE_LOCALE(other);
    const LineCase& c = GetParam();
    parser.SetSystText(c.syst);
    Feed(c.lines);
    std::vector<FileInfoClass*> entries = Entries(list);
    ASSERT_EQ(entries.size(), 1u) << other.Name();
    EXPECT_STREQ(entries[0]->name.c_str(), c.name);
    EXPECT_EQ(entries[0]->size, c.size);
    EXPECT_EQ(When(*entries[0]), c.when) << other.Name();
}

// The derived suite needs its own instantiation; gtest ties the values to the suite's name and
// does not inherit them from the base class.
INSTANTIATE_TEST_SUITE_P(AllFormats, ListingLineTableOtherLanguage, ::testing::ValuesIn(kLineCases),
                         [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.label); });

}  // namespace

namespace {

// The same lines made in entries handed back after use: every field is the line's, none is
// left over from the entry before.
class ListingLineTableRefilled : public ListingLineTable {};

TEST_P(ListingLineTableRefilled, LineGivesTheSameEntryInASpentOne) {
    const LineCase& c = GetParam();
    CFileInfoList spent;
    constexpr std::uint64_t kOldFileNumber = 77;
    constexpr std::uint32_t kOldLinkCount = 99;
    // Every field gets a conspicuous value that differs from what the table expects, with texts
    // longer than most lines give, so anything not overwritten stands out.
    auto* old = new FileInfoClass(static_cast<const plat::FSSpec*>(nullptr), "an-earlier-entry-with-a-long-name.txt", 123456789,
                                  kFileAttrFolder | kFileAttrLink, static_cast<const plat::UTCDateTime*>(nullptr),
                                  "drwxrwxrwx-and-more", kOldFileNumber);
    old->linkCount = kOldLinkCount;
    old->user = "an-owner-of-many-letters";
    old->group = "a-group-of-many-letters";
    ASSERT_TRUE(spent.Add(old));
    // Hands the entries over to the parser for its next lines and leaves the list empty. It has to
    // come before Feed, or the parser would make a new entry and the address check below would
    // fail.
    parser.ReuseEntries(spent);
    EXPECT_TRUE(spent.Empty());
    parser.SetSystText(c.syst);
    Feed(c.lines);
    std::vector<FileInfoClass*> entries = Entries(list);
    ASSERT_EQ(entries.size(), 1u);
    const FileInfoClass& e = *entries[0];
    // Without this check the test would also pass with a newly made entry and prove nothing about
    // refilling.
    EXPECT_EQ(&e, old);  // made in the spent entry
    ExpectEntryOf(e, c);
    EXPECT_EQ(e.fileNumber, 0u);
    // The expected count varies from row to row and is not in the table, so the check is just that
    // the old value is gone.
    EXPECT_NE(e.linkCount, kOldLinkCount);
    EXPECT_EQ(e.spec, nullptr);
    EXPECT_EQ(e.data, nullptr);
}

INSTANTIATE_TEST_SUITE_P(AllFormats, ListingLineTableRefilled, ::testing::ValuesIn(kLineCases),
                         [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.label); });

}  // namespace

namespace {

// What an entry shows for names of every kind: plain ASCII shows as itself without a copy of its
// own, everything else is converted when the line is read; the text is the same either way.
struct ShownNameCase {
    const char* label;
    std::string line;
    bool utf8;                // the server's names read as UTF-8 (else the default Latin-1)
    bool showLinkDest;
    std::string name;         // the entry's name, as the server sent it
    std::string shown;        // UTF-8
    // True when the display text is the name itself and no converted copy is kept. That needs
    // plain ASCII and an entry that is not a link: "docs -> /var/docs" is false even when shown
    // whole.
    bool showsItself;
};

// Defined before the table because the table's rows copy it while being initialized, and objects
// in one source file are initialized in the order of their definition. Its 404 characters take it
// well past any short-text storage.
const std::string kLongName = std::string(400, 'n') + ".dat";

// The pairs to compare are Latin1 and Utf8: the single byte e9 becomes c3 a9 when read as Latin-1,
// while the UTF-8 name already holds c3 a9 and keeps its bytes. In Utf8LinkTarget the target is
// cut from a name that also needs converting.
const ShownNameCase kShownNameCases[] = {
    {"Ascii", "-rw-r--r-- 1 o g 5 Jan 10 2005 file-0000001.dat", false, false, "file-0000001.dat",
     "file-0000001.dat", true},
    {"AsciiThroughUtf8", "-rw-r--r-- 1 o g 5 Jan 10 2005 report.txt", true, false, "report.txt", "report.txt", true},
    {"Long", "-rw-r--r-- 1 o g 5 Jan 10 2005 " + kLongName, false, false, kLongName, kLongName, true},
    {"BlanksInside", "-rw-r--r-- 1 o g 5 Jan 10 2005 two  words ", false, false, "two  words ", "two  words ", true},
    {"Utf8", "-rw-r--r-- 1 o g 5 Jan 10 2005 caf\xc3\xa9-\xe6\x97\xa5.txt", true, false, "caf\xc3\xa9-\xe6\x97\xa5.txt",
     "caf\xc3\xa9-\xe6\x97\xa5.txt", false},
    {"Latin1", "-rw-r--r-- 1 o g 5 Jan 10 2005 caf\xe9", false, false, "caf\xe9", "caf\xc3\xa9", false},
    {"LongUtf8", "-rw-r--r-- 1 o g 5 Jan 10 2005 " + kLongName + "\xc3\xa9", true, false, kLongName + "\xc3\xa9",
     kLongName + "\xc3\xa9", false},
    {"LinkTargetCut", "lrwxrwxrwx 1 o g 9 Jan 10 2005 docs -> /var/docs", false, false, "docs -> /var/docs", "docs",
     false},
    {"LinkTargetShown", "lrwxrwxrwx 1 o g 9 Jan 10 2005 docs -> /var/docs", false, true, "docs -> /var/docs",
     "docs -> /var/docs", false},
    {"Utf8LinkTarget", "lrwxrwxrwx 1 o g 9 Jan 10 2005 \xc3\xa9t\xc3\xa9 -> /var/\xc3\xa9", true, false,
     "\xc3\xa9t\xc3\xa9 -> /var/\xc3\xa9", "\xc3\xa9t\xc3\xa9", false},
};

class ListingShownNames : public ListingParserTest, public ::testing::WithParamInterface<ShownNameCase> {};

TEST_P(ListingShownNames, EachNameShowsItsTextWhetherCopiedOrNot) {
    const ShownNameCase& c = GetParam();
    if (c.utf8) parser.SetRemoteNameConverter(gFullUniNameConverter);
    SListingPrefs prefs = parser.GetPreferences();
    prefs.showLinkDest = c.showLinkDest;
    parser.SetPreferences(prefs);
    // Twice: into a new entry, then into the same one handed back after use.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Feed({c.line});
        std::vector<FileInfoClass*> entries = Entries(list);
        ASSERT_EQ(entries.size(), 1u);
        const FileInfoClass& e = *entries[0];
        EXPECT_EQ(e.name.str(), c.name);
        EXPECT_EQ(e.displayName.ShowsTheName(), c.showsItself);
        EXPECT_EQ(e.displayName.ToUTF8(), c.shown);
        const std::optional<plat::UString> shown = plat::UString::FromUTF8(c.shown);
        ASSERT_TRUE(shown);
        // The remaining checks read the same text in each way the display name offers: compared,
        // by length and as UTF-16 units. The answers must not depend on whether a copy is kept.
        EXPECT_TRUE(e.displayName.IsValueTheSame(*shown));
        EXPECT_EQ(e.displayName.Length(), shown->Length());
        ASSERT_NE(e.displayName.Get(), nullptr);
        EXPECT_EQ(e.displayName.Get()->Units(), shown->Units());
        // Empties the list, so the second round again finds exactly one entry, and gives the
        // parser the used one to fill, whose old text must not show through.
        parser.ReuseEntries(list);
    }
}

// A converter that does not read ASCII bytes as themselves converts even a plain name.
TEST_F(ListingParserTest, APlainNameGoesThroughAConverterThatReadsAsciiOtherwise) {
    // The parser gets a plain pointer to this converter, so it has to stay alive for as long as
    // lines are fed.
    const std::unique_ptr<plat::TextConverter> wide = plat::TextConverter::Make(plat::kEncodingUTF16BE, plat::kEncodingUTF16);
    ASSERT_TRUE(wide);
    parser.SetRemoteNameConverter(wide.get());
    Feed({"-rw-r--r-- 1 o g 5 Jan 10 2005 abcd"});
    std::vector<FileInfoClass*> entries = Entries(list);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_FALSE(entries[0]->displayName.ShowsTheName());
    ASSERT_NE(entries[0]->displayName.Get(), nullptr);
    // The four bytes 61 62 63 64 are read in big-endian pairs and give two units, 6162 and 6364.
    // Showing the name as itself would give four units.
    EXPECT_EQ(entries[0]->displayName.Get()->Units(), (std::u16string{0x6162, 0x6364}));
}

INSTANTIATE_TEST_SUITE_P(Names, ListingShownNames, ::testing::ValuesIn(kShownNameCases),
                         [](const ::testing::TestParamInfo<ShownNameCase>& info) { return std::string(info.param.label); });

}  // namespace
