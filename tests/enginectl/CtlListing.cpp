#include "enginectl/CtlListing.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <ctime>
#include <fstream>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif


#include "engine/FtpErrors.h"
#include "engine/ListingParser.h"

namespace enginectl {
namespace {

constexpr const char* kTimeFormat = "%Y-%m-%d %H:%M:%S";
constexpr std::size_t kTimeTextCapacity = 32;
// Printed lines are gathered and written in pieces of about this size.
constexpr std::size_t kOutputPiece = 1 << 20;
// Years printed without the C library: four digits, as strftime prints them.
constexpr std::int64_t kFirstFastYear = 1000;
constexpr std::int64_t kLastFastYear = 9999;
constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::size_t kReadPiece = 1 << 20;
// Parsed entries handed on at a time, so a long listing file is never held whole.
constexpr int kDrainEntries = 4096;

bool IsDotEntry(const XString& name) { return name.c_str()[0] == '.' && (name == "." || name == ".."); }

// One line to the parser, with the rule the engine's listing read follows;
// false when the listing must end (its status is the error).
bool DecodeOneLine(CListingParser& parser, char* line, CFileInfoList* list) {
    if (parser.DecodeLine(line, list)) return true;
    const ZOvaError status = parser.GetStatus();
    if (status != FtpListErr && status != FtpListLineErr) return false;
    // A VMS name line keeps its status so that its details on the next line join it.
    parser.SetListingFormat(kListingUnknown);
    if (status != FtpListLineErr) parser.SetStatus(FtpNoErr);
    return true;
}

#if defined(__SSE2__)
// The first CR or LF in [from, end), or null: one pass, sixteen bytes at a time, where a search
// for each of the two would read every line twice.
constexpr std::ptrdiff_t kScanBlock = 16;

char* FindLineEnd(char* from, char* end) {
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const __m128i carriageReturn = _mm_set1_epi8('\r');
    char* p = from;
    for (; end - p >= kScanBlock; p += kScanBlock) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const unsigned found = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, lineFeed), _mm_cmpeq_epi8(bytes, carriageReturn))));
        if (found != 0) return p + __builtin_ctz(found);
    }
    for (; p != end; ++p)
        if (*p == '\n' || *p == '\r') return p;
    return nullptr;
}
#else
char* FindLineEnd(char* from, char* end) {
    char* const lineFeed = static_cast<char*>(std::memchr(from, '\n', static_cast<std::size_t>(end - from)));
    char* const limit = lineFeed != nullptr ? lineFeed : end;
    char* const carriageReturn = static_cast<char*>(std::memchr(from, '\r', static_cast<std::size_t>(limit - from)));
    return carriageReturn != nullptr ? carriageReturn : lineFeed;
}
#endif

}  // namespace

std::string ModificationTimeText(const plat::UTCDateTime& time) {
    const std::time_t seconds = static_cast<std::time_t>(plat::UTCDateTimeToUnix(time));
    std::tm parts{};
    char text[kTimeTextCapacity] = {};
    // gmtime_r fails only for years beyond int; such a time prints empty.
    if (gmtime_r(&seconds, &parts)) std::strftime(text, sizeof text, kTimeFormat, &parts);
    return text;
}

