// The compare window offscreen: the sides, the kind of comparison, the
// table of lines with its markers and colours, the folder text, and
// pictures of both views at 1280x800.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QSignalSpy>
#include <QTest>
#include <QFileDialog>
#include <QMenu>
#include <QToolButton>

#include <filesystem>
#include <fstream>
#include <memory>

#include "tools/DiffCompare.h"
#include "tools/ui/NDiff.h"

namespace {

namespace fs = std::filesystem;

// Drives the compare window through its public calls, key presses and child widgets, with no
// display, and checks what it then shows. A test builds its inputs in a temporary Folder, opens
// the window on two paths and, where a result matters, sets a mode if needed and runs
// CompareAndWait before reading lines or folder text. The window is shared state reached through
// NDiff::Current(), so a Closing object in each test takes it down again. One QApplication, made
// by the environment below, serves the whole run and has to exist before a widget does.
class ApplicationEnvironment : public testing::Environment {
public:
    void SetUp() override {
        // The platform plugin is chosen while QApplication is constructed, so the variable has to
        // be set before that.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // QApplication keeps references to argc and argv for its whole life, so they are static
        // rather than locals that end with SetUp.
        static int argc = 1;
        static char name[] = "test_tools_ui";
        static char* argv[] = {name, nullptr};
        fApp = std::make_unique<QApplication>(argc, argv);
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
        QApplication::setStyle(QStringLiteral("Fusion"));
    }
    // Destroys the application while the test program is still running, not during the destruction
    // of statics after main.
    void TearDown() override { fApp.reset(); }

private:
    std::unique_ptr<QApplication> fApp;
};

// Registers during static initialisation, so the environment is in place before the tests run.
// GoogleTest takes ownership of the object; the pointer must not be deleted here.
[[maybe_unused]] testing::Environment* const gEnvironment = testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

class Folder {
public:
    Folder() {
        std::string path = (fs::temp_directory_path() / "ostrel-tools-ui-XXXXXX").string();
        // mkdtemp overwrites the X characters in place, hence the writable buffer, and fPath is
        // set only once the folder really exists.
        if (mkdtemp(path.data())) fPath = path;
    }
    // Tests declare Folder after Closing, so it is destroyed first: the files go while the window
    // may still be open.
    ~Folder() {
        std::error_code ignored;  // a leftover temporary folder harms no test
        fs::remove_all(fPath, ignored);
    }
    // Makes missing parent folders first, so "release-1.1/docs/manual.txt" also creates docs. The
    // temporary stream closes at the end of its statement, so the bytes are written out before the
    // path is returned.
    QString Write(const std::string& name, const std::string& bytes) const {
        const fs::path path = fs::path(fPath) / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return QString::fromStdString(path.string());
    }
    // Only joins the names and creates nothing; the folder it names exists once Write has put a
    // file below it.
    QString Path(const std::string& name) const { return QString::fromStdString((fs::path(fPath) / name).string()); }

private:
    std::string fPath;
};

// The folder is made first because saving does not create it. grab() renders the widget itself, so
// no screen is needed, and a failed save fails the test without ending it.
void SaveScreenshot(QWidget& widget, const char* name) {
    QDir().mkpath(QStringLiteral(OSTREL_SCREENSHOT_DIR));
    const QString path = QStringLiteral(OSTREL_SCREENSHOT_DIR "/%1.png").arg(QLatin1String(name));
    EXPECT_TRUE(widget.grab().save(path)) << path.toStdString();
}

// Closes the window at the end of a test, so the next one makes its own.
struct Closing {
    // Runs also when an ASSERT leaves the test early. No event loop is running at this point, so
    // deferred deletions are delivered by hand; otherwise the old window could still be current
    // when the next test opens one.
    ~Closing() {
        if (NDiff* window = NDiff::Current()) window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// wait() counts only signals that arrive while it spins the event loop, so this relies on the
// comparison finishing after Compare() has returned. False means that nothing was shown within 20
// seconds.
bool CompareAndWait(NDiff& window) {
    QSignalSpy shown(&window, &NDiff::ComparisonShown);
    window.Compare();
    return shown.wait(20000);
}

// Against kRightText this aligns to nine rows, counted from 0: row 2 is the changed port, row 3
// the passive line found only here, row 8 the notify line found only on the right. Two tests rely
// on these numbers, so an edit to either text must keep or update them.
const char* kLeftText =
    "# Settings of the mirror\n"
    "server = ftp.example.org\n"
    "port = 21\n"
    "passive = yes\n"
    "folder = /pub/releases\n"
    "retries = 3\n"
    "timeout = 60\n"
    "log = /var/log/mirror.log\n";
const char* kRightText =
    "# Settings of the mirror\n"
    "server = ftp.example.org\n"
    "port = 2121\n"
    "folder = /pub/releases\n"
    "retries = 3\n"
    "timeout = 60\n"
    "log = /var/log/mirror.log\n"
    "notify = ops@example.org\n";

}  // namespace

TEST(NDiffView, TwoFilesSideBySide) {
    Closing closing;
    Folder folder;
    const QString left = folder.Write("mirror-old.conf", kLeftText);
    const QString right = folder.Write("mirror-new.conf", kRightText);
    NDiff* window = NDiff::OpenForFileLeft(&left, &right);
    ASSERT_NE(window, nullptr);
    window->resize(1280, 800);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Compare Files"));
    EXPECT_TRUE(window->CompareEnabled());
    EXPECT_TRUE(window->ShowsFiles());
    window->SetMode(kDiffModePlain);
    ASSERT_TRUE(CompareAndWait(*window));
    // The title names the kind of comparison before the run and its completion afterwards.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Comparison finished"));

    DiffLinesModel& model = window->Lines();
    std::vector<EDiffLineType> types;
    for (const NDiffItem& line : model.Lines()) types.push_back(line.type);
    // Both texts have eight lines, but the two one-sided lines each take a row of their own: six
    // same, one changed, one left only and one right only make nine.
    EXPECT_EQ(types, (std::vector<EDiffLineType>{kDiffSame, kDiffSame, kDiffChanged, kDiffLeftOnly, kDiffSame, kDiffSame,
                                                 kDiffSame, kDiffSame, kDiffRightOnly}));
    EXPECT_EQ(model.data(model.index(2, DiffLinesModel::kLeftColumn)).toString(), QStringLiteral("port = 21"));
    EXPECT_EQ(model.data(model.index(2, DiffLinesModel::kRightColumn)).toString(), QStringLiteral("port = 2121"));
    EXPECT_EQ(model.data(model.index(2, DiffLinesModel::kLeftColumn), Qt::BackgroundRole).value<QColor>(),
              DiffLinesModel::ChangedColour());
    EXPECT_EQ(model.data(model.index(3, DiffLinesModel::kLeftColumn), Qt::BackgroundRole).value<QColor>(),
              DiffLinesModel::OneSideColour());
    // A one-sided line is coloured only in the column that holds it; the empty cell opposite stays
    // white.
    EXPECT_EQ(model.data(model.index(3, DiffLinesModel::kRightColumn), Qt::BackgroundRole).value<QColor>(),
              QColor(Qt::white));
    EXPECT_EQ(model.data(model.index(8, DiffLinesModel::kRightColumn), Qt::BackgroundRole).value<QColor>(),
              DiffLinesModel::OneSideColour());
    for (int row : {2, 3, 8})
        EXPECT_FALSE(model.data(model.index(row, DiffLinesModel::kMarkerColumn), Qt::DecorationRole).value<QIcon>().isNull())
            << row;
    EXPECT_TRUE(model.data(model.index(0, DiffLinesModel::kMarkerColumn), Qt::DecorationRole).isNull());
    SaveScreenshot(*window, "compare-files-1280x800");
}

TEST(NDiffView, EscapeAndCtrlWCloseTheWindow) {
    // Each pass has its own Closing and Folder, so the second shortcut is tried on a new window.
    for (const QKeyCombination keys : {QKeyCombination(Qt::Key_Escape), QKeyCombination(Qt::ControlModifier, Qt::Key_W)}) {
        Closing closing;
        Folder folder;
        const QString left = folder.Write("a.txt", "a\n");
        const QString right = folder.Write("b.txt", "b\n");
        NDiff* window = NDiff::OpenForFileLeft(&left, &right);
        ASSERT_NE(window, nullptr);
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        // The key goes to the focused child where there is one, as real typing would, so a child
        // that swallowed the shortcut would fail the test.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, keys.key(),
                        keys.keyboardModifiers());
        EXPECT_FALSE(window->isVisible()) << QKeySequence(keys).toString().toStdString();
    }
}

TEST(NDiffView, IdenticalFilesShowOneMessage) {
    Closing closing;
    Folder folder;
    const QString left = folder.Write("a.txt", "same\n");
    const QString right = folder.Write("b.txt", "same\n");
    NDiff* window = NDiff::OpenForFileLeft(&left, &right);
    window->SetMode(kDiffModeAllText);
    ASSERT_TRUE(CompareAndWait(*window));
    // Equal files give a single row holding the message, not a row for the line they share.
    ASSERT_EQ(window->Lines().rowCount(), 1);
    EXPECT_EQ(window->Lines().data(window->Lines().index(0, 0)).toString(), QStringLiteral("Files are identical."));
}

TEST(NDiffView, TwoFolders) {
    Closing closing;
    Folder folder;
    folder.Write("release-1.0/README", "Read me\n");
    folder.Write("release-1.1/README", "Read me, again\n");
    folder.Write("release-1.0/CHANGES", "1.0\n");
    folder.Write("release-1.1/CHANGES", "1.0\n");
    folder.Write("release-1.0/old-notes.txt", "gone in 1.1\n");
    folder.Write("release-1.1/docs/manual.txt", "new in 1.1\n");
    const QString left = folder.Path("release-1.0");
    const QString right = folder.Path("release-1.1");
    NDiff* window = NDiff::OpenForFileLeft(&left, &right);
    window->resize(1280, 800);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Compare Folders"));
    EXPECT_FALSE(window->ShowsFiles());
    ASSERT_TRUE(CompareAndWait(*window));
    const QString text = window->FolderText();
    EXPECT_TRUE(text.contains(QStringLiteral("Only in ") + left + QStringLiteral(": old-notes.txt"))) << text.toStdString();
    // A folder found on one side only is reported by its own name; the manual.txt inside it is not
    // what is looked for.
    EXPECT_TRUE(text.contains(QStringLiteral("Only in ") + right + QStringLiteral(": docs"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("README differ"))) << text.toStdString();
    // CHANGES has the same bytes on both sides, and equal files are left out of the text.
    EXPECT_FALSE(text.contains(QStringLiteral("CHANGES")));
    SaveScreenshot(*window, "compare-folders-1280x800");
}

TEST(NDiffView, SidesThatDoNotPairCannotBeCompared) {
    Closing closing;
    Folder folder;
    const QString file = folder.Write("one.txt", "1\n");
    const QString other = folder.Write("two.txt", "2\n");
    folder.Write("dir/x", "x");
    const QString dir = folder.Path("dir");
    NDiff* window = NDiff::OpenForFileLeft(&file, &dir);
    EXPECT_FALSE(window->CompareEnabled());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Choose two files or two folders to compare"));
    // Opening again returns the existing window, and null paths clear what it held: the left side
    // is empty afterwards.
    EXPECT_EQ(NDiff::OpenForFileLeft(nullptr, nullptr), window) << "one window at a time";
    EXPECT_EQ(window->Sides().left, "");
    // Two paths handed to one side fill both: the first stays on the tagged left side, the second
    // goes to the right, replacing what was there.
    window->FileChoosen(diffsides::kLeftTag, {file, other});
    EXPECT_EQ(window->Sides().left, file.toStdString());
    EXPECT_EQ(window->Sides().right, other.toStdString());
    EXPECT_TRUE(window->CompareEnabled());
    EXPECT_EQ(window->findChild<QLineEdit*>(QStringLiteral("rightName"))->text(), other);
    SaveScreenshot(*window, "compare-choosing");
    window->close();
    // Closing alone leaves the deletion pending; once it is delivered, Current() must no longer
    // give the old window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(NDiff::Current(), nullptr);
}

// Ctrl+Down and Ctrl+Up step through the runs of differing lines, each run
// once at its first line; past the last there is nowhere to go.
TEST(NDiffView, CtrlDownAndCtrlUpStepThroughTheDifferences) {
    Closing closing;
    Folder folder;
    const QString left = folder.Write("mirror-old.conf", kLeftText);
    const QString right = folder.Write("mirror-new.conf", kRightText);
    NDiff* window = NDiff::OpenForFileLeft(&left, &right);
    window->SetMode(kDiffModePlain);
    ASSERT_TRUE(CompareAndWait(*window));
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    auto* lines = window->findChild<QWidget*>(QStringLiteral("lines"));
    ASSERT_NE(lines, nullptr);
    // The keys are pressed with the focus in the table of lines, where Ctrl+Down and Ctrl+Up could
    // otherwise be taken as the table's own navigation.
    lines->setFocus();
    // Lines 2 and 3 are one run (changed, then left only); line 8 is the next.
    const auto press = [&](Qt::Key key) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, key, Qt::ControlModifier);
        return window->CurrentLine();
    };
    EXPECT_EQ(press(Qt::Key_Down), 2);
    // From row 2 the step passes over row 3, which belongs to the same run, and lands on row 8.
    EXPECT_EQ(press(Qt::Key_Down), 8);
    EXPECT_EQ(press(Qt::Key_Down), 8) << "no run after the last";
    EXPECT_EQ(press(Qt::Key_Up), 2);
    // False asks for the previous difference. Row 2 starts the first run, so the call reports
    // failure and the current line does not move.
    EXPECT_FALSE(window->GoToDifference(false));
    EXPECT_EQ(window->CurrentLine(), 2);
    auto* next = window->findChild<QToolButton*>(QStringLiteral("nextDifference"));
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(next->isVisible());
    EXPECT_TRUE(next->toolTip().contains(QStringLiteral("Ctrl+Down"))) << next->toolTip().toStdString();
    // The button takes the same step as Ctrl+Down, from row 2 to row 8.
    next->click();
    EXPECT_EQ(window->CurrentLine(), 8);
    SaveScreenshot(*window, "compare-next-difference");
}

