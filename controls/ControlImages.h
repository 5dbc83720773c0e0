// The controls' named images ("blkWindowLB", "blkScrollerKnobVT", ...). A file
// of that name under the program's resources ("images/<name>.png") is used
// when it exists; otherwise the image is drawn here, so the dark views look
// right without the picture files. Each is made once and kept.
#pragma once

#include <QImage>
#include <QString>

const QImage& ControlImage(const QString& name);
