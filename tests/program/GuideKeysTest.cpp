// The user's guide lists every item of the document window's menus with its
// key. The table in docs/guide.md is made from the program's own actions, so
// it cannot drift: this test builds the table from the running program and
// fails when the guide's copy differs, writing the table it expects beside
// the build for the guide to take.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QTextStream>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "RunningProgram.h"

namespace programtest {
namespace {

constexpr const char* kBegin = "<!-- menu keys: begin -->";
constexpr const char* kEnd = "<!-- menu keys: end -->";

QString Plain(QString title) {
    title.remove(QLatin1Char('&'));
    // A title that names what follows in a sheet keeps its dots as the menu shows them.
    return title.trimmed();
}

QString Keys(const QAction& action) {
    QStringList keys;
    for (const QKeySequence& key : action.shortcuts()) {
        const QString text = key.toString(QKeySequence::PortableText);
        if (!text.isEmpty()) keys << QStringLiteral("`%1`").arg(text);
    }
    return keys.join(QStringLiteral(", "));
}

// Rows "| Menu > Item | key |" in the order the menus show them; items filled in
// while the program runs (windows, favourites, servers) carry no name and are left out.
void AddRows(const QMenu& menu, const QString& path, QStringList& rows) {
    for (QAction* action : menu.actions()) {
        if (action->isSeparator() || action->text().isEmpty()) continue;
        const QString itemPath = path + QStringLiteral(" > ") + Plain(action->text());
        if (QMenu* sub = action->menu()) {
            AddRows(*sub, itemPath, rows);
            continue;
        }
        if (action->objectName().isEmpty()) continue;
        rows << QStringLiteral("| %1 | %2 |").arg(QString(itemPath).replace(QLatin1Char('|'), QStringLiteral("\\|")),
                                                   Keys(*action));
    }
}

QString GuideTable(const QString& guide) {
    const qsizetype begin = guide.indexOf(QLatin1String(kBegin));
    const qsizetype end = guide.indexOf(QLatin1String(kEnd));
    if (begin < 0 || end < begin) return {};
    const qsizetype from = begin + qsizetype(std::strlen(kBegin));
    return guide.mid(from, end - from).trimmed();
}

TEST(GuideKeys, TheGuidesMenuTableIsTheProgramsOwn) {
    OffscreenApp app;
    testsupport::TempHome home;
    RunningProgram program(home);
    ASSERT_TRUE(program.Serve([&] { return !program.Get().Windows().Windows().empty(); }));
    ASSERT_TRUE(program.PanesShown());

    QStringList rows{QStringLiteral("| menu item | key |"), QStringLiteral("|---|---|")};
    for (QAction* top : program.Window().menuBar()->actions())
        if (QMenu* menu = top->menu()) AddRows(*menu, Plain(top->text()), rows);
    const QString expected = rows.join(QLatin1Char('\n'));

    const std::filesystem::path guidePath = std::filesystem::path(OSTREL_TEST_DATA_DIR) / ".." / ".." / "docs" / "guide.md";
    QFile guideFile(QString::fromStdString(guidePath.string()));
    ASSERT_TRUE(guideFile.open(QIODevice::ReadOnly | QIODevice::Text)) << guidePath;
    const QString actual = GuideTable(QString::fromUtf8(guideFile.readAll()));

    if (actual != expected) {
        QDir().mkpath(QStringLiteral(OSTREL_SCREENSHOT_DIR));
        const QString written = QStringLiteral(OSTREL_SCREENSHOT_DIR "/guide-menu-keys.md");
        QFile out(written);
        if (out.open(QIODevice::WriteOnly | QIODevice::Text)) QTextStream(&out) << expected << '\n';
        ADD_FAILURE() << "docs/guide.md's menu table differs from the program's menus; the table the program has is in "
                      << written.toStdString() << ":\n"
                      << expected.toStdString();
    }
    EXPECT_TRUE(program.Quit());
}

}  // namespace
}  // namespace programtest
