// The desktop's default application for a URL scheme or file type, as the
// freedesktop.org helper xdg-mime reports it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace plat {

// The program that answers "which desktop entry handles this type?".
inline constexpr const char* kMimeQueryProgram = "xdg-mime";
// The longest the query may take before it counts as unanswered.
inline constexpr int kMimeQueryLimitMillis = 5000;

// The name of the desktop entry (such as "ostrel.desktop") that handles
// `mimeType` (such as "x-scheme-handler/ftp"); nothing when the query
// program is missing, fails, or names none.
std::optional<std::string> DefaultHandlerOf(const std::string& mimeType);

// Runs the query program with these arguments (an argument list, never a
// shell line), its standard output into `output`: its exit status, or -1
// when it could not run, ended by a signal or took longer than the limit.
int RunMimeProgram(const std::vector<std::string>& arguments, std::string* output);

}  // namespace plat
