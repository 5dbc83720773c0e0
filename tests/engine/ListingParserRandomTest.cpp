// Mutated listing lines through every parser: nothing may crash or read
// past a line (run under the address sanitizer in CI), every result must
// agree with the status, and no entry may come out without a name.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/XFileInfo.h"
#include "engine/ListingParser.h"

namespace {

// The generator starts from a fixed seed, so a failure comes back on the next run with the same
// standard library; how uniform_int_distribution maps its numbers may differ between libraries.
constexpr std::uint32_t kSeed = 20240615;
// Twelve seed lines give 12 * 400 = 4800 mutants, and each goes through five parsers: 24000 calls.
constexpr int kMutantsPerSeedLine = 400;

const char* const kSeedLines[] = {
    "-rw-r--r--   1 owner  staff  1024 Jan 10  2005 a b.txt",
    "-rw-r--r--   1 owner  staff  1024 Jan 10 12:30  x",
    "drwxr-xr-x 2 owner 512 Mar 3 2001 dir",
    "lrwxrwxrwx 1 o g 9 Jan 10 2005 docs -> /var/docs",
    "-rw-r--r-- 1 owner group 1024 10 Jan 2005 name",
    "drwxrwxrwx               folder        2 May 10  1996 network",
    "-rw-r--r--    1   skip  17920 Apr 26  2000  spaced",
    "04-27-00  12:09PM       <DIR>          pub",
    "01-05-99  01:00AM  123 readme.txt",
    "SUBDIR.DIR;1  1/3  12-MAR-2003 09:15 [SYSTEM] (RWE,RWE,RE,E)",
    "12/15 1-JAN-2004 10:20:30 [GRP,OWN] (RWED,RWED,RE,)",
    "total 12",
};

const char kAlphabet[] = " \t\r\n-:;/.<>()[],0123456789JanDECpmPMAMdlsx";

// Applies one to four random edits to its own copy of the line. The generator is taken by
// reference, so each call moves the sequence on for the next.
std::string Mutate(std::string line, std::mt19937& rng) {
    std::uniform_int_distribution<int> kind(0, 4);
    int edits = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < edits; ++i) {
        // The position may equal the length: an insertion there appends, and the cases that touch
        // an existing byte check the bound first.
        std::size_t at = line.empty() ? 0 : rng() % (line.size() + 1);
        char c = kAlphabet[rng() % (sizeof kAlphabet - 1)];
        switch (kind(rng)) {
        case 0: if (at < line.size()) line[at] = c; break;
        case 1: line.insert(at, 1, c); break;
        case 2: if (at < line.size()) line.erase(at, 1 + rng() % 8); break;
        case 3: line.resize(at); break;
        // Any byte value may come out, zero included; a zero in the middle ends the line early for
        // a parser that reads a C string.
        default: if (at < line.size()) line[at] = static_cast<char>(rng()); break;
        }
        if (line.empty()) break;
    }
    return line;
}

using Parser = bool (CListingParser::*)(char*, CFileInfoList*);

TEST(ListingParserRandomTest, MutatedLinesNeverBreakAParser) {
    const Parser parsers[] = {&CListingParser::DecodeLine, &CListingParser::UnixListing,
                              &CListingParser::DOSListing, &CListingParser::VMSListing,
                              &CListingParser::MacOSListing};
    std::mt19937 rng(kSeed);
    // One parser serves all mutants, so state left by one line is carried into the next.
    CListingParser parser;
    parser.SetNow(1718445600);  // fixed date for the year rules
    SListingPrefs prefs;
    prefs.showHidden = true;
    parser.SetPreferences(prefs);
    int entries = 0;
    for (const char* seed : kSeedLines) {
        for (int i = 0; i < kMutantsPerSeedLine; ++i) {
            std::string text = Mutate(seed, rng);
            for (Parser parse : parsers) {
                // An exact-size heap copy, so that a read past the end is caught.
                std::vector<char> line(text.begin(), text.end());
                line.push_back('\0');
                CFileInfoList list;
                // FtpListLineErr stands for a name line still waiting for its second half, so the
                // parsers are entered both in that state and in a fresh one.
                parser.SetStatus(rng() % 2 ? FtpListLineErr : FtpNoErr);
                parser.SetListingFormat(static_cast<int>(rng() % 5));
                bool taken = (parser.*parse)(line.data(), &list);
                ZOvaError status = parser.GetStatus();
                ASSERT_EQ(taken, status == FtpNoErr) << text;
                ASSERT_TRUE(status == FtpNoErr || status == FtpListErr ||
                            status == FtpListLineErr)
                    << text;
                // An empty list is fine even for a taken line, since a line skipped by rule counts
                // as taken.
                ASSERT_LE(list.GetCount(), 1) << text;
                FileInfoClass* entry = nullptr;
                int index = 0;
                if (list.Get(entry, index)) {
                    ASSERT_NE(entry->name.c_str()[0], '\0') << text;
                    ++entries;
                }
            }
        }
    }
    EXPECT_GT(entries, 0);  // the mutants still exercise the entry paths
}

}  // namespace
