/*
 * Asks again for a user and password after a failed log-in. The setters fill the widgets; a button
 * press copies what they hold into members, and the getters read those copies, which stay empty
 * until then.
 */
#include "services/ui/NLoginFailed.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "seams/SheetRequest.h"
#include "seams/Strings.h"
#include "services/ui/AppHelpUi.h"
#include "services/ui/SheetParts.h"

namespace {

constexpr int kFieldWidth = 260;

}  // namespace

NLoginFailed::NLoginFailed(QWidget* parent, const seams::Strings* strings) : NSheet(parent, strings) {
    setObjectName(QStringLiteral("LoginFailed"));
    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    iIcon = CautionIcon();
    top->addWidget(iIcon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    // The constructor's strings argument hides the method of that name and may be null, hence
    // this->strings().
    auto* info = SheetParts::PlainLabel(this->strings().Localized("LoginFailedInfo"), this);
    info->setWordWrap(true);
    SheetParts::SetTag(info, kAppNameTag);
    QFont bold = info->font();
    bold.setBold(true);
    info->setFont(bold);
    texts->addWidget(info);
    iMessage = SheetParts::PlainLabel(QString(), this);
    iMessage->setObjectName(QStringLiteral("iMessage"));
    iMessage->setWordWrap(true);
    texts->addWidget(iMessage);
    auto* form = new QFormLayout;
    iUser = AddField(form, "UserName", "iUser");
    iUser->setMinimumWidth(kFieldWidth);
    iPassword = AddField(form, "Password", "iPassword", true);
    texts->addLayout(form);
    iSwitch = new QCheckBox(this->strings().Localized("AddToAddressBook"), this);
    iSwitch->setObjectName(QStringLiteral("iSwitch"));
    texts->addWidget(iSwitch);
    top->addLayout(texts, 1);
    outer->addLayout(top);
    outer->addLayout(CancelOKRow());
    // Comes last, since the tagged label must already be in the sheet to be found.
    AppHelpUi::InsertAppNameWindow(this, kAppNameTag);
}

void NLoginFailed::SetUser(const QString& user, const QString& password) {
    iUser->setText(user);
    iPassword->setText(password);
}

void NLoginFailed::SetMessage(const QString& server) {
    iMessage->setText(strings().Localized("Srv") + server);
}

void NLoginFailed::DisableAddToAB() {
    // A disabled box still reports its check, so it is cleared first or RememberUserPass could
    // come out true.
    iSwitch->setChecked(false);
    iSwitch->setEnabled(false);
}

void NLoginFailed::ButtonPressed(int tag) {
    // Copied for OK and Cancel alike, and before the base class acts on the button.
    iUserS = iUser->text();
    iPassS = iPassword->text();
    iRememberUserPass = iSwitch->isChecked();
    NSheet::ButtonPressed(tag);
}
