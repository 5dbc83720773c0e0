/*
 * Builds one icon from whichever PNG sizes are found on disk and asks the desktop's icon theme
 * only when there are none.
 */
#include "app/ProgramIcon.h"

#include <QFile>
#include <QString>

#include "platform/StringTable.h"

namespace {

// The sizes the project ships, as the hicolor theme names its folders.
constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
constexpr const char* kIconName = "ostrel";

}  // namespace

QIcon ProgramIcon() {
    QIcon icon;
    const QString folder = QString::fromStdString(plat::ResourceDir()) + QStringLiteral("/icons/hicolor");
    for (const int size : kIconSizes) {
        const QString file = QStringLiteral("%1/%2x%2/apps/%3.png").arg(folder).arg(size).arg(QLatin1String(kIconName));
        // Only files that exist are added, so an icon without files stays null and the theme is
        // asked below.
        if (QFile::exists(file)) icon.addFile(file, QSize(size, size));
    }
    if (icon.isNull()) icon = QIcon::fromTheme(QLatin1String(kIconName));
    return icon;
}
