// Saving a droplet: a desktop entry that starts a copy of the droplet
// template (the droplet helper beside the program) with the files given to
// it, the copy carrying the droplet's index name over the template's marker,
// and the droplet index recording the address-book server and folder the
// name stands for.
#pragma once

#include <ctime>
#include <optional>
#include <string>

namespace dropletsave {

// The copies live in "Droplets" in the program's application-support folder.
inline constexpr const char* kCopiesFolderName = "Droplets";

// The droplet template beside the running program; "" when there is none.
std::string TemplatePath();
// The running program's own path.
std::string ProgramPath();

// A new index name, unused in the droplet index (a later second is taken
// while one is), recorded with the server's object and folder. Nothing when
// the index cannot be written.
std::optional<std::string> SaveIndexForServer(const std::string& objectURI, const std::string& folder,
                                              std::time_t now);

// One Exec argument quoted and escaped as the desktop entry format asks; the
// whole line is then a string value (EscapeStringValue).
std::string QuoteExecArgument(const std::string& argument);
std::string EscapeStringValue(const std::string& value);
// The droplet's desktop entry.
std::string DesktopEntryText(const std::string& name, const std::string& copyPath, const std::string& programPath);

struct SaveRequest {
    std::string templatePath;
    std::string programPath;
    std::string entryPath;  // the desktop entry to write (".desktop" added when missing)
    std::string objectURI;  // the address-book server
    std::string folder;     // the remote folder
    std::time_t now = 0;
};
struct Saved {
    std::string entryPath;
    std::string copyPath;
    std::string indexName;
};
// Refuses (with `why`) a template without exactly one marker, a server that
// is not in the address book, and anything that cannot be written.
std::optional<Saved> SaveDroplet(const SaveRequest& request, std::string* why);

}  // namespace dropletsave
