// A side's tabs in the settings: every tab stored left to right with its
// type, title, folder, colour and selection, and reopened from them; remote
// tabs only while their address-book server is there; nothing usable stored
// gives the one home tab.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "TempHome.h"
#include "app/PaneTabs.h"
#include "browser/NFileBrowser.h"
#include "seams/FakeSettings.h"
#include "seams/ManualScheduler.h"
#include "support/LocalFolders.h"
#include "seams/Strings.h"
#include "seams/UStringQt.h"
#include "support/PaneServices.h"

namespace {

using browser::STabColour;

// Settings hold their own string type, so a Qt string is converted before it is wrapped as a
// value.
plat::Value Text(const QString& text) { return plat::Value(seams::ToUString(text)); }

// A side's strip over real local panes: what the stored tabs opened, in order.
class FakeSide final : public TabSide {
public:
    // The arguments of one OpenTab call. The tests compare these to see what was asked for,
    // separately from what the panes then show.
    struct SOpened {
        bool first;
        bool local;
        QString title;
        QString path;
        std::optional<STabColour> colour;
    };

    // Builds the list anew from the three vectors at each call. The pane pointers in it stay owned
    // by this side, and at most one tab is marked as selected.
    std::vector<STab> Tabs() const override {
        std::vector<STab> tabs;
        for (std::size_t index = 0; index < panes.size(); ++index)
            tabs.push_back({panes[index].get(), titles[index], colours[index], int(index) == selected});
        return tabs;
    }
    // The first stored tab reuses the side's front pane if there is one; otherwise, and for later
    // tabs, a pane is added at the end. Title and colour are just recorded in opened, not put into
    // titles and colours. A remote tab gets its pane but no folder, since that is the job of the
    // connection.
    browser::NFileBrowser* OpenTab(bool first, bool local, const QString& title, const QString& path,
                                   std::optional<STabColour> colour) override {
        opened.push_back({first, local, title, path, colour});
        if (!first || panes.empty()) AddPane();
        browser::NFileBrowser* pane = first ? panes.front().get() : panes.back().get();
        if (local) pane->OpenLocalFolder(path.toStdString(), std::string());
        return pane;
    }
    void SelectTab(int index) override { selected = index; }

    // The order matters: the pane is set up, then shown to made, and only then given its folder,
    // so a hook set by made is in place before the folder opens. The returned reference stays good
    // when more panes are added, because the vector holds pointers to them.
    browser::NFileBrowser& AddPane(const QString& folder = QString(), const QString& title = QString(),
                                   STabColour colour = {}) {
        auto pane = std::make_unique<browser::NFileBrowser>(testsupport::PaneServices(owner, clock));
        pane->SetType(browser::kPaneLocal);
        pane->SetupBrowser(true);
        if (made) made(*pane);
        if (!folder.isEmpty()) pane->ShowLocalFolder(plat::FSSpec{1, folder.toStdString()});
        panes.push_back(std::move(pane));
        titles.push_back(title);
        colours.push_back(colour);
        return *panes.back();
    }

    // The owner and the clock are handed to the panes, so they are declared before them and
    // destroyed after them.
    testsupport::QuietPaneOwner owner;
    seams::ManualScheduler clock;
    // This and the next two vectors belong together by index; AddPane adds to the three at once.
    std::vector<std::unique_ptr<browser::NFileBrowser>> panes;
    std::vector<QString> titles;
    std::vector<STabColour> colours;
    std::vector<SOpened> opened;
    // -1 means that no tab has been selected yet.
    int selected = -1;
    // Each new pane, before it opens a folder (a view would attach here).
    std::function<void(browser::NFileBrowser&)> made;
};

class PaneTabsTest : public testing::Test {
protected:
    // A process may have just one QCoreApplication, so one is made only when none exists. Two
    // folders are created here; a test that needs a missing folder uses any other name.
    PaneTabsTest() {
        // Restored tabs read their folders on a worker; the result comes through the event loop.
        if (!QCoreApplication::instance()) fApp = std::make_unique<QCoreApplication>(fArgc, fArgv);
        EXPECT_TRUE(folder.isValid());
        for (const char* name : {"first", "second"}) QDir(folder.path()).mkdir(QString::fromLatin1(name));
    }
    // Stands in for the address book and the connection. The first function knows a single server
    // and returns nothing for any other address; the second one notes the pane, server and path
    // without connecting. Both capture the fixture, so the result must not outlive the test.
    PaneTabs TabsOf(FakeSide& side) {
        return PaneTabs(side, settings, seams::DefaultStrings(),
                        PaneTabs::Remote{[this](const std::string& uri) -> std::optional<CServerInfo> {
                                             if (uri != kKnownServer) return std::nullopt;
                                             CServerInfo record;
                                             record.name = "known";
                                             return record;
                                         },
                                         [this](browser::NFileBrowser& pane, const CServerInfo& record,
                                                const QString& path) {
                                             connected.push_back({&pane, QString::fromStdString(record.name.ToUTF8()), path});
                                         }});
    }
    QString Folder(const char* name) const { return folder.filePath(QString::fromLatin1(name)); }
    // The application refers to these for as long as it lives, so they are declared before fApp
    // and destroyed after it.
    int fArgc = 1;
    char fArg0[5] = "test";
    char* fArgv[2] = {fArg0, nullptr};
    std::unique_ptr<QCoreApplication> fApp;
    // One tab as it lies in the settings, with the type "L" for local or "R" for remote. Colour
    // and scroll point are left out, and the server is written only when one is given, so a remote
    // tab without a server can be made as well.
    static plat::Dictionary Tab(const char* type, const QString& path, bool selected, const char* server = nullptr) {
        plat::Dictionary tab;
        tab[PaneTabs::kTypeKey] = Text(QString::fromLatin1(type));
        tab[PaneTabs::kPathKey] = Text(path);
        tab[PaneTabs::kTitleKey] = Text(QStringLiteral("t"));
        tab[PaneTabs::kSelectedKey] = plat::Value(selected);
        if (server) tab[PaneTabs::kServerKey] = Text(QString::fromLatin1(server));
        return tab;
    }
    // Replaces whatever is stored under kKey. The tabs are taken by value so that they can be
    // moved into the array.
    void Store(std::vector<plat::Dictionary> tabs) {
        plat::Array array;
        for (auto& tab : tabs) array.push_back(plat::Value(std::move(tab)));
        settings.setValue(kKey, plat::Value(std::move(array)));
    }

