// The raw command console offscreen: a typed line sent on Return, an empty
// line sending nothing, five commands kept for Up and Down, replies with
// their codes, and each pane's text saved and read back when the console
// changes panes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTextBlock>

#include <cstdio>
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
        return QString();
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
    view.SetBrowser(1, false, [](const std::string&) { return QString(); });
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
    view.SetBrowser(1, false, [](const std::string&) { return QString(); });
    view.AppendString(QStringLiteral("first pane"), 200);
    view.SetBrowser(2, false, [](const std::string&) { return QString(); });
    EXPECT_TRUE(fs::exists(view.SavedTextPath(1)));
    // The second pane has no text yet: it starts empty, not with the first's.
    EXPECT_FALSE(view.toPlainText().contains(QStringLiteral("first pane")));
    view.clear();
    view.AppendString(QStringLiteral("second pane"), 550);
    view.SetBrowser(1, false, [](const std::string&) { return QString(); });
    EXPECT_TRUE(view.toPlainText().contains(QStringLiteral("200 first pane")));
    EXPECT_FALSE(view.toPlainText().contains(QStringLiteral("second pane")));
    view.SetBrowser(2, true, [](const std::string&) { return QString(); });
    EXPECT_TRUE(view.toPlainText().contains(QStringLiteral("550 second pane")));
    // A read-only console (an SFTP pane) sends nothing.
    EXPECT_TRUE(view.isReadOnly());
    fs::remove_all(folder);
}

// A file another run left under a pane id this run reuses is not shown: the
// names carry the process id and only the view's own saves are read back.
// The view removes its files when it goes.
TEST(RawConsole, ANewPaneNeverShowsAnotherRunsText) {
    const std::string folder = TempFolder();
    std::string kept;
    {
        NRawTextView earlier(folder);
        earlier.SetBrowser(3, false, [](const std::string&) { return QString(); });
        earlier.AppendString(QStringLiteral("old session"), 226);
        earlier.SetBrowser(4, false, [](const std::string&) { return QString(); });
        kept = earlier.SavedTextPath(3);
        ASSERT_TRUE(fs::exists(kept));
    }
    EXPECT_FALSE(fs::exists(kept)) << "the view's texts go with it";
    // One left by a run that ended without removing it, under this run's own name.
    {
        NRawTextView probe(folder);
        kept = probe.SavedTextPath(3);
    }
    {
        std::FILE* file = std::fopen(kept.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fputs("<p>old session</p>", file);
        std::fclose(file);
    }
    NRawTextView view(folder);
    view.SetBrowser(3, false, [](const std::string&) { return QString(); });
    EXPECT_FALSE(view.toPlainText().contains(QStringLiteral("old session")));
    EXPECT_TRUE(view.toPlainText().isEmpty());
    fs::remove_all(folder);
}

// A command the pane cannot take is answered with the sender's reason on a
// line of its own under it; the caret then stands on a fresh line.
TEST(RawConsole, ACommandThatIsNotSentSaysWhy) {
    NRawTextView view{std::string()};
    view.SetBrowser(1, false, [](const std::string&) { return QStringLiteral("Not sent: local files."); });
    QTest::keyClicks(&view, QStringLiteral("PWD"));
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(view.toPlainText(), QStringLiteral("PWD\nNot sent: local files.\n"));
    EXPECT_TRUE(CaretLine(view).isEmpty());
    EXPECT_EQ(view.LastCmd(), "PWD");
}
