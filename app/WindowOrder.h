// Which document window lies beside another on the screen, as Tab and
// Shift+Tab walk from the last pane of one window to the next window: the
// one whose left edge is the nearest to the right (or left) of the given
// window's, else round to the leftmost (or rightmost). Windows whose left
// edge lies 10000 or more from the origin are out of the walk.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace windoworder {

struct SWindowEdge {
    int left = 0;          // the frame's left edge, in screen coordinates
    bool visible = true;   // shown and not minimised
};

// The index of the visible window beside windows[from] (never `from`
// itself), or none when no other visible window is open. Of windows with
// the same left edge the first in the list is taken.
std::optional<std::size_t> BrowserToTheRight(bool right, std::size_t from, const std::vector<SWindowEdge>& windows);

}  // namespace windoworder
