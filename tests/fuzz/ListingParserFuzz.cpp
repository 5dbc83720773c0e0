// Feeds a listing to one line parser. The first byte picks the parser and
// the switches; the rest is split into lines at carriage returns and line
// feeds, and each line goes in as an exact-size heap copy so that a read
// past its end is caught.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/XFileInfo.h"
#include "engine/ListingParser.h"

namespace {

using Parser = bool (CListingParser::*)(char*, CFileInfoList*);

constexpr Parser kParsers[] = {&CListingParser::DecodeLine, &CListingParser::UnixListing,
                               &CListingParser::DOSListing, &CListingParser::VMSListing,
                               &CListingParser::MacOSListing};
constexpr std::size_t kParserCount = sizeof kParsers / sizeof kParsers[0];
constexpr std::time_t kFixedNow = 1718445600;

bool IsLineEnd(std::uint8_t c) { return c == '\r' || c == '\n'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::uint8_t control = data[0];
    Parser parse = kParsers[control % kParserCount];
    CListingParser parser;
    parser.SetNow(kFixedNow);
    SListingPrefs prefs;
    prefs.showHidden = control & 0x10;
    prefs.showLinks = control & 0x20;
    prefs.showLinkDest = control & 0x40;
    parser.SetPreferences(prefs);
    parser.SetSystText(control & 0x80 ? "MACOS" : "");
    CFileInfoList list;
    std::size_t start = 1;
    while (start < size) {
        std::size_t end = start;
        while (end < size && !IsLineEnd(data[end])) ++end;
        std::size_t length = end - start;
        auto line = std::make_unique<char[]>(length + 1);
        std::memcpy(line.get(), data + start, length);
        line[length] = '\0';
        if (!(parser.*parse)(line.get(), &list)) {
            if (parser.GetStatus() == FtpMemErr) break;
            parser.SetListingFormat(kListingUnknown);
            if (parser.GetStatus() != FtpListLineErr) parser.SetStatus(FtpNoErr);
        }
        start = end + 1;
    }
    return 0;
}
