/*
 * Finds icons for listing entries, taking them from the desktop theme and drawing simple ones
 * where the theme has none. IconForEntry picks by attribute bits, going to NamedIcon for fixed
 * kinds and to FileIcon for files, and LinkIconOn adds the arrow for links. Both lookups call
 * EnsureIconTheme first, since a theme chosen later would not reach icons already kept. The caches
 * are static, are never emptied and have no lock, so the functions belong on the GUI thread.
 */
#include "browser/ui/BrowserIcons.h"

#include <QDir>
#include <QHash>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStandardPaths>

#include "browser/BrowserTypes.h"

namespace browser {

namespace {

constexpr int kIconSize = 16;

struct SThemeName {
    const char* image;
    const char* theme;
};

// The design's image names and the freedesktop names that stand for them.
constexpr SThemeName kThemeNames[] = {
    {"LinkArrow", "emblem-symbolic-link"}, {"up", "go-up"},
    {"fldr", "folder"},                    {"docu", "text-x-generic"},
    {"srvr", "network-server"},            {"unfs", "drive-harddisk"},
    {"vol", "drive-harddisk"},             {"zip", "package-x-generic"},
};

// The half-pixel coordinates put one-pixel outlines on pixel centres, which keeps them sharp under
// antialiasing. A name without a branch of its own gets the blank page at the end.
QPixmap Drawn(const QString& image) {
    QPixmap pixmap(kIconSize, kIconSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    if (image == QLatin1String("fldr")) {
        painter.setBrush(QColor(0x6c, 0x9f, 0xd8));
        painter.setPen(QColor(0x3b, 0x6e, 0xa8));
        painter.drawRoundedRect(QRectF(1.5, 4.5, 13, 9), 1.5, 1.5);
        painter.drawRect(QRectF(1.5, 3, 5, 2));
    } else if (image == QLatin1String("LinkArrow")) {
        painter.setBrush(Qt::white);
        painter.setPen(Qt::black);
        painter.drawRect(QRectF(0.5, 9.5, 6, 6));
        QPainterPath arrow;
        arrow.moveTo(2, 14);
        arrow.lineTo(5, 11);
        painter.drawPath(arrow);
    } else if (image == QLatin1String("up")) {
        painter.setPen(QPen(Qt::darkGray, 2));
        painter.drawLine(8, 13, 8, 3);
        painter.drawLine(4, 7, 8, 3);
        painter.drawLine(12, 7, 8, 3);
    } else {
        painter.setBrush(Qt::white);
        painter.setPen(Qt::gray);
        painter.drawRect(QRectF(3.5, 1.5, 9, 13));
    }
    return pixmap;
}

// A name without a row in the table is returned unchanged and so is looked up as a theme name
// itself.
QString ThemeNameOf(const QString& image) {
    for (const auto& name : kThemeNames)
        if (image == QLatin1String(name.image)) return QLatin1String(name.theme);
    return image;
}

const QMimeDatabase& Mimes() {
    static const QMimeDatabase database;
    return database;
}

QIcon FileIcon(const QString& name) {
    static QHash<QString, QIcon> byExtension;
    EnsureIconTheme();
    const qsizetype dot = name.lastIndexOf(u'.');
    // The dot must not be the first character: ".profile" has no extension and gets the plain
    // document, as does "name." with nothing after its dot. "Photo.JPG" is kept under "jpg".
    const QString extension = dot > 0 ? name.mid(dot + 1).toLower() : QString();
    if (extension.isEmpty()) return NamedIcon(QStringLiteral("docu"));
    auto cached = byExtension.constFind(extension);
    if (cached != byExtension.constEnd()) return *cached;
    QIcon icon;
    // The MIME database is asked only for the first file of an extension; later ones take the
    // cached icon.
    const QList<QMimeType> types = Mimes().mimeTypesForFileName(name);
    if (!types.isEmpty()) {
        // The specific icon where the theme has one, else its family's.
        for (const QString& candidate : {types.first().iconName(), types.first().genericIconName()}) {
            // Tested by name first, because a theme need not carry an icon for every MIME type.
            if (QIcon::hasThemeIcon(candidate)) {
                icon = QIcon::fromTheme(candidate);
                break;
            }
        }
    }
    if (icon.isNull()) icon = NamedIcon(QStringLiteral("docu"));
    byExtension.insert(extension, icon);
    return icon;
}

}  // namespace

void EnsureIconTheme() {
    static bool done = false;
    if (done) return;
    // Set before the search, so a search that finds no theme is not repeated for later icons.
    done = true;
    // Without a desktop platform (offscreen, minimal) Qt looks in its own
    // resources only: add the desktop's icon folders.
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        const QString icons = data + QStringLiteral("/icons");
        if (!paths.contains(icons) && QDir(icons).exists()) paths.append(icons);
    }
    // The paths go in before a theme is named, so that one found in an added folder can be loaded.
    QIcon::setThemeSearchPaths(paths);
    // "hicolor" is the freedesktop fallback theme, so it counts as no choice made.
    if (!QIcon::themeName().isEmpty() && QIcon::themeName() != QLatin1String("hicolor")) return;
    // The theme is the outer loop: Adwaita in the last folder still wins over breeze in the first.
    // If none is installed the name stays as it was, and NamedIcon draws what it can't find.
    for (const char* theme : {"Adwaita", "breeze", "Papirus", "gnome"}) {
        for (const QString& path : paths) {
            if (QDir(path + u'/' + QLatin1String(theme)).exists()) {
                QIcon::setThemeName(QLatin1String(theme));
                return;
            }
        }
    }
}

QIcon NamedIcon(const QString& imageName) {
    static QHash<QString, QIcon> cache;
    auto found = cache.constFind(imageName);
    if (found != cache.constEnd()) return *found;
    EnsureIconTheme();
    const QString themeName = ThemeNameOf(imageName);
    const QIcon icon = QIcon::hasThemeIcon(themeName) ? QIcon::fromTheme(themeName) : QIcon(Drawn(imageName));
    cache.insert(imageName, icon);
    return icon;
}

QIcon LinkIconOn(const QIcon& icon, const QString& overlayName, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    // Source mode copies the icon's pixels, transparency included; the overlay then needs
    // SourceOver, or its transparent parts would punch holes in the icon.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawPixmap(0, 0, icon.pixmap(size, size));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // The overlay is 16 / 2 + 2 = 10 pixels whatever `size` is, set in the bottom left corner: at
    // size 16 it starts at y = 6.
    const int overlay = kIconSize / 2 + 2;
    painter.drawPixmap(0, size - overlay, NamedIcon(overlayName).pixmap(overlay, overlay));
    return QIcon(pixmap);
}

QIcon IconForEntry(std::uint32_t attributes, const QString& name) {
    static QHash<QString, QIcon> links;
    QIcon icon;
    QString key;
    // The order decides when several bits are set: volume before folder, folder before server, and
    // a file only when none of them is.
    if (attributes & kEntryVolume) {
        icon = NamedIcon(QStringLiteral("vol"));
        key = QStringLiteral("vol");
    } else if (attributes & kEntryFolder) {
        icon = NamedIcon(QStringLiteral("fldr"));
        key = QStringLiteral("fldr");
    } else if (attributes & kEntryServer) {
        icon = NamedIcon(QStringLiteral("srvr"));
        key = QStringLiteral("srvr");
    } else {
        icon = FileIcon(name);
        const qsizetype dot = name.lastIndexOf(u'.');
        // Unlike FileIcon's key this one keeps the dot, so a link to "a.vol" is stored under
        // ".vol" and can't take the icon stored for volumes under "vol".
        key = dot > 0 ? name.mid(dot).toLower() : QStringLiteral("docu");
    }
    // Only links use `key`: the composed picture is made once for each kind or extension and then
    // shared.
    if (!(attributes & kEntryLink)) return icon;
    auto cached = links.constFind(key);
    if (cached != links.constEnd()) return *cached;
    const QIcon linked = LinkIconOn(icon, QStringLiteral("LinkArrow"), kIconSize);
    links.insert(key, linked);
    return linked;
}

}  // namespace browser
