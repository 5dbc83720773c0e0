// The preferences window in the running program: opened from the Edit menu,
// closed with OK, and the open window takes the change at once.
#include <QAction>
#include <QCheckBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QPushButton>

#include <fstream>

#include <gtest/gtest.h>

#include "RunningProgram.h"
#include "services/ui/NPreferences.h"

namespace programtest {
namespace {

// Triggers the Edit menu's own action, then picks the visible NPreferences among the application's
// top-level widgets, so one left hidden by an earlier opening is passed over. Null means the
// action is missing or no such window is showing. The shortcut is only an EXPECT: a wrong one
// fails the test but the window is still opened.
NPreferences* OpenPreferences(RunningProgram& program) {
    auto* item = program.Window().findChild<QAction*>(QStringLiteral("preferencesAction"));
    if (!item) return nullptr;
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    item->trigger();
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<NPreferences*>(top); window && window->isVisible()) return window;
    return nullptr;
}

// Asks each pane's view in turn and returns the first child of type T with that object name, or
// null. The test dereferences the result at once, so a name passed here has to exist in one of the
// panes.
template <class T>
T* Control(NPreferences& window, const char* name) {
    for (int pane = 0; pane < prefsform::kPaneCount; ++pane)
        if (T* found = window.PaneView(pane)->findChild<T*>(QString::fromLatin1(name))) return found;
    return nullptr;
}

TEST(Program, HiddenFilesAndTheLeftFontChangeAtOnceInTheOpenWindowAfterOk) {
    testsupport::TempHome home;
    OffscreenApp app;
    const std::string folder = home.path() + "/shown";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    std::ofstream(folder + "/.hidden-file") << "x";
    std::ofstream(folder + "/visible.txt") << "x";
    RunningProgram program(home);
    ASSERT_TRUE(program.Serve([&] { return !program.Get().Windows().Windows().empty(); }));
    // A tab behind the shown one takes the change too.
    browser::NFileBrowser& behind = program.Window().Panes().AddPane(true, folder);
    ASSERT_TRUE(program.Serve([&] { return !behind.LocalReadsPending(); }));
    // The first left pane goes back in front, leaving `behind` as the covered tab; the check that
    // Left() is not `behind` below depends on it.
    program.Window().Panes().SetFront(*program.Window().Panes().PanesOf(true).front());
    ASSERT_TRUE(program.Left().OpenLocalFolder(folder, std::string()));
    ASSERT_TRUE(program.PanesShown());
    ASSERT_NE(&program.Left(), &behind);
    // The starting state is read, not assumed, so the checks below hold whether hidden files begin
    // shown or not.
    const bool hiddenShown = program.Left().GetRowNamed(QStringLiteral(".hidden-file")) != nullptr;

    // Cancel: nothing changes.
    NPreferences* window = OpenPreferences(program);
    ASSERT_NE(window, nullptr);
    Control<QCheckBox>(*window, "iShowHidden")->click();
    window->ClosePanel(0);
    ASSERT_TRUE(program.PanesShown());
    EXPECT_EQ(program.Left().GetRowNamed(QStringLiteral(".hidden-file")) != nullptr, hiddenShown);

    // OK: the box and a font reach the pane at once.
    window = OpenPreferences(program);
    ASSERT_NE(window, nullptr);
    Control<QCheckBox>(*window, "iShowHidden")->click();
    Control<QCheckBox>(*window, "iKind")->click();
    // Read after the click, so it is the state that OK should apply.
    const bool kindShown = Control<QCheckBox>(*window, "iKind")->isChecked();
    window->tact(4);
    Control<QPushButton>(*window, "setFont1")->click();
    auto* fonts = window->findChild<QFontDialog*>(QStringLiteral("fontPanel"));
    ASSERT_NE(fonts, nullptr);
    // Qt silently substitutes another font for a missing family, which would make the family check
    // below fail for the wrong reason.
    ASSERT_TRUE(QFontDatabase::hasFamily(QStringLiteral("DejaVu Serif"))) << "the dependency script installs it";
    fonts->setCurrentFont(QFont(QStringLiteral("DejaVu Serif"), 17));
    fonts->accept();
    window->ClosePanel(1);
    EXPECT_EQ(program.LeftOutline().font().family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(program.LeftOutline().font().pointSize(), 17);
    EXPECT_NE(program.RightOutline().font().pointSize(), 17) << "the right pane keeps its own font";
    // The folder is read again asynchronously, so both conditions are waited for together. If
    // hidden files began unshown, hiddenShown is false and the row must now exist.
    EXPECT_TRUE(program.Serve([&] {
        return !program.Left().LocalReadsPending() &&
               (program.Left().GetRowNamed(QStringLiteral(".hidden-file")) != nullptr) == !hiddenShown;
    }));
    // The column constant is one higher than the view's section index.
    EXPECT_EQ(program.LeftOutline().isColumnHidden(browser::kColumnKind - 1), !kindShown);
    EXPECT_NE(program.Left().GetRowNamed(QStringLiteral("visible.txt")), nullptr);
    EXPECT_TRUE(program.Serve([&] {
        return !behind.LocalReadsPending() &&
               (behind.GetRowNamed(QStringLiteral(".hidden-file")) != nullptr) == !hiddenShown;
    })) << "the tab behind lists its folder again too";
    // The covered tab is checked through its preferences, not through a view's font.
    EXPECT_EQ(behind.Prefs().leftFont.size, 17);
}

}  // namespace
}  // namespace programtest
