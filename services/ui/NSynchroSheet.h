// The synchronisation sheet: the two folders, the direction, the four
// choices of that direction (each direction keeps its own), removal of what
// the side copied to holds alone, sizes alone, sub-folders. It ends with the
// pressed button's tag; the choices are read from it then.
#pragma once

#include <QString>

#include <array>

#include "seams/SheetRequest.h"
#include "services/ui/NSheet.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;

class NSynchroSheet final : public NSheet {
    Q_OBJECT
public:
    explicit NSynchroSheet(QWidget* parent = nullptr, const seams::Strings* strings = nullptr);

    void SetFolders(const QString& local, const QString& remote);
    void SetChoices(const seams::SynchroChoices& choices);
    const seams::SynchroChoices& Choices() const { return fChoices; }

    QRadioButton* DirectionButton(int direction) const { return fDirections.at(std::size_t(direction)); }
    QComboBox* ChoiceBox(int which) const { return fBoxes.at(std::size_t(which)); }
    QCheckBox* RemoveLoneBox() const { return fRemoveLone; }
    QCheckBox* SizeOnlyBox() const { return fSizeOnly; }
    QCheckBox* SubfoldersBox() const { return fSubfolders; }

private:
    // Shows the direction's own choices; removal means nothing both ways.
    void ShowDirection(int direction);

    seams::SynchroChoices fChoices;
    QLabel* fFolders = nullptr;
    std::array<QRadioButton*, 3> fDirections{};
    std::array<QComboBox*, 4> fBoxes{};
    QCheckBox* fRemoveLone = nullptr;
    QCheckBox* fSizeOnly = nullptr;
    QCheckBox* fSubfolders = nullptr;
    bool fShowing = false;
};
