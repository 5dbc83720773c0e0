/*
 * Asks for one line of text, in a plain field or, after SetPasswordType, in a hidden one. One of
 * iNewEntryField and iSecText is in use at a time, and EntryField returns that one; ButtonPressed
 * reads it into iNewEntry before the base class handles the button.
 */
#include "services/ui/NNewEntry.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

#include "seams/SheetRequest.h"
#include "services/ui/SheetParts.h"

namespace {

constexpr int kFieldWidth = 320;

}  // namespace

NNewEntry::NNewEntry(QWidget* parent, const seams::Strings* strings) : NSheet(parent, strings) {
    setObjectName(QStringLiteral("NewEntry"));
    auto* outer = new QVBoxLayout(this);
    iPrompt = SheetParts::PlainLabel(QString(), this);
    iPrompt->setObjectName(QStringLiteral("iPrompt"));
    iPrompt->setWordWrap(true);
    outer->addWidget(iPrompt);
    iNewEntryField = new QLineEdit(this);
    iNewEntryField->setObjectName(QStringLiteral("iNewEntryField"));
    iNewEntryField->setMinimumWidth(kFieldWidth);
    outer->addWidget(iNewEntryField);
    outer->addLayout(CancelOKRow());
}

void NNewEntry::SetPrompt(const QString& prompt) { iPrompt->setText(prompt); }

void NNewEntry::SetPromptFont(const QFont& font) { iPrompt->setFont(font); }

void NNewEntry::SetNewEntry(const QString& text) {
    if (iNewEntryField) iNewEntryField->setText(text);
}

void NNewEntry::SetToolTip(const QString& tip) {
    // Tool tips render markup; the tip may name a file, so it goes as plain text.
    if (iNewEntryField) iNewEntryField->setToolTip(tip.isEmpty() ? tip : Qt::convertFromPlainText(tip));
}

void NNewEntry::SetPasswordType() {
    // A second call finds iSecText set and leaves the typed password alone.
    if (iSecText || !iNewEntryField) return;
    // The new field starts empty: text set earlier through SetNewEntry is not carried over.
    iSecText = new QLineEdit(this);
    iSecText->setObjectName(QStringLiteral("iSecText"));
    iSecText->setEchoMode(QLineEdit::Password);
    iSecText->setMinimumWidth(kFieldWidth);
    // The layout hands back the plain field's item: ours to delete.
    delete layout()->replaceWidget(iNewEntryField, iSecText);
    delete iNewEntryField;
    // SetNewEntry, SetToolTip and EntryField test this pointer, so it must not outlive the field.
    iNewEntryField = nullptr;
    iSecText->setFocus();
}

QLineEdit* NNewEntry::EntryField() const { return iNewEntryField ? iNewEntryField : iSecText; }

void NNewEntry::ButtonPressed(int tag) {
    // Read for Cancel too, so NewEntry alone does not tell which button was pressed.
    iNewEntry = EntryField()->text();
    NSheet::ButtonPressed(tag);
}
