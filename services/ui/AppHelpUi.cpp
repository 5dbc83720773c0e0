/*
 * Puts localized texts and small icons on widgets and menu items, and skips a null widget or item.
 * A text key is resolved through StringsOr, with the caller's strings or the default ones. An
 * image name is looked up in the desktop's icon theme, then in the resource folder, and at last
 * becomes a drawn mark; file type codes have their own table and end at a generic file icon. Menu
 * tags and button image names live on the Qt objects as dynamic properties, where later calls find
 * them. The icon theme is settled once per process, at the first lookup by name or type.
 */
#include "services/ui/AppHelpUi.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QAction>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QStandardPaths>
#include <QWidget>

#include "seams/Strings.h"
#include "platform/StringTable.h"
#include "services/AppVersion.h"
#include "services/NAppHelp.h"
#include "services/ui/SheetParts.h"

namespace AppHelpUi {

namespace {

constexpr const char* kSoundFolder = "/usr/share/sounds/freedesktop/stereo";
// Image names carry a two-character variant prefix ("M_", "I_", "5_").
constexpr qsizetype kVariantPrefixLength = 2;

// Lets every public function take null for "the default strings", so the callers below need no
// test of their own.
const seams::Strings& StringsOr(const seams::Strings* strings) {
    return strings ? *strings : seams::DefaultStrings();
}

// Packs four characters with the first in the highest byte: "fold" gives 0x666F6C64. The parameter
// type accepts only literals of exactly four characters, which is why "ZIP " keeps its trailing
// space. The casts to an unsigned byte stop a character above 127 from spreading its sign bit over
// the others.
constexpr unsigned FourCC(const char (&code)[5]) {
    return unsigned(std::uint8_t(code[0])) << 24 | unsigned(std::uint8_t(code[1])) << 16 |
           unsigned(std::uint8_t(code[2])) << 8 | unsigned(std::uint8_t(code[3]));
}

// Several image names may share one theme icon, but an image name should occur once, since the
// lookup stops at its first match.
struct NamedImage {
    const char* imageName;
    const char* themeName;
};

// The program's image names and the freedesktop icons that stand for them.
constexpr NamedImage kNamedImages[] = {
    {"Aconnect", "network-connect"},     {"Adisconnect", "network-disconnect"},
    {"LinkArrow", "emblem-symbolic-link"}, {"srvgrp", "folder-remote"},
    {"ftp", "network-server"},          {"sftp", "network-server"},
    {"ssl", "channel-secure"},          {"StdSrvIcn", "network-server"},
    {"StdWebDavIcn", "folder-remote"},  {"StdiDiskIcn", "folder-remote"},
    {"StdAmazonS3Icn", "folder-remote"}, {"StdYouTubeIcn", "video-x-generic"},
    {"PABServer", "x-office-address-book"}, {"favourites_on", "starred"},
    {"favourites_off", "non-starred"},  {"up_on", "go-up"},
    {"up_off", "go-up"},                {"connect_on", "network-connect"},
    {"connect_off", "network-offline"}, {"tabClose", "window-close"},
    {"tabArL", "go-previous"},          {"tabArR", "go-next"},
    {"tabDropDown", "go-down"},         {"stop", "process-stop"},
    {"refresh", "view-refresh"},        {"trash", "user-trash"},
    // The document window's toolbar, status strip and path selector.
    {"toolAB", "x-office-address-book"}, {"toolStop", "process-stop"},
    {"toolRefresh", "view-refresh"},    {"toolCopy", "edit-copy"},
    {"toolNewfolder", "folder-new"},    {"toolCalc", "accessories-calculator"},
    {"toolView", "document-print-preview"}, {"toolDelete", "edit-delete"},
    {"toolFind", "edit-find"},          {"toolEdit", "accessories-text-editor"},
    {"toolInfo", "dialog-information"}, {"toolSynchro", "emblem-synchronizing"},
    {"toolQuick", "go-jump"},           {"toolBurn", "media-optical"},
    {"toolDisc", "network-wired-disconnected"}, {"toolMail", "mail-send"},
    {"mainStop", "process-stop"},       {"mainDisc", "network-wired-disconnected"},
    {"Aklepsydra", "appointment-soon"}, {"comp", "computer"},
    {"PVToggle", "image-x-generic"},    {"ABToggle", "x-office-address-book"},
    {"fldr", "folder"},
    // The transfer queue's rows and context menu.
    {"tmwait", "appointment-soon"},     {"tmconnect", "network-transmit-receive"},
    {"tmarrow_down", "go-down"},        {"tmarrow_up", "go-up"},
    {"tmcount", "view-refresh"},        {"tmfinished", "emblem-default"},
    {"tmwarning", "dialog-warning"},    {"tmpause", "media-playback-pause"},
    {"tmerror", "dialog-error"},        {"Mtrace", "utilities-terminal"},
    {"Sdelete", "edit-delete"},         {"NSStopProgressTemplate", "process-stop"},
    {"NSRefreshTemplate", "view-refresh"},
};

// Pairs a packed code, as FourCC builds it, with the theme icon that shows it.
struct TypeIcon {
    unsigned type;
    const char* themeName;
};

constexpr TypeIcon kTypeIcons[] = {
    {FourCC("fold"), "folder"},          {FourCC("APPL"), "application-x-executable"},
    {FourCC("TEXT"), "text-x-generic"},  {FourCC("disk"), "drive-harddisk"},
    {FourCC("srvr"), "network-server"},  {FourCC("trsh"), "user-trash"},
    {FourCC("ZIP "), "package-x-generic"}, {FourCC("caut"), "dialog-warning"},
    {FourCC("stop"), "dialog-error"},    {FourCC("note"), "dialog-information"},
};

// A small round mark with the name's first letter, for images the theme
// does not have.
QIcon DrawnStandIn(const QString& name) {
    // The pixmap must be made transparent before painting, as a new one has undefined content and
    // the corners around the circle are never painted.
    QPixmap pixmap(kSmallIconSize, kSmallIconSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x5b, 0x7f, 0xa6));
    painter.setPen(Qt::NoPen);
    // One pixel stays free on each side for the smoothed edge: at size 16 the circle is 14 wide
    // and the letter below is 10 pixels high.
    painter.drawEllipse(1, 1, kSmallIconSize - 2, kSmallIconSize - 2);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(kSmallIconSize - 6);
    font.setBold(true);
    painter.setFont(font);
    // An empty name draws no letter and leaves the plain circle.
    painter.drawText(pixmap.rect(), Qt::AlignCenter, name.left(1).toUpper());
    return QIcon(pixmap);
}

// Reduces an icon to a single pixmap at menu size, so a large image file does not reach the menu
// in full; the icon's other sizes and states are dropped.
QIcon Small(const QIcon& icon) { return QIcon(icon.pixmap(kSmallIconSize, kSmallIconSize)); }

// A null key means "keep the present title". The item itself must not be null; the callers test it
// first.
void SetTitle(QAction* item, const char* titleKey, const seams::Strings* strings) {
    if (titleKey) item->setText(StringsOr(strings).Localized(titleKey));
}

}  // namespace

