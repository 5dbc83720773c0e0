/*
 * Turns an icon name into a QIcon. Two names give drawn dots; the others are looked up in a fixed
 * table that pairs a desktop theme icon with a badge, and the badge is painted only when the theme
 * lacks the icon. Results are cached by name, so a name is looked up or drawn once.
 */
#include "addressbook/ui/ABIconImages.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>

namespace {

struct SIconLook {
    const char* theme;
    const char* badge;  // drawn when the theme has no icon
    QRgb colour;
};

const QHash<QString, SIconLook>& Looks() {
    static const QHash<QString, SIconLook> looks{
        {"ftp", {"network-server", "FTP", 0x3b6ec4}},
        {"sftp", {"network-server", "SSH", 0x2e8b57}},
        {"ssl", {"security-high", "TLS", 0x7a4fb5}},
        {"StdWebDavIcn", {"folder-remote", "DAV", 0xc47a3b}},
        {"StdiDiskIcn", {"folder-remote", "BOX", 0x3b9ec4}},
        {"StdAmazonS3Icn", {"network-server", "S3", 0xd08a1c}},
        {"StdYouTubeIcn", {"video-x-generic", "YT", 0xc43b3b}},
        {"PABServer", {"computer", "AB", 0x555555}},
        {"StdSrvIcn", {"network-server", "♥", 0xc43b6e}},
        {"ablan", {"network-workgroup", "LAN", 0x4a7a9c}},
        {"abbonjour", {"network-wired", "BJ", 0x4a9c7a}},
        {"abrecent", {"document-open-recent", "R", 0x8a8a8a}},
        {"abquick", {"system-run", "Q", 0xb5a14f}},
        {"ftp_folder", {"folder", "", 0x6b8fc9}},
        {"folder", {"folder", "", 0x6b8fc9}},
        {"file", {"text-x-generic", "", 0xb0b0b0}},
        {"rdv1", {"network-wired", "BJ", 0x4a9c7a}},
        {"smb", {"folder-remote", "SMB", 0x3b8a9c}},
        {"printer", {"printer", "PR", 0x6a6a6a}},
        {"toolAB", {"x-office-address-book", "AB", 0x555555}},
        {"favourites", {"starred", "★", 0xd0a01c}},
    };
    return looks;
}

// Draws white bold text on a rounded tile. The rectangle (2, 4, 28, 24) leaves 2 pixels free at
// the sides and 4 above and below in the 32-pixel square. An empty text, as for the folders, gives
// a plain tile.
QPixmap Badge(const SIconLook& look) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // QColor ignores the alpha of a QRgb, so the table's six-digit colours come out opaque.
    painter.setBrush(QColor(look.colour));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(2, 4, 28, 24), 5, 5);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(10);
    font.setBold(true);
    painter.setFont(font);
    // UTF-8, because badges such as ♥ are outside Latin-1.
    painter.drawText(QRectF(2, 4, 28, 24), Qt::AlignCenter, QString::fromUtf8(look.badge));
    return pixmap;
}

QPixmap Dot(QColor colour) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.setPen(colour.darker(140));
    painter.drawEllipse(QRectF(2, 2, 12, 12));
    return pixmap;
}

}  // namespace

QIcon ABIcon(const QString& name) {
    static QHash<QString, QIcon> made;
    if (const auto found = made.constFind(name); found != made.constEnd()) return *found;
    QIcon icon;
    if (name == QLatin1String("greendot")) icon = QIcon(Dot(QColor(0x3c, 0xb3, 0x4a)));
    else if (name == QLatin1String("reddot")) icon = QIcon(Dot(QColor(0xd9, 0x3a, 0x32)));
    else {
        // An unknown name takes the StdSrvIcn entry, its theme icon or else its ♥ badge, and is
        // cached under the name asked for.
        const SIconLook look = Looks().value(name, Looks().value("StdSrvIcn"));
        icon = QIcon::fromTheme(QString::fromLatin1(look.theme));
        if (icon.isNull()) icon = QIcon(Badge(look));
    }
    made.insert(name, icon);
    return icon;
}
