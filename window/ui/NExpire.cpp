#include "window/ui/NExpire.h"

#include <QDateTime>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "seams/Strings.h"
#include "window/ExpiryChoice.h"

#include <chrono>

namespace {

constexpr std::int64_t kMicrosAMilli = 1000;
constexpr double kMicrosASecond = 1e6;

}  // namespace

NExpire::NExpire(const seams::Strings& strings, bool showMessage, QWidget* parent)
    : QDialog(parent), fStrings(strings) {
    setObjectName(QStringLiteral("expiryPicker"));
    setWindowTitle(strings.Localized("ExpireTitle"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    fMessage = new QLabel(strings.Localized("ExpireMessage"), this);
    fMessage->setObjectName(QStringLiteral("expiryMessage"));
    fMessage->setWordWrap(true);
    fMessage->setVisible(showMessage);
    layout->addWidget(fMessage);
    auto* prompt = new QLabel(strings.Localized("ExpirePrompt"), this);
    layout->addWidget(prompt);
    fDate = new QDateTimeEdit(this);
    fDate->setObjectName(QStringLiteral("expiryDate"));
    fDate->setCalendarPopup(true);
    fDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    const QDateTime now = QDateTime::currentDateTime();
    // A moment in the past cannot be chosen.
    fDate->setMinimumDateTime(now);
    fDate->setDateTime(now.addSecs(window::kDefaultExpirySeconds));
    layout->addWidget(fDate);
    fCalcTime = new QLabel(this);
    fCalcTime->setObjectName(QStringLiteral("expiryTimeLeft"));
    layout->addWidget(fCalcTime);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("expiryOk"));
    buttons->button(QDialogButtonBox::Ok)->setText(strings.Localized("BtnOK"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(fDate, &QDateTimeEdit::dateTimeChanged, this, [this] { DateDidChange(); });
    DateDidChange();
    setMinimumWidth(360);
}

double NExpire::ChosenSince1970() const { return static_cast<double>(fDate->dateTime().toMSecsSinceEpoch()) / 1000.0; }

void NExpire::DateDidChange() {
    // Measured against a clock finer than the picker's milliseconds: the start moment
    // (now plus 12 hours and 1 minute) then always reads 12 hours and 0 minutes, even
    // when the text is made within the millisecond the moment was taken.
    const auto nowMicros = std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
    const double ahead =
        static_cast<double>(fDate->dateTime().toMSecsSinceEpoch() * kMicrosAMilli - nowMicros) / kMicrosASecond;
    const window::SExpiryText text = window::ExpiryText(ahead);
    fCalcTime->setText(QString::fromStdString(
        window::FillNumbers(fStrings.Localized(text.key).toStdString(), text.numbers)));
}

std::int64_t NExpire::GetExpirationTime(const seams::Strings& strings, bool showMessage, QWidget* parent) {
    NExpire picker(strings, showMessage, parent);
    // The caller makes its links with the answer at once: the one modal run.
    const bool accepted = picker.exec() == QDialog::Accepted;
    return window::ExpiryAnswer(accepted, picker.ChosenSince1970());
}
