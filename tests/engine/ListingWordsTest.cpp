#include "engine/ListingWords.h"
#include "engine/ListingLineMask.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using listing::CLineMask;
using listing::CListingWords;

// The words of a line as a plain reading splits them: runs of blanks and tabs separate them.
std::vector<std::string> PlainWords(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : line) {
        if (c == ' ' || c == '\t') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

// Two pages, the second unreadable: a line written to end right before it makes any read past
// its terminator into the next page fault.
class CGuardedPages {
public:
    CGuardedPages() : fSize(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))) {
        void* pages = mmap(nullptr, 2 * fSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        fPages = pages == MAP_FAILED ? nullptr : static_cast<char*>(pages);
        if (fPages != nullptr) fGuarded = mprotect(fPages + fSize, fSize, PROT_NONE) == 0;
    }
    ~CGuardedPages() {
        if (fPages != nullptr) munmap(fPages, 2 * fSize);
    }
    CGuardedPages(const CGuardedPages&) = delete;
    CGuardedPages& operator=(const CGuardedPages&) = delete;

    bool Ready() const { return fPages != nullptr && fGuarded; }
    // The line copied so that it starts `offset` bytes into the first page.
    char* Place(const std::string& line, std::size_t offset) {
        char* at = fPages + offset;
        std::memcpy(at, line.c_str(), line.size() + 1);
        return at;
    }
    // The line copied so that its terminator is the first page's last byte.
    char* PlaceAtEnd(const std::string& line) { return Place(line, fSize - line.size() - 1); }

private:
    std::size_t fSize;
    char* fPages = nullptr;
    bool fGuarded = false;
};

struct SWordsCase {
    const char* name;
    std::string line;
};

std::string Blanks(std::size_t count) { return std::string(count, ' '); }

const SWordsCase kWordsCases[] = {
    {"TwoWords", "a b"},
    {"UnixLine", "-rw-r--r--   1 user     group       214709840 Jan 15  2014 file-0000000.dat"},
    {"LeadingBlanks", "   drwxr-xr-x 2 u g 4096 Dec 12 19:32 folder"},
    {"BlankRunsLongerThanABlock", "perm" + Blanks(17) + "links" + Blanks(40) + "owner" + Blanks(33)},
    {"WordsLongerThanABlock", "a-word-of-more-than-sixteen-bytes and-another-one-of-forty-bytes-in-it-xx z"},
    {"TabsAndBlanksMixed", "\t \tone\t\ttwo \t three\t"},
    {"ControlAndHighBytesArePartOfWords", "caf\xc3\xa9 line\rend \x01odd\x7f name\n"},
    {"OnlyBlanks", Blanks(37)},
    {"Empty", ""},
    {"EighthWordPastTwoChunks", "w1 w2 w3 w4 w5 w6 " + std::string(100, 's') + " w8 w9 name"},
    {"WordEndsAtAChunksEnd", std::string(63, 'x') + " " + std::string(64, 'y') + " z"},
    {"LongestLineReadAtOnce", "w " + std::string(CLineMask::kMostBytes - 4, 'n') + " e"},
    {"LineTooLongToReadAtOnce", "w " + std::string(CLineMask::kMostBytes - 3, 'n') + " e"},
};

class ListingWordsTable : public ::testing::TestWithParam<SWordsCase> {};

// Every word, the separator it ended at and what is left after it, at every alignment of the
// line and with the line ending right before an unreadable page.
TEST_P(ListingWordsTable, WordsAreTheBlankSeparatedRunsWhereverTheLineLies) {
    CGuardedPages pages;
    if (!pages.Ready()) GTEST_SKIP() << "no guard page could be made (mmap or mprotect failed)";
    const std::string& line = GetParam().line;
    const std::vector<std::string> want = PlainWords(line);
    constexpr std::size_t kAlignments = 32;
    for (std::size_t place = 0; place <= kAlignments; ++place) {
        char* text = place == kAlignments ? pages.PlaceAtEnd(line) : pages.Place(line, place);
        SCOPED_TRACE(place == kAlignments ? std::string("at the page's end") : "at offset " + std::to_string(place));
        CListingWords words(text);
        for (std::size_t i = 0; i < want.size(); ++i) {
            const char* word = words.Next();
            ASSERT_NE(word, nullptr) << "word " << i;
            EXPECT_EQ(std::string(word), want[i]) << "word " << i;
            const std::size_t after = static_cast<std::size_t>(word - text) + want[i].size();
            EXPECT_EQ(words.Ended(), line[after]) << "word " << i;
            EXPECT_EQ(std::string(words.Rest()), after < line.size() ? line.substr(after + 1) : "") << "word " << i;
        }
        EXPECT_EQ(words.Next(), nullptr);
        EXPECT_EQ(words.Ended(), '\0');
        words.Restore();
        EXPECT_EQ(std::string(text), line);  // every cut put back
    }
}

// The whole-line reader finds the same words where they lie, wherever the line lies; it declines
// only a line with a line feed or one longer than it reads at once.
TEST_P(ListingWordsTable, LineMaskFindsTheSameWordsOrDeclines) {
    CGuardedPages pages;
    if (!pages.Ready()) GTEST_SKIP() << "no guard page could be made (mmap or mprotect failed)";
    const std::string& line = GetParam().line;
    const std::string cut = line.substr(0, line.find('\0'));
    const bool readable = cut.find('\n') == std::string::npos && cut.size() <= CLineMask::kMostBytes;
    const std::vector<std::string> want = PlainWords(cut);
    constexpr std::size_t kAlignments = 128;
    for (std::size_t place = 0; place <= kAlignments; ++place) {
        const char* text = place == kAlignments ? pages.PlaceAtEnd(line) : pages.Place(line, place);
        SCOPED_TRACE(place == kAlignments ? std::string("at the page's end") : "at offset " + std::to_string(place));
        CLineMask mask;
        ASSERT_EQ(mask.Read(text), readable);
        if (!readable) continue;
        EXPECT_EQ(mask.End(), cut.size());
        constexpr std::size_t kMost = 8;
        std::size_t starts[kMost], ends[kMost];
        const std::size_t count = mask.Words(starts, ends, kMost);
        ASSERT_EQ(count, std::min(want.size(), kMost));
        for (std::size_t i = 0; i < count; ++i) {
            EXPECT_EQ(cut.substr(starts[i], ends[i] - starts[i]), want[i]) << "word " << i;
            EXPECT_TRUE(ends[i] == cut.size() || cut[ends[i]] == ' ' || cut[ends[i]] == '\t') << "word " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, ListingWordsTable, ::testing::ValuesIn(kWordsCases),
                         [](const ::testing::TestParamInfo<SWordsCase>& info) { return std::string(info.param.name); });

}  // namespace
