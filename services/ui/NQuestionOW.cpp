/*
 * Asks what to do when a transfer meets an existing item, and reduces the pressed button, the
 * "apply to all" box and the edited name to one answer. SetMessage unpacks the payload into the
 * labels and remembers the item's name in iName. The edited name is compared with iName to choose
 * the Replace button's text and, on a press, to decide whether the item is renamed. SetButtons and
 * SetAllowNewName then narrow what the user may do. ButtonPressed works out the final answer and
 * passes it to NSheet.
 */
#include "services/ui/NQuestionOW.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "seams/SheetRequest.h"
#include "seams/Strings.h"
#include "seams/UStringQt.h"
#include "core/OverwritePayload.h"
#include "services/ui/SheetParts.h"
#include "services/ui/logic/OverwriteAnswers.h"
#include "services/ui/logic/QuestionLayout.h"
#include "services/ui/logic/QuestionText.h"
#include "services/ui/logic/TimedSheetRules.h"

namespace {

constexpr int kMessageWidth = 420;
constexpr const char* kDifferentStyle = "color: #c00000;";
// Entries of the payload: name, first size, second size, first date,
// second date, direction letter.
constexpr qsizetype kPayloadEntries = 6;

// Makes an empty label that the user can select and copy from; SetMessage fills it later.
QLabel* Value(QWidget* parent, const char* name) {
    auto* label = SheetParts::PlainLabel(QString(), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace

NQuestionOW::NQuestionOW(QWidget* parent, const seams::Strings* strings) : NSheet(parent, strings) {
    setObjectName(QStringLiteral("QuestionOW"));
    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    iIcon = CautionIcon();
    top->addWidget(iIcon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    iMessage = SheetParts::PlainLabel(QString(), this);
    iMessage->setObjectName(QStringLiteral("iMessage"));
    iMessage->setWordWrap(true);
    iMessage->setMinimumWidth(kMessageWidth);
    texts->addWidget(iMessage);

    auto* grid = new QGridLayout;
    grid->addWidget(SheetParts::PlainLabel(this->strings().Localized("OWSizeTitle"), this), 0, 1);
    grid->addWidget(SheetParts::PlainLabel(this->strings().Localized("OWDateTitle"), this), 0, 2);
    iMessage1 = Value(this, "iMessage1");
    iMessage2 = Value(this, "iMessage2");
    iSize1 = Value(this, "iSize1");
    iSize2 = Value(this, "iSize2");
    iDate1 = Value(this, "iDate1");
    iDate2 = Value(this, "iDate2");
    grid->addWidget(iMessage1, 1, 0);
    grid->addWidget(iSize1, 1, 1);
    grid->addWidget(iDate1, 1, 2);
    grid->addWidget(iMessage2, 2, 0);
    grid->addWidget(iSize2, 2, 1);
    grid->addWidget(iDate2, 2, 2);
    // Spare width goes to the date column, so names and sizes stay close together.
    grid->setColumnStretch(2, 1);
    texts->addLayout(grid);

    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(SheetParts::PlainLabel(this->strings().Localized("OWNewNameTitle"), this));
    iNewName = new QLineEdit(this);
    iNewName->setObjectName(QStringLiteral("iNewName"));
    nameRow->addWidget(iNewName, 1);
    texts->addLayout(nameRow);
    // textChanged also fires for setText, so NameEdited runs on changes made by the code. It uses
    // iReplaceBt, so the field must stay untouched until that button exists.
    connect(iNewName, &QLineEdit::textChanged, this, &NQuestionOW::NameEdited);

    iCheck = new QCheckBox(this->strings().Localized("OWApplyToAll"), this);
    iCheck->setObjectName(QStringLiteral("iCheck"));
    SheetParts::SetTag(iCheck, kApplyToAllTag);
    connect(iCheck, &QCheckBox::toggled, this, &NQuestionOW::ApplyForAll);
    texts->addWidget(iCheck);
    top->addLayout(texts, 1);
    outer->addLayout(top);

    auto* row = new QHBoxLayout;
    iResumeBt = AddButton("BtnResume", seams::kSheetResume);
    row->addWidget(iResumeBt);
    // Resume stands alone on the left; the stretch pushes the other three to the right.
    row->addStretch(1);
    row->addWidget(AddButton("BtnCancel", seams::kSheetCancel));
    row->addWidget(AddButton("BtnSkip", seams::kSheetNo));
    iReplaceBt = AddButton("BtnReplace", seams::kSheetOK);
    row->addWidget(iReplaceBt);
    outer->addLayout(row);

    // "Apply to all" belongs to the command or batch that asks: each question starts unticked,
    // and a tick answers for the rest of its own batch only.
    iCheck->setChecked(false);
    // The box was unticked already and sends no signal, so the name field is brought into line by
    // hand.
    ApplyForAll(false);
}

// The payload is converted before any widget is touched, so a false return leaves the sheet as it
// was.
bool NQuestionOW::SetMessage(const QString& format, const plat::Array& files, const QString& folder) {
    plat::UString name, size1, date1, size2, date2;
    int direction = 0;
    if (!ConvertOWFilesFromArray(files, name, size1, date1, size2, date2, direction)) return false;
    // Set before the name field is filled, because that triggers NameEdited, which compares the
    // text with iName.
    iName = seams::ToQString(name);
    iMessage->setText(QuestionText::Fill(format, QStringList{iName, folder}));
    iNewName->setText(iName);
    // The direction tells which of the two items is on which side, and so which captions the rows
    // get.
    const OverwriteSideKeys sides = OverwriteSideLabels(direction);
    iMessage1->setText(strings().Localized(sides.first));
    iMessage2->setText(strings().Localized(sides.second));
    iSize1->setText(seams::ToQString(size1));
    iSize2->setText(seams::ToQString(size2));
    iDate1->setText(seams::ToQString(date1));
    iDate2->setText(seams::ToQString(date2));
    // The texts are compared as delivered, not as numbers or times. With sizes 10 and 12 and equal
    // dates, both sizes are coloured and both dates stay plain.
    fSizesMarked = size1 != size2;
    fDatesMarked = date1 != date2;
    Mark(iSize1, iSize2, fSizesMarked);
    Mark(iDate1, iDate2, fDatesMarked);
    return true;
}

bool NQuestionOW::SetMessage(const QString& format, const QStringList& files, const QString& folder) {
    // Five entries are refused here; six or more go on to the other overload, which may still
    // reject them.
    if (files.size() < kPayloadEntries) return false;
    plat::Array array;
    // The value is made first: built in place, GCC 12's optimiser reports the
    // moved string as maybe-uninitialised.
    for (const QString& entry : files) array.push_back(plat::Value(seams::ToUString(entry)));
    return SetMessage(format, array, folder);
}

// Both labels change together, and the empty style clears a mark left by an earlier SetMessage.
void NQuestionOW::Mark(QLabel* first, QLabel* second, bool differ) {
    first->setStyleSheet(differ ? kDifferentStyle : "");
    second->setStyleSheet(differ ? kDifferentStyle : "");
}

// Only the enabled case touches the default button: Return then replaces and never resumes by
// accident.
void NQuestionOW::SetButtons(unsigned mask) {
    switch (ResumeStateForMask(mask)) {
        case ResumeButtonState::Enabled:
            iResumeBt->setEnabled(true);
            iResumeBt->setDefault(false);
            iReplaceBt->setDefault(true);
            break;
        case ResumeButtonState::Disabled:
            iResumeBt->setEnabled(false);
            break;
        case ResumeButtonState::Removed:
            iResumeBt->setEnabled(false);
            iResumeBt->hide();
            break;
    }
}

void NQuestionOW::SetAllowNewName(bool allow) {
    fAllowNewName = allow;
    // Both conditions count, so allowing a new name while "apply to all" is ticked keeps the field
    // disabled until the tick is removed.
    iNewName->setEnabled(allow && !iCheck->isChecked());
}

// One new name cannot serve a whole batch, so a tick locks the field and puts the item's own name
// back. That setText also resets the Replace button's text through NameEdited. Removing the tick
// unlocks the field but does not bring back what was typed.
void NQuestionOW::ApplyForAll(bool on) {
    iNewName->setEnabled(fAllowNewName && !on);
    if (on) iNewName->setText(iName);
}

void NQuestionOW::NameEdited(const QString& text) {
    iReplaceBt->setText(strings().Localized(ReplaceButtonKey(text, iName)));
}

void NQuestionOW::ButtonPressed(int tag) {
    bool renamed = false;
    // The raw tag is not the final answer: the box, the permission to rename and the edited name
    // can all change it. The call also reports through renamed whether the new name is to be used.
    const int answer = OverwriteAnswer(tag, iCheck->isChecked(), fAllowNewName, iNewName->text(), iName, &renamed);
    // Done before the base class gets the answer, so code run from there already sees the new name
    // in Name(). Otherwise Name() keeps the original, whatever was typed.
    if (renamed) iName = iNewName->text();
    NSheet::ButtonPressed(answer);
}
