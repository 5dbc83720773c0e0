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
#include <QDragMoveEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QtTest/QTest>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSet>
#include <QTreeView>
#include <QUrl>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "browser/NFileBrowser.h"
#include "browser/OutlineDrops.h"
#include "browser/ui/NBrowserOutline.h"
#include "core/XFileInfo.h"
#include "engine/FolderWalk.h"
#include "platform/RunLoop.h"
#include "seams/FakeSettings.h"
#include "seams/QtScheduler.h"
#include "seams/Strings.h"
#include "support/WaitFor.h"
#include "tools/ui/FindResults.h"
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
    auto* results = window->findChild<QTreeView*>(QStringLiteral("iTBrowser"));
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
    auto* results = window->findChild<QTreeView*>(QStringLiteral("iTBrowser"));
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
            results->selectionModel()->select(results->model()->index(row, 0),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        EXPECT_EQ(view->isEnabled(), c.enabled);
        EXPECT_EQ(edit->isEnabled(), c.enabled);
        viewed.clear();
        view->click();
        EXPECT_EQ(viewed, c.enabled ? c.chosen : QStringList());
        if (!c.enabled) continue;
        // Dragged out, the hits are the files themselves.
        browser::NBrowserOutline* outline = &dynamic_cast<browser::NBrowserOutline&>(*results);
        std::unique_ptr<QMimeData> data = outline->Drops()->WriteRows(
            *outline->Pane(), outline->Pane()->SelectedRows(), browser::EPasteboardUse::kDrag);
        ASSERT_NE(data, nullptr);
        QStringList dragged;
        for (const QUrl& url : data->urls()) dragged << url.toLocalFile();
        dragged.sort();
        QStringList expected = c.chosen;
        expected.sort();
        EXPECT_EQ(dragged, expected);
    }
    results->clearSelection();
    results->setCurrentIndex(results->model()->index(int(window->ShownHits().indexOf(file)), 0));
    edit->click();
    EXPECT_EQ(edited, file) << "Edit opens the hit where it is";
    delete window;
}

