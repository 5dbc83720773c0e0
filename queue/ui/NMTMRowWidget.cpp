/*
 * Shows one NMTMRow as a widget, on one line or two. The constructor builds the controls and
 * layout once, and Refresh copies the row's present state into them. The constructor does not call
 * Refresh, so it must be called before the labels show anything, and again after the row changes.
 * The row is held by reference and must outlive the widget.
 */
#include "queue/ui/NMTMRowWidget.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>

#include "queue/NMTMRow.h"
#include "queue/QueueWindowRules.h"
#include "queue/RowStates.h"
#include "services/ui/AppHelpUi.h"

namespace {

constexpr int kImageSize = 16;
constexpr int kNormalBarHeight = 12;
constexpr int kCompactBarWidth = 120;

QPixmap RowPicture(const SRowLook& look) {
    QPixmap picture = AppHelpUi::NamedIcon(QString::fromLatin1(look.image)).pixmap(kImageSize, kImageSize);
    if (!look.dissolved) {
        return picture;
    }
    QPixmap faded(picture.size());
    // The picture is drawn translucent over this, so the undefined content of a new pixmap has to
    // be cleared first.
    faded.fill(Qt::transparent);
    QPainter painter(&faded);
    painter.setOpacity(kDissolvedAlpha);
    painter.drawPixmap(0, 0, picture);
    return faded;
}

}  // namespace

LBProgressBar* CreateProgressCopy(QWidget* parent) {
    auto* bar = new LBProgressBar(parent);
    bar->setIBarColor(QColor::fromRgbF(0.9f, 0.9f, 0.9f));
    bar->setIColorA1(QColor(160, 190, 255));
    bar->setIColorA2(QColor(80, 190, 255));
    // The new determinate pair shows from the next switch: make it now.
    bar->setIndeterminate(true);
    bar->setIndeterminate(false);
    return bar;
}

NMTMRowWidget::NMTMRowWidget(NMTMRow& row, bool compact, QWidget* parent)
    : QWidget(parent),
      fRow(row),
      fCompact(compact),
      fImage(new QLabel(this)),
      fName(new QLabel(this)),
      fStatus(new QLabel(this)),
      fBar(CreateProgressCopy(this)),
      fButton(new QToolButton(this)) {
    setObjectName(compact ? QStringLiteral("taskProgC") : QStringLiteral("taskProg"));
    fButton->setAutoRaise(true);
    fButton->setIconSize(QSize(kImageSize, kImageSize));
    QFont small = font();
    small.setPointSizeF(font().pointSizeF() - 1);
    fStatus->setFont(small);
    fStatus->setStyleSheet(QStringLiteral("color: #555"));
    // The row's state is looked up at the click, by the same RowLookFor rule that picks the icon
    // in Refresh, so the action follows the state of that moment.
    connect(fButton, &QToolButton::clicked, this, [this] {
        if (RowLookFor(fRow.State(), fRow.iKind(), fRow.iHaveErrors()).stopButton) {
            fRow.MTMRowStop();
        } else {
            fRow.MTMRowRefresh();
        }
    });
    // Only the normal form creates the from and to label, so other code must test fFromTo for
    // null, as Refresh does.
    if (compact) {
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(4, 1, 4, 1);
        line->addWidget(fImage);
        line->addWidget(fName, 2);
        line->addWidget(fStatus, 1);
        fBar->setFixedSize(kCompactBarWidth, kNormalBarHeight + 4);
        line->addWidget(fBar);
        line->addWidget(fButton);
        setFixedHeight(static_cast<int>(kCompactRowHeight));
    } else {
        auto* grid = new QGridLayout(this);
        grid->setContentsMargins(4, 1, 4, 1);
        grid->setVerticalSpacing(0);
        fFromTo = new QLabel(this);
        fFromTo->setFont(small);
        fFromTo->setStyleSheet(QStringLiteral("color: #555"));
        // Picture and button span both lines; name and status share the upper one, from and to and
        // the bar the lower.
        grid->addWidget(fImage, 0, 0, 2, 1);
        grid->addWidget(fName, 0, 1);
        grid->addWidget(fStatus, 0, 2, Qt::AlignRight);
        grid->addWidget(fFromTo, 1, 1);
        fBar->setFixedHeight(kNormalBarHeight + 4);
        fBar->setMinimumWidth(kCompactBarWidth);
        grid->addWidget(fBar, 1, 2);
        grid->addWidget(fButton, 0, 3, 2, 1);
        // Spare width is split 2 to 1 between the name column and the status and bar column.
        grid->setColumnStretch(1, 2);
        grid->setColumnStretch(2, 1);
        setFixedHeight(static_cast<int>(kRowHeight));
    }
}

void NMTMRowWidget::Refresh(const QString& status) {
    const SRowLook look = RowLookFor(fRow.State(), fRow.iKind(), fRow.iHaveErrors());
    fImage->setPixmap(RowPicture(look));
    // A row without a name of its own shows its file name.
    fName->setText(fRow.pName().isEmpty() ? fRow.pFileName() : fRow.pName());
    fStatus->setText(status);
    if (fFromTo != nullptr) {
        fFromTo->setText(QStringLiteral("%1 \u2192 %2").arg(fRow.pFrom(), fRow.pTo()));
    }
    fButton->setIcon(AppHelpUi::NamedIcon(QString::fromLatin1(look.stopButton ? "NSStopProgressTemplate" : "NSRefreshTemplate")));
    fButton->setObjectName(look.stopButton ? QStringLiteral("rowStop") : QStringLiteral("rowRefresh"));
    fBar->setIndeterminate(look.barIndeterminate);
    const SRowFigures figures = fRow.Figures();
    // A size of 0 would divide by zero, so the bar then keeps its earlier value. Otherwise 50 of
    // 200 bytes give 25.
    if (figures.size > 0) {
        fBar->setDoubleValue(100.0 * static_cast<double>(figures.currentSize) / static_cast<double>(figures.size));
    }
    // Comes after the figures so that it wins: a finished row shows a full bar even when its size
    // is 0 or its count fell short.
    if (fRow.State() == kRowFinished) {
        fBar->setDoubleValue(100);
    }
}
