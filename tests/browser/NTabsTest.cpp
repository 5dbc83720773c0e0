// A side's tab strip as a widget: buttons as wide as the rules say for the
// shortened title in the title font, colours handed out in order, and a
// drag that rests on a tab selecting it after a second, on a manual clock.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QFontMetrics>
#include <QMimeData>
#include <QUrl>

#include "browser/ui/NTabs.h"
#include "seams/ManualScheduler.h"

namespace {

using browser::NTabs;
using namespace browser::tabrules;

QFont TitleFont(const NTabs& strip) {
    QFont font = strip.font();
    font.setPointSize(NTabs::kTitlePointSize);
    return font;
}

TEST(NTabsStrip, ButtonsTakeTheRulesWidthOfTheirShortenedTitleAndTheNextColours) {
    seams::ManualScheduler clock;
    NTabs strip(clock);
    const QString titles[] = {QStringLiteral("home"), QStringLiteral("a folder with a very long name indeed"),
                              QStringLiteral("ftp.example.org"), QStringLiteral("x")};
    for (const QString& title : titles) strip.AddTab(title);
    strip.resize(900, kButtonHeight);
    strip.show();
    QApplication::processEvents();
    ASSERT_EQ(strip.count(), 4);
    for (int index = 0; index < strip.count(); ++index) {
        const QString shown = TruncatedTitle(titles[index]);
        EXPECT_EQ(strip.tabText(index), shown);
        EXPECT_EQ(strip.Title(index), titles[index]) << "the full title stays, as the tool tip";
        EXPECT_EQ(strip.tabRect(index).width(), ButtonWidth(QFontMetrics(TitleFont(strip)).horizontalAdvance(shown)));
        EXPECT_EQ(strip.tabRect(index).height(), kButtonHeight);
        EXPECT_EQ(strip.Colour(index), ColourTable()[index]);
    }
    EXPECT_EQ(strip.tabRect(3).width(), kMinimumWidth);
    // A restored tab brings its colour, which then counts as handed out.
    strip.SetColour(3, ColourTable()[4]);
    EXPECT_EQ(strip.AddTab(QStringLiteral("next")), 4);
    EXPECT_EQ(strip.Colour(4), ColourTable()[5]);
    // A tab at work: its title in italics and its progress as a fill from the left.
    strip.SetActivity(2, true, 140);
    EXPECT_TRUE(strip.Busy(2));
    EXPECT_EQ(strip.Progress(2), 100) << "a figure beyond the end fills the tab";
    strip.SetActivity(2, true, 40);
    EXPECT_EQ(strip.Progress(2), 40);
    EXPECT_EQ(strip.Title(2), titles[2]) << "the activity keeps the title";
    EXPECT_EQ(strip.Colour(2), ColourTable()[2]);
    strip.SetActivity(0, false, std::nullopt);
    EXPECT_FALSE(strip.Busy(0));
    EXPECT_EQ(strip.Progress(0), std::nullopt);
    strip.setCurrentIndex(1);
    const QString shots = QStringLiteral(OSTREL_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(shots));
    EXPECT_TRUE(strip.grab().save(shots + QStringLiteral("/tab-strip.png")));
}

TEST(NTabsStrip, FilesDraggedOntoATabSelectItAfterASecondUnlessTheyMoveOn) {
    seams::ManualScheduler clock;
    NTabs strip(clock);
    for (const char* title : {"one", "two", "three"}) strip.AddTab(QString::fromLatin1(title));
    strip.resize(600, kButtonHeight);
    strip.show();
    QApplication::processEvents();
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt"))});
    auto over = [&](int index) {
        QDragMoveEvent move(strip.tabRect(index).center(), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&strip, &move);
        return move.isAccepted();
    };
    QDragEnterEvent enter(strip.tabRect(2).center(), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&strip, &enter);
    EXPECT_TRUE(enter.isAccepted());
    clock.advance(NTabs::kDragSwitchDelay - std::chrono::milliseconds(1));
    EXPECT_EQ(strip.currentIndex(), 0);
    // Moving to another tab starts the wait again.
    EXPECT_TRUE(over(1));
    clock.advance(std::chrono::milliseconds(500));
    EXPECT_EQ(strip.currentIndex(), 0);
    clock.advance(NTabs::kDragSwitchDelay);
    EXPECT_EQ(strip.currentIndex(), 1);
    // A drag that leaves before the second is up selects nothing.
    EXPECT_TRUE(over(2));
    QDragLeaveEvent leave;
    QApplication::sendEvent(&strip, &leave);
    clock.advance(NTabs::kDragSwitchDelay * 2);
    EXPECT_EQ(strip.currentIndex(), 1);
}

}  // namespace
