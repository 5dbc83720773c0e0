// The path bar over a path selector's entries: segments from the root end to
// the folder shown, the pop-up deepest first, the index each one names, and
// a bar too narrow for all of them keeping the folder shown.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>

#include "browser/PathSelectorModel.h"
#include "browser/ui/ITPathbar.h"

namespace {

using browser::ITPathbar;

// The indexes checked here run opposite to the segments: entry 0 is the deepest folder, while the
// first segment stands for the last entry.
TEST(PathBar, SegmentsRunFromTheRootEndAndNameTheirEntries) {
    QTemporaryDir temp;
    ASSERT_TRUE(QDir(temp.path()).mkpath(QStringLiteral("www/site/assets")));
    PathSelectorModel model(QStringLiteral("Disks"));
    ASSERT_TRUE(model.SetLocalFolder((temp.path() + QStringLiteral("/www/site/assets")).toStdString()));
    ITPathbar bar(model);
    bar.resize(900, 30);
    bar.show();
    QApplication::processEvents();
    const auto& segments = bar.Segments();
    // Equal counts let the test index the segments from the end and expect one menu item for each
    // entry.
    ASSERT_EQ(int(segments.size()), model.Count());
    EXPECT_EQ(segments.front()->text(), model.Entries().back().title);
    EXPECT_EQ(segments.back()->text(), QStringLiteral("assets"));
    QSignalSpy chosen(&bar, &ITPathbar::folderChosen);
    // Third from the end is "www": "assets" is entry 0, "site" entry 1 and "www" entry 2, so the
    // click must emit 2.
    segments[segments.size() - 3]->click();
    const QList<QAction*> items = bar.PopUp()->menu()->actions();
    ASSERT_EQ(int(items.size()), model.Count());
    EXPECT_EQ(items[1]->text(), QStringLiteral("site"));
    items[1]->trigger();
    ASSERT_EQ(chosen.count(), 2);
    EXPECT_EQ(chosen.at(0).at(0).toInt(), 2) << "two levels up";
    EXPECT_EQ(chosen.at(1).at(0).toInt(), 1);
}

TEST(PathBar, ANarrowBarDropsSegmentsFromTheRootEnd) {
    QTemporaryDir temp;
    const QString deep = QStringLiteral("/a-long-folder-name/another-long-folder-name/yet-another-folder/last");
    // mid(1) drops the leading slash, because mkpath would take an absolute path from the file
    // system root and not below the temporary folder.
    ASSERT_TRUE(QDir(temp.path()).mkpath(deep.mid(1)));
    PathSelectorModel model(QStringLiteral("Disks"));
    ASSERT_TRUE(model.SetLocalFolder((temp.path() + deep).toStdString()));
    ITPathbar bar(model);
    // At 3000 pixels each segment has room, which shows that the later hiding comes from the width
    // alone.
    bar.resize(3000, 30);
    bar.show();
    QApplication::processEvents();
    for (QToolButton* segment : bar.Segments()) EXPECT_TRUE(segment->isVisible()) << segment->text().toStdString();
    bar.resize(160, 30);
    QApplication::processEvents();
    EXPECT_TRUE(bar.Segments().back()->isVisible()) << "the folder shown stays";
    EXPECT_FALSE(bar.Segments().front()->isVisible());
    // Even at 20 pixels the last segment must not be hidden, so the bar can't drop segments by
    // width alone.
    bar.resize(20, 30);
    QApplication::processEvents();
    EXPECT_TRUE(bar.Segments().back()->isVisible());
}

}  // namespace
