// Location files opened with the program: a desktop entry of the link type
// ("Type=Link", "URL=") or an internet shortcut (".url", "[InternetShortcut]"
// with "URL="). The program connects to the URL they hold.
#pragma once

#include <optional>
#include <string>

namespace locationfile {

// Larger files are no location files.
inline constexpr std::size_t kMaxFileBytes = 64 * 1024;

// Whether the argument names a file the program reads as a location file
// (by its ".desktop" or ".url" ending, in any case).
bool NamesLocationFile(const std::string& argument);
// The URL the file holds; nothing, with the reason, when it holds none.
std::optional<std::string> ReadURL(const std::string& path, std::string* why);
// The URL of a location file's text; `desktopEntry` picks the format.
std::optional<std::string> URLOfText(const std::string& text, bool desktopEntry);

}  // namespace locationfile