    static constexpr const char* kKey = "TabL1";
    static constexpr const char* kKnownServer = "x-ostrel-ab://server/1";
    struct SConnected {
        browser::NFileBrowser* pane;
        QString server;
        QString path;
    };
    testsupport::TempHome home;
    QTemporaryDir folder;
    seams::FakeSettings settings;
    std::vector<SConnected> connected;
};

// A round trip through two separate sides: the first one is stored, and a new empty one is filled
// from the settings. The stored form is checked in between, so that an error made alike in writing
// and reading would still be noticed.
TEST_F(PaneTabsTest, EveryTabIsStoredLeftToRightAndComesBackWithItsFolderColourAndSelection) {
    FakeSide side;
    side.AddPane(Folder("first"), "first", {0.0, 0.35, 1.0});
    side.AddPane(Folder("second"), "second", {1.0, 0.43, 0.0});
    side.selected = 1;
    TabsOf(side).StoreTabsToPrefsAs(kKey);

    const plat::Array* stored = settings.value(kKey).AsArray();
    ASSERT_NE(stored, nullptr);
    ASSERT_EQ(stored->size(), 2u);
    const plat::Dictionary& second = *(*stored)[1].AsDictionary();
    EXPECT_EQ(second.at(PaneTabs::kTypeKey).AsString()->ToUTF8(), "L");
    EXPECT_EQ(second.at(PaneTabs::kPathKey).AsString()->ToUTF8(), Folder("second").toStdString());
    EXPECT_EQ(second.at(PaneTabs::kTitleKey).AsString()->ToUTF8(), "second");
    EXPECT_EQ(*second.at(PaneTabs::kRedKey).AsReal(), 1.0);
    // Compared exactly, so the colour has to pass through the settings without rounding.
    EXPECT_EQ(*second.at(PaneTabs::kGreenKey).AsReal(), 0.43);
    EXPECT_TRUE(*second.at(PaneTabs::kSelectedKey).AsBool());
    EXPECT_FALSE(*(*stored)[0].AsDictionary()->at(PaneTabs::kSelectedKey).AsBool());

    FakeSide restored;
    EXPECT_TRUE(TabsOf(restored).LoadTabsFromPrefs(kKey));
    ASSERT_EQ(restored.panes.size(), 2u);
    ASSERT_EQ(restored.opened.size(), 2u);
    // The folders are read on a worker, so the panes' current folders can be compared only after
    // this wait.
    ASSERT_TRUE(testsupport::WaitForLocalFolders({restored.panes[0].get(), restored.panes[1].get()}));
    EXPECT_TRUE(restored.opened[0].first);
    EXPECT_FALSE(restored.opened[1].first);
    EXPECT_EQ(restored.panes[0]->CurrentDirSpec().path, Folder("first").toStdString());
    EXPECT_EQ(restored.panes[1]->CurrentDirSpec().path, Folder("second").toStdString());
    EXPECT_EQ(restored.opened[1].colour, (STabColour{1.0, 0.43, 0.0}));
    EXPECT_EQ(restored.selected, 1);
}

// Three cases hold nothing that can be opened, and there the load returns false and one local tab
// at the home folder appears. In the last two the server is known; the load then returns true and
// exactly one connection is asked for.
TEST_F(PaneTabsTest, RemoteTabsComeBackOnlyWithAServerTheAddressBookStillHas) {
    const struct {
        const char* name;
        std::vector<plat::Dictionary> stored;
        std::size_t opened;
        std::size_t connections;
        bool homeTab;  // nothing usable: the one tab at the home folder
    } cases[] = {
        {"no server", {Tab("R", "/pub", true)}, 1, 0, true},
        {"server gone", {Tab("R", "/pub", true, "x-ostrel-ab://server/9")}, 1, 0, true},
        {"unknown type", {Tab("X", "/", true)}, 1, 0, true},
        {"known server", {Tab("R", "/pub", true, kKnownServer)}, 1, 1, false},
        {"local then remote", {Tab("L", Folder("first"), false), Tab("R", "/pub", true, kKnownServer)}, 2, 1, false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        // The list belongs to the fixture and would otherwise keep the connection of the case
        // before.
        connected.clear();
        Store(each.stored);
        FakeSide side;
        EXPECT_EQ(TabsOf(side).LoadTabsFromPrefs(kKey), !each.homeTab);
        ASSERT_EQ(side.opened.size(), each.opened);
        ASSERT_EQ(connected.size(), each.connections);
        if (each.homeTab) {
            EXPECT_TRUE(side.opened[0].local);
            EXPECT_EQ(side.opened[0].path, QDir::homePath());
        }
        if (each.connections) {
            // The remote tab's own pane connects, and opens the stored folder after its log-in.
            EXPECT_EQ(connected[0].pane, side.panes.back().get());
            EXPECT_EQ(connected[0].server, QString("known"));
            EXPECT_EQ(connected[0].path, QString("/pub"));
            EXPECT_FALSE(side.opened.back().local);
            // In both cases with a connection the remote tab is the last one and is stored as
            // selected: 1 tab gives index 0, 2 tabs give index 1.
            EXPECT_EQ(side.selected, int(each.opened) - 1);
        }
    }
}

// Tabs 0 and 2 are both stored as selected, and index 2 is the one that stays. The middle tab's
// folder doesn't exist; the tab is kept and opened at the home folder, so the tabs after it don't
// change places.
TEST_F(PaneTabsTest, TheLastTabStoredAsSelectedWinsAndAGoneFolderOpensTheHomeFolder) {
    Store({Tab("L", Folder("first"), true), Tab("L", Folder("gone"), false), Tab("L", Folder("second"), true)});
    FakeSide side;
    EXPECT_TRUE(TabsOf(side).LoadTabsFromPrefs(kKey));
    ASSERT_EQ(side.panes.size(), 3u);
    EXPECT_EQ(side.selected, 2);
    EXPECT_EQ(side.opened[1].path, QDir::homePath());
}

// Storing a side with no tabs must not overwrite the settings with an empty list: the one tab
// stored before is still there. The second half loads a key that was never written and gets the
// same home tab as for unusable entries.
TEST_F(PaneTabsTest, ASideWithoutTabsLeavesWhatWasStored) {
    Store({Tab("L", Folder("first"), true)});
    FakeSide empty;
    TabsOf(empty).StoreTabsToPrefsAs(kKey);
    ASSERT_NE(settings.value(kKey).AsArray(), nullptr);
    EXPECT_EQ(settings.value(kKey).AsArray()->size(), 1u);
    // Nothing stored at all: the home tab.
    FakeSide side;
    EXPECT_FALSE(TabsOf(side).LoadTabsFromPrefs("TabL7"));
    ASSERT_EQ(side.opened.size(), 1u);
    EXPECT_EQ(side.opened[0].path, QDir::homePath());
}

// A local tab's stored scroll point goes to its reopened pane's view; one
// that no scroll bar can have (a damaged file) is left out.
TEST_F(PaneTabsTest, ALocalTabsScrollPointGoesBackToItsViewUnlessItIsDamaged) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // In each case handed is the point that the view should receive. An empty value means that the
    // view isn't called at all, which differs from being sent to (0, 0) as in "the top".
    const struct {
        const char* what;
        std::optional<double> x, y;
        std::optional<QPoint> handed;
    } cases[] = {
        {"a point", 3.0, 120.0, QPoint(3, 120)},
        {"the top", 0.0, 0.0, QPoint(0, 0)},
        {"none stored", std::nullopt, std::nullopt, std::nullopt},
        {"only one half", std::nullopt, 40.0, std::nullopt},
        {"not a number", 0.0, nan, std::nullopt},
        {"negative", -4.0, 10.0, std::nullopt},
        {"far too large", 0.0, 1e12, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        plat::Dictionary tab = Tab("L", Folder("first"), true);
        // A missing half is left out of the stored tab altogether, which is how "none stored" and
        // "only one half" differ from a stored 0.
        if (c.x) tab[PaneTabs::kScrollXKey] = plat::Value(*c.x);
        if (c.y) tab[PaneTabs::kScrollYKey] = plat::Value(*c.y);
        Store({tab});
        std::optional<QPoint> handed;
        FakeSide side;
        // The view's functions have to be attached before the tab opens its folder, so this goes
        // through made, which AddPane calls at that moment. Of the three functions only the last
        // one records, as it receives the point to scroll to.
        side.made = [&](browser::NFileBrowser& pane) {
            pane.SetScrollAccess([] { return QPoint(); }, [](QPoint) {}, [&](QPoint point) { handed = point; });
        };
        // A damaged scroll point costs just the point: the tab itself still has to load.
        ASSERT_TRUE(TabsOf(side).LoadTabsFromPrefs(kKey));
        EXPECT_EQ(handed, c.handed);
    }
}

}  // namespace