// A local search's hits become the rows' own entries, each batch in the
// results' order among itself as it arrives, and the end merges the batches,
// whichever way the results are sorted.
TEST(FindLocal, EachBatchOfHitsComesInTheResultsOrderAndTheEndMergesThem) {
    seams::FakeSettings settings;
    seams::QtScheduler scheduler;
    FindResults results(true, scheduler, settings, seams::DefaultStrings(), {}, nullptr);
    auto batch = [](const QStringList& names) {
        std::vector<std::unique_ptr<FileInfoClass>> hits;
        for (const QString& name : names) {
            const std::string path = "/found/" + name.toStdString();
            const plat::FSSpec spec{1, path};
            const plat::UTCDateTime when = plat::UnixToUTCDateTime(1700000000, 0);
            auto hit = std::make_unique<FileInfoClass>(&spec, path.c_str(), std::uint64_t(name.size()), 0u, &when,
                                                       "-rw-r--r--", 1u);
            hit->displayName = nullptr;
            hits.push_back(std::move(hit));
        }
        return hits;
    };
    auto shown = [&] {
        QStringList names;
        for (const QString& path : results.Shown()) names << path.section(u'/', -1);
        return names;
    };
    struct Case {
        bool descending;
        QStringList whileFinding;
        QStringList atTheEnd;
    };
    const Case cases[] = {
        {false, {"c", "e", "b", "d", "a", "f"}, {"a", "b", "c", "d", "e", "f"}},
        {true, {"e", "c", "d", "b", "f", "a"}, {"f", "e", "d", "c", "b", "a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.descending ? "descending" : "ascending");
        results.Clear();
        results.Pane().SortByColumnId(browser::kColumnName, c.descending);
        EXPECT_EQ(results.Adopt(batch({"e", "c"})), 2u);
        EXPECT_EQ(results.Adopt(batch({"d", "b"})), 2u);
        EXPECT_EQ(results.Adopt(batch({"f", "a"})), 2u);
        EXPECT_EQ(shown(), c.whileFinding);
        results.Resort();
        EXPECT_EQ(shown(), c.atTheEnd);
        EXPECT_EQ(results.Listed().GetCount(), 6);
        // Each row is its own hit, with the texts of its entry.
        for (int row = 0; row < 6; ++row) {
            const FindResults::SHit hit = results.At(row);
            ASSERT_NE(hit.hit, nullptr);
            ASSERT_NE(hit.hit->spec, nullptr);
            EXPECT_EQ(QString::fromStdString(hit.hit->spec->path), hit.shown);
            EXPECT_EQ(hit.shown, QStringLiteral("/found/") + c.atTheEnd[row]);
            EXPECT_FALSE(hit.date.isEmpty());
        }
    }
}

// The results are a file pane: a click on a column title sorts by it (again,
// or on the name they came sorted by: the other way), a double click on a row shows the hit, a right click offers
// the buttons' actions as they stand, and nothing can be dropped onto them.
TEST(FindLocal, TheResultsSortByAColumnClickOpenOnADoubleClickAndOfferTheButtonsInTheirMenu) {
    Tree tree;
    seams::FakeSettings settings;
    std::string revealed;
    QStringList viewed;
    NFindFile::Services services{settings, seams::DefaultStrings(),
                                 [&](const std::string& path) { revealed = path; }, {}};
    services.viewLocal = [&](const QStringList& paths) { viewed = paths; };
    NFindFile* window = NFindFile::ForLocal(tree.Path(), std::move(services), nullptr);
    window->findChild<QComboBox*>(QStringLiteral("iSearchFor"))->setCurrentText(QStringLiteral("*.*"));
    window->Start();
    ASSERT_TRUE(Serve([&] { return !window->Finding(); }));
    window->resize(640, 460);
    window->show();
    auto* outline = window->findChild<browser::NBrowserOutline*>(QStringLiteral("iTBrowser"));
    ASSERT_NE(outline, nullptr);
    auto below = [&](const QStringList& hits) {
        QStringList out;
        for (const QString& hit : hits) out << hit.mid(int(tree.Path().size()) + 1);
        return out;
    };
    // At the end of the search: by name.
    EXPECT_EQ(below(window->ShownHits()), (QStringList{"a.txt", "deep/b.txt", "deep/c.log", "notes.md"}));
    QHeaderView* header = outline->header();
    const int sizeColumn = browser::kColumnSize - 1;
    const QPoint onSize(header->sectionViewportPosition(sizeColumn) + 10, header->height() / 2);
    struct SClick {
        const char* what;
        QStringList order;
    };
    const QPoint onName(header->sectionViewportPosition(browser::kColumnName - 1) + 10, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, onName);
    EXPECT_EQ(below(window->ShownHits()), (QStringList{"notes.md", "deep/c.log", "deep/b.txt", "a.txt"}))
        << "a click on the name sorts the other way";
    const SClick clicks[] = {
        {"size, smallest first", {"notes.md", "deep/c.log", "a.txt", "deep/b.txt"}},
        {"size again, largest first", {"deep/b.txt", "a.txt", "deep/c.log", "notes.md"}},
    };
    for (const SClick& click : clicks) {
        SCOPED_TRACE(click.what);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, onSize);
        EXPECT_EQ(below(window->ShownHits()), click.order);
    }
    window->grab().save(QStringLiteral(OSTREL_SCREENSHOT_DIR "/find-local-sorted-by-size.png"));

    // A double click on the second row shows that hit.
    const QRect second = outline->visualRect(outline->model()->index(1, 0));
    // A double click is a press and release followed by the double-click event.
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, Qt::NoModifier, second.center());
    QTest::mouseDClick(outline->viewport(), Qt::LeftButton, Qt::NoModifier, second.center());
    ASSERT_FALSE(revealed.empty());
    EXPECT_EQ(revealed.substr(tree.Path().size() + 1), "a.txt");

    // The menu of the chosen row: the buttons shown, enabled as they are.
    outline->setCurrentIndex(outline->model()->index(0, 0));
    QStringList offered;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        for (const QAction* action : menu->actions())
            offered << action->objectName() + (action->isEnabled() ? QString() : QStringLiteral(" off"));
        menu->close();
    });
    emit outline->customContextMenuRequested(outline->visualRect(outline->currentIndex()).center());
    // No editor is given here: Edit is off; a server's Download is not shown.
    EXPECT_EQ(offered, (QStringList{"findView", "findEdit off", "findOpen", "findGetInfo"}));
    // F3 views the chosen hit, as in a pane.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(outline, Qt::Key_F3);
    EXPECT_EQ(viewed, QStringList{window->ShownHits().front()});

    // The panes' column switches reach the results: kind on, size off.
    browser::SBrowserPrefs prefs;
    prefs.col4 = true;
    prefs.col2 = false;
    window->Results().ApplyPreferences(prefs);
    EXPECT_FALSE(outline->isColumnHidden(browser::kColumnKind - 1));
    EXPECT_TRUE(outline->isColumnHidden(browser::kColumnSize - 1));
    EXPECT_EQ(window->ShownHits().size(), 4) << "the hits stay";

    // Files dragged onto the results are refused.
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString(tree.Path() + "/a.txt"))});
    const QPoint onRow = second.center();
    QDragEnterEvent enter(onRow, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(outline->viewport(), &enter);
    QDragMoveEvent move(onRow, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(outline->viewport(), &move);
    EXPECT_FALSE(move.isAccepted());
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

// The end text counts the rows shown (folders that match too) and the
// folders searched, each in its singular or plural; so does the placard.
TEST(FindLocal, TheEndTextCountsTheHitsShownAndTheFoldersSearchedInTheirSingularOrPlural) {
    Tree tree;
    tree.Write("deep/deeper/d.txt", "x");
    std::filesystem::create_directories(tree.Path() + "/empty");
    struct SCase {
        const char* pattern;
        bool subfolders;
        const char* status;
        const char* placard;
    };
    const SCase cases[] = {
        {"*.txt", true, "3 files found in 4 folders.", "3 items"},
        {"a.txt", true, "1 file found in 4 folders.", "1 item"},
        {"*.txt", false, "1 file found in 1 folder.", "1 item"},
        {"dee*", true, "2 files found in 4 folders.", "2 items"},
        {"*.none", true, "0 files found in 4 folders.", ""},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pattern);
        seams::FakeSettings settings;
        NFindFile* window = NFindFile::ForLocal(tree.Path(), {settings, seams::DefaultStrings(), {}, {}}, nullptr);
        window->findChild<QComboBox*>(QStringLiteral("iSearchFor"))->setCurrentText(QString::fromLatin1(c.pattern));
        window->findChild<QCheckBox*>(QStringLiteral("iInclude"))->setChecked(c.subfolders);
        window->Start();
        ASSERT_TRUE(Serve([&] { return !window->Finding(); }));
        EXPECT_EQ(window->Status().toStdString(), c.status);
        EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("findPlacard"))->text().toStdString(), c.placard);
        delete window;
    }
}

