// The other programs running on the desktop, as its window manager lists
// their windows (the shared client list of an X11 desktop): one entry per
// program, by its process, with its name and the path of its executable,
// and the means to bring one to the front. A desktop without such a list
// (no X server, no window manager that keeps one, a Wayland session) lists
// none. No Qt: its own connection to the display the program shows on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace launchedapps {

struct SLaunchedApp {
    std::string name;     // the program's class name (WM_CLASS), else its window's title
    std::string path;     // its executable, when the process is this user's; else empty
    std::uint32_t window = 0;  // the window brought to the front
    int pid = 0;          // 0 when the window names no process
};

// The programs with a window on `display` (the environment's DISPLAY when
// empty), in the window manager's order, leaving out process `self` and
// windows without a name.
std::vector<SLaunchedApp> Launched(int self, const std::string& display = std::string());
// Asks the window manager to bring `window` to the front (and restore it
// when minimised); false when the display could not be reached.
bool BringToFront(std::uint32_t window, const std::string& display = std::string());

}  // namespace launchedapps
