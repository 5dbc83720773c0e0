// The desktop's "open this item with its default application", as the
// freedesktop.org helper xdg-open does it.
#pragma once

#include <string>

namespace plat {

// The program that opens an item with the application the desktop picked for its type.
inline constexpr const char* kDefaultOpener = "xdg-open";

// Starts the opener for `path` and returns at once; the opener runs detached
// and is never waited for. False when no process for it could be made.
bool OpenWithDefaultApplication(const std::string& path);

}  // namespace plat