// A tree deeper than the walk goes: nothing below the limit is shown, and the status ends with
// the walk's notice.
TEST(FindLocal, ATreeDeeperThanTheWalkGoesEndsTheSearchWithItsNotice) {
    Tree tree;
    std::string chain;
    for (int level = 0; level < CFolderWalk::kDepthLimit + 2; ++level) chain += "d/";
    tree.Write(chain + "below.txt", "x");
    seams::FakeSettings settings;
    NFindFile* window = NFindFile::ForLocal(tree.Path(), {settings, seams::DefaultStrings(), {}, {}}, nullptr);
    window->findChild<QComboBox*>(QStringLiteral("iSearchFor"))->setCurrentText(QStringLiteral("*.txt"));
    window->Start();
    ASSERT_TRUE(Serve([&] { return !window->Finding(); }));
    EXPECT_FALSE(Below(window->ShownHits(), tree.Path()).contains(QString::fromStdString(chain + "below.txt")));
    const QString notice = QString::fromLatin1(CRemoteWalkLevel::kTooDeepLine).trimmed();
    EXPECT_TRUE(window->Status().endsWith(notice)) << window->Status().toStdString();
    delete window;
}

// A folder that cannot be searched starts nothing, and the status says why
// instead of still reading "Searching…".
TEST(FindLocal, AFolderThatIsNoFolderStartsNothingAndTheStatusSaysWhy) {
    Tree tree;
    struct SCase {
        std::string folder;
        const char* status;
    };
    const SCase cases[] = {
        {tree.Path() + "/gone", "the folder \"%1/gone\" does not exist."},
        {tree.Path() + "/a.txt/inner", "the folder \"%1/a.txt/inner\" does not exist."},
        {tree.Path() + "/a.txt", "\"%1/a.txt\" is not a folder."},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.folder);
        seams::FakeSettings settings;
        NFindFile* window = NFindFile::ForLocal(c.folder, {settings, seams::DefaultStrings(), {}, {}}, nullptr);
        window->findChild<QComboBox*>(QStringLiteral("iSearchFor"))->setCurrentText(QStringLiteral("*"));
        window->Start();
        EXPECT_FALSE(window->Finding());
        EXPECT_TRUE(window->ShownHits().isEmpty());
        EXPECT_EQ(window->Status(),
                  QStringLiteral("Nothing was searched: ") + QString::fromUtf8(c.status).arg(QString::fromStdString(tree.Path())));
        EXPECT_EQ(window->findChild<QPushButton*>(QStringLiteral("iStart"))->text(), QStringLiteral("Start"));
        delete window;
    }
}

