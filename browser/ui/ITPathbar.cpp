/*
 * Draws the path as a row of folder buttons and repeats the same entries in a drop-down menu.
 * Refill rebuilds both from the model, then FitSegments hides the buttons that do not fit, as it
 * does again on each resize. Both kinds of click emit folderChosen with the model's index, in
 * which 0 is the folder shown, although the buttons are stored in the opposite order.
 */
#include "browser/ui/ITPathbar.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QResizeEvent>
#include <QToolButton>

#include "browser/PathSelectorModel.h"
#include "browser/ui/BrowserIcons.h"

namespace browser {

namespace {

constexpr int kIconSize = 16;
constexpr int kSegmentPointSize = 9;

// An entry whose icon file no longer exists falls back to the folder icon.
QIcon EntryIcon(const PathEntry& entry) {
    switch (entry.icon) {
        case PathEntry::kIconComputer: return NamedIcon(QStringLiteral("comp"));
        case PathEntry::kIconFile: {
            const QFileInfo file(QString::fromStdString(entry.iconFile));
            if (file.exists()) return QFileIconProvider().icon(file);
            break;
        }
        case PathEntry::kIconFolder: break;
    }
    return NamedIcon(QStringLiteral("fldr"));
}

}  // namespace

ITPathbar::ITPathbar(const PathSelectorModel& model, QWidget* parent)
    : QWidget(parent), fModel(model), fRow(new QHBoxLayout(this)), fPopUp(new QToolButton(this)) {
    setObjectName(QStringLiteral("pathBar"));
    // The segments never widen the pane: those that do not fit give way.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    fRow->setContentsMargins(2, 1, 2, 1);
    fRow->setSizeConstraint(QLayout::SetNoConstraint);
    // FitSegments adds up bare widget widths, so spacing here would have to be counted there too.
    fRow->setSpacing(0);
    fPopUp->setObjectName(QStringLiteral("pathBarPopUp"));
    fPopUp->setPopupMode(QToolButton::InstantPopup);
    fPopUp->setAutoRaise(true);
    fPopUp->setArrowType(Qt::DownArrow);
    fPopUp->setFocusPolicy(Qt::NoFocus);
    fPopUp->setMenu(new QMenu(fPopUp));
    fRow->addWidget(fPopUp);
    // The stretch stays the last item and keeps the segments to the left; Refill inserts before
    // it.
    fRow->addStretch(1);
    Refill();
}

void ITPathbar::Refill() {
    // Deleting a widget also takes it out of the layout, which leaves just the pop-up button and
    // the stretch.
    qDeleteAll(fSegments);
    fSegments.clear();
    qDeleteAll(fSeparators);
    fSeparators.clear();
    QMenu* menu = fPopUp->menu();
    menu->clear();
    const auto& entries = fModel.Entries();
    // The pop-up lists the folders deepest first, as the folder pop-up does.
    for (int index = 0; index < int(entries.size()); ++index) {
        QAction* item = menu->addAction(EntryIcon(entries[index]), entries[index].title);
        connect(item, &QAction::triggered, this, [this, index] { emit folderChosen(index); });
    }
    // The segments run from the root end to the folder shown.
    for (int index = int(entries.size()) - 1; index >= 0; --index) {
        // With three entries the buttons are made for indexes 2, 1, 0, so fSegments[0] is the root
        // end and the last one is the folder shown.
        auto* segment = new QToolButton(this);
        segment->setObjectName(QStringLiteral("pathSegment%1").arg(index));
        segment->setAutoRaise(true);
        segment->setFocusPolicy(Qt::NoFocus);
        segment->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        segment->setIcon(EntryIcon(entries[index]));
        segment->setIconSize(QSize(kIconSize, kIconSize));
        segment->setText(entries[index].title);
        QFont font = segment->font();
        font.setPointSize(kSegmentPointSize);
        // The folder shown is always the highlighted segment.
        font.setBold(index == 0);
        segment->setFont(font);
        connect(segment, &QToolButton::clicked, this, [this, index] { emit folderChosen(index); });
        // No separator precedes the first segment, so the one before segment i is fSeparators[i -
        // 1].
        if (!fSegments.isEmpty()) {
            auto* separator = new QLabel(QStringLiteral("›"), this);
            separator->setObjectName(QStringLiteral("pathSeparator"));
            // count() - 1 is the stretch's position: in an emptied row of two items the first
            // insert goes to 1, between pop-up and stretch.
            fRow->insertWidget(fRow->count() - 1, separator);
            fSeparators << separator;
        }
        fRow->insertWidget(fRow->count() - 1, segment);
        fSegments << segment;
    }
    fPopUp->setEnabled(!entries.empty());
    FitSegments();
}

void ITPathbar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FitSegments();
}

void ITPathbar::FitSegments() {
    const QMargins margins = fRow->contentsMargins();
    int room = width() - margins.left() - margins.right() - fPopUp->sizeHint().width();
    // From the folder shown back to the root end; separators stand before their segments.
    bool fits = true;
    // Once one segment fails, all nearer the root are hidden too, so the path has no gaps. With
    // room 120 and needs of 60, 85 and 55 from the root, the last leaves 65, the 85 fails, and the
    // 60 is hidden as well.
    for (int i = int(fSegments.size()) - 1; i >= 0; --i) {
        QLabel* separator = i > 0 ? fSeparators.value(i - 1) : nullptr;
        const int needed = fSegments[i]->sizeHint().width() + (separator ? separator->sizeHint().width() : 0);
        // The folder shown always stays, even in a bar too narrow for it.
        fits = fits && (i == int(fSegments.size()) - 1 || needed <= room);
        room -= needed;
        fSegments[i]->setVisible(fits);
        if (separator) separator->setVisible(fits);
    }
}

}  // namespace browser
