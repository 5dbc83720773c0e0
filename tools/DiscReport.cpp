/*
 * Turns single lines of the recorder program's output into values, by regular expressions and by
 * the key a line begins with. ReadLine has to come first: the patterns for problems and recorders
 * and the keys of the medium lines are matched from the start of the text, where a channel tag
 * would be in the way. A line of another shape gives none or leaves the medium as it was. Only the
 * compiled patterns outlive a call; what several lines tell about a medium adds up in the caller's
 * SMedium.
 */
#include "tools/DiscReport.h"

#include <cstdlib>
#include <cstring>
#include <regex>

namespace discreport {

namespace {

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The value after "Key   : ".
std::optional<std::string> Field(const std::string& text, const char* key) {
    // None means another key or no colon, while a key with nothing after its colon gives an empty
    // string; ReadMediumLine relies on the difference.
    if (!StartsWith(text, key)) return std::nullopt;
    const std::size_t colon = text.find(':', std::strlen(key));
    if (colon == std::string::npos) return std::nullopt;
    std::size_t start = text.find_first_not_of(' ', colon + 1);
    return start == std::string::npos ? std::string() : text.substr(start);
}

// Stops at the first character that is no digit, so a unit after the number does no harm; text
// without a number gives 0.
std::uint64_t Number(const std::string& text) { return std::strtoull(text.c_str(), nullptr, 10); }

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

struct SSeverityName {
    const char* name;
    ESeverity severity;
};
constexpr SSeverityName kSeverities[] = {
    {"NOTE", ESeverity::kNote},       {"UPDATE", ESeverity::kUpdate}, {"HINT", ESeverity::kHint},
    {"WARNING", ESeverity::kWarning}, {"SORRY", ESeverity::kSorry},   {"MISHAP", ESeverity::kMishap},
    {"FAILURE", ESeverity::kFailure}, {"FATAL", ESeverity::kFatal},   {"ABORT", ESeverity::kAbort},
};

}  // namespace

// The patterns below are never destroyed: a job's reader thread may still be reading a line
// of the recorder program while the process exits and runs its static destructors.

SLine ReadLine(const std::string& line) {
    // At most one space after the tag is dropped, so further indentation stays in the text.
    static const std::regex& tagged = *new std::regex(R"(^([RIM]):[0-9]+: ?(.*)$)");
    std::smatch match;
    if (!std::regex_match(line, match, tagged)) return {EChannel::kUntagged, line};
    const char tag = match[1].str()[0];
    const EChannel channel = tag == 'R' ? EChannel::kResult : tag == 'I' ? EChannel::kInfo : EChannel::kMark;
    return {channel, match[2].str()};
}

std::optional<double> ProgressPercent(const std::string& text) {
    static const std::regex& writing = *new std::regex(R"(UPDATE : Writing: +[0-9]+s +([0-9]+(\.[0-9]+)?)%)");
    static const std::regex& blanking = *new std::regex(R"(Blanking +\( *([0-9]+(\.[0-9]+)?)% done)");
    static const std::regex& formatting = *new std::regex(R"(Formatting +\( *([0-9]+(\.[0-9]+)?)% done)");
    std::smatch match;
    // In all three patterns the first group is the number, so one conversion serves them:
    // "Blanking  ( 12.3% done" gives 12.3.
    for (const std::regex* pattern : {&writing, &blanking, &formatting})
        if (std::regex_search(text, match, *pattern)) return std::strtod(match[1].str().c_str(), nullptr);
    return std::nullopt;
}

// The severity is a single word in capitals, so colons further on stay in the text: "libburn :
// SORRY : a : b" gives kSorry and "a : b". A word that is not in kSeverities makes the line no
// problem at all.
std::optional<SProblem> Problem(const std::string& text) {
    static const std::regex& problem = *new std::regex(R"(^[A-Za-z]+ : ([A-Z]+) : (.*)$)");
    std::smatch match;
    if (!std::regex_match(text, match, problem)) return std::nullopt;
    for (const SSeverityName& each : kSeverities)
        if (match[1].str() == each.name) return SProblem{each.severity, match[2].str()};
    return std::nullopt;
}

std::optional<SRecorder> Recorder(const std::string& text) {
    static const std::regex& device = *new std::regex(R"(^[0-9]+ +-dev +'([^']*)' +\S+ +: +'([^']*)' +'([^']*)')");
    std::smatch match;
    if (!std::regex_search(text, match, device)) return std::nullopt;
    // Takes off the blanks that pad a name at its end; a name of nothing but blanks becomes empty.
    auto trimmed = [](std::string value) {
        const std::size_t end = value.find_last_not_of(' ');
        return end == std::string::npos ? std::string() : value.substr(0, end + 1);
    };
    std::string name = trimmed(match[2].str());
    const std::string model = trimmed(match[3].str());
    if (!model.empty()) name += (name.empty() ? "" : " ") + model;
    // With vendor and model both empty the device path serves as the name, so a recorder has
    // something to show.
    return SRecorder{match[1].str(), name.empty() ? match[1].str() : name};
}

bool SMedium::Overwritable() const {
    return Contains(kind, "overwriteable") || Contains(kind, "DVD+RW") || Contains(kind, "DVD-RAM") ||
           Contains(kind, "BD-RE");
}

// "-RW" finds CD-RW and DVD-RW; DVD+RW is written with a plus and comes in through Overwritable.
bool SMedium::Erasable() const { return Overwritable() || Contains(kind, "-RW"); }

void ReadMediumLine(const std::string& text, SMedium& medium) {
    if (auto kind = Field(text, "Media current")) {
        medium.kind = *kind;
        // A drive without a usable medium still prints this line, so the value decides: empty,
        // "none..." or "is not recognizable" means no known medium.
        medium.known = !kind->empty() && !Contains(*kind, "is not recognizable") && !StartsWith(*kind, "none");
    } else if (auto status = Field(text, "Media status")) {
        // One status line sets all three flags, so a later one replaces the earlier state as a
        // whole.
        medium.blank = Contains(*status, "is blank");
        medium.appendable = Contains(*status, "is appendable");
        medium.closed = Contains(*status, "is closed");
    } else if (auto blocks = Field(text, "Media blocks")) {
        // "0 readable , 37642464 writable , 37642464 overall"
        static const std::regex& counts = *new std::regex(R"(([0-9]+) readable , ([0-9]+) writable)");
        std::smatch match;
        if (std::regex_search(*blocks, match, counts)) {
            medium.usedBlocks = Number(match[1].str());
            medium.writableBlocks = Number(match[2].str());
        }
    } else if (auto space = Field(text, "Media space")) {
        medium.freeBlocks = Number(*space);  // "37644328s"
    }
}

}  // namespace discreport
