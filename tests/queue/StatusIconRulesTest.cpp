// The status icon's decisions: its pictures, the panel's lines and their
// colour for the queue's totals, the rate line and the percentage.
#include <gtest/gtest.h>

#include "queue/StatusIconRules.h"

namespace {

using namespace statusicon;

// The placeholders take the finished, counted and failed files in that order. Finished is derived,
// not passed in: with 3 unfinished of 10 the line reads "7 of 10 done".
const QString kFiles = QStringLiteral("%d of %d done, %d failed");

// The arguments keep the field order of QueueTotals. The first two and `failed` count files;
// `done`, `all` and `transferred` are amounts. The percentage comes from `done`, while the size
// line shows `transferred`: 500 and 400 of 1000 give 50 percent beside "400 B / 1000 B".
QueueTotals Totals(std::uint64_t unfinished, std::uint64_t inProgress, std::uint64_t done, std::uint64_t all,
                   std::uint64_t failed, std::uint64_t transferred) {
    return {unfinished, inProgress, done, all, failed, transferred};
}

TEST(StatusIconRules, EachQueueStateHasItsPictureAndOnlyANewStateIsTaken) {
    EXPECT_STREQ(StateImage(1), "status_green");
    EXPECT_STREQ(StateImage(2), "status_yellow");
    EXPECT_STREQ(StateImage(3), "status_red");
    EXPECT_STREQ(StateImage(4), "status_yellow_red");
    EXPECT_EQ(StateImage(0), nullptr);
    EXPECT_EQ(StateImage(5), nullptr);
    // An offer is refused when it repeats the current state, and also when it is 0, which has no
    // picture.
    EXPECT_FALSE(TakesState(2, 2));
    EXPECT_FALSE(TakesState(2, 0));
    EXPECT_TRUE(TakesState(0, 1));
    EXPECT_EQ(ItemLength(false), 18);
    EXPECT_EQ(ItemLength(true), 54);
}

TEST(StatusIconRules, ThePanelLinesFollowTheTotals) {
    struct Case {
        const char* what;
        QueueTotals totals;
        // An unset optional and an empty QString are different expectations: the zero totals must
        // give no files line at all, but an engaged, empty transferred line.
        std::optional<QString> files;
        std::optional<QString> transferred;
        QString rateLeft;
        ELineColour colour;
        bool running;
        double percent;
    };
    const QString rateLine = QStringLiteral("1.0 MB/s - 0:05 min ");
    // One failure is enough for red, both while files still move and once they are all moved. When
    // nothing is left unfinished, the size and rate lines are emptied and `running` is false.
    const Case cases[] = {
        {"3 of 10 unfinished, 1 failed", Totals(3, 10, 500, 1000, 1, 400), QStringLiteral("7 of 10 done, 1 failed"),
         QStringLiteral("400 B / 1000 B"), rateLine, ELineColour::kRed, true, 50},
        {"moving without failures", Totals(2, 4, 250, 1000, 0, 250), QStringLiteral("2 of 4 done, 0 failed"),
         QStringLiteral("250 B / 1000 B"), rateLine, ELineColour::kLightBlue, true, 25},
        {"all moved", Totals(0, 4, 1000, 1000, 0, 1000), QStringLiteral("4 of 4 done, 0 failed"), QString(), QString(),
         ELineColour::kGreen, false, 100},
        {"all moved with a failure", Totals(0, 4, 1000, 1000, 1, 1000), QStringLiteral("4 of 4 done, 1 failed"),
         QString(), QString(), ELineColour::kRed, false, 100},
        {"nothing in the progress", Totals(0, 0, 0, 0, 0, 0), std::nullopt, QString(), QString(), ELineColour::kGreen,
         false, 0},
    };
    for (const Case& c : cases) {
        const SPanelTexts got =
            PanelTexts(c.totals, kFiles, QStringLiteral("1.0 MB/s"), QStringLiteral("0:05 min left"), 4);
        EXPECT_EQ(got.files, c.files) << c.what;
        EXPECT_EQ(got.transferred, c.transferred) << c.what;
        EXPECT_EQ(got.rateLeft, c.rateLeft) << c.what;
        EXPECT_EQ(got.colour, c.colour) << c.what;
        EXPECT_EQ(got.running, c.running) << c.what;
        EXPECT_DOUBLE_EQ(got.percent, c.percent) << c.what;
    }
}

TEST(StatusIconRules, TheRateLineCutsTheTimeLeftsTail) {
    // "%@ left" leaves 4 characters to cut.
    EXPECT_EQ(LeftLength(QStringLiteral("%@ left")), 4);
    // Cutting 4 of the 13 characters leaves "1:00 min " with its trailing space. The separator
    // depends on the rate alone: without a rate it is missing, and with one it stays even if the
    // time is empty.
    EXPECT_EQ(RateLine(QStringLiteral("2 kB/s"), QStringLiteral("1:00 min left"), 4), QStringLiteral("2 kB/s - 1:00 min "));
    EXPECT_EQ(RateLine(QString(), QStringLiteral("1:00 min left"), 4), QStringLiteral("1:00 min "));
    EXPECT_EQ(RateLine(QString(), QStringLiteral("ab"), 4), QStringLiteral("ab"));  // shorter: used whole
    EXPECT_EQ(RateLine(QStringLiteral("2 kB/s"), QString(), 4), QStringLiteral("2 kB/s - "));
    EXPECT_EQ(RateLine(QString(), QString(), 4), QString());
    EXPECT_EQ(PercentText(42), QStringLiteral("42%"));
}

// The first flag must be set for the percentage to show; after that only the other two being set
// together hides it.
TEST(StatusIconRules, ThePercentageStaysAwayWhileTheActiveProgramBringsUpThePanel) {
    EXPECT_TRUE(ShowStatProgress(true, false, true));
    EXPECT_TRUE(ShowStatProgress(true, true, false));
    EXPECT_FALSE(ShowStatProgress(true, true, true));
    EXPECT_FALSE(ShowStatProgress(false, false, false));
}

}  // namespace
