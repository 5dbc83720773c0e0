// The pasteboard of the running program: the desktop's clipboard.
#pragma once

#include "seams/Pasteboard.h"

namespace seams {

class QtPasteboard final : public Pasteboard {
public:
    void clear() override;
    void setText(const QString& text) override;
    QString text() const override;
    void setData(const QString& format, const QByteArray& bytes) override;
    QByteArray data(const QString& format) const override;
    QStringList formats() const override;
};

}  // namespace seams
