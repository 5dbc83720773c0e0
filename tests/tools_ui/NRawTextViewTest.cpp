// The raw command console offscreen: a typed line sent on Return, an empty
// line sending nothing, five commands kept for Up and Down, replies with
// their codes, and each pane's text saved and read back when the console
// changes panes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTextBlock>

#include <filesystem>
#include <unistd.h>

#include "tools/ui/NRawTextView.h"

namespace {

namespace fs = std::filesystem;

std::string TempFolder() {
    std::string path = (fs::temp_directory_path() / "ostrel-raw-XXXXXX").string();
    return mkdtemp(path.data()) ? path : std::string();
}

QString CaretLine(const NRawTextView& view) { return view.textCursor().block().text(); }

}  // namespace

TEST(RawConsole, ReturnSendsTheLineAndAnEmptyLineSendsNothing) {
    const std::string folder = TempFolder();
    NRawTextView view(folder);
    std::vector<std::string> sent;
    view.SetBrowser(1, false, [&](const std::string& command) {
        sent.push_back(command);
        return true;
    });
    QTest::keyClicks(&view, QStringLiteral("SYST"));
    QTest::keyClick(&view, Qt::Key_Return);
    ASSERT_EQ(sent, std::vector<std::string>{"SYST"});
    EXPECT_EQ(view.LastCmd(), "SYST");
    EXPECT_EQ(view.History().Entries().back(), "SYST");
    // The line end went in: the caret stands on a new, empty line.
    EXPECT_TRUE(CaretLine(view).isEmpty());
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(sent.size(), 1u);
    view.AppendString(QStringLiteral("UNIX Type: L8"), 215);
    EXPECT_TRUE(view.toPlainText().contains(QStringLiteral("215 UNIX Type: L8\n")));
    fs::remove_all(folder);
}

TEST(RawConsole, HistoryKeepsFiveAndWalksBothWays) {
    NRawTextView view{std::string()};
    view.SetBrowser(1, false, [](const std::string&) { return true; });
    for (const char* command : {"ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX"}) {
        QTest::keyClicks(&view, QString::fromLatin1(command));
        QTest::keyClick(&view, Qt::Key_Return);
    }
    EXPECT_EQ(view.History().Entries(), (std::deque<std::string>{"TWO", "THREE", "FOUR", "FIVE", "SIX"}));
    QStringList shown;
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(&view, Qt::Key_Up);
        shown << CaretLine(view);
    }
    EXPECT_EQ(shown, (QStringList{"SIX", "FIVE", "FOUR", "THREE", "TWO"}));
    // At the oldest Up stays.
    QTest::keyClick(&view, Qt::Key_Up);
    EXPECT_EQ(CaretLine(view), QStringLiteral("TWO"));
    for (int i = 0; i < 4; ++i) QTest::keyClick(&view, Qt::Key_Down);
    EXPECT_EQ(CaretLine(view), QStringLiteral("SIX"));
    // Past the newest the line is cleared.
    QTest::keyClick(&view, Qt::Key_Down);
    EXPECT_TRUE(CaretLine(view).isEmpty());
}

TEST(RawConsole, EachPaneKeepsItsOwnText) {
    const std::string folder = TempFolder();
    NRawTextView view(folder);
    view.SetBrowser(1, false, [](const std::string&) { return true; });
    view.AppendString(QStringLiteral("first pane"), 200);
    view.SetBrowser(2, false, [](const std::string&) { return true; });
    EXPECT_TRUE(fs::exists(view.SavedTextPath(1)));
    // The second pane has no file yet: the text stays as it was.
    view.clear();
    view.AppendString(QStringLiteral("second pane"), 550);
    view.SetBrowser(1, false, [](const std::string&) { return true; });
    EXPECT_TRUE(view.toPlainText().contains(QStringLiteral("200 first pane")));
    EXPECT_FALSE(view.toPlainText().contains(QStringLiteral("second pane")));
    view.SetBrowser(2, true, [](const std::string&) { return true; });
    EXPECT_TRUE(view.toPlainText().contains(QStringLiteral("550 second pane")));
    // A read-only console (an SFTP pane) sends nothing.
    EXPECT_TRUE(view.isReadOnly());
    fs::remove_all(folder);
}
