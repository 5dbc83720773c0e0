// A text the user can select and copy but never change: typing, pasting,
// cutting and drops leave it as it is.
#pragma once

#include <QTextEdit>

class NSTextViewWrapper : public QTextEdit {
    Q_OBJECT
public:
    explicit NSTextViewWrapper(QWidget* parent = nullptr);

protected:
    bool canInsertFromMimeData(const QMimeData*) const override { return false; }
    void insertFromMimeData(const QMimeData*) override {}
};