// A side's button offers files and folders: the folder chooser takes one
// folder, and two folders chosen so make a folder comparison.
TEST(NDiffView, ASidesButtonChoosesAFolderToo) {
    Closing closing;
    Folder folder;
    folder.Write("one/a.txt", "a\n");
    folder.Write("two/a.txt", "b\n");
    const QString left = folder.Path("one");
    // Only the left side is given, so the folder chosen below completes the pair.
    NDiff* window = NDiff::OpenForFileLeft(&left, nullptr);
    auto* menu = window->findChild<QMenu*>(QStringLiteral("rightChooseMenu"));
    ASSERT_NE(menu, nullptr);
    QAction* chooseFolder = nullptr;
    for (QAction* action : menu->actions())
        if (action->objectName() == QStringLiteral("rightChooseFolder")) chooseFolder = action;
    ASSERT_NE(chooseFolder, nullptr);
    chooseFolder->trigger();
    // trigger() has already returned here, so the chooser is open without blocking and can be
    // reached through the window.
    QFileDialog* chooser = window->Chooser();
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->fileMode(), QFileDialog::Directory);
    // Emitting the dialog's signal stands in for the user's choice, so the test does not depend on
    // the dialog's own widgets.
    emit chooser->filesSelected({folder.Path("two")});
    chooser->close();
    EXPECT_EQ(window->Sides().right, folder.Path("two").toStdString());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Compare Folders"));
    EXPECT_TRUE(window->CompareEnabled());
}
