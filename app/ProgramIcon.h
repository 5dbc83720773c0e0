// The program's own icon, in the sizes the resource folder holds
// ("icons/hicolor/NxN/apps/ostrel.png"), for every window of the program and
// so for the window manager (_NET_WM_ICON); the icon theme's "ostrel" when
// the resource folder has none.
#pragma once

#include <QIcon>

QIcon ProgramIcon();
