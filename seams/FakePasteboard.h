// An in-memory pasteboard for tests.
#pragma once

#include "seams/Pasteboard.h"

#include <QMap>

namespace seams {

class FakePasteboard final : public Pasteboard {
public:
    static constexpr const char* kTextFormat = "text/plain";

    void clear() override { content.clear(); }
    void setText(const QString& text) override { setData(kTextFormat, text.toUtf8()); }
    QString text() const override { return QString::fromUtf8(content.value(kTextFormat)); }
    void setData(const QString& format, const QByteArray& bytes) override {
        // A new item replaces everything, whatever its format: after setText("abc"), setData()
        // with another format leaves text() empty.
        content.clear();
        content.insert(format, bytes);
    }
    QByteArray data(const QString& format) const override { return content.value(format); }
    QStringList formats() const override { return content.keys(); }

    // Open to tests, which can insert several formats at once here, something setData() never
    // leaves behind.
    QMap<QString, QByteArray> content;
};

}  // namespace seams