namespace {

// Writers into room made beforehand: every printed entry passes here.
char* PutNumber(char* out, std::uint64_t value) { return std::to_chars(out, out + 20, value).ptr; }

char* PutTwoDigits(char* out, unsigned value) {
    out[0] = static_cast<char>('0' + value / 10);
    out[1] = static_cast<char>('0' + value % 10);
    return out + 2;
}

char* PutText(char* out, const std::string& text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

// The date from days since 1970 (the inverse of localtime_cache::DaysFromCivil).
void CivilFromDays(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    day = static_cast<unsigned>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    month = static_cast<unsigned>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

// ModificationTimeText written at `out` (room for kTimeTextCapacity), without gmtime_r and
// strftime for the years of four digits.
char* PutTimeText(char* out, const plat::UTCDateTime& time) {
    const std::int64_t seconds = plat::UTCDateTimeToUnix(time);
    std::int64_t days = seconds / kSecondsPerDay;
    std::int64_t inDay = seconds % kSecondsPerDay;
    if (inDay < 0) {
        inDay += kSecondsPerDay;
        --days;
    }
    std::int64_t year = 0;
    unsigned month = 0, day = 0;
    CivilFromDays(days, year, month, day);
    if (year < kFirstFastYear || year > kLastFastYear) {
        const std::string text = ModificationTimeText(time);
        return PutText(out, text.size() < kTimeTextCapacity ? text : std::string());
    }
    out = PutNumber(out, static_cast<std::uint64_t>(year));
    *out++ = '-';
    out = PutTwoDigits(out, month);
    *out++ = '-';
    out = PutTwoDigits(out, day);
    *out++ = ' ';
    out = PutTwoDigits(out, static_cast<unsigned>(inDay / 3600));
    *out++ = ':';
    out = PutTwoDigits(out, static_cast<unsigned>(inDay / 60 % 60));
    *out++ = ':';
    return PutTwoDigits(out, static_cast<unsigned>(inDay % 60));
}

}  // namespace

void AppendEntryLine(std::string& text, const FileInfoClass& entry) {
    constexpr std::size_t kNumbers = 2 * 20;  // attributes and size at most
    constexpr std::size_t kSeparators = 7;
    const std::size_t before = text.size();
    text.resize(before + entry.name.str().size() + entry.permissions.str().size() + entry.user.str().size() +
                entry.group.str().size() + kNumbers + kTimeTextCapacity + kSeparators);
    char* out = text.data() + before;
    out = PutText(out, entry.name.str());
    *out++ = '\t';
    out = PutNumber(out, entry.attributes);
    *out++ = '\t';
    out = PutNumber(out, entry.size);
    *out++ = '\t';
    out = PutTimeText(out, entry.modTime);
    *out++ = '\t';
    out = PutText(out, entry.permissions.str());
    *out++ = '\t';
    out = PutText(out, entry.user.str());
    *out++ = '\t';
    out = PutText(out, entry.group.str());
    *out++ = '\n';
    text.resize(static_cast<std::size_t>(out - text.data()));
}

namespace {

// Lines of the entries [first, last) of `list`, appended to `text`.
void AppendEntryLines(std::string& text, const CFileInfoList& list, int first, int last) {
    for (int index = first; index < last; ++index) {
        const FileInfoClass* entry = list.At(index);
        if (entry && !IsDotEntry(entry->name)) AppendEntryLine(text, *entry);
    }
}

// Enough for the lines of most entries, so a piece's text is seldom grown.
constexpr std::size_t kLineEstimate = 96;
// Entries one thread makes into lines at a time, and the most threads that do.
constexpr int kEntriesPerPiece = 16384;
constexpr unsigned kMostPrintThreads = 4;
// Batches waiting for the printer's thread; the reader waits beyond.
constexpr std::size_t kWaitingBatches = 4;

}  // namespace

void PrintEntries(const CFileInfoList& list, std::ostream& out) {
    const int count = list.GetCount();
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const int threads = static_cast<int>(std::min(kMostPrintThreads, cores));
    std::vector<std::string> pieces(static_cast<std::size_t>(threads));
    for (int first = 0; first < count; first += threads * kEntriesPerPiece) {
        std::vector<std::thread> makers;
        for (int t = 0; t < threads; ++t) {
            const int from = first + t * kEntriesPerPiece;
            const int to = std::min(count, from + kEntriesPerPiece);
            std::string& text = pieces[static_cast<std::size_t>(t)];
            text.clear();
            if (from >= to) continue;
            makers.emplace_back([&list, &text, from, to] {
                text.reserve(static_cast<std::size_t>(to - from) * kLineEstimate);
                AppendEntryLines(text, list, from, to);
            });
        }
        for (std::thread& maker : makers) maker.join();
        for (const std::string& text : pieces) out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    out.flush();
}

CEntryPrinter::CEntryPrinter(std::ostream& out) : fOut(out), fThread([this] { Write(); }) {}

CEntryPrinter::~CEntryPrinter() {
    Flush();
    {
        std::lock_guard<std::mutex> lock(fMutex);
        fEnding = true;
    }
    fChanged.notify_all();
    fThread.join();
}

void CEntryPrinter::Print(CFileInfoList& list, CFileInfoList* written) {
    if (list.Empty()) return;
    std::deque<CFileInfoList> done;
    std::unique_lock<std::mutex> lock(fMutex);
    fChanged.wait(lock, [this] { return fBatches.size() < kWaitingBatches; });
    fBatches.push_back(std::move(list));
    done.swap(fWritten);
    lock.unlock();
    fChanged.notify_all();
    if (written != nullptr) {
        for (CFileInfoList& batch : done) {
            if (written->Empty()) *written = std::move(batch);
            else
                while (auto entry = batch.ReleaseLast()) written->Add(entry.release());
        }
    }
    done.clear();  // here, outside the lock
}

void CEntryPrinter::Flush() {
    std::deque<CFileInfoList> written;
    std::unique_lock<std::mutex> lock(fMutex);
    fChanged.wait(lock, [this] { return fBatches.empty() && !fWriting; });
    written.swap(fWritten);
    lock.unlock();
    written.clear();
    fOut.flush();
}

void CEntryPrinter::Write() {
    std::string text;
    text.reserve(kOutputPiece + kOutputPiece / 4);
    for (;;) {
        CFileInfoList batch;
        {
            std::unique_lock<std::mutex> lock(fMutex);
            fChanged.wait(lock, [this] { return !fBatches.empty() || fEnding; });
            if (fBatches.empty()) return;
            batch = std::move(fBatches.front());
            fBatches.pop_front();
            fWriting = true;
        }
        fChanged.notify_all();
        AppendEntryLines(text, batch, 0, batch.GetCount());
        const bool idle = [this, &batch] {
            std::lock_guard<std::mutex> lock(fMutex);
            fWritten.push_back(std::move(batch));
            return fBatches.empty();
        }();
        // A full piece goes out at once; a smaller one when nothing more is waiting.
        if (text.size() >= kOutputPiece || idle) {
            fOut.write(text.data(), static_cast<std::streamsize>(text.size()));
            text.clear();
        }
        {
            std::lock_guard<std::mutex> lock(fMutex);
            fWriting = false;
        }
        fChanged.notify_all();
    }
}

int ParseListingFile(const std::string& path, CFileInfoList* list,
                     const std::function<void(CFileInfoList&)>& drain) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return FtpFileReadErr;
    CListingParser parser;
    parser.StartListing();
    // The file is read in pieces and cut into lines in place, as the engine cuts its data
    // buffer; the unfinished line at a piece's end moves to the front for the next read.
    std::string buffer(kReadPiece, '\0');
    std::size_t held = 0;
    for (bool more = true; more;) {
        if (held == buffer.size()) buffer.resize(buffer.size() * 2);  // a line longer than a piece
        in.read(buffer.data() + held, static_cast<std::streamsize>(buffer.size() - held));
        if (in.bad()) return FtpFileReadErr;
        const std::size_t got = static_cast<std::size_t>(in.gcount());
        more = got > 0;
        char* start = buffer.data();
        char* const end = buffer.data() + held + got;
        for (;;) {
            // The first CR or LF ends the line.
            char* p = FindLineEnd(start, end);
            if (p == nullptr && more) break;  // the rest comes with the next piece
            if (p == nullptr) p = end;
            const bool lineHasText = p > start;
            const bool last = p == end;
            *p = '\0';
            if (lineHasText && !DecodeOneLine(parser, start, list)) return parser.GetStatus();
            if (drain && list->GetCount() >= kDrainEntries) {
                drain(*list);
                parser.ReuseEntries(*list);
            }
            if (last) break;
            start = p + 1;
        }
        held = more ? static_cast<std::size_t>(end - start) : 0;
        std::memmove(buffer.data(), start, held);
    }
    if (drain && !list->Empty()) drain(*list);
    return FtpNoErr;
}

}  // namespace enginectl
