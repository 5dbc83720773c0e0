/*
 * Builds the synchronisation sheet and keeps its widgets and fChoices in step. User changes travel
 * from widget signals into fChoices. SetChoices and ShowDirection go the other way, with fShowing
 * raised so that the choice boxes and the removal box do not write back what is only being shown.
 * The direction picks the row of fChoices.choices that the four boxes read and write, so it is set
 * before they are filled.
 */
#include "services/ui/NSynchroSheet.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "seams/Strings.h"
#include "services/ui/SheetParts.h"

namespace {

// The index is both the button's id and the stored direction, so the order must match the
// numbering in seams::SynchroChoices.
constexpr const char* kDirectionKeys[] = {"SynchroUpload", "SynchroDownload", "SynchroBoth"};
constexpr const char* kDirectionNames[] = {"synchroUpload", "synchroDownload", "synchroBoth"};
constexpr const char* kChoiceLabels[] = {"SynchroLocalOnly", "SynchroLocalNewer", "SynchroRemoteOnly",
                                         "SynchroRemoteNewer"};
// The index is the stored choice (0, 1 or 2), so reordering these would change what existing
// choices mean.
constexpr const char* kChoiceValues[] = {"SynchroLeave", "SynchroAct", "SynchroListOnly"};

}  // namespace

NSynchroSheet::NSynchroSheet(QWidget* parent, const seams::Strings* strings) : NSheet(parent, strings) {
    setObjectName(QStringLiteral("SynchroSheet"));
    auto* outer = new QVBoxLayout(this);
    fFolders = SheetParts::PlainLabel(QString(), this);
    fFolders->setObjectName(QStringLiteral("synchroFolders"));
    fFolders->setWordWrap(true);
    outer->addWidget(fFolders);

    auto* directions = new QButtonGroup(this);
    auto* directionRow = new QHBoxLayout;
    for (int d = 0; d < 3; ++d) {
        auto* button = new QRadioButton(this->strings().Localized(kDirectionKeys[d]), this);
        button->setObjectName(QString::fromLatin1(kDirectionNames[d]));
        directions->addButton(button, d);
        directionRow->addWidget(button);
        fDirections[std::size_t(d)] = button;
    }
    directionRow->addStretch(1);
    outer->addLayout(directionRow);
    // A change of direction signals twice, off for the old button and on for the new one; only the
    // second counts.
    connect(directions, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (on) ShowDirection(id);
    });

    auto* form = new QFormLayout;
    for (int i = 0; i < 4; ++i) {
        auto* box = new QComboBox(this);
        box->setObjectName(QStringLiteral("synchroChoice%1").arg(i + 1));
        for (const char* value : kChoiceValues) box->addItem(this->strings().Localized(value));
        // Connected after the items are added, because the first item moves the index from -1 to 0
        // and would be stored as a choice. With direction 0, picking the third item in the second
        // box sets choices[0][1] to 2.
        connect(box, &QComboBox::currentIndexChanged, this, [this, i](int index) {
            if (!fShowing && index >= 0) fChoices.choices[std::size_t(fChoices.direction)][std::size_t(i)] = index;
        });
        form->addRow(SheetParts::PlainLabel(this->strings().Localized(kChoiceLabels[i]), this), box);
        fBoxes[std::size_t(i)] = box;
    }
    outer->addLayout(form);

    fRemoveLone = new QCheckBox(this->strings().Localized("SynchroRemoveLone"), this);
    fRemoveLone->setObjectName(QStringLiteral("synchroRemoveLone"));
    fSizeOnly = new QCheckBox(this->strings().Localized("SynchroSizeOnly"), this);
    fSizeOnly->setObjectName(QStringLiteral("synchroSizeOnly"));
    fSubfolders = new QCheckBox(this->strings().Localized("SynchroSubfolders"), this);
    fSubfolders->setObjectName(QStringLiteral("synchroSubfolders"));
    connect(fRemoveLone, &QCheckBox::toggled, this, [this](bool on) {
        if (!fShowing) fChoices.removeLone = on;
    });
    connect(fSizeOnly, &QCheckBox::toggled, this, [this](bool on) { fChoices.sizeOnly = on; });
    connect(fSubfolders, &QCheckBox::toggled, this, [this](bool on) { fChoices.subfolders = on; });
    for (QCheckBox* box : {fRemoveLone, fSizeOnly, fSubfolders}) outer->addWidget(box);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(AddButton("BtnCancel", seams::kSheetCancel));
    QPushButton* run = AddButton("SynchroRun", seams::kSheetOK);
    run->setDefault(true);
    row->addWidget(run);
    outer->addLayout(row);
    // Comes last because it touches the widgets made above.
    SetChoices(fChoices);
}

void NSynchroSheet::SetFolders(const QString& local, const QString& remote) {
    fFolders->setText(strings().Localized("SynchroFolders").arg(local, remote));
}

void NSynchroSheet::SetChoices(const seams::SynchroChoices& choices) {
    fChoices = choices;
    // The direction indexes arrays of three, so a number such as 3 or -1 is replaced before use.
    if (fChoices.direction < 0 || fChoices.direction > 2) fChoices.direction = seams::SynchroChoices::kDownload;
    fShowing = true;
    fSizeOnly->setChecked(fChoices.sizeOnly);
    fSubfolders->setChecked(fChoices.subfolders);
    fShowing = false;
    fDirections[std::size_t(fChoices.direction)]->setChecked(true);
    // Checking a button that is already checked sends no signal, so the boxes are also filled by a
    // direct call.
    ShowDirection(fChoices.direction);
}

void NSynchroSheet::ShowDirection(int direction) {
    fChoices.direction = direction;
    fShowing = true;
    for (std::size_t i = 0; i < fBoxes.size(); ++i) {
        const int value = fChoices.choices[std::size_t(direction)][i];
        // A stored number outside 0 to 2 has no item and is shown as item 1, SynchroAct.
        fBoxes[i]->setCurrentIndex(value >= 0 && value <= 2 ? value : 1);
    }
    // Both ways, each side receives what it lacks: nothing is alone to remove.
    const bool both = direction == seams::SynchroChoices::kBoth;
    fRemoveLone->setEnabled(!both);
    // fShowing keeps this from reaching fChoices.removeLone: a user who ticks removal, looks at
    // both ways and returns to download finds it ticked again.
    fRemoveLone->setChecked(fChoices.removeLone && !both);
    fShowing = false;
}
