// The Find window's local search offscreen: the finder thread reports each
// hit and waits for the window, the counts show when it ends, a search for
// a text inside files with no name pattern looks at every file, a double
// click shows the hit in a pane, and the inputs are kept under "FindWindow".
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTreeWidget>
#include <QUrl>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/RunLoop.h"
#include "seams/FakeSettings.h"
#include "seams/Strings.h"
#include "support/WaitFor.h"
#include "tools/ui/NFindFile.h"

namespace {

namespace fs = std::filesystem;

class Tree {
public:
    Tree() {
        std::string path = (fs::temp_directory_path() / "ostrel-find-XXXXXX").string();
        if (mkdtemp(path.data())) fPath = path;
        Write("a.txt", "hello world");
        Write("notes.md", "hello");
        Write("deep/b.txt", "nothing here");
        Write("deep/c.log", "say hello");
    }
    ~Tree() {
        std::error_code ignored;  // a leftover temporary folder harms no test
        fs::remove_all(fPath, ignored);
    }
    void Write(const std::string& name, const std::string& bytes) const {
        const fs::path path = fs::path(fPath) / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    const std::string& Path() const { return fPath; }

private:
    std::string fPath;
};

bool Serve(const std::function<bool()>& done) {
    return testsupport::WaitFor([&] {
        QApplication::processEvents();
        return plat::RunLoop::Current().RunUntil(done, 0.005);
    }, 30.0);
}

QStringList Below(const QStringList& hits, const std::string& root) {
    QStringList out;
    for (const QString& hit : hits) out << hit.mid(int(root.size()) + 1);
    out.sort();
    return out;
}

}  // namespace

TEST(FindLocal, FindsByPatternThroughSubfoldersAndShowsTheCounts) {
    Tree tree;
    seams::FakeSettings settings;
    std::string revealed;
    NFindFile* window = NFindFile::ForLocal(
        tree.Path(), {settings, seams::DefaultStrings(), [&](const std::string& path) { revealed = path; }, {}},
        nullptr);
    window->findChild<QComboBox*>(QStringLiteral("iSearchFor"))->setCurrentText(QStringLiteral("*.txt"));
    window->Start();
    ASSERT_TRUE(window->Finding());
    ASSERT_TRUE(Serve([&] { return !window->Finding(); }));
    EXPECT_EQ(Below(window->ShownHits(), tree.Path()), (QStringList{"a.txt", "deep/b.txt"}));
    EXPECT_TRUE(window->Status().startsWith(QStringLiteral("2 "))) << window->Status().toStdString();
    // A double click shows the hit in a pane.
    window->DoubleClick(1);
    EXPECT_EQ(revealed.substr(tree.Path().size() + 1), "deep/b.txt");
    window->resize(640, 460);
    window->show();
    QDir().mkpath(QStringLiteral(OSTREL_SCREENSHOT_DIR));
    window->grab().save(QStringLiteral(OSTREL_SCREENSHOT_DIR "/find-local.png"));
    // The corner button sits above the results' vertical scroller.
    auto* results = window->findChild<QTreeWidget*>(QStringLiteral("iTBrowser"));
    auto* corner = window->findChild<QWidget*>(QStringLiteral("findCorner"));
    ASSERT_TRUE(results && corner);
    EXPECT_TRUE(corner->isVisible());
    EXPECT_LE(corner->mapTo(results, QPoint(0, corner->height())).y(),
              results->verticalScrollBar()->mapTo(results, QPoint(0, 0)).y() + 1);
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The pattern is remembered for the next window.
    NFindFile* next = NFindFile::ForLocal(tree.Path(), {settings, seams::DefaultStrings(), {}, {}}, nullptr);
    EXPECT_EQ(next->findChild<QComboBox*>(QStringLiteral("iSearchFor"))->currentText(), QStringLiteral("*.txt"));
    delete next;
}

TEST(FindLocal, HitsAreViewedEditedAndDraggedOutAsFilesButFoldersAreNot) {
    Tree tree;
    seams::FakeSettings settings;
    QStringList viewed;
    QString edited;
    NFindFile::Services services{settings, seams::DefaultStrings(), {}, {}};
    services.viewLocal = [&](const QStringList& paths) { viewed = paths; };
    services.editLocal = [&](const QString& path) {
        edited = path;
        return true;
    };
    NFindFile* window = NFindFile::ForLocal(tree.Path(), std::move(services), nullptr);
    window->findChild<QComboBox*>(QStringLiteral("iSearchFor"))->setCurrentText(QStringLiteral("*"));
    window->Start();
    ASSERT_TRUE(Serve([&] { return !window->Finding(); }));
    auto* results = window->findChild<QTreeWidget*>(QStringLiteral("iTBrowser"));
    auto* view = window->findChild<QPushButton*>(QStringLiteral("findView"));
    auto* edit = window->findChild<QPushButton*>(QStringLiteral("findEdit"));
    ASSERT_TRUE(results && view && edit);
    const QString file = QString::fromStdString(tree.Path() + "/a.txt");
    const QString other = QString::fromStdString(tree.Path() + "/deep/c.log");
    struct SCase {
        QStringList chosen;
        bool enabled;
    };
    const SCase cases[] = {
        {{}, false},
        {{file}, true},
        {{file, other}, true},
        {{QString::fromStdString(tree.Path() + "/deep")}, false},
        {{file, QString::fromStdString(tree.Path() + "/deep")}, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.chosen.join(u',').toStdString());
        results->clearSelection();
        for (const QString& hit : c.chosen) {
            const int row = int(window->ShownHits().indexOf(hit));
            ASSERT_GE(row, 0) << window->ShownHits().join(u',').toStdString();
            results->topLevelItem(row)->setSelected(true);
        }
        EXPECT_EQ(view->isEnabled(), c.enabled);
        EXPECT_EQ(edit->isEnabled(), c.enabled);
        viewed.clear();
        view->click();
        EXPECT_EQ(viewed, c.enabled ? c.chosen : QStringList());
        if (!c.enabled) continue;
        // Dragged out, the hits are the files themselves.
        std::unique_ptr<QMimeData> data(results->model()->mimeData(results->selectionModel()->selectedRows()));
        ASSERT_NE(data, nullptr);
        QStringList dragged;
        for (const QUrl& url : data->urls()) dragged << url.toLocalFile();
        dragged.sort();
        QStringList expected = c.chosen;
        expected.sort();
        EXPECT_EQ(dragged, expected);
    }
    results->clearSelection();
    results->topLevelItem(int(window->ShownHits().indexOf(file)))->setSelected(true);
    edit->click();
    EXPECT_EQ(edited, file) << "Edit opens the hit where it is";
    delete window;
}

TEST(FindLocal, TextInsideWithoutAPatternLooksAtEveryFile) {
    Tree tree;
    seams::FakeSettings settings;
    NFindFile* window = NFindFile::ForLocal(tree.Path(), {settings, seams::DefaultStrings(), {}, {}}, nullptr);
    window->findChild<QComboBox*>(QStringLiteral("iSearchFor"))->setCurrentText(QString());
    window->findChild<QCheckBox*>(QStringLiteral("iFind"))->setChecked(true);
    window->findChild<QComboBox*>(QStringLiteral("iFindText"))->setCurrentText(QStringLiteral("hello"));
    window->Start();
    ASSERT_TRUE(Serve([&] { return !window->Finding(); }));
    EXPECT_EQ(Below(window->ShownHits(), tree.Path()), (QStringList{"a.txt", "deep/c.log", "notes.md"}));
    // The end text counts the listed hits only.
    EXPECT_EQ(window->Status().toStdString(), "3 files found.");
    delete window;
}

TEST(FindLocal, AFolderThatIsNoFolderStartsNothing) {
    seams::FakeSettings settings;
    NFindFile* window =
        NFindFile::ForLocal("/no/such/folder/here", {settings, seams::DefaultStrings(), {}, {}}, nullptr);
    window->findChild<QComboBox*>(QStringLiteral("iSearchFor"))->setCurrentText(QStringLiteral("*"));
    window->Start();
    EXPECT_FALSE(window->Finding());
    EXPECT_TRUE(window->ShownHits().isEmpty());
    delete window;
}
