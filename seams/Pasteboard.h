// The general pasteboard (the clipboard). Formats are MIME type names; the
// program's own drag types keep their names verbatim.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace seams {

class Pasteboard {
public:
    virtual ~Pasteboard() = default;

    // Empties the pasteboard.
    virtual void clear() = 0;
    virtual void setText(const QString& text) = 0;
    virtual QString text() const = 0;
    // Replaces the whole content by one format's bytes.
    virtual void setData(const QString& format, const QByteArray& bytes) = 0;
    virtual QByteArray data(const QString& format) const = 0;
    virtual QStringList formats() const = 0;
};

}  // namespace seams
