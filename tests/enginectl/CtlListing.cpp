#include "enginectl/CtlListing.h"

#include <ctime>
#include <fstream>
#include <iterator>

#include "engine/FtpErrors.h"
#include "engine/ListingParser.h"

namespace enginectl {
namespace {

constexpr const char* kTimeFormat = "%Y-%m-%d %H:%M:%S";
constexpr std::size_t kTimeTextCapacity = 32;

bool IsDotEntry(const XString& name) { return name == "." || name == ".."; }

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

}  // namespace

std::string ModificationTimeText(const plat::UTCDateTime& time) {
    const std::time_t seconds = static_cast<std::time_t>(plat::UTCDateTimeToUnix(time));
    std::tm parts{};
    char text[kTimeTextCapacity] = {};
    // gmtime_r fails only for years beyond int; such a time prints empty.
    if (gmtime_r(&seconds, &parts)) std::strftime(text, sizeof text, kTimeFormat, &parts);
    return text;
}

void PrintEntries(CFileInfoList& list, std::ostream& out) {
    FileInfoClass* entry = nullptr;
    for (int index = 0; list.Get(entry, index);) {
        if (!entry || IsDotEntry(entry->name)) continue;
        out << entry->name.str() << '\t' << entry->attributes << '\t' << entry->size << '\t'
            << ModificationTimeText(entry->modTime) << '\t' << entry->permissions.str() << '\t'
            << entry->user.str() << '\t' << entry->group.str() << '\n';
    }
}

int ParseListingFile(const std::string& path, CFileInfoList* list) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return FtpFileReadErr;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return FtpFileReadErr;
    CListingParser parser;
    parser.StartListing();
    // Lines are cut in place, as the engine cuts its data buffer.
    char* start = bytes.data();
    char* const end = bytes.data() + bytes.size();
    for (char* p = start; p <= end; ++p) {
        if (p != end && *p != '\r' && *p != '\n') continue;
        const bool lineHasText = p > start;
        if (p != end) *p = '\0';
        if (lineHasText && !DecodeOneLine(parser, start, list)) return parser.GetStatus();
        start = p + 1;
    }
    return FtpNoErr;
}

}  // namespace enginectl
