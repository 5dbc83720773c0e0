/*
 * Gives the small sheets their common widgets and one way out. A button click or Escape calls the
 * virtual ButtonPressed, whose base version ends the dialog with the tag. A subclass that
 * overrides it takes in its fields first and then calls the base.
 */
#include "services/ui/NSheet.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "seams/SheetRequest.h"
#include "seams/Strings.h"
#include "services/ui/SheetParts.h"

// The strings are borrowed, not owned, so a given object must outlive the sheet; null means the
// shared default strings.
NSheet::NSheet(QWidget* parent, const seams::Strings* strings)
    : QDialog(parent), fStrings(strings ? strings : &seams::DefaultStrings()), fEscapeTag(seams::kSheetCancel) {}

void NSheet::ButtonPressed(int tag) { done(tag); }

// QDialog would end with 0 here, which the overwrite sheet means as "an
// edited name": Escape must answer as its Cancel button does.
void NSheet::reject() { ButtonPressed(fEscapeTag); }

QPushButton* NSheet::AddButton(const char* key, int tag) {
    QPushButton* button = SheetParts::MakeButton(strings(), key, tag, this);
    connect(button, &QPushButton::clicked, this, [this, tag] { ButtonPressed(tag); });
    return button;
}

// The row has no owner until the caller adds it to a layout; its buttons already belong to the
// sheet.
QHBoxLayout* NSheet::CancelOKRow() {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(AddButton("BtnCancel", seams::kSheetCancel));
    QPushButton* ok = AddButton("BtnOK", seams::kSheetOK);
    ok->setDefault(true);
    row->addWidget(ok);
    return row;
}

QLineEdit* NSheet::AddField(QFormLayout* form, const char* labelKey, const char* name, bool hidden) {
    auto* field = new QLineEdit(this);
    field->setObjectName(QString::fromLatin1(name));
    if (hidden) field->setEchoMode(QLineEdit::Password);
    form->addRow(SheetParts::PlainLabel(strings().Localized(labelKey), this), field);
    return field;
}

QLabel* NSheet::CautionIcon() {
    auto* icon = SheetParts::PlainLabel(QString(), this);
    icon->setPixmap(SheetParts::AlertIcon(QuestionIcon::Caution, this));
    icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    return icon;
}
