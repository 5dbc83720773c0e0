/*
 * Pulls a URL out of a small INI-like text file. ReadURL loads the file up to a size limit and
 * hands the text to URLOfText, which scans it line by line inside one group; the file's ending
 * decides which of the two formats applies. Failures come back as an empty optional, with a reason
 * if the caller passed a place for it.
 */
#include "app/LocationFile.h"

#include <strings.h>

#include <fstream>
#include <sstream>

namespace locationfile {

namespace {

constexpr const char* kDesktopSuffix = ".desktop";
constexpr const char* kShortcutSuffix = ".url";

bool EndsWithNoCase(const std::string& text, const char* suffix) {
    const std::size_t n = std::string(suffix).size();
    // The text must be longer than the suffix, so a bare ".url" does not count.
    return text.size() > n && strcasecmp(text.c_str() + text.size() - n, suffix) == 0;
}

std::string Trimmed(const std::string& text) {
    // The carriage return is in the set because getline leaves it on lines that end in CRLF.
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// A desktop entry's string value with its escapes undone.
std::string Unescaped(const std::string& value) {
    std::string text;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (value[i] != '\\' || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        switch (value[++i]) {
            case 's': text += ' '; break;
            case 'n': text += '\n'; break;
            case 't': text += '\t'; break;
            case 'r': text += '\r'; break;
            // An unknown escape loses its backslash and keeps the character, which also turns a
            // doubled backslash into one.
            default: text += value[i];
        }
    }
    return text;
}

}  // namespace

bool NamesLocationFile(const std::string& argument) {
    return EndsWithNoCase(argument, kDesktopSuffix) || EndsWithNoCase(argument, kShortcutSuffix);
}

std::optional<std::string> URLOfText(const std::string& text, bool desktopEntry) {
    const std::string group = desktopEntry ? "[Desktop Entry]" : "[InternetShortcut]";
    bool inGroup = false;
    // A shortcut needs no type line; a desktop entry counts as a link once "Type=Link" is seen,
    // before or after the URL.
    bool isLink = !desktopEntry;
    std::optional<std::string> url;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        line = Trimmed(line);
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            // The header must match exactly, case included; another header ends the group, so keys
            // of later groups are ignored.
            inGroup = line == group;
            continue;
        }
        if (!inGroup) continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = Trimmed(line.substr(0, equals));
        const std::string value = Trimmed(line.substr(equals + 1));
        if (key == "URL") url = desktopEntry ? Unescaped(value) : value;
        else if (desktopEntry && key == "Type") isLink = value == "Link";
    }
    if (!isLink || !url || url->empty()) return std::nullopt;
    return url;
}

std::optional<std::string> ReadURL(const std::string& path, std::string* why) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (why) *why = "not opened: " + path + " cannot be read";
        return std::nullopt;
    }
    // One byte more than allowed is asked for: a file of 65536 bytes passes, while a longer one
    // fills all 65537 and is refused without being read to its end.
    std::string text(kMaxFileBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxFileBytes) {
        if (why) *why = "not opened: " + path + " is too large for a location file";
        return std::nullopt;
    }
    const std::optional<std::string> url = URLOfText(text, EndsWithNoCase(path, kDesktopSuffix));
    if (!url && why) *why = "not opened: " + path + " holds no link to an address";
    return url;
}

}  // namespace locationfile
