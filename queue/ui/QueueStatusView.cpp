/*
 * Lays out the queue's current line, its progress bar, two figures and a stop button, and fills
 * them with texts worked out from the queue's status. The constructor fills them once; nothing
 * here listens to the queue, so later changes show when Refresh is called again. The stop menu is
 * refilled from the queue whenever it is asked for.
 */
#include "queue/ui/QueueStatusView.h"

#include <QGridLayout>
#include <QMenu>

#include "seams/Strings.h"
#include "queue/NMTM.h"
#include "queue/ui/StopMenuUi.h"
#include "services/ui/AppHelpUi.h"

namespace {

constexpr int kBarHeight = 14;

}  // namespace

QueueStatusView::QueueStatusView(NMTM& queue, const seams::Strings& strings, QWidget* parent)
    : QWidget(parent),
      fQueue(queue),
      fStrings(strings),
      fCurrent(new QLabel(this)),
      fRate(new QLabel(this)),
      fTimeLeft(new QLabel(this)),
      fProgress(new LBProgressBar(this)),
      fStop(new QToolButton(this)),
      fMenu(new QMenu(this)) {
    setObjectName(QStringLiteral("iStatus"));
    fCurrent->setObjectName(QStringLiteral("iStatus1"));
    fRate->setObjectName(QStringLiteral("iStatus2"));
    fTimeLeft->setObjectName(QStringLiteral("iStatus3"));
    fProgress->setObjectName(QStringLiteral("iProgress"));
    fStop->setObjectName(QStringLiteral("iStopButton"));
    fMenu->setObjectName(QStringLiteral("stopMenu"));
    // Text that happens to look like markup is shown letter for letter.
    fCurrent->setTextFormat(Qt::PlainText);
    // Without this a long text would set the label's minimum width and keep the window from being
    // made narrower.
    fCurrent->setMinimumWidth(1);
    fProgress->setFixedHeight(kBarHeight + 4);
    fStop->setAutoRaise(true);
    fStop->setIcon(AppHelpUi::NamedIcon(QStringLiteral("NSStopProgressTemplate")));
    fStop->setToolTip(fStrings.Localized("MTMstopAll"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 2, 4, 2);
    grid->setVerticalSpacing(0);
    grid->addWidget(fCurrent, 0, 0, 1, 3);
    grid->addWidget(fProgress, 1, 0);
    grid->addWidget(fRate, 1, 1);
    grid->addWidget(fTimeLeft, 1, 2);
    grid->addWidget(fStop, 0, 3, 2, 1);
    // The bar's column takes all spare width, while the figures keep the width of their texts.
    grid->setColumnStretch(0, 1);
    connect(fStop, &QToolButton::clicked, this, [this] {
        // The menu opens at the button's lower left corner. popup returns at once, so the menu has
        // to outlive this call, as the member does.
        StopMenu()->popup(fStop->mapToGlobal(QPoint(0, fStop->height())));
    });
    Refresh();
}

void QueueStatusView::Refresh() {
    const SStatusTexts texts = StatusTexts(fQueue.Status(), fStrings);
    fCurrent->setText(texts.current);
    fRate->setText(texts.rate);
    fTimeLeft->setText(texts.timeLeft);
    fRate->setVisible(texts.figuresShown);
    fTimeLeft->setVisible(texts.figuresShown);
    fProgress->setVisible(texts.figuresShown);
    // The bar is given percent: a fraction of 0.25 sets 25.
    fProgress->setDoubleValue(100.0 * texts.fraction);
    fStop->setEnabled(texts.stopEnabled);
}

// Each call empties the same menu first, so actions taken from an earlier call must not be kept.
QMenu* QueueStatusView::StopMenu() {
    FillStopMenu(*fMenu, fQueue);
    return fMenu;
}
