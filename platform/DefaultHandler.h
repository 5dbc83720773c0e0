// The desktop's default application for a URL scheme or file type, as the
// freedesktop.org helper xdg-mime reports it.
#pragma once

#include <optional>
#include <string>

namespace plat {

// The program that answers "which desktop entry handles this type?".
inline constexpr const char* kMimeQueryProgram = "xdg-mime";
// The longest the query may take before it counts as unanswered.
inline constexpr int kMimeQueryLimitMillis = 5000;

// The name of the desktop entry (such as "ostrel.desktop") that handles
// `mimeType` (such as "x-scheme-handler/ftp"); nothing when the query
// program is missing, fails, or names none.
std::optional<std::string> DefaultHandlerOf(const std::string& mimeType);

}  // namespace plat
