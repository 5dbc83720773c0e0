#include "seams/DirectSave.h"

#include <QFileInfo>
#include <QUrl>

namespace seams {

std::optional<QString> DirectSaveFolder(const QString& url, const QString& hostName) {
    const QUrl parsed(url.trimmed(), QUrl::TolerantMode);
    if (!parsed.isValid() || parsed.scheme() != QLatin1String("file")) return std::nullopt;
    // The file manager names the machine it runs on; a save for another one is not ours to make.
    const QString host = parsed.host();
    if (!host.isEmpty() && host != QLatin1String("localhost") && host.compare(hostName, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const QString path = parsed.path();
    if (!path.startsWith(u'/') || path.endsWith(u'/')) return std::nullopt;
    const QString folder = QFileInfo(path).path();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) return std::nullopt;
    return folder;
}

}  // namespace seams
