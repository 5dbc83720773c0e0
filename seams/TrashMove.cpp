#include "seams/TrashMove.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace seams {

namespace {

// The Trash keeps its items in "files" beside "info", in a folder named
// "Trash" (the data home's) or ".Trash-<uid>" / ".Trash/<uid>" (another volume's).
bool InsideATrash(const QString& trashed) {
    if (trashed.isEmpty() || QDir::isRelativePath(trashed)) return false;
    const QFileInfo item(trashed);
    const QDir files = item.absoluteDir();
    if (files.dirName() != QLatin1String("files")) return false;
    QDir trash = files;
    if (!trash.cdUp()) return false;
    return QFileInfo(trash.filePath(QStringLiteral("info"))).isDir();
}

}  // namespace

bool MoveToTrash(const QString& path, QString* trashedPath) {
    if (trashedPath) trashedPath->clear();
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty() || !QDir().mkpath(dataHome)) return false;
    QString trashed;
    if (!QFile::moveToTrash(path, &trashed)) return false;
    if (!InsideATrash(trashed)) {
        // Put back what went astray; its info file, if any, goes with it.
        const QString astray = QFileInfo(trashed).absoluteFilePath();
        QFile::rename(astray, path);
        const QFileInfo info(QFileInfo(astray).absoluteDir().filePath(QStringLiteral("../info/")) +
                             QFileInfo(astray).fileName() + QStringLiteral(".trashinfo"));
        QFile::remove(info.absoluteFilePath());
        return false;
    }
    if (trashedPath) *trashedPath = QFileInfo(trashed).absoluteFilePath();
    return true;
}

}  // namespace seams
