// Parses generated Unix and DOS listings of many lines and prints lines per
// second. A listing ten times longer must take about ten times as long; the
// ratio printed shows when some step has become quadratic.
//
// With a listing file: reads it in the engine's 16 KiB blocks, cuts the
// lines as the engine does, parses them into one list and hands that to a
// command result, as a listing command ends; prints the time and the peak
// memory of the whole.
//
//   bench_listing [LISTING-FILE]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/MacFS.h"
#include "core/XFileInfo.h"
#include "engine/CommandResult.h"
#include "engine/ListingParser.h"

namespace {

constexpr int kLines = 100000;
constexpr int kSmallLines = kLines / 10;
constexpr std::size_t kLineBuffer = 512;

std::vector<std::string> UnixListing(int count) {
    std::vector<std::string> lines;
    lines.reserve(count + 1);
    lines.emplace_back("total 123456");
    char line[kLineBuffer];
    for (int i = 0; i < count; ++i) {
        std::snprintf(line, sizeof line, "-rw-r--r--   1 owner  staff  %d %s %2d %s file %06d.txt",
                      i * 37, i % 2 ? "Jan" : "Dec", 1 + i % 28, i % 3 ? " 2005" : "12:30", i);
        lines.emplace_back(line);
    }
    return lines;
}

std::vector<std::string> DOSListing(int count) {
    std::vector<std::string> lines;
    lines.reserve(count);
    char line[kLineBuffer];
    for (int i = 0; i < count; ++i) {
        if (i % 10 == 0)
            std::snprintf(line, sizeof line, "04-27-00  12:09PM       <DIR>          folder %06d", i);
        else
            std::snprintf(line, sizeof line, "01-05-99  %02d:%02d%s  %14d readme %06d.txt",
                          1 + i % 12, i % 60, i % 2 ? "AM" : "PM", i * 13, i);
        lines.emplace_back(line);
    }
    return lines;
}

// Seconds to parse the lines as the listing reader does, one copy per line.
double Parse(const std::vector<std::string>& lines, int* entries) {
    CListingParser parser;
    CFileInfoList list;
    std::vector<char> buffer;
    auto start = std::chrono::steady_clock::now();
    for (const std::string& text : lines) {
        buffer.assign(text.begin(), text.end());
        buffer.push_back('\0');
        if (!parser.DecodeLine(buffer.data(), &list)) {
            if (parser.GetStatus() == FtpMemErr) break;
            parser.SetListingFormat(kListingUnknown);
            if (parser.GetStatus() != FtpListLineErr) parser.SetStatus(FtpNoErr);
        }
    }
    auto end = std::chrono::steady_clock::now();
    *entries = list.GetCount();
    return std::chrono::duration<double>(end - start).count();
}

void Report(const char* format, std::vector<std::string> (*make)(int)) {
    int entries = 0;
    double small = Parse(make(kSmallLines), &entries);
    double seconds = Parse(make(kLines), &entries);
    std::printf("%-5s %7d lines  %6d entries  %8.3f s  %10.0f lines/s  (x10 lines: x%.1f time)\n",
                format, kLines, entries, seconds, kLines / seconds, seconds / small);
}

// One line to the parser by the listing reader's rule; false when the listing must end.
bool Decode(CListingParser& parser, char* line, CFileInfoList* list) {
    if (parser.DecodeLine(line, list)) return true;
    if (parser.GetStatus() == FtpMemErr) return false;
    parser.SetListingFormat(kListingUnknown);
    if (parser.GetStatus() != FtpListLineErr) parser.SetStatus(FtpNoErr);
    return true;
}

int ParseAndHandOver(const char* path) {
    constexpr std::size_t kBlock = 16384;  // the engine's data buffer
    std::FILE* file = std::fopen(path, "rb");
    if (!file) {
        std::perror(path);
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    CListingParser parser;
    parser.StartListing();
    CFileInfoList list;
    std::vector<char> buffer(kBlock + 1);
    std::size_t held = 0;
    bool failed = false;
    for (std::size_t read; !failed && (read = std::fread(buffer.data() + held, 1, kBlock - held, file)) > 0;) {
        char* begin = buffer.data();
        char* const end = begin + held + read;
        for (char* p = begin; p < end && !failed; ++p) {
            if (*p != '\r' && *p != '\n') continue;
            *p = '\0';
            if (p > begin) failed = !Decode(parser, begin, &list);
            begin = p + 1;
        }
        held = static_cast<std::size_t>(end - begin);
        std::memmove(buffer.data(), begin, held);
    }
    std::fclose(file);
    CommandResult result;
    result.listing = std::move(list);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("parse and hand over %d entries: %.2f s, peak RSS %ld KiB\n", result.listing.GetCount(), seconds,
                usage.ru_maxrss);
    return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    MakeSharedTextConverters();  // as the program does at start
    if (argc > 1) return ParseAndHandOver(argv[1]);
    Report("Unix", UnixListing);
    Report("DOS", DOSListing);
    return 0;
}
