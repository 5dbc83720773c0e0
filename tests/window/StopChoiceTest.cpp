// The window's one stop button: what a press does in each state of the pane
// it is pressed for and of the pane beside it, and what the button shows.
#include <gtest/gtest.h>

#include <optional>

#include "window/StopChoice.h"

namespace {

using window::EStopAction;
using window::EStopTarget;
using window::SStopFacts;

// Type numbers for the first field of SStopFacts. They are written out here, so they have to stay
// equal to the pane types ChooseStop and StopButtonFor compare against.
constexpr int kRemote = 1;
constexpr int kLocal = 2;

// Both helpers fill SStopFacts by position: type, local copy, archive job, running command,
// aborting. A local pane gets command 0 and a remote one no copy or archive job, so a reordered
// struct needs both lines changed.
SStopFacts Local(bool copy = false, bool zip = false) { return SStopFacts{kLocal, copy, zip, 0, false}; }
SStopFacts Remote(int command = 0, bool aborting = false) { return SStopFacts{kRemote, false, false, command, aborting}; }

// The opposite pane is optional because a press may come with no pane beside it; an empty one is
// handed over as a null pointer.
struct PressCase {
    const char* what;
    SStopFacts given;
    std::optional<SStopFacts> opposite;
    bool disconnect;
    EStopTarget target;
    EStopAction action;
};

// Work on the given pane comes first: a local copy beside a remote running command 4 stops the
// copy and leaves the command alone. Only an idle local pane passes the press on. With disconnect
// set, local work is not touched at all, and a connection on either side is what gets closed.
TEST(StopChoice, APressActsOnTheRightPaneInEachState) {
    const PressCase cases[] = {
        {"a connected idle pane disconnects", Remote(), std::nullopt, false, EStopTarget::kGiven, EStopAction::kDisconnect},
        {"a listing is aborted", Remote(4), std::nullopt, false, EStopTarget::kGiven, EStopAction::kAbort},
        {"the keep-alive alone is aborted too", Remote(28), std::nullopt, false, EStopTarget::kGiven, EStopAction::kAbort},
        {"connecting is given up", Remote(1), std::nullopt, false, EStopTarget::kGiven, EStopAction::kDisconnect},
        {"logging in is given up", Remote(3), std::nullopt, false, EStopTarget::kGiven, EStopAction::kDisconnect},
        {"a second press while aborting disconnects", Remote(4, true), std::nullopt, false, EStopTarget::kGiven,
         EStopAction::kDisconnect},
        {"disconnect during a transfer disconnects", Remote(10), std::nullopt, true, EStopTarget::kGiven,
         EStopAction::kDisconnect},
        {"a local copy stops", Local(true), Remote(4), false, EStopTarget::kGiven, EStopAction::kStopLocalCopy},
        {"an archive job is cancelled", Local(false, true), std::nullopt, false, EStopTarget::kGiven,
         EStopAction::kCancelArchive},
        {"an idle local pane stops the busy one beside it", Local(), Remote(10), false, EStopTarget::kOpposite,
         EStopAction::kAbort},
        // The button itself acts on that pane (see the button's face below); a stop pressed for the idle
        // local pane leaves the connection alone.
        {"a stop for an idle local pane leaves an idle connection beside it", Local(), Remote(), false,
         EStopTarget::kNone, EStopAction::kNothing},
        {"disconnect from a local pane disconnects the other", Local(), Remote(4), true, EStopTarget::kOpposite,
         EStopAction::kDisconnect},
        {"a busy local copy beside is stopped", Local(), Local(true), false, EStopTarget::kOpposite,
         EStopAction::kStopLocalCopy},
        {"two idle local panes: nothing", Local(), Local(), false, EStopTarget::kNone, EStopAction::kNothing},
        {"disconnect with a local copy only: nothing", Local(true), Local(), true, EStopTarget::kNone,
         EStopAction::kNothing},
    };
    // The loop goes by reference, so the pointers passed below point into the table and stay valid
    // for the whole call.
    for (const PressCase& c : cases) {
        const window::SStopChoice choice =
            window::ChooseStop(&c.given, c.opposite ? &*c.opposite : nullptr, c.disconnect);
        // Target and action are checked apart, since a right action on the wrong pane would stop
        // someone else's work.
        EXPECT_EQ(choice.target, c.target) << c.what;
        EXPECT_EQ(choice.action, c.action) << c.what;
    }
    // With no pane at all the call must still return, and its answer is to do nothing.
    EXPECT_EQ(window::ChooseStop(nullptr, nullptr, false).action, EStopAction::kNothing);
}

// The face does not always match what a press would do for the same facts. Command 28 alone is
// aborted by a press yet shows disconnect, and an idle local pane beside an idle remote shows
// disconnect for the opposite pane where ChooseStop picks no target.
TEST(StopChoice, TheButtonShowsStopOrDisconnectForThePaneItActsOn) {
    struct Case {
        const char* what;
        SStopFacts selected;
        std::optional<SStopFacts> opposite;
        EStopTarget target;
        // False means the button shows disconnect; there is no third face.
        bool showsStop;
    } const cases[] = {
        {"busy remote: stop", Remote(4), std::nullopt, EStopTarget::kGiven, true},
        {"keep-alive only: disconnect", Remote(28), std::nullopt, EStopTarget::kGiven, false},
        {"idle remote: disconnect", Remote(), Remote(4), EStopTarget::kGiven, false},
        {"idle local beside a busy remote: stop, there", Local(), Remote(4), EStopTarget::kOpposite, true},
        {"idle local beside a connected remote: disconnect, there", Local(), Remote(), EStopTarget::kOpposite, false},
        {"both idle and local: the selected pane, stop", Local(), Local(), EStopTarget::kGiven, true},
        {"a local copy: stop", Local(true), Remote(), EStopTarget::kGiven, true},
    };
    for (const Case& c : cases) {
        const window::SStopButton button = window::StopButtonFor(&c.selected, c.opposite ? &*c.opposite : nullptr);
        EXPECT_EQ(button.target, c.target) << c.what;
        EXPECT_EQ(button.showsStop, c.showsStop) << c.what;
    }
    // Without a selected pane the button has no target; what it shows then is left unchecked.
    EXPECT_EQ(window::StopButtonFor(nullptr, nullptr).target, EStopTarget::kNone);
}

}  // namespace
