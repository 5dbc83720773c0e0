// The pane's notice when items were queued, paced on the manual clock, and
// the queue window and sound that the user's defaults ask for.
#include <gtest/gtest.h>

#include "seams/FakeDesktopSignals.h"
#include "seams/FakeSettings.h"
#include "seams/FakeStrings.h"
#include "seams/ManualScheduler.h"
#include "window/AddedItemNotice.h"

namespace {

using namespace std::chrono_literals;

// Each test hands a recording status line to the notice, moves the manual clock by hand and reads
// back the text and colour last written. The fixture builds the notice from fakes, so no test
// waits in real time, and showing the queue is just a counter going up. The test of the defaults
// stores its settings before it notifies, and the last test destroys its line while steps are
// still due.
class RecordingLine : public PaneStatusLine {
public:
    void setStatusText(const QString& t) override { text = t; }
    void setStatusColour(Colour c) override { colour = c; }
    // Differs from every text the tests expect, so a line that was never written to shows up as a
    // failure.
    QString text = "before";
    Colour colour = kWhite;
};

class Notice : public testing::Test {
protected:
    seams::ManualScheduler clock;
    seams::FakeSettings settings;
    seams::FakeStrings strings;
    seams::FakeSound sound;
    int queueShown = 0;
    // Declared after the fakes it is built from: members are constructed in order of declaration
    // and destroyed in reverse, so the clock outlives the notice.
    AddedItemNotice notice{{clock, settings, strings, sound, [this] { ++queueShown; }}};
    RecordingLine line;
};

TEST_F(Notice, BlinksInYellowThenReturnsToTheConnectedText) {
    struct Step {
        std::chrono::milliseconds at;
        const char* text;
        PaneStatusLine::Colour colour;
    };
    notice.NotifyOfAddedItem(line);
    const Step steps[] = {{0ms, "StatADDQ", PaneStatusLine::kYellow},
                          {499ms, "StatADDQ", PaneStatusLine::kYellow},
                          {500ms, "", PaneStatusLine::kYellow},
                          {800ms, "StatADDQ", PaneStatusLine::kYellow},
                          {1499ms, "StatADDQ", PaneStatusLine::kYellow},
                          {1500ms, "StatCON0", PaneStatusLine::kWhite}};
    for (const auto& step : steps) {
        // The steps give absolute times while the clock takes a distance: from 499 ms to 500 ms it
        // advances by 1 ms.
        clock.advance(step.at - clock.now());
        EXPECT_EQ(line.text, step.text) << step.at.count();
        EXPECT_EQ(line.colour, step.colour) << step.at.count();
    }
    EXPECT_EQ(queueShown, 0);
    EXPECT_TRUE(sound.played.isEmpty());
}

TEST_F(Notice, ANewNoticeRestartsThePacing) {
    notice.NotifyOfAddedItem(line);
    clock.advance(1000ms);
    notice.NotifyOfAddedItem(line);
    clock.advance(600ms);  // the first notice's end would have come at 1.5 s
    // 600 ms into the second notice falls in the blank phase, seen at 500 ms and over by 800 ms.
    EXPECT_EQ(line.text, "");
    clock.advance(900ms);
    EXPECT_EQ(line.text, "StatCON0");
}

TEST_F(Notice, DefaultsShowTheQueueAndPlayTheSound) {
    settings.setValue(AddedItemNotice::kOpenQueueKey, plat::Value(true));
    settings.setValue(AddedItemNotice::kSoundKey, plat::Value(true));
    notice.NotifyOfAddedItem(line);
    EXPECT_EQ(queueShown, 1);
    EXPECT_EQ(sound.played, QStringList{"Tink"});
}

TEST_F(Notice, AForgottenLineIsNotTouchedAgain) {
    {
        RecordingLine gone;
        notice.NotifyOfAddedItem(gone);
        // Has to come before the scope ends, as the line is destroyed there with the later steps
        // still due.
        notice.Forget(gone);
    }
    clock.advance(2s);  // would write to the destroyed line
    SUCCEED();
}

}  // namespace
