/*
 * Asks for a user name and password, and keeps what was typed as strings when a button is pressed.
 */
#include "services/ui/NCtCAuthorize.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "seams/SheetRequest.h"
#include "seams/Strings.h"
#include "services/ui/SheetParts.h"

NCtCAuthorize::NCtCAuthorize(QWidget* parent, const seams::Strings* strings) : NSheet(parent, strings) {
    setObjectName(QStringLiteral("KWELAuthorize"));
    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    iIcon = CautionIcon();
    top->addWidget(iIcon, 0, Qt::AlignTop);
    auto* form = new QFormLayout;
    iUser = AddField(form, "UserName", "iUser");
    iPassword = AddField(form, "Password", "iPassword", true);
    top->addLayout(form, 1);
    outer->addLayout(top);
    outer->addLayout(CancelOKRow());
}

// Fills the fields alone; User and Password change at the next button press.
void NCtCAuthorize::SetUser(const QString& user, const QString& password) {
    iUser->setText(user);
    iPassword->setText(password);
}

// The fields are copied for every tag, Cancel included, so the caller must go by the tag before
// using them.
void NCtCAuthorize::ButtonPressed(int tag) {
    iUserS = iUser->text();
    iPassS = iPassword->text();
    NSheet::ButtonPressed(tag);
}
