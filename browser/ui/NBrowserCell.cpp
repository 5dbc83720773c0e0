/*
 * Paints and edits the cells of a pane's outline: names with icons, fixed-width attributes and
 * volume capacity bars. The name and bar cells let the style draw an emptied item first, for
 * background and selection, and then paint their own content over it. For a rename the view opens
 * the editor and then calls SelectForRename; leaving the editor closes it without committing the
 * text.
 */
#include "browser/ui/NBrowserCell.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QLineEdit>
#include <QPainter>

#include "browser/NFileBrowser.h"
#include "browser/ui/BrowserIcons.h"

namespace browser {

namespace {

constexpr int kIconSize = 16;
constexpr int kLevelShrink = 3;  // the bar is drawn this much lower than the row
constexpr int kLevelDrop = 1;
constexpr int kLevelPercent = 100;

// Shared by the name cells of all panes, unlike fWholeOnce, which belongs to one cell.
bool gSelectAll = false;

QColor ToColor(const CalibratedColor& c) { return QColor::fromRgbF(c.red, c.green, c.blue, c.alpha); }

}  // namespace

NBrowserCell::NBrowserCell(const NFileBrowser* pane, QObject* parent)
    : QStyledItemDelegate(parent), fPane(pane) {}

void NBrowserCell::SelectAll(bool whole) { gSelectAll = whole; }

// Only x counts, and it must be in the same coordinates as the cell: with left at 100, x 120 is on
// the icon and 121 is not.
bool NBrowserCell::OnIcon(const QRect& cell, const QPoint& point) {
    return point.x() < cell.left() + kIconArea;
}

int NBrowserCell::EditSelectionLength(const QString& name, bool whole) {
    if (whole) return int(name.size());
    // "photo.tar.gz" selects the 9 characters of "photo.tar". A name with no dot, or with its only
    // dot in front such as ".profile", is selected whole.
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? int(dot) : int(name.size());
}

QColor NBrowserCell::TextColor(const QModelIndex& index, const QStyleOptionViewItem& option) const {
    const uint bits = index.data(NBrowser::kAttributesRole).toUInt();
    const SBrowserPrefs& prefs = fPane->Prefs();
    // The first match wins, so the order is a ranking: a hidden link takes the hidden colour, and
    // a member of an archive takes the packed colour whatever else it is.
    if (bits & kEntryInArchive) return ToColor(prefs.packedColor);
    if (bits & kEntryHidden) return ToColor(prefs.hiddenColor);
    if (bits & kEntryLink) return ToColor(prefs.linkColor);
    if (bits & kEntryArchive) return ToColor(prefs.zipColor);
    return option.palette.color(QPalette::Text);
}

void NBrowserCell::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
    QStyleOptionViewItem base = option;
    initStyleOption(&base, index);
    const QString name = base.text;
    base.text.clear();
    base.icon = QIcon();
    // Without this flag the style sets no space aside for an icon.
    base.features &= ~QStyleOptionViewItem::HasDecoration;
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &base, painter, widget);

    const uint bits = index.data(NBrowser::kAttributesRole).toUInt();
    const bool up = index.data(NBrowser::kIsUpRole).toBool();
    const QIcon icon = up ? NamedIcon(QStringLiteral("up")) : IconForEntry(bits, name);
    // Centred in height: a row 22 high puts the 16-pixel icon 3 below its top. Across, it covers
    // pixels 4 to 19 of the 21-pixel icon area.
    const QRect iconRect(option.rect.left() + kIconInset,
                         option.rect.top() + (option.rect.height() - kIconSize) / 2, kIconSize, kIconSize);
    icon.paint(painter, iconRect);

    QRect text = option.rect.adjusted(kIconArea + kTextInset, 0, 0, 0);
    const bool selected = option.state & QStyle::State_Selected;
    // The painter is shared with the cells drawn after this one, so font and pen must be put back.
    painter->save();
    painter->setFont(option.font);
    painter->setPen(selected ? option.palette.color(QPalette::HighlightedText) : TextColor(index, option));
    const QString shown = option.fontMetrics.elidedText(name, Qt::ElideMiddle, text.width());
    painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
    painter->restore();
}

QSize NBrowserCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Leaves room for the icon area, and keeps the row at least 18 high so the icon has a pixel
    // above and below.
    return {size.width() + kIconArea, std::max(size.height(), kIconSize + 2)};
}

bool NBrowserCell::eventFilter(QObject* object, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        // The editor's own context menu takes the focus for a moment: the edit goes on.
        if (static_cast<QFocusEvent*>(event)->reason() == Qt::PopupFocusReason) return false;
        // No commitData is emitted, so the typed name is dropped. The RevertModelCache hint is
        // what NBrowserOutline::closeEditor reads to report the edit as abandoned.
        if (auto* editor = qobject_cast<QWidget*>(object)) emit closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
        // The editor still handles its own focus loss; the base filter is passed by because it
        // would commit the text.
        return false;
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

QWidget* NBrowserCell::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const {
    auto* editor = new QLineEdit(parent);
    editor->setFrame(true);
    editor->setObjectName(QStringLiteral("nameEditor"));
    return editor;
}

void NBrowserCell::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (!line) return;
    line->setText(index.data(Qt::EditRole).toString());
}

void NBrowserCell::SelectForRename(QWidget* editor) const {
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (!line) return;
    // The one-time request is used up here even when the general setting already selects the whole
    // name, so it cannot carry over to a later edit.
    const bool whole = gSelectAll || fWholeOnce;
    fWholeOnce = false;
    line->setSelection(0, EditSelectionLength(line->text(), whole));
}

void NBrowserCell::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                        const QModelIndex&) const {
    // The editor starts right of the icon area, so the icon stays visible during a rename.
    editor->setGeometry(option.rect.adjusted(kIconArea, 0, 0, 0));
}

void NBrowserFixedCell::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPointSizeF(option->font.pointSizeF());
    option->font = fixed;
    // The metrics must follow the font, or the text would be measured and cut by the old font's
    // widths.
    option->fontMetrics = QFontMetrics(fixed);
}

NBrowserLevelCell::NBrowserLevelCell(const NFileBrowser* pane, QObject* parent)
    : QStyledItemDelegate(parent), fPane(pane) {}

void NBrowserLevelCell::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    const QVariant used = index.data(NBrowser::kVolumeUseRole);
    // The bar needs both the volume-use column type and a value for the row; otherwise the cell is
    // drawn as ordinary text.
    if (fPane->DateColumnType() != kDateColumnVolumeUse || !used.isValid()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem base = option;
    initStyleOption(&base, index);
    base.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &base, painter, widget);

    QStyleOptionProgressBar bar;
    // The top moves down 2 and the bottom up 3, so a row 20 high gets a bar 15 high.
    bar.rect = option.rect.adjusted(2, kLevelDrop + 1, -2, -(kLevelShrink - kLevelDrop) - 1);
    bar.minimum = 0;
    bar.maximum = kLevelPercent;
    // The share, 0 to 1, is rounded to a whole percent: 0.456 becomes 46.
    bar.progress = int(used.toDouble() * kLevelPercent + 0.5);
    bar.textVisible = false;
    bar.state = QStyle::State_Enabled | QStyle::State_Horizontal;
    bar.palette = option.palette;
    // A nearly full volume stands out.
    if (used.toDouble() > 0.9) bar.palette.setColor(QPalette::Highlight, QColor(0xc0, 0x39, 0x2b));
    style->drawControl(QStyle::CE_ProgressBar, &bar, painter, widget);
}

}  // namespace browser
