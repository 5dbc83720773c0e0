// When a timed sheet ends by itself and with which answer.
#pragma once

#include <chrono>
#include <optional>

// A timed sheet ends itself this long after it was shown.
inline constexpr std::chrono::milliseconds kTimedSheetLifetime{55000};
// A sheet for a window that already shows one is tried again this often.
inline constexpr std::chrono::milliseconds kBusyWindowRetry{1000};
// A sheet is released this long after it ended.
inline constexpr std::chrono::milliseconds kSheetReleaseDelay{500};

// The tag of the overwrite sheet's "apply to all" box.
inline constexpr int kApplyToAllTag = 99;

// The answer of a sheet whose time ran out: Resume (64) whenever an enabled
// Resume button is there; with an enabled "apply to all" box, the default 1
// becomes 4 while the box is on and the default 4 becomes 1 while it is off;
// otherwise the default.
int TimedSheetAnswer(int defaultCode, bool resumeEnabled, std::optional<bool> applyToAllOn);
