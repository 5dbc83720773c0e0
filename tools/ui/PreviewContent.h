// What a preview shows of one local item, read in one go on a worker thread
// (never a widget here): a picture for an image file, the first bytes of
// any other file (and whether it is text), a folder's entry names.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace preview {

// The most of a file read for its text.
constexpr std::int64_t kTextLimit = 100000;

struct SContent {
    bool exists = false;
    bool folder = false;
    QImage image;           // an image file that could be read
    QString text;           // the first kTextLimit bytes of a file, as local 8-bit text
    bool isText = false;    // the file's type is text
    QString kindComment;    // the type's description
    std::int64_t size = 0;
    QStringList entries;    // a folder's names, in the folder's order
};

SContent ReadContent(const QString& path);

// The picture, shrunk to fit `room` when it is larger (main thread only: a pixmap).
QPixmap FittedPicture(const QImage& image, QSize room);

}  // namespace preview
