// The tool windows registered with a pane: each is told once, when the pane
// connects elsewhere or when it goes, and one that unregistered is not told.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "PaneFixture.h"
#include "browser/PaneTool.h"
#include "support/PaneServices.h"

namespace {

using namespace browser;

// Checks what a pane tells the tools registered with it, using tools that write down each call
// they get. A table gives the way the pane ends, whether the second tool leaves first, and the
// full record expected from both. Comparing whole records shows a missing call, a wrong one and a
// repeated one alike.
class RecordingTool final : public PaneTool {
public:
    void CloseGetInfo() override { heard.push_back("connects elsewhere"); }
    void PaneClosed() override { heard.push_back("goes"); }
    std::vector<std::string> heard;
};

enum class EEnd { kConnectsElsewhere, kGoes };

struct SCase {
    const char* name;
    EEnd end;
    bool unregisterSecond;
    std::vector<std::string> first;
    std::vector<std::string> second;
};

TEST(PaneTools, EachRegisteredToolIsToldOnceOfHowItsPaneEnds) {
    const std::vector<SCase> cases{
        {"a new connection", EEnd::kConnectsElsewhere, false, {"connects elsewhere"}, {"connects elsewhere"}},
        {"the pane goes", EEnd::kGoes, false, {"goes"}, {"goes"}},
        {"one tool unregistered first", EEnd::kGoes, true, {"goes"}, {}},
    };
    for (const SCase& test : cases) {
        SCOPED_TRACE(test.name);
        panetest::FakeOwner owner;
        seams::ManualScheduler clock;
        auto pane = std::make_unique<NFileBrowser>(testsupport::PaneServices(owner, clock));
        pane->SetType(kPaneRemote);
        RecordingTool first, second;
        pane->RegisterForGetInfo(first);
        pane->RegisterForGetInfo(first);  // once only
        pane->RegisterForGetInfo(second);
        EXPECT_EQ(pane->GetInfoWindowCount(), 2u);
        // The tool that left must end with an empty record, while the one still registered hears
        // of the end as usual.
        if (test.unregisterSecond) pane->UnregisterForGetInfo(second);
        if (test.end == EEnd::kConnectsElsewhere) {
            pane->CloseGetInfoWindows();
            EXPECT_EQ(pane->GetInfoWindowCount(), 0u) << "the pane forgets them";
        }
        // The tools are declared after the pane and would be destroyed before it, so the pane is
        // ended by hand while they still exist. In the first case it has already forgotten them,
        // and its end adds no "goes" to their records.
        pane.reset();
        EXPECT_EQ(first.heard, test.first);
        EXPECT_EQ(second.heard, test.second);
    }
}

}  // namespace
