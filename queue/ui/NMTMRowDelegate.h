// Paints the queue's rows from its row model, in the normal form (picture,
// name, status, from and to, bar, button), the compact one (one line) or the
// transcript tab's (picture and name), and turns a click on a row's button
// into that button's action. No widget per row: a queue of ten thousand rows
// costs what its visible rows cost.
#pragma once

#include <QHash>
#include <QPixmap>
#include <QStyledItemDelegate>

#include <functional>

class NMTMRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum class EForm { kNormal, kCompact, kNameOnly };
    // `formOf` tells the form the row at an index is drawn in.
    NMTMRowDelegate(std::function<EForm(const QModelIndex&)> formOf, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    // Where a row's button sits in its cell.
    static QRect ButtonRect(const QRect& cell);
    // Where a row's bar sits in its cell.
    static QRect BarRect(const QRect& cell, bool compact);

signals:
    // The button of the row at `index` was clicked: its action value (6 or 7).
    void buttonClicked(const QModelIndex& index, int action);

private:
    QPixmap Picture(const QString& image, bool dissolved) const;
    void PaintBar(QPainter& painter, const QRect& area, const QModelIndex& index) const;

    std::function<EForm(const QModelIndex&)> fFormOf;
    mutable QHash<QString, QPixmap> fPictures;
};
