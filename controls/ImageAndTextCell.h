// The address-book outline's cells: an icon, then the text, with the icon
// size and offsets of the group, server or path rows; and the separator row.
// A two-line text shows its first line black and the rest dark grey; a
// selected row is all white.
#pragma once

#include <QStyledItemDelegate>

#include "controls/logic/Geometry.h"

class ImageAndTextCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ImageAndTextCell(ECellKind kind, QObject* parent = nullptr);
    const SCellMetrics& Metrics() const { return fMetrics; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Editing happens in the title rectangle, not over the icon.
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

private:
    QFont Font(const QStyleOptionViewItem& option) const;
    SCellMetrics fMetrics;
};

// Draws the two lines of a separator row; it can never be edited.
class NSeparatorCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const override { return nullptr; }
};
