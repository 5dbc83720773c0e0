/*
 * Hands each call to Qt's one clipboard and keeps no copy, so reads also see what other programs
 * put there.
 */
#include "seams/ui/QtPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace seams {

void QtPasteboard::clear() { QGuiApplication::clipboard()->clear(); }

void QtPasteboard::setText(const QString& text) { QGuiApplication::clipboard()->setText(text); }

QString QtPasteboard::text() const { return QGuiApplication::clipboard()->text(); }

void QtPasteboard::setData(const QString& format, const QByteArray& bytes) {
    auto* mime = new QMimeData;  // the clipboard takes it over
    mime->setData(format, bytes);
    // Replaces the whole content: after a setData only this one format is left.
    QGuiApplication::clipboard()->setMimeData(mime);
}

QByteArray QtPasteboard::data(const QString& format) const {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    // An absent format also gives an empty array, so ask formats() to tell it from empty data.
    return mime ? mime->data(format) : QByteArray();
}

QStringList QtPasteboard::formats() const {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    return mime ? mime->formats() : QStringList();
}

}  // namespace seams
