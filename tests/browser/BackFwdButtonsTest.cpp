// The back and forward buttons of a pane: enabled as the history allows,
// stepping by click and by Alt+Left / Alt+Right, and their menus of visited
// folders moving the history to the item chosen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTest>

#include "browser/ui/BackFwdButtons.h"

namespace {

using browser::NBackFwd;

// Plays a user's steps on the buttons and checks the history behind them. The delegate appends the
// path of each reported move, so the last element of paths is the folder shown latest. The steps
// build on one another: back by click, forward by action, then a jump from the back menu.
class Shown : public browser::BackFwdDelegate {
public:
    void BackFwdAction(int, const browser::NBackFwdObject& entry) override { paths << entry.pPath(); }
    QStringList paths;
};

void Save(QWidget& widget, const char* name) {
    QDir().mkpath(QStringLiteral(OSTREL_SCREENSHOT_DIR));
    const QString path = QStringLiteral(OSTREL_SCREENSHOT_DIR "/%1.png").arg(QLatin1String(name));
    EXPECT_TRUE(widget.grab().save(path)) << path.toStdString();
}

TEST(BackFwdButtons, FollowTheHistoryAndStepThroughIt) {
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    NBackFwd history;
    Shown pane;
    history.SetDelegate(&pane);
    QWidget window;
    // The window owns the buttons and is declared after the history, so they are destroyed before
    // it.
    auto* buttons = new browser::BackFwdButtons(history, false, "Disks", &window);
    window.resize(90, 36);
    window.show();
    EXPECT_FALSE(buttons->BackButton()->isEnabled());
    EXPECT_FALSE(buttons->ForwardButton()->isEnabled());

    for (const char* path : {"/", "/pub", "/pub/docs", "/pub/docs/ünï"}) history.AddPath(path);
    EXPECT_TRUE(buttons->BackButton()->isEnabled());
    QTest::mouseClick(buttons->BackButton(), Qt::LeftButton);
    EXPECT_EQ(pane.paths, QStringList{"/pub/docs"});
    EXPECT_TRUE(buttons->ForwardButton()->isEnabled());
    buttons->ForwardAction()->trigger();  // what Alt+Right does
    EXPECT_EQ(pane.paths.back(), "/pub/docs/ünï");
    EXPECT_EQ(buttons->BackAction()->shortcut(), QKeySequence(Qt::ALT | Qt::Key_Left));
    EXPECT_EQ(buttons->ForwardAction()->shortcut(), QKeySequence(Qt::ALT | Qt::Key_Right));
    Save(window, "back-forward-buttons");

    QMenu* menu = buttons->MenuFor(NBackFwd::kBackTag);
    // Four folders were visited and the last is current, so three are listed, nearest first; the
    // assertion ends the test before a shorter menu could be indexed.
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_EQ(menu->actions()[0]->text(), "/pub/docs");
    EXPECT_EQ(menu->actions()[2]->text(), "/");
    menu->adjustSize();
    Save(*menu, "back-forward-menu");
    // Going from /pub/docs/ünï to /pub drops the skipped /pub/docs: / and /pub stay on the back
    // stack and one folder waits forward.
    menu->actions()[1]->trigger();  // "/pub"
    EXPECT_EQ(pane.paths.back(), "/pub");
    EXPECT_EQ(history.BackStack().size(), 2u);
    EXPECT_EQ(buttons->MenuFor(NBackFwd::kFwdTag)->actions().size(), 1);
}

}  // namespace
