/*
 * Asks for the password of an anonymous login, with a prompt and a first value that the caller may
 * replace.
 */
#include "addressbook/ui/NAnonymous.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "seams/Strings.h"

NAnonymous::NAnonymous(QWidget* parent, const seams::Strings* strings) : NSheet(parent, strings) {
    setObjectName("Anonymous");
    auto* layout = new QVBoxLayout(this);
    iPrompt = new QLabel(this->strings().Localized("AnonPrompt"), this);
    iPrompt->setWordWrap(true);
    layout->addWidget(iPrompt);
    auto* form = new QFormLayout;
    iPassword = AddField(form, "Password", "anonymousPassword");
    layout->addLayout(form);
    layout->addLayout(CancelOKRow());
}

void NAnonymous::SetPass(const QString& pass) {
    if (!pass.isNull()) iPassword->setText(pass);
}

void NAnonymous::SetPrompt(const QString& prompt) {
    if (prompt.isNull()) return;
    iPrompt->setText(prompt);
    iPromptSet = true;
}

void NAnonymous::ButtonPressed(int tag) {
    // Copied before the base class handles the button, whichever it is; until then Pass() is
    // empty, whatever SetPass put in the field.
    iPass = iPassword->text();
    NSheet::ButtonPressed(tag);
}
