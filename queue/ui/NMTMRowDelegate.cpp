/*
 * Draws queue rows straight from the model's roles and reports clicks on their buttons. The
 * callback fFormOf decides the form for both paint and sizeHint, so that a row's height matches
 * what is drawn in it. Paint places the button at the right edge, the bar to its left and gives
 * the texts what remains. ButtonRect serves both the drawing and the hit test in editorEvent, so a
 * change to it moves the two together. The only state that grows is the picture cache.
 */
#include "queue/ui/NMTMRowDelegate.h"

#include <QApplication>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "controls/progress/ProgressGeometry.h"
#include "queue/NMTMRow.h"
#include "queue/QueueRowsModel.h"
#include "queue/QueueWindowRules.h"
#include "queue/RowBar.h"
#include "services/ui/AppHelpUi.h"

namespace {

constexpr int kMargin = 4;
constexpr int kPictureSize = 16;
constexpr int kButtonSize = 20;
constexpr int kBarHeight = 14;
constexpr int kCompactBarWidth = 120;
constexpr int kNormalBarWidth = 180;
constexpr int kGap = 6;

// The row bars' colours: a light track, a blue shaded bar.
const QColor kTrack = QColor::fromRgbF(0.9f, 0.9f, 0.9f);
const QColor kBarBottom(160, 190, 255);
const QColor kBarTop(80, 190, 255);

void FillRounded(QPainter& painter, const QRectF& rect, const QBrush& brush) {
    QPainterPath path;
    path.addRoundedRect(rect, progressbar::kDefaultRadius, progressbar::kDefaultRadius);
    painter.fillPath(path, brush);
}

void PaintOneBar(QPainter& painter, const QRectF& area, double value) {
    const progressbar::SProgressDrawing drawing =
        progressbar::ProgressDrawing(value, 0, 100, area.size(), area.height());
    // The rectangles are relative to the size passed in, so each is moved to the area's corner
    // before it is filled. Either part may be absent, and without a track nothing is drawn.
    if (!drawing.track) return;
    FillRounded(painter, drawing.trackRect.translated(area.topLeft()), kTrack);
    if (!drawing.bar) return;
    const QRectF bar = drawing.barRect.translated(area.topLeft());
    QLinearGradient gradient(bar.bottomLeft(), bar.topLeft());
    gradient.setColorAt(0, kBarBottom);
    gradient.setColorAt(1, kBarTop);
    FillRounded(painter, bar, gradient);
}

}  // namespace

// The callback must not be empty: paint and sizeHint call it unchecked, and an empty std::function
// throws.
NMTMRowDelegate::NMTMRowDelegate(std::function<EForm(const QModelIndex&)> formOf, QObject* parent)
    : QStyledItemDelegate(parent), fFormOf(std::move(formOf)) {}

// QRect::right() is the last pixel inside, hence the + 1. In a cell from 0 with width 300, right()
// is 299 and the button starts at 276, covers 276 to 295 and leaves 4 pixels free.
QRect NMTMRowDelegate::ButtonRect(const QRect& cell) {
    return QRect(cell.right() - kMargin - kButtonSize + 1, cell.center().y() - kButtonSize / 2, kButtonSize,
                 kButtonSize);
}

// Measured from the button leftwards. With the button at 276, a compact bar starts at 276 - 6 -
// 120 = 150 and a normal one at 90. The compact bar is centred in the line, the normal one sits
// near the bottom, beside the second text line.
QRect NMTMRowDelegate::BarRect(const QRect& cell, bool compact) {
    const QRect button = ButtonRect(cell);
    const int width = compact ? kCompactBarWidth : kNormalBarWidth;
    const int y = compact ? cell.center().y() - kBarHeight / 2 : cell.bottom() - kMargin / 2 - kBarHeight;
    return QRect(button.left() - kGap - width, y, width, kBarHeight);
}

// Loads and fades each picture once. The faded copy is kept under the name plus "~", apart from
// the full one. Entries stay for the delegate's life, and paint fills the cache from const calls,
// which is why it is mutable.
QPixmap NMTMRowDelegate::Picture(const QString& image, bool dissolved) const {
    const QString key = image + (dissolved ? QStringLiteral("~") : QString());
    auto found = fPictures.constFind(key);
    if (found != fPictures.constEnd()) return *found;
    QPixmap picture = AppHelpUi::NamedIcon(image).pixmap(kPictureSize, kPictureSize);
    if (dissolved) {
        QPixmap faded(picture.size());
        // A new pixmap's content is undefined, so it must be cleared before the translucent
        // picture goes on it.
        faded.fill(Qt::transparent);
        QPainter painter(&faded);
        painter.setOpacity(kDissolvedAlpha);
        painter.drawPixmap(0, 0, picture);
        // The painter has to let go of the pixmap before it is copied and cached.
        painter.end();
        picture = faded;
    }
    fPictures.insert(key, picture);
    return picture;
}

void NMTMRowDelegate::PaintBar(QPainter& painter, const QRect& area, const QModelIndex& index) const {
    const NMTMRow* row = QueueRowsModel::RowOf(index);
    // An index without a row gives no segments and so takes the single bar, drawn from the percent
    // role.
    const std::vector<const RowBar*> segments = row ? row->Bars().Segments() : std::vector<const RowBar*>{};
    if (segments.empty()) {
        PaintOneBar(painter, area, index.data(QueueRowsModel::kPercentRole).toDouble());
        return;
    }
    // A segmented download: each segment's bar at its place in the single bar.
    const double scale = double(area.width()) / RowBar::kFrame.width();
    // Segment frames are in RowBar::kFrame's coordinates, so x and width are scaled to the area:
    // at scale 0.5, a segment at 100 with width 50 is drawn 50 from the left and 25 wide. Top and
    // height come from the area, not the segment.
    for (const RowBar* segment : segments) {
        const QRectF frame = segment->Frame();
        const QRectF at(area.left() + frame.x() * scale, area.top(), frame.width() * scale, area.height());
        PaintOneBar(painter, at, segment->Value());
    }
}

void NMTMRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem look = option;
    initStyleOption(&look, index);
    // initStyleOption has filled in the model's text and icon. They are emptied, and only the item
    // panel is drawn, so the style supplies the background and selection and everything else is
    // painted below.
    look.text.clear();
    look.icon = QIcon();
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &look, painter, option.widget);

    const EForm form = fFormOf(index);
    const bool compact = form != EForm::kNormal;
    const QRect cell = option.rect;
    // The view goes on to draw other cells with this painter, so the font, pen and hint set here
    // must be undone by the restore at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QColor ink = option.palette.color(option.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                                  : QPalette::Text);
    const QColor faint = (option.state & QStyle::State_Selected) ? ink : option.palette.color(QPalette::PlaceholderText);

    const QPixmap picture = Picture(index.data(QueueRowsModel::kImageRole).toString(),
                                    index.data(QueueRowsModel::kDissolvedRole).toBool());
    const int pictureY = compact ? cell.center().y() - kPictureSize / 2 : cell.top() + kMargin;
    painter->drawPixmap(cell.left() + kMargin, pictureY, picture);

    const QRect button = ButtonRect(cell);
    const QIcon buttonIcon = AppHelpUi::NamedIcon(index.data(QueueRowsModel::kButtonImageRole).toString());
    // The inset leaves 16 of the button's 20 pixels for the icon; clicks still count on all 20.
    buttonIcon.paint(painter, button.adjusted(2, 2, -2, -2));

    // The name-only form counts as compact for the layout but never shows a bar, even for a
    // running row.
    const bool running =
        form != EForm::kNameOnly && index.data(QueueRowsModel::kViewTypeRole).toInt() == kRowRunningView;
    const QRect bar = BarRect(cell, compact);
    if (running) PaintBar(*painter, bar, index);

    const int textLeft = cell.left() + kMargin + kPictureSize + kGap;
    const QString name = index.data(Qt::DisplayRole).toString();
    const QString status = index.data(QueueRowsModel::kStatusTextRole).toString();
    QFont small = option.font;
    small.setPointSizeF(option.font.pointSizeF() - 1);
    const QFontMetrics smallMetrics(small);
    painter->setPen(ink);
    painter->setFont(option.font);
    if (form == EForm::kNameOnly) {
        const QRect nameRect(textLeft, cell.top(), button.left() - kGap - textLeft, cell.height());
        painter->drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft,
                          option.fontMetrics.elidedText(name, Qt::ElideMiddle, nameRect.width()));
    } else if (compact) {
        const int right = (running ? bar.left() : button.left()) - kGap;
        // The status gets its text width plus a gap, but at most half the room. With 200 pixels, a
        // text of 80 takes 86 and leaves the name 200 - 86 - 6 = 108; a text of 150 is held to 100
        // and elided.
        const int statusWidth = std::min(smallMetrics.horizontalAdvance(status) + kGap, (right - textLeft) / 2);
        const QRect nameRect(textLeft, cell.top(), right - textLeft - statusWidth - kGap, cell.height());
        painter->drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft,
                          option.fontMetrics.elidedText(name, Qt::ElideMiddle, nameRect.width()));
        painter->setFont(small);
        painter->setPen(faint);
        const QRect statusRect(right - statusWidth, cell.top(), statusWidth, cell.height());
        painter->drawText(statusRect, Qt::AlignVCenter | Qt::AlignRight,
                          smallMetrics.elidedText(status, Qt::ElideRight, statusRect.width()));
    } else {
        const int half = cell.height() / 2;
        // The upper line runs up to the button even while the row is running, because the bar is
        // in the lower half; only the from and to line further down makes room for it.
        const int right = button.left() - kGap;
        const int statusWidth = std::min(smallMetrics.horizontalAdvance(status) + kGap, (right - textLeft) * 2 / 3);
        const QRect nameRect(textLeft, cell.top() + 1, right - textLeft - statusWidth - kGap, half);
        painter->drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft,
                          option.fontMetrics.elidedText(name, Qt::ElideMiddle, nameRect.width()));
        painter->setFont(small);
        painter->setPen(faint);
        const QRect statusRect(right - statusWidth, cell.top() + 1, statusWidth, half);
        painter->drawText(statusRect, Qt::AlignVCenter | Qt::AlignRight,
                          smallMetrics.elidedText(status, Qt::ElideRight, statusRect.width()));
        const int fromRight = (running ? bar.left() : button.left()) - kGap;
        const QRect fromRect(textLeft, cell.top() + half, fromRight - textLeft, cell.height() - half - 1);
        painter->drawText(fromRect, Qt::AlignVCenter | Qt::AlignLeft,
                          smallMetrics.elidedText(index.data(QueueRowsModel::kFromToRole).toString(), Qt::ElideMiddle,
                                                  fromRect.width()));
    }
    painter->restore();
}

QSize NMTMRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    return QSize(option.rect.width(), int(fFormOf(index) == EForm::kNormal ? kRowHeight : kCompactRowHeight));
}

// A left release over the button is the click and is consumed here. Every other event goes on to
// the base class.
bool NMTMRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) {
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && ButtonRect(option.rect).contains(mouse->position().toPoint())) {
            emit buttonClicked(index, index.data(QueueRowsModel::kButtonActionRole).toInt());
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
