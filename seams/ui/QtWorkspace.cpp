#include "seams/ui/QtWorkspace.h"

#include "platform/Trash.h"

#include <QDesktopServices>
#include <QFile>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QUrl>

namespace seams {

bool QtWorkspace::open(const QString& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool QtWorkspace::openWith(const QString& path, const QString& program) {
    const QString found = program.contains(u'/') ? program : QStandardPaths::findExecutable(program);
    if (found.isEmpty()) return false;
    // An argument list, never a shell line: names may hold any character.
    return QProcess::startDetached(found, {path});
}

QString QtWorkspace::kindOf(const QString& path) const {
    return QMimeDatabase().mimeTypeForFile(path).comment();
}

QString QtWorkspace::mimeTypeOf(const QString& path) const {
    return QMimeDatabase().mimeTypeForFile(path).name();
}

// The freedesktop Trash of our own, not the toolkit's: that one writes the original path
// unencoded (a name with a line feed splits its info file), refuses dangling links and names
// that are no UTF-8, and falls back to a "files" folder of the current folder when the data
// home is missing.
bool QtWorkspace::moveToTrash(const std::string& path, std::string* trashedPath, int* error) {
    const plat::STrashResult moved = plat::MoveToTrash(path);
    if (trashedPath) *trashedPath = moved.trashedPath;
    if (error) *error = moved.error;
    return moved.ok;
}

std::vector<Volume> QtWorkspace::volumes() const {
    std::vector<Volume> found;
    for (const QStorageInfo& storage : QStorageInfo::mountedVolumes()) {
        if (!storage.isValid() || !storage.isReady()) continue;
        QString name = storage.displayName();
        if (name.isEmpty()) name = storage.rootPath();
        found.push_back({storage.rootPath(), name, storage.isReadOnly()});
    }
    return found;
}

}  // namespace seams
