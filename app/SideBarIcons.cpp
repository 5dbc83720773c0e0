/*
 * Answers from the desktop's icon provider and from the text of the path alone; the system is not
 * asked what is mounted.
 */
#include "app/SideBarIcons.h"

#include <QBuffer>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QPixmap>

namespace {

constexpr int kPlaceIconSize = 16;
// The closing slash matters for the prefix test: /mnt/disc matches, while /mntdata and /mnt itself
// do not.
constexpr const char* kRemovableRoots[] = {"/media/", "/run/media/", "/mnt/"};

}  // namespace

std::string PlaceIconData(const std::string& path) {
    const QIcon icon = QFileIconProvider().icon(QFileInfo(QString::fromStdString(path)));
    if (icon.isNull()) return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!icon.pixmap(kPlaceIconSize, kPlaceIconSize).save(&buffer, "PNG")) return {};
    return bytes.toStdString();
}

bool IsOnRemovableMedia(const std::string& path) {
    for (const char* root : kRemovableRoots)
        if (path.starts_with(root)) return true;
    return false;
}
