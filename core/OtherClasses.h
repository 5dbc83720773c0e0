// Small helpers of the engine shared by several parts.
#pragma once

#include "platform/FileRef.h"

// The wall-clock time in seconds, with microseconds as the fraction. Every
// throttle and transfer rate is measured with it.
double PreciseTime();

// The user's download folder: XDG_DOWNLOAD_DIR of the desktop's
// user-dirs.dirs, else "Downloads" in the home folder. True when the folder
// exists (and `spec` then names it); false leaves `spec` unchanged.
bool GetDownloadFolder(plat::FSSpec* spec);
