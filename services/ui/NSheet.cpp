#include "services/ui/NSheet.h"

#include <QPushButton>

#include "app/seams/SheetRequest.h"
#include "app/seams/Strings.h"
#include "services/ui/SheetParts.h"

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