void SetPushButtonTextRes(QAbstractButton* button, const char* key, const seams::Strings* strings) {
    if (button && key) button->setText(StringsOr(strings).Localized(key));
}

void SetStaticTextFromResource(QLabel* label, const char* key, const seams::Strings* strings) {
    if (label && key) label->setText(StringsOr(strings).Localized(key));
}

void InsertAppNameWindow(QWidget* window, int tag) {
    if (!window) return;
    const QString name = QString::fromLatin1(kAppName);
    const QString placeholder = QString::fromLatin1(kAppNamePlaceholder);
    // Tag 0 stands for the window itself and is handled before the search, so a view tagged 0
    // cannot be reached here. Repeating the call is harmless, because the placeholder is gone
    // after the first replacement.
    if (tag == 0) {
        window->setWindowTitle(window->windowTitle().replace(placeholder, name));
        return;
    }
    QWidget* view = SheetParts::FindTagged(window, tag);
    // qobject_cast gives null for a null view as well as for another class, so a view that is
    // neither label, button nor line edit is left unchanged.
    if (auto* label = qobject_cast<QLabel*>(view)) label->setText(label->text().replace(placeholder, name));
    else if (auto* button = qobject_cast<QAbstractButton*>(view))
        button->setText(button->text().replace(placeholder, name));
    else if (auto* field = qobject_cast<QLineEdit*>(view))
        field->setText(field->text().replace(placeholder, name));
}

void StartProgress(QProgressBar* indicator) {
    if (!indicator) return;
    // Reset before showing, so the value left by the last run is not seen. A bar whose range is 0
    // to 0 shows Qt's busy animation instead of a value.
    indicator->setValue(indicator->minimum());
    indicator->show();
}

void StopProgress(QProgressBar* indicator) {
    // The value stays as it was; the next StartProgress resets it.
    if (indicator) indicator->hide();
}

void SetMenuTag(QAction* item, int tag) {
    if (item) item->setProperty(kMenuTagProperty, tag);
}

// Searches two levels only: the bar's own items for the parent, then the direct entries of its
// menu. If several parents carry the same tag, the search goes on through them until an entry
// matches.
QAction* GetMenuItemForTag(QMenuBar* menuBar, int tag, int parentTag) {
    if (!menuBar) return nullptr;
    for (QAction* top : menuBar->actions()) {
        if (top->property(kMenuTagProperty).toInt() != parentTag || !top->menu()) continue;
        // A missing property converts to 0, so without the isValid test a search for tag 0 would
        // return the first separator or untagged entry.
        for (QAction* item : top->menu()->actions())
            if (item->property(kMenuTagProperty).isValid() && item->property(kMenuTagProperty).toInt() == tag)
                return item;
    }
    return nullptr;
}

