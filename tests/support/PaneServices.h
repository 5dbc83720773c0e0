// What a file pane needs to be built, for tests: a settings store and a
// transcript setup that live as long as the test program, and an owner that
// takes nothing for panes whose owner is not what the test looks at.
#pragma once

#include "browser/NFileBrowser.h"
#include "browser/PaneOwner.h"
#include "seams/FakeSettings.h"
#include "seams/Strings.h"

namespace testsupport {

using QuietPaneOwner = browser::QuietPaneOwner;

struct PaneServiceSet {
    browser::NFileBrowser::Services For(browser::PaneOwner& owner, seams::Scheduler& clock,
                                        const seams::Strings& strings = seams::DefaultStrings()) {
        return {owner, clock, strings, settings, transcripts};
    }
    seams::FakeSettings settings;
    browser::STranscriptSetup transcripts;
};

// One set for the whole test program.
inline PaneServiceSet& SharedPaneServices() {
    static PaneServiceSet services;
    return services;
}

inline browser::NFileBrowser::Services PaneServices(browser::PaneOwner& owner, seams::Scheduler& clock,
                                                    const seams::Strings& strings = seams::DefaultStrings()) {
    return SharedPaneServices().For(owner, clock, strings);
}

}  // namespace testsupport
