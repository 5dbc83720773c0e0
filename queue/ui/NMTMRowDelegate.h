// Paints the queue's rows from its row model, in the normal form (picture,
// name, status, from and to, bar, button) or the compact one (one line), and
// turns a click on a row's button into that button's action. No widget per
// row: a queue of ten thousand rows costs what its visible rows cost.
#pragma once

#include <QHash>
#include <QPixmap>
#include <QStyledItemDelegate>

class NMTMRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    // `compact()` tells the form of rows without a running view; a running
    // row keeps the form its view was made in (`runningCompact`).
    NMTMRowDelegate(std::function<bool(const QModelIndex&)> compactFor, QObject* parent = nullptr);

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

    std::function<bool(const QModelIndex&)> fCompactFor;
    mutable QHash<QString, QPixmap> fPictures;
};
