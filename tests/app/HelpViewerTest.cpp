// The manual: the user's guide built into the program, opened at the top or
// at a heading by its anchor, and at the guide's part on connecting for
// quick connect's help anchor.
#include "app/HelpViewer.h"

#include <QApplication>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include <gtest/gtest.h>

namespace {

// Checks the built-in guide by having HelpViewer jump to an anchor and reading which text block
// ends up at the top of its viewport. The suite creates one QApplication before its first test,
// and the tests share it. Tests that look at positions give the viewer a fixed size first, so that
// the page has room to scroll. The last test covers how anchors are named and that they are
// distinct, without scrolling.
class Manual : public testing::Test {
protected:
    static void SetUpTestSuite() {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // QApplication keeps references to argc and argv, so they are static like the application
        // itself and outlive this function.
        static int argc = 1;
        static char arg0[] = "test";
        static char* argv[] = {arg0, nullptr};
        static QApplication app(argc, argv);
    }
    // The heading shown at the top of the viewer's page.
    static QString TopBlock(const HelpViewer& viewer) {
        QTextBlock block = viewer.cursorForPosition(QPoint(4, 4)).block();
        return block.text();
    }
};

TEST_F(Manual, TheGuideOpensAtTheHeadingTheAnchorNames) {
    HelpViewer viewer;
    viewer.resize(600, 400);
    ASSERT_TRUE(viewer.toPlainText().contains(QStringLiteral("Ostrel shows two panes side by side")))
        << "the guide is built in";
    struct SCase {
        const char* anchor;
        const char* heading;
    } const cases[] = {
        {"the-transfer-queue", "The transfer queue"},
        {"every-menu-item-and-its-key", "Every menu item and its key"},
        {"get-info", "Get Info"},
        // Quick connect's help is the guide's part on connecting.
        {HelpViewer::kQuickConnectAnchor, "Connecting"},
    };
    for (const SCase& each : cases) {
        SCOPED_TRACE(each.anchor);
        // Starting from the bottom each time means a position left over from the case before
        // cannot pass for a hit.
        viewer.verticalScrollBar()->setValue(viewer.verticalScrollBar()->maximum());
        EXPECT_TRUE(viewer.ShowAnchor(QString::fromLatin1(each.anchor)));
        EXPECT_EQ(TopBlock(viewer), QString::fromUtf8(each.heading));
    }
    EXPECT_EQ(viewer.windowTitle(), QStringLiteral("Ostrel Help"));
}

TEST_F(Manual, NoAnchorOrAnUnknownOneShowsTheTop) {
    HelpViewer viewer;
    viewer.resize(600, 400);
    viewer.ShowAnchor(QStringLiteral("the-transfer-queue"));
    // Without this the checks for 0 below would hold even if ShowAnchor never moved the page.
    ASSERT_GT(viewer.verticalScrollBar()->value(), 0);
    EXPECT_TRUE(viewer.ShowAnchor());
    EXPECT_EQ(viewer.verticalScrollBar()->value(), 0);
    viewer.ShowAnchor(QStringLiteral("the-transfer-queue"));
    // An unknown anchor reports false but still scrolls, from the queue's heading back to 0.
    EXPECT_FALSE(viewer.ShowAnchor(QStringLiteral("no-such-part")));
    EXPECT_EQ(viewer.verticalScrollBar()->value(), 0);
    EXPECT_EQ(TopBlock(viewer), QStringLiteral("User's guide"));
}

TEST_F(Manual, EveryHeadingIsAnAnchorNamedByItsText) {
    EXPECT_EQ(HelpViewer::AnchorOf(QStringLiteral("The preview drawer and window locks")),
              QStringLiteral("the-preview-drawer-and-window-locks"));
    // The apostrophe is dropped, while the space becomes a hyphen.
    EXPECT_EQ(HelpViewer::AnchorOf(QStringLiteral("User's guide")), QStringLiteral("users-guide"));
    HelpViewer viewer;
    const QStringList anchors = viewer.Anchors();
    EXPECT_TRUE(anchors.contains(QStringLiteral("users-guide")));
    EXPECT_TRUE(anchors.contains(QStringLiteral("connecting")));
    EXPECT_TRUE(anchors.contains(QStringLiteral("preferences")));
    // removeDuplicates changes the list in place and returns how many entries it took out, so 0
    // means all were distinct.
    QStringList unique = anchors;
    EXPECT_EQ(unique.removeDuplicates(), 0) << "no two headings share an anchor";
}

}  // namespace
