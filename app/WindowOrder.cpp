#include "app/WindowOrder.h"

namespace windoworder {

namespace {

// The bound the nearest edge starts from: no window lies beyond it.
constexpr int kEdgeBound = 10000;

}  // namespace

std::optional<std::size_t> BrowserToTheRight(bool right, std::size_t from, const std::vector<SWindowEdge>& windows) {
    if (from >= windows.size()) return std::nullopt;
    // Walking left is walking right on the mirrored screen.
    const auto edge = [right](const SWindowEdge& window) { return right ? window.left : -window.left; };
    const int start = edge(windows[from]);
    std::optional<std::size_t> beside;
    std::optional<std::size_t> first;
    int besideEdge = kEdgeBound;
    int firstEdge = kEdgeBound;
    for (std::size_t index = 0; index < windows.size(); ++index) {
        if (index == from || !windows[index].visible) continue;
        const int each = edge(windows[index]);
        if (each > start && each < besideEdge) {
            besideEdge = each;
            beside = index;
        }
        if (each < firstEdge) {
            firstEdge = each;
            first = index;
        }
    }
    // Past the last window the walk starts again from the first.
    return beside ? beside : first;
}

}  // namespace windoworder
