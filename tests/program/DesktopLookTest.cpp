// The desktop's font and colours changed while the program runs: both panes
// take them at once, rows laid out again at the new height and painted in
// the new colours, without a restart or a re-read of their folders.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QPalette>

#include <filesystem>
#include <fstream>

#include "program/RunningProgram.h"

namespace programtest {
namespace {

void Shot(QWidget& window, const char* name) {
    QDir().mkpath(QStringLiteral(OSTREL_SCREENSHOT_DIR));
    window.grab().save(QStringLiteral(OSTREL_SCREENSHOT_DIR "/%1.png").arg(QLatin1String(name)));
}

int RowHeight(browser::NBrowserOutline& outline) {
    return outline.visualRect(outline.model()->index(0, 0)).height();
}

// The colour the outline paints at the right end of a row's size cell, past its text.
QColor RowPaint(browser::NBrowserOutline& outline, int row) {
    const QRect cell = outline.visualRect(outline.model()->index(row, 1));
    const QImage image = outline.viewport()->grab().toImage();
    return image.pixelColor(cell.right() - 2, cell.center().y());
}

class DesktopLook : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"alpha.txt", "beta.txt", "gamma.txt"}) std::ofstream(home.path() + "/" + name) << "x";
        fFont = QApplication::font();
        fPalette = QApplication::palette();
    }
    void TearDown() override {
        QApplication::setFont(fFont);
        QApplication::setPalette(fPalette);
    }

    testsupport::TempHome home;
    OffscreenApp app;

private:
    QFont fFont;
    QPalette fPalette;
};

// Every window shows the program's own icon, in each size it ships.
TEST_F(DesktopLook, TheWindowsShowTheProgramsOwnIcon) {
    RunningProgram program(home);
    ASSERT_TRUE(program.Serve([&] { return !program.Get().Windows().Windows().empty(); }));
    const QIcon icon = program.Window().windowIcon();
    ASSERT_FALSE(icon.isNull());
    for (const int size : {16, 32, 48, 256}) EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size))) << size;
    EXPECT_EQ(QApplication::windowIcon().cacheKey(), icon.cacheKey());
}

TEST_F(DesktopLook, ALargerDesktopFontAndADarkPaletteReachBothPanesAtOnce) {
    RunningProgram program(home);
    ASSERT_TRUE(program.Serve([&] { return !program.Get().Windows().Windows().empty(); }));
    DocumentWindow& window = program.Window();
    window.resize(1280, 800);
    window.show();
    ASSERT_TRUE(program.Serve([&] { return program.Left().rowCount() >= 3 && program.Right().rowCount() >= 3; }));
    Shot(window, "desktop-look-before");
    const int before = RowHeight(program.LeftOutline());
    const int headerBefore = program.LeftOutline().header()->height();
    const browser::NFileBrowserRow* firstRow = program.Left().GetRowNamed(QStringLiteral("alpha.txt"));

    QFont large = QApplication::font();
    large.setPointSizeF(large.pointSizeF() * 2);
    QApplication::setFont(large);
    QPalette dark;
    dark.setColor(QPalette::Base, QColor(0x20, 0x22, 0x28));
    dark.setColor(QPalette::AlternateBase, QColor(0x2c, 0x2f, 0x36));
    dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Window, QColor(0x30, 0x33, 0x3a));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Button, QColor(0x3a, 0x3d, 0x44));
    dark.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    QApplication::setPalette(dark);
    program.Serve([] { return false; }, 0.3);
    Shot(window, "desktop-look-after");

    const int lineHeight = QFontMetrics(large).height();
    for (browser::NBrowserOutline* outline : {&program.LeftOutline(), &program.RightOutline()}) {
        EXPECT_GE(RowHeight(*outline), lineHeight) << "rows laid out again at the new font's height";
        EXPECT_GT(RowHeight(*outline), before);
        EXPECT_GT(outline->header()->height(), headerBefore);
    }
    // Rows that are not selected, plain and alternate, take the dark colours.
    for (int row : {1, 2}) {
        const QColor painted = RowPaint(program.LeftOutline(), row);
        EXPECT_LT(painted.lightness(), 0x50) << "row " << row << " painted in the new dark colours";
    }
    EXPECT_EQ(program.Left().GetRowNamed(QStringLiteral("alpha.txt")), firstRow)
        << "the folder is not read again for a new look";
}

}  // namespace
}  // namespace programtest