void SetMenuIcon(QAction* item, const QIcon& icon, const char* titleKey, const seams::Strings* strings) {
    if (!item) return;
    if (!icon.isNull()) item->setIcon(Small(icon));
    SetTitle(item, titleKey, strings);
}

void SetMenuIconForType(QAction* item, unsigned fileType, const char* titleKey, const seams::Strings* strings) {
    if (!item) return;
    // Type 0 removes the icon, unlike a null icon given to SetMenuIcon, which keeps the old one.
    item->setIcon(fileType == 0 ? QIcon() : Small(IconForFileType(fileType)));
    SetTitle(item, titleKey, strings);
}

void SetMenuIconFromOutsideFile(QAction* item, const QString& path, const char* titleKey,
                                const seams::Strings* strings) {
    if (!item) return;
    const QPixmap image(path);
    // An unreadable file gives a null pixmap and the old icon stays, yet the title below is still
    // set.
    if (!image.isNull()) item->setIcon(Small(QIcon(image)));
    SetTitle(item, titleKey, strings);
}

void SetMenuIconForFile(QAction* item, const QString& path, const QString& title) {
    if (!item) return;
    // An empty path clears the icon. The title is shown as given here; it is not a key to be
    // localized.
    item->setIcon(path.isEmpty() ? QIcon() : Small(QFileIconProvider().icon(QFileInfo(path))));
    item->setText(title);
}

bool SetMainMenuIcon(QMenuBar* menuBar, const QIcon& icon, const char* titleKey, int itemTag, int parentTag,
                     const seams::Strings* strings) {
    // A null menu bar ends in false too, as the search then finds nothing. True says that the item
    // exists, not that its icon changed: a null icon still leaves that alone.
    QAction* item = GetMenuItemForTag(menuBar, itemTag, parentTag);
    if (!item) return false;
    SetMenuIcon(item, icon, titleKey, strings);
    return true;
}

namespace {

// The image name without its variant prefix.
QString BaseImageName(const QString& name) {
    // "M_trash" becomes "trash", while "trash" stays whole because its second character is no
    // underscore. The length is tested first, so name[1] is never read from a shorter name.
    if (name.size() >= kVariantPrefixLength && name[1] == u'_') return name.mid(kVariantPrefixLength);
    return name;
}

// Strips the old prefix before the theme rule is applied, so a name that was already converted
// does not collect a second one.
QString ThemeVariant(const QString& stored, bool reducedSet) {
    return QString::fromStdString(NAppHelp::ThemeButtonFileName(BaseImageName(stored).toStdString(), reducedSet));
}

}  // namespace

// The chosen variant is written back to the button's properties, so these name what is shown now.
// A later call, perhaps with another reducedSet, starts again from the bare name.
void SetThemeButtonFromButton(QAbstractButton* button, bool reducedSet) {
    if (!button) return;
    const QString image = button->property(kImageNameProperty).toString();
    const QString alternate = button->property(kAlternateImageNameProperty).toString();
    QIcon icon;
    if (!image.isEmpty()) {
        const QString shown = ThemeVariant(image, reducedSet);
        button->setProperty(kImageNameProperty, shown);
        // The prefix is removed again because the icon tables know bare names only. This pixmap
        // serves the Off state and the alternate one below the On state, which Qt shows for a
        // checked button; both share one QIcon.
        icon.addPixmap(NamedIcon(BaseImageName(shown)).pixmap(kSmallIconSize), QIcon::Normal, QIcon::Off);
    }
    if (!alternate.isEmpty()) {
        const QString shown = ThemeVariant(alternate, reducedSet);
        button->setProperty(kAlternateImageNameProperty, shown);
        icon.addPixmap(NamedIcon(BaseImageName(shown)).pixmap(kSmallIconSize), QIcon::Normal, QIcon::On);
    }
    // A button with neither name keeps the icon it had.
    if (!icon.isNull()) button->setIcon(icon);
}

std::optional<QString> BoundleInfoFor(const QString& key) {
    if (key == QLatin1String("CFBundleName")) return QString::fromLatin1(kAppName);
    // Both version keys give the same text; no separate build number is kept.
    if (key == QLatin1String("CFBundleShortVersionString") || key == QLatin1String("CFBundleVersion"))
        return QString::fromLatin1(AppVersion());
    return std::nullopt;
}

// Qt knows this folder only once the application object exists; before that the result is empty.
QString GetMySystemPath() { return QCoreApplication::applicationDirPath(); }

