// What a file pane needs to be built, for tests: a settings store and a
// transcript setup that live as long as the test program, and an owner that
// takes nothing for panes whose owner is not what the test looks at.
#pragma once

#include "browser/NFileBrowser.h"
#include "browser/PaneOwner.h"
#include "seams/FakeSettings.h"
#include "seams/Strings.h"

namespace testsupport {

class QuietPaneOwner : public browser::PaneOwner {
public:
    browser::EBegin BeginAsyncCommand(int, const std::string&, browser::NFileBrowser*) override {
        return browser::EBegin::kRefused;
    }
    void MainThreadResponse(std::int32_t, const plat::Data*, browser::NFileBrowser*) override {}
    void ShowFileListing(bool) override {}
    void SetTabTitle(browser::NFileBrowser*, const QString&) override {}
    void ShowListingFailure(browser::NFileBrowser*, const QString&) override {}
    void CheckForSynchro() override {}
    void StopPreview(browser::NFileBrowser*) override {}
    void RefreshBrowser(browser::NFileBrowser*, bool) override {}
};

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
