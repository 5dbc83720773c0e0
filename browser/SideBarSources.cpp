/*
 * Turns the text of two desktop configuration files into lists of named places, working on strings
 * alone. Both parsers cut the text into lines, trim them and skip the ones they can't use, so a
 * bad line costs only its own entry. ParseUserDirs expands the home folder and picks icons by key,
 * while ParseGtkBookmarks separates a URL from its label; both put a finished place through Fits
 * before listing it. The line views point into the caller's text, which has to stay alive during
 * the call.
 */
#include "browser/SideBarSources.h"

#include <utility>

namespace {

struct SWellKnown {
    const char* key;
    const char* icon;
};
constexpr SWellKnown kWellKnown[] = {
    {"XDG_DESKTOP_DIR", "user-desktop"},         {"XDG_DOCUMENTS_DIR", "folder-documents"},
    {"XDG_DOWNLOAD_DIR", "folder-download"},     {"XDG_MUSIC_DIR", "folder-music"},
    {"XDG_PICTURES_DIR", "folder-pictures"},     {"XDG_VIDEOS_DIR", "folder-videos"},
    {"XDG_TEMPLATES_DIR", "folder-templates"},   {"XDG_PUBLICSHARE_DIR", "folder-publicshare"},
};

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// Empty lines in the middle come back as empty views, but a final newline adds none: "a\n\nb\n"
// gives "a", "" and "b".
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// "/home/a/Music/" gives "Music". The root keeps its single slash and so gives an empty name,
// which Fits then rejects.
std::string LastComponent(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const std::size_t slash = trimmed.find_last_of('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string PercentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Two characters must follow the percent sign; a cut-off or non-hex escape is copied as
        // written. "%20" gives 2 * 16 + 0 = 32, a space.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += char(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// An empty path passes, because bookmarks with another URL scheme have none; an empty name does
// not.
bool Fits(const SSideBarPlace& place) {
    return !place.name.empty() && place.name.size() <= kSideBarMaxText && place.path.size() <= kSideBarMaxText;
}

}  // namespace

std::vector<SSideBarPlace> ParseUserDirs(std::string_view text, const std::string& home) {
    std::vector<SSideBarPlace> places;
    for (std::string_view line : Lines(text)) {
        line = Trim(line);
        if (line.empty() || line.front() == '#') continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = Trim(line.substr(0, equals));
        std::string_view value = Trim(line.substr(equals + 1));
        // The length test comes first: a lone quote is both front and back, and size() - 2 would
        // wrap around below.
        if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
        value = value.substr(1, value.size() - 2);
        std::string path;
        if (value.starts_with("$HOME")) path = home + std::string(value.substr(5));
        else if (value.starts_with("/")) path = std::string(value);
        else continue;  // only absolute paths and the home folder are allowed there
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        // Compared as text after the trailing slashes are gone, so "$HOME/" is caught too,
        // provided `home` itself has no trailing slash.
        if (path == home) continue;
        SSideBarPlace place{LastComponent(path), path, ""};
        // A key outside the table still gives a place, only with an empty icon name.
        for (const SWellKnown& known : kWellKnown)
            if (key == known.key) place.wellKnownIcon = known.icon;
        if (Fits(place)) places.push_back(std::move(place));
    }
    return places;
}

std::vector<SSideBarPlace> ParseGtkBookmarks(std::string_view text) {
    std::vector<SSideBarPlace> places;
    for (std::string_view line : Lines(text)) {
        line = Trim(line);
        if (line.empty()) continue;
        // The first space ends the URL, so spaces inside it have to be written as %20; without a
        // space the whole line is the URL.
        const std::size_t space = line.find(' ');
        const std::string_view url = line.substr(0, space);
        const std::string label = space == std::string_view::npos ? std::string() : std::string(Trim(line.substr(space + 1)));
        SSideBarPlace place;
        constexpr std::string_view kFileScheme = "file://";
        if (url.starts_with(kFileScheme)) place.path = PercentDecoded(url.substr(kFileScheme.size()));
        place.name = !label.empty() ? label : LastComponent(place.path.empty() ? PercentDecoded(url) : place.path);
        if (Fits(place)) places.push_back(std::move(place));
    }
    return places;
}
