// The window-side helpers: labels from keys, the program's name, progress
// indicators, menu items by tag, named images and sounds, server pop-ups.
#include "services/ui/AppHelpUi.h"

#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>

#include <fstream>

#include "GuiTest.h"
#include "services/AppVersion.h"
#include "services/ui/SheetParts.h"
#include "services/ui/ServerPopups.h"

namespace {

using guitest::GuiTest;

// A label is chosen by the tag that SetTag gave it, while tag 0 means the window's own title. The
// key lookups replace whatever text the control had.
TEST_F(GuiTest, LabelsTakeTheirKeysTextAndTheProgramsName) {
    QPushButton button(window);
    AppHelpUi::SetPushButtonTextRes(&button, "BtnRetry");
    EXPECT_EQ(button.text(), "Retry");
    QLabel label(window);
    AppHelpUi::SetStaticTextFromResource(&label, "MsgDisksView");
    EXPECT_EQ(label.text(), "Disks");
    // The placeholder stands twice in the text, so replacing just the first one would fail the
    // check below.
    label.setText("Welcome to #AppName, #AppName!");
    // The tag must be set before InsertAppNameWindow runs, since 7 is all that leads that call
    // from the window to this label.
    SheetParts::SetTag(&label, 7);
    AppHelpUi::InsertAppNameWindow(window, 7);
    EXPECT_EQ(label.text(), "Welcome to Ostrel, Ostrel!");
    window->setWindowTitle("About #AppName");
    AppHelpUi::InsertAppNameWindow(window, 0);
    EXPECT_EQ(window->windowTitle(), "About Ostrel");
}

TEST_F(GuiTest, ProgressIndicatorsStartAtZeroAndHideWhenStopped) {
    QProgressBar bar(window);
    // The bar begins at 40 and hidden, so StartProgress has to do both of its jobs, the reset to 0
    // and the showing, for the checks to pass.
    bar.setValue(40);
    bar.hide();
    AppHelpUi::StartProgress(&bar);
    EXPECT_EQ(bar.value(), 0);
    // isHidden tells whether the widget itself was hidden, whatever its parents' state, so it
    // suits a bar inside another widget better than isVisible.
    EXPECT_FALSE(bar.isHidden());
    AppHelpUi::StopProgress(&bar);
    EXPECT_TRUE(bar.isHidden());
}

// The lookup takes an item's tag and then the tag of the submenu it sits in. An item tag need not
// be unique across the menu bar, but the pair has to be.
TEST_F(GuiTest, MenuItemsAreFoundByTagInTheirParentsSubmenu) {
    QMenuBar bar;
    QMenu* file = bar.addMenu("File");
    AppHelpUi::SetMenuTag(file->menuAction(), 1);
    QMenu* edit = bar.addMenu("Edit");
    AppHelpUi::SetMenuTag(edit->menuAction(), 2);
    QAction* open = file->addAction("Open");
    AppHelpUi::SetMenuTag(open, 10);
    QAction* copy = edit->addAction("Copy");
    // Copy gets the same tag 10 as Open. Tag 10 under parent 2 must therefore give Copy, and under
    // parent 1 Open.
    AppHelpUi::SetMenuTag(copy, 10);
    EXPECT_EQ(AppHelpUi::GetMenuItemForTag(&bar, 10, 2), copy);
    EXPECT_EQ(AppHelpUi::GetMenuItemForTag(&bar, 10, 1), open);
    EXPECT_EQ(AppHelpUi::GetMenuItemForTag(&bar, 11, 1), nullptr);
    // The last argument is a text key, so this call sets the item's label as well as its icon:
    // "Open" becomes "Browse…".
    AppHelpUi::SetMenuIconForType(open, 0x666f6c64 /* 'fold' */, "BtnBrowse");
    EXPECT_FALSE(open->icon().isNull());
    EXPECT_EQ(open->text(), "Browse…");
    AppHelpUi::SetMenuIconFromOutsideFile(open, "/no/such/image.png");
    EXPECT_FALSE(open->icon().isNull()) << "an unreadable file leaves the icon";
}

// An unknown name gives an empty theme name and no localized image, yet NamedIcon still returns an
// icon that can be drawn. Callers that need to know whether an image exists must therefore not ask
// NamedIcon.
TEST_F(GuiTest, NamedImagesAlwaysGiveAnIcon) {
    EXPECT_EQ(AppHelpUi::ThemeIconNameFor("Aconnect"), "network-connect");
    EXPECT_EQ(AppHelpUi::ThemeIconNameFor("NoSuchImage"), "");
    EXPECT_FALSE(AppHelpUi::NamedIcon("Aconnect").isNull());
    EXPECT_FALSE(AppHelpUi::NamedIcon("NoSuchImage").isNull()) << "a drawn stand-in";
    EXPECT_FALSE(AppHelpUi::LocalizedImage("NoSuchImage"));
}

// The variant is written back into the button's image name properties, so a later switch starts
// from the changed names. With true, "M_up_on" swaps its prefix and becomes "5_up_on", while
// "connect_off" has no such prefix and gets "5_" put in front. With false, "5_up_on" returns to
// "M_up_on".
TEST_F(GuiTest, ThemeButtonsShowTheVariantOfTheirImageName) {
    QPushButton button(window);
    button.setProperty(AppHelpUi::kImageNameProperty, "M_up_on");
    button.setProperty(AppHelpUi::kAlternateImageNameProperty, "connect_off");
    AppHelpUi::SetThemeButtonFromButton(&button, true);
    EXPECT_EQ(button.property(AppHelpUi::kImageNameProperty).toString(), "5_up_on");
    EXPECT_EQ(button.property(AppHelpUi::kAlternateImageNameProperty).toString(), "5_connect_off");
    EXPECT_FALSE(button.icon().isNull());
    AppHelpUi::SetThemeButtonFromButton(&button, false);
    EXPECT_EQ(button.property(AppHelpUi::kImageNameProperty).toString(), "M_up_on");
}

// Both version keys answer with the same AppVersion() text. A key outside the supported ones gives
// an empty result instead of an empty string.
TEST(BoundleInfo, NameAndVersionOnly) {
    EXPECT_EQ(AppHelpUi::BoundleInfoFor("CFBundleName"), "Ostrel");
    EXPECT_EQ(AppHelpUi::BoundleInfoFor("CFBundleShortVersionString"), QString::fromLatin1(AppVersion()));
    EXPECT_EQ(AppHelpUi::BoundleInfoFor("CFBundleVersion"), QString::fromLatin1(AppVersion()));
    EXPECT_FALSE(AppHelpUi::BoundleInfoFor("NSPrincipalClass"));
}

TEST(SystemSounds, ListsTheFolderWithoutHiddenFiles) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Each file holds a single letter and no sound data, so the listing has to go by file names
    // alone. The name with a leading dot must be left out, which leaves two of the three.
    for (const char* name : {"bell.oga", "message-new-instant.oga", ".hidden.oga"})
        std::ofstream(folder.filePath(name).toStdString()) << "x";
    const std::vector<AppHelpUi::SystemSound> sounds = AppHelpUi::SystemSounds(folder.path());
    ASSERT_EQ(sounds.size(), 2u);
    // The shown name drops the suffix, turns hyphens into spaces and raises the first letter:
    // "message-new-instant.oga" reads "Message new instant". The path keeps the file's real name.
    EXPECT_EQ(sounds[0].name, "Bell");
    EXPECT_EQ(sounds[1].name, "Message new instant");
    EXPECT_TRUE(sounds[1].path.endsWith("message-new-instant.oga"));
}

