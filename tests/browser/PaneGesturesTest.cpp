// The keys and the double click of a pane's outline reach their handlers
// with the row under the cursor: Return opens, Alt+Up (or Backspace with no
// letters typed) goes to the parent, F6 copies to the other pane.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "support/PaneServices.h"
#include "PaneFixture.h"
#include "browser/BrowserTypes.h"
#include "browser/ui/BrowserPaneView.h"
#include "browser/ui/NBrowserOutline.h"
#include "browser/ui/PaneGestures.h"

namespace {

using namespace browser;

TEST(PaneGestures, KeysAndTheDoubleClickReachTheirHandlers) {
    panetest::FakeOwner owner;
    seams::ManualScheduler clock;
    CFileInfoList listing;
    NFileBrowser pane(testsupport::PaneServices(owner, clock));
    pane.SetType(kPaneRemote);
    panetest::Entry(listing, "docs", 0, kEntryFolder);
    panetest::Entry(listing, "readme.txt", 10, 0);
    pane.AddFileListToBrowser(&listing, QString());

    BrowserPaneView view(&pane);
    view.resize(500, 200);
    view.show();
    QApplication::processEvents();
    NBrowserOutline* outline = view.Outline();

    QStringList opened;
    int ups = 0, copies = 0, goTos = 0;
    PaneGestures gestures(outline, {[&](NFileBrowserRow* row) { opened << row->iName; }, [&] { ++ups; },
                                    [&] { ++copies; }, [&] { ++goTos; }});
    outline->setFocus();
    outline->setCurrentIndex(pane.IndexOfRow(pane.GetRowNamed("readme.txt")));
    QTest::keyClick(outline, Qt::Key_Return);
    QTest::keyClick(outline, Qt::Key_Up, Qt::AltModifier);
    QTest::keyClick(outline, Qt::Key_F6);
    EXPECT_EQ(opened, QStringList{"readme.txt"});
    EXPECT_EQ(ups, 1);
    EXPECT_EQ(copies, 1);
    QTest::keyClick(outline, Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(goTos, 1);
    QTest::keyClick(outline, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(opened, (QStringList{"readme.txt", "readme.txt"})) << "Ctrl+Down opens the row";
    // Backspace takes a typed letter back; with none typed it goes to the parent.
    QTest::keyClicks(outline, QStringLiteral("rea"));
    QTest::keyClick(outline, Qt::Key_Backspace);
    EXPECT_EQ(pane.Typing().Text(), QStringLiteral("re"));
    EXPECT_EQ(ups, 1);
    QTest::keyClick(outline, Qt::Key_Escape);
    QTest::keyClick(outline, Qt::Key_Backspace);
    EXPECT_EQ(ups, 2);

    const QRect docs = outline->visualRect(pane.IndexOfRow(pane.GetRowNamed("docs")));
    // A double click is a press and release followed by the double-click event.
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, docs.center());
    QTest::mouseDClick(outline->viewport(), Qt::LeftButton, {}, docs.center());
    EXPECT_EQ(opened.back(), QString("docs"));
    // It opens the folder and does not unfold the row as well: that would list
    // the folder a second time (a server request, or a local read on this thread).
    EXPECT_FALSE(outline->isExpanded(pane.IndexOfRow(pane.GetRowNamed("docs"))));
    EXPECT_TRUE(owner.commands.empty()) << owner.commands.size() << " listing request(s)";
    EXPECT_EQ(gestures.CopyAction()->shortcut(), QKeySequence(Qt::Key_F6));
    EXPECT_EQ(gestures.ParentAction()->objectName(), "actionParentFolder");
}

}  // namespace
