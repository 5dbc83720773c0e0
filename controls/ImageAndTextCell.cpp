/*
 * Paints the rows of an item view: the style draws the background and selection, then the icon and
 * the text go on top at places worked out from one set of metrics. That set is fixed by the cell
 * kind at construction, and painting, the size hint and the editor's placement all read it, so a
 * change to it moves them together. A second, independent delegate fills two rectangles for a
 * separator row and does not involve the style.
 */
#include "controls/ImageAndTextCell.h"

#include <QApplication>
#include <QPainter>

ImageAndTextCell::ImageAndTextCell(ECellKind kind, QObject* parent)
    : QStyledItemDelegate(parent), fMetrics(CellMetrics(kind)) {}

QFont ImageAndTextCell::Font(const QStyleOptionViewItem& option) const {
    // The floor of 7 applies to the small size only: a 13-point font becomes 11, an 8-point one 7
    // rather than 6. A font sized in pixels reports -1 points, so it ends at 7 too.
    QFont font = option.font;
    // The small system size is two points under the regular one.
    if (!fMetrics.regularFont) font.setPointSizeF(std::max(7.0, font.pointSizeF() - 2));
    return font;
}

void ImageAndTextCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The style gets a copy with its text and icon taken out, so that it paints only what lies
    // behind them. Left in, they would show twice, once at the style's own places.
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    const QString text = background.text;
    const QIcon icon = background.icon;
    background.text.clear();
    background.icon = QIcon();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

    const bool selected = option.state & QStyle::State_Selected;
    const QRectF frame = option.rect;
    const double side = icon.isNull() ? 0 : fMetrics.iconSize;
    if (icon.isNull() && text.isEmpty()) return;  // no icon and no title: nothing at all
    if (!icon.isNull()) {
        const QPointF at = CellIconOrigin(fMetrics, frame, QSizeF(side, side));
        icon.paint(painter, QRectF(at, QSizeF(side, side)).toRect());
    }
    const QRectF title = CellTitleRect(fMetrics, frame, side);
    painter->save();
    painter->setFont(Font(option));
    // Only the first line break splits the text; whatever follows it, further breaks included,
    // belongs to the details.
    const qsizetype lineBreak = text.indexOf(u'\n');
    const QColor first = selected ? option.palette.color(QPalette::HighlightedText) : option.palette.color(QPalette::Text);
    if (lineBreak < 0) {
        painter->setPen(first);
        painter->drawText(title, Qt::AlignLeft | Qt::AlignVCenter, text);
    } else {
        // Name above, details below in dark grey.
        const QFontMetricsF metrics(painter->font());
        const double lineHeight = metrics.height();
        // Centres the two lines: a title 40 high with lines of 16 leaves 8, so the name starts 4
        // below its top. When both lines do not fit, the negative offset is held at 0 and the name
        // keeps the top edge.
        const double top = title.y() + std::max(0.0, (title.height() - 2 * lineHeight) / 2);
        painter->setPen(first);
        painter->drawText(QRectF(title.x(), top, title.width(), lineHeight), Qt::AlignLeft, text.left(lineBreak));
        painter->setPen(selected ? first : QColor(Qt::darkGray));
        painter->drawText(QRectF(title.x(), top + lineHeight, title.width(), lineHeight), Qt::AlignLeft,
                          text.mid(lineBreak + 1));
    }
    painter->restore();
}

QSize ImageAndTextCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.rwidth() += static_cast<int>(fMetrics.iconSize + kIconGap);
    return size;
}

void ImageAndTextCell::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                            const QModelIndex& index) const {
    // A row without a decoration passes a side of 0, as paint does without an icon, so the editor
    // starts where the title was drawn.
    const bool hasIcon = !index.data(Qt::DecorationRole).isNull();
    editor->setGeometry(CellTitleRect(fMetrics, option.rect, hasIcon ? fMetrics.iconSize : 0).toRect());
}

void NSeparatorCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex&) const {
    const SSeparatorLines lines = SeparatorLines(option.rect);
    painter->fillRect(lines.blue, QColor::fromRgbF(0.349, 0.6, 0.898, 0.6));
    painter->fillRect(lines.white, QColor::fromRgbF(0.976, 1, 1, 1));
}
