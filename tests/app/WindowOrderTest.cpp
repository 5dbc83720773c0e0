// Tab and Shift+Tab leave a window for the document window beside it: the
// nearest left edge to the right (or left), round to the leftmost (or
// rightmost) at the end, never a hidden window, and none when alone.
#include "app/WindowOrder.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using windoworder::BrowserToTheRight;
using windoworder::SWindowEdge;

struct SCase {
    const char* what;
    std::vector<SWindowEdge> windows;
    std::size_t from;
    bool right;
    std::optional<std::size_t> expected;
};

TEST(WindowOrder, TheWindowBesideIsTheNearestEdgeThatWayAndTheWalkGoesRound) {
    const SWindowEdge hidden{300, false};
    const SCase cases[] = {
        {"alone", {{0}}, 0, true, std::nullopt},
        {"alone, to the left", {{0}}, 0, false, std::nullopt},
        {"two: to the right", {{0}, {700}}, 0, true, 1},
        {"two: from the right one round to the left one", {{0}, {700}}, 1, true, 0},
        {"two: to the left goes round too", {{0}, {700}}, 0, false, 1},
        {"the nearest, not the first listed", {{0}, {900}, {450}}, 0, true, 2},
        {"the nearest to the left", {{0}, {900}, {450}}, 1, false, 2},
        {"round to the leftmost", {{450}, {900}, {0}}, 1, true, 2},
        {"round to the rightmost", {{450}, {900}, {0}}, 2, false, 1},
        {"a hidden window is passed over", {{0}, hidden, {700}}, 0, true, 2},
        {"only hidden others: none", {{0}, hidden}, 0, true, std::nullopt},
        {"cascaded windows step by their edges", {{80}, {40}, {0}}, 2, true, 1},
        {"the same edge: the other one, round", {{100}, {100}}, 0, true, 1},
        {"the same edge from the second", {{100}, {100}}, 1, true, 0},
        {"a window on a screen to the left", {{-1200}, {0}}, 1, true, 0},
        {"an edge beyond the bound is never reached", {{0}, {10000}}, 0, true, std::nullopt},
        {"an index past the list", {{0}, {700}}, 5, true, std::nullopt},
    };
    for (const SCase& each : cases) {
        SCOPED_TRACE(each.what);
        EXPECT_EQ(BrowserToTheRight(each.right, each.from, each.windows), each.expected);
    }
}

}  // namespace