namespace {

// Batches by count only: none falls due by time during a test.
constexpr std::chrono::milliseconds kNeverByTime{std::chrono::hours(1)};

QStringList Numbered(std::size_t count) {
    QStringList names;
    for (std::size_t i = 0; i < count; ++i) names << QStringLiteral("hit-%1.txt").arg(i, 4, 10, QLatin1Char('0'));
    return names;
}

}  // namespace

// Hit counts around the batch size: each hit is one row, none twice, and the
// placard and the end text count them all.
TEST(FindLocal, EveryHitOfEveryBatchIsOneRow) {
    constexpr std::size_t kBatch = 3;
    const std::size_t counts[] = {0, 1, kBatch - 1, kBatch, kBatch + 1, 3 * kBatch, 3 * kBatch + 2};
    for (const std::size_t count : counts) {
        SCOPED_TRACE(count);
        Tree tree;
        const QStringList names = Numbered(count);
        for (const QString& name : names) tree.Write("many/" + name.toStdString(), "x");
        tree.Write("many/other.log", "x");  // passed over
        seams::FakeSettings settings;
        NFindFile::Services services{settings, seams::DefaultStrings(), {}, {}};
        services.batching = SFindBatching{kBatch, kNeverByTime};
        NFindFile* window = NFindFile::ForLocal(tree.Path() + "/many", std::move(services), nullptr);
        window->findChild<QComboBox*>(QStringLiteral("iSearchFor"))->setCurrentText(QStringLiteral("hit-*"));
        window->Start();
        ASSERT_TRUE(Serve([&] { return !window->Finding(); }));
        EXPECT_EQ(Below(window->ShownHits(), tree.Path() + "/many"), names);
        EXPECT_EQ(window->Found().GetCount(), int(count));
        const QString placard = window->findChild<QLabel*>(QStringLiteral("findPlacard"))->text();
        EXPECT_EQ(placard.section(u' ', 0, 0), count ? QString::number(count) : QString());
        EXPECT_TRUE(window->Status().startsWith(QString::number(count) + u' ')) << window->Status().toStdString();
        delete window;
    }
}

// Stopped, the window keeps every hit found so far, counts them and says it stopped.
TEST(FindLocal, AStoppedSearchShowsWhatItFoundAndSaysItStopped) {
    // Enough files, each read for a text, that the walk is still under way when the first hits show.
    constexpr std::size_t kFiles = 20000;
    constexpr std::size_t kBatch = 10;
    Tree tree;
    for (const QString& name : Numbered(kFiles)) tree.Write("many/" + name.toStdString(), "x");
    seams::FakeSettings settings;
    NFindFile::Services services{settings, seams::DefaultStrings(), {}, {}};
    services.batching = SFindBatching{kBatch, kNeverByTime};
    NFindFile* window = NFindFile::ForLocal(tree.Path() + "/many", std::move(services), nullptr);
    window->findChild<QComboBox*>(QStringLiteral("iSearchFor"))->setCurrentText(QStringLiteral("*.txt"));
    window->findChild<QCheckBox*>(QStringLiteral("iFind"))->setChecked(true);
    window->findChild<QComboBox*>(QStringLiteral("iFindText"))->setCurrentText(QStringLiteral("x"));
    window->Start();
    ASSERT_TRUE(Serve([&] { return window->ShownHits().size() >= qsizetype(kBatch) || !window->Finding(); }));
    if (!window->Finding()) {
        delete window;
        GTEST_SKIP() << "the walk ended before it could be stopped";
    }
    window->Start();  // Stop
    EXPECT_FALSE(window->Finding());
    const QStringList shown = window->ShownHits();
    ASSERT_GE(shown.size(), qsizetype(kBatch));
    EXPECT_EQ(QSet<QString>(shown.begin(), shown.end()).size(), shown.size()) << "none twice";
    EXPECT_TRUE(window->Status().startsWith(QString::number(shown.size()) + u' ')) << window->Status().toStdString();
    EXPECT_TRUE(window->Status().endsWith(QStringLiteral("Stopped."))) << window->Status().toStdString();
    const QString placard = window->findChild<QLabel*>(QStringLiteral("findPlacard"))->text();
    EXPECT_EQ(placard.section(u' ', 0, 0), QString::number(shown.size()));
    // Nothing more arrives once it stopped, though the walk's last messages may still come.
    QApplication::processEvents();
    plat::RunLoop::Current().ProcessPending();
    EXPECT_EQ(window->ShownHits(), shown);
    EXPECT_EQ(window->findChild<QPushButton*>(QStringLiteral("iStart"))->text(), QStringLiteral("Start"));
    delete window;
}
