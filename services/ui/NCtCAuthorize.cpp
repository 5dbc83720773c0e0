#include "services/ui/NCtCAuthorize.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/seams/SheetRequest.h"
#include "app/seams/Strings.h"
#include "services/ui/SheetParts.h"

NCtCAuthorize::NCtCAuthorize(QWidget* parent, const seams::Strings* strings) : NSheet(parent, strings) {
    setObjectName(QStringLiteral("KWELAuthorize"));
    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    iIcon = new QLabel(this);
    iIcon->setPixmap(SheetParts::AlertIcon(QuestionIcon::Caution, this));
    top->addWidget(iIcon, 0, Qt::AlignTop);
    auto* form = new QFormLayout;
    iUser = new QLineEdit(this);
    iUser->setObjectName(QStringLiteral("iUser"));
    iPassword = new QLineEdit(this);
    iPassword->setObjectName(QStringLiteral("iPassword"));
    iPassword->setEchoMode(QLineEdit::Password);
    form->addRow(this->strings().Localized("UserName"), iUser);
    form->addRow(this->strings().Localized("Password"), iPassword);
    top->addLayout(form, 1);
    outer->addLayout(top);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(AddButton("BtnCancel", seams::kSheetCancel));
    QPushButton* ok = AddButton("BtnOK", seams::kSheetOK);
    ok->setDefault(true);
    row->addWidget(ok);
    outer->addLayout(row);
}

void NCtCAuthorize::SetUser(const QString& user, const QString& password) {
    iUser->setText(user);
    iPassword->setText(password);
}

void NCtCAuthorize::ButtonPressed(int tag) {
    iUserS = iUser->text();
    iPassS = iPassword->text();
    NSheet::ButtonPressed(tag);
}
