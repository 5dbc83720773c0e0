// The window-side helpers every window uses: localized labels of buttons
// and texts, the program's name in texts, progress indicators, menu items
// with small icons, named images and the system's sounds.
#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QAbstractButton;
class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QProgressBar;
class QWidget;

namespace seams {
class Strings;
}

namespace AppHelpUi {

// The program's name as windows show it in place of "#AppName".
inline constexpr const char* kAppName = "Ostrel";
inline constexpr const char* kAppNamePlaceholder = "#AppName";
// Menu and button icons are this size (points).
inline constexpr int kSmallIconSize = 16;
// The property that holds a menu item's tag.
inline constexpr const char* kMenuTagProperty = "menuTag";

// A button's title becomes the key's localized text.
void SetPushButtonTextRes(QAbstractButton* button, const char* key, const seams::Strings* strings = nullptr);
// A label's text becomes the key's localized text.
void SetStaticTextFromResource(QLabel* label, const char* key, const seams::Strings* strings = nullptr);
// Replaces "#AppName" with the program's name in the text of the view
// tagged `tag` (the window's title for tag 0).
void InsertAppNameWindow(QWidget* window, int tag);

// Shows the indicator at 0 and lets it run; hides it again.
void StartProgress(QProgressBar* indicator);
void StopProgress(QProgressBar* indicator);

// Menu items by tag: the item tagged `tag` in the submenu of the menu-bar
// item tagged `parentTag`.
void SetMenuTag(QAction* item, int tag);
QAction* GetMenuItemForTag(QMenuBar* menuBar, int tag, int parentTag);
// Puts a small icon on a menu item and, when a key is given, its title.
// A null icon leaves the item's icon as it is.
void SetMenuIcon(QAction* item, const QIcon& icon, const char* titleKey = nullptr,
                 const seams::Strings* strings = nullptr);
// The same with the icon of a four-character file type code (none for 0).
void SetMenuIconForType(QAction* item, unsigned fileType, const char* titleKey = nullptr,
                        const seams::Strings* strings = nullptr);
// The same with an image file read from a path; nothing for an unreadable one.
void SetMenuIconFromOutsideFile(QAction* item, const QString& path, const char* titleKey = nullptr,
                                const seams::Strings* strings = nullptr);
// The icon the desktop shows for a file or folder.
void SetMenuIconForFile(QAction* item, const QString& path, const QString& title);

// The same for the item tagged `itemTag` in the menu-bar item tagged
// `parentTag`; false when there is no such item.
bool SetMainMenuIcon(QMenuBar* menuBar, const QIcon& icon, const char* titleKey, int itemTag, int parentTag,
                     const seams::Strings* strings = nullptr);

// Toolbar buttons keep the names of their images (the property below, and
// the alternate image's for the pressed state); the theme rule of
// NAppHelp::ThemeButtonFileName picks the variant to show.
inline constexpr const char* kImageNameProperty = "imageName";
inline constexpr const char* kAlternateImageNameProperty = "alternateImageName";
void SetThemeButtonFromButton(QAbstractButton* button, bool reducedSet = true);

// The program's own facts that windows show ("CFBundleName" is the name,
// "CFBundleShortVersionString" the version); nothing for other keys.
std::optional<QString> BoundleInfoFor(const QString& key);
// The folder the program runs from.
QString GetMySystemPath();
// Empties the clipboard.
void EmptyPasteboard();

// The theme icon name that stands for one of the program's image names
// ("Aconnect", "LinkArrow", "srvgrp", ...); empty for an unknown name.
QString ThemeIconNameFor(const QString& imageName);
// The image of that name: the theme's icon, else a drawn stand-in, so a
// window never shows an empty place.
QIcon NamedIcon(const QString& imageName);
// The icon of a four-character file type code ('fold', 'TEXT', ...).
QIcon IconForFileType(unsigned fileType);
// An image from the resource folder named `name` + ".tif", else ".png".
std::optional<QIcon> LocalizedImage(const QString& name);

struct SystemSound {
    QString name;  // what the user reads
    QString path;
};
// The desktop's sounds (freedesktop sound theme), hidden files skipped.
std::vector<SystemSound> SystemSounds(const QString& folder = QString());

}  // namespace AppHelpUi