void EmptyPasteboard() {
    // Only a GUI application has a clipboard. The cast fails for a console program and for a
    // missing application object, and the call then does nothing.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) QGuiApplication::clipboard()->clear();
}

QString ThemeIconNameFor(const QString& imageName) {
    // The comparison is exact and case-sensitive, and the table holds no variant prefixes, so
    // callers pass names through BaseImageName first where a prefix may occur.
    for (const NamedImage& entry : kNamedImages)
        if (imageName == QLatin1String(entry.imageName)) return QString::fromLatin1(entry.themeName);
    return {};
}

namespace {

// Where no desktop names an icon theme (the offscreen platform, a bare X
// server or window manager, where Qt falls back to "hicolor", which holds
// almost no icons) the one the dependency script installs stands in, looked
// up in the XDG data folders.
constexpr const char* kStandInIconTheme = "Adwaita";
constexpr const char* kBareFallbackTheme = "hicolor";
// An icon every real theme has.
constexpr const char* kProbeIcon = "folder";

void EnsureIconTheme() {
    // The initializer of a static local runs once, even with several threads, so the theme is
    // chosen at the first call and later calls cost almost nothing. The stored value itself has no
    // meaning.
    static const bool once = [] {
        const QString current = QIcon::themeName();
        // A theme named by the desktop is kept, even if it lacks some of the icons asked for
        // later.
        if (!current.isEmpty() && current != QLatin1String(kBareFallbackTheme)) return true;
        if (!current.isEmpty() && QIcon::hasThemeIcon(QString::fromLatin1(kProbeIcon))) return true;
        QStringList paths = QIcon::themeSearchPaths();
        for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
            const QString icons = folder + QLatin1String("/icons");
            // Folders are added behind the existing search paths, so those keep their precedence,
            // and one already listed is not added twice. A data folder "/usr/share" contributes
            // "/usr/share/icons".
            if (!paths.contains(icons)) paths << icons;
        }
        QIcon::setThemeSearchPaths(paths);
        QIcon::setThemeName(QString::fromLatin1(kStandInIconTheme));
        return true;
    }();
    (void)once;
}

}  // namespace

QIcon NamedIcon(const QString& imageName) {
    EnsureIconTheme();
    const QString themeName = ThemeIconNameFor(imageName);
    // Tested first because fromTheme gives a null icon for a name the theme lacks, which would end
    // the search with an empty picture.
    if (!themeName.isEmpty() && QIcon::hasThemeIcon(themeName)) return QIcon::fromTheme(themeName);
    // The resource folder is searched by the program's own image name, not the theme's, so an
    // image missing from the table can still be found there.
    if (std::optional<QIcon> own = LocalizedImage(imageName)) return *own;
    return DrawnStandIn(imageName);
}

QIcon IconForFileType(unsigned fileType) {
    EnsureIconTheme();
    for (const TypeIcon& entry : kTypeIcons) {
        if (entry.type != fileType) continue;
        const QString name = QString::fromLatin1(entry.themeName);
        if (QIcon::hasThemeIcon(name)) return QIcon::fromTheme(name);
        // The codes in the table are unique, so once the theme lacks this one's icon no later
        // entry can help. The generic file icon then serves, as it does for an unknown code.
        break;
    }
    return QFileIconProvider().icon(QFileIconProvider::File);
}

std::optional<QIcon> LocalizedImage(const QString& name) {
    const QDir resources(QString::fromStdString(plat::ResourceDir()));
    // The order sets the preference: a ".png" is used only if the ".tif" is absent or cannot be
    // decoded, for instance where Qt has no TIFF plugin.
    for (const char* extension : {".tif", ".png"}) {
        const QString path = resources.filePath(name + QLatin1String(extension));
        const QPixmap image(path);
        if (!image.isNull()) return QIcon(image);
    }
    return std::nullopt;
}

std::vector<SystemSound> SystemSounds(const QString& folder) {
    // A folder that does not exist lists no entries, so the result is an empty vector and not an
    // error.
    const QDir dir(folder.isEmpty() ? QString::fromLatin1(kSoundFolder) : folder);
    std::vector<SystemSound> sounds;
    // Hidden entries are left out by the filter's default.
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Files, QDir::Name)) {
        // Only the last extension is cut and hyphens become spaces: "message-new-instant.oga" is
        // shown as "Message new instant". Files are not filtered by type, and two that differ only
        // in extension get the same name, so the path is what identifies a sound.
        QString name = entry.completeBaseName();
        name.replace(u'-', u' ');
        // An empty name has no first character to change, hence the test before the index.
        if (!name.isEmpty()) name[0] = name[0].toUpper();
        sounds.push_back({name, entry.absoluteFilePath()});
    }
    return sounds;
}

}  // namespace AppHelpUi
