/*
 * Collects everything a preview needs from one path into a plain struct, and scales pictures for
 * display. ReadContent returns as soon as the kind is settled: nothing there, a folder, a decoded
 * image, else the leading bytes.
 */
#include "tools/ui/PreviewContent.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>

namespace preview {

SContent ReadContent(const QString& path) {
    SContent content;
    const QFileInfo info(path);
    content.exists = info.exists();
    if (!content.exists) return content;
    if (info.isDir()) {
        content.folder = true;
        content.entries = QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                               QDir::Name);
        return content;
    }
    content.size = info.size();
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(path);
    content.kindComment = mime.comment();
    content.isText = mime.inherits(QStringLiteral("text/plain"));
    if (mime.name().startsWith(QLatin1String("image/"))) {
        QImageReader reader(path);
        if (reader.canRead()) content.image = reader.read();
        // A picture that cannot be decoded falls through and is read as bytes like any other file.
        if (!content.image.isNull()) return content;
    }
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) content.text = QString::fromLocal8Bit(file.read(kTextLimit));
    return content;
}

QPixmap FittedPicture(const QImage& image, QSize room) {
    QPixmap picture = QPixmap::fromImage(image);
    // Smaller pictures keep their size. One of 1000 x 500 in a room of 632 x 392 becomes 632 x
    // 316, as the width is the tighter limit.
    if (picture.width() > room.width() || picture.height() > room.height())
        picture = picture.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return picture;
}

}  // namespace preview
