/*
 * Builds one row of widgets once and afterwards changes only their contents. Show takes a whole
 * status and passes its parts to the setters, then puts the progress bar into one of three states.
 * The text getters read back from the labels, so the labels themselves hold that state; the icon's
 * name is kept apart, since a pixmap cannot give it back.
 */
#include "app/NMainWndStatus.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include "app/NMainProgress.h"
#include "browser/PaneStatus.h"
#include "seams/Strings.h"
#include "services/ui/AppHelpUi.h"

namespace {

constexpr int kProgressWidth = 160;
constexpr int kMargin = 4;

QLabel* MakeText(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    // Plain text keeps Qt from reading markup in a string: "<b>x</b>" appears letter for letter.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QToolButton* MakeToggle(QWidget* parent, const char* name, const char* image, const QString& tip) {
    auto* toggle = new QToolButton(parent);
    toggle->setObjectName(QString::fromLatin1(name));
    toggle->setCheckable(true);
    toggle->setAutoRaise(true);
    toggle->setIcon(AppHelpUi::NamedIcon(QString::fromLatin1(image)));
    toggle->setToolTip(tip);
    return toggle;
}

}  // namespace

// Each widget gets this strip as its parent, so Qt deletes them together and the raw pointers need
// no cleanup.
NMainWndStatus::NMainWndStatus(seams::Scheduler& scheduler, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("windowStatus"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kMargin, 0, kMargin, 0);
    fToggle = MakeToggle(this, "previewToggle", "PVToggle", seams::DefaultStrings().Localized("PVToggleTip"));
    fToggle2 = MakeToggle(this, "addressBookToggle", "ABToggle", seams::DefaultStrings().Localized("ABToggleTip"));
    fIcon = MakeText(this, "transferIcon");
    fIcon->setFixedSize(AppHelpUi::kSmallIconSize, AppHelpUi::kSmallIconSize);
    fStatus = MakeText(this, "statusText");
    fStatus->setMinimumWidth(1);  // long names give way instead of widening the window
    fLeft = MakeText(this, "timeLeftLabel");
    fTime = MakeText(this, "timeText");
    fRate = MakeText(this, "rateText");
    fProgress = new NMainProgress(scheduler, this);
    fProgress->setObjectName(QStringLiteral("windowProgress"));
    fProgress->setFixedWidth(kProgressWidth);
    fProgress->setMaximumHeight(AppHelpUi::kSmallIconSize - 2);

    row->addWidget(fToggle);
    row->addWidget(fToggle2);
    row->addWidget(fIcon);
    // The status text alone has a stretch factor, so it takes the spare width.
    row->addWidget(fStatus, 1);
    row->addWidget(fLeft);
    row->addWidget(fTime);
    row->addSpacing(kMargin * 2);
    row->addWidget(fRate);
    row->addWidget(fProgress);
}

void NMainWndStatus::Show(const browser::SPaneStatus& status) {
    SetStatusText(status.text);
    // The queued notice draws the eye in yellow for a moment.
    fStatus->setStyleSheet(status.highlighted ? QStringLiteral("background-color: #f5e050;") : QString());
    SetLeftText(status.leftLabel);
    SetTimeText(status.timeText);
    SetRateText(status.rateText);
    SetTransferIcon(status.icon);
    // The absent figure is tested first because the branches below dereference it.
    if (!status.progress) {
        fProgress->hide();
    } else if (*status.progress < 0) {
        fProgress->show();
        fProgress->setRange(0, 0);  // running, no figure
    } else {
        fProgress->show();
        // Undoes the 0 to 0 range that an earlier status without a figure may have left.
        fProgress->setRange(0, 100);
        // The status carries a percentage and the bar takes a fraction: 45 is passed as 0.45.
        fProgress->setDoubleValue(*status.progress / 100.0);
    }
}

void NMainWndStatus::SetStatusText(const QString& text) { fStatus->setText(text); }
void NMainWndStatus::SetTimeText(const QString& text) { fTime->setText(text); }
void NMainWndStatus::SetRateText(const QString& text) { fRate->setText(text); }
void NMainWndStatus::SetLeftText(const QString& text) { fLeft->setText(text); }

// TransferIconName returns the name as given here. An empty name clears the picture, but the label
// keeps its fixed size, so the row does not shift.
void NMainWndStatus::SetTransferIcon(const QString& imageName) {
    fIconName = imageName;
    if (imageName.isEmpty()) fIcon->clear();
    else fIcon->setPixmap(AppHelpUi::NamedIcon(imageName).pixmap(AppHelpUi::kSmallIconSize, AppHelpUi::kSmallIconSize));
}

QString NMainWndStatus::StatusText() const { return fStatus->text(); }
QString NMainWndStatus::TimeText() const { return fTime->text(); }
QString NMainWndStatus::RateText() const { return fRate->text(); }
QString NMainWndStatus::LeftText() const { return fLeft->text(); }