// Serves the menus from a plain vector that the test changes between two fills. Group and server
// indexes are not checked, so a caller has to stay below groupCount() and serverCount().
class FakeServers final : public ServerMenuSource {
public:
    struct Group {
        QString name;
        std::vector<ServerMenuItem> servers;
    };
    int groupCount() const override { return int(groups.size()); }
    QString groupName(int group) const override { return groups[group].name; }
    int serverCount(int group) const override { return int(groups[group].servers.size()); }
    ServerMenuItem server(int group, int index) const override { return groups[group].servers[index]; }
    // Searches the groups in order and returns a copy of the first server with this URI. An
    // unknown URI gives nullopt.
    std::optional<ServerMenuItem> serverForURI(const QString& uri) const override {
        for (const Group& g : groups)
            for (const ServerMenuItem& s : g.servers)
                if (s.objectURI == uri) return s;
        return std::nullopt;
    }
    std::vector<Group> groups;
};

// One group is listed as its servers, several groups as submenus. In both forms a triggered server
// becomes the button's text and represented object.
TEST_F(GuiTest, ServerPopupsListServersOrGroupsAndShowTheChosenServer) {
    FakeServers servers;
    servers.groups = {{"Work", {{"build", 0, "ab://1"}, {"files", 1, "ab://2"}}}};
    QPushButton popup(window);
    std::vector<QString> chosen;
    ServerPopups::FillComboWithServerList(&popup, "Queue", servers, QString("ab://2"),
                                          [&](const ServerMenuItem& item) { chosen.push_back(item.name); });
    EXPECT_EQ(popup.text(), "files");
    QMenu* menu = popup.menu();
    ASSERT_NE(menu, nullptr);
    // FillMenu is given the menu but not the button, so the tie between the two that was made by
    // the call above has to outlive a refill.
    ServerPopups::FillMenu(menu, "Queue", servers);
    // The title is the given name plus a letter for the form in use: "S" when servers are listed
    // directly, "G" when groups are.
    EXPECT_EQ(menu->title(), "QueueS");
    ASSERT_EQ(menu->actions().size(), 2);
    menu->actions()[0]->trigger();
    EXPECT_EQ(popup.text(), "build");
    EXPECT_EQ(popup.property(ServerPopups::kRepresentedObject).toString(), "ab://1");
    EXPECT_EQ(chosen, std::vector<QString>{"build"});

    servers.groups.push_back({"Home", {{"nas", 4, "ab://3"}}});
    ServerPopups::FillMenu(menu, "Queue", servers);
    EXPECT_EQ(menu->title(), "QueueG");
    // The menu held two servers before and holds two groups now, so a refill must replace the old
    // entries; appending would give four.
    ASSERT_EQ(menu->actions().size(), 2);
    QMenu* home = menu->actions()[1]->menu();
    ASSERT_NE(home, nullptr);
    // No menu is opened in this test, so the signal is sent by hand. The group's servers are
    // expected in the submenu after it.
    emit home->aboutToShow();
    ASSERT_EQ(home->actions().size(), 1);
    home->actions()[0]->trigger();
    EXPECT_EQ(popup.text(), "nas");
    ServerPopups::ForgetAllForTesting();
}

}  // namespace
