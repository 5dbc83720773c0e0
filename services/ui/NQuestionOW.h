// The overwrite question: an item exists where a transfer would put its
// copy. Both items' sizes and dates side by side, a new name to use instead,
// "apply to all", and Replace, Skip, Resume and Cancel (answers in
// OverwriteAnswers.h).
#pragma once

#include "services/ui/NSheet.h"

#include "platform/Value.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class NQuestionOW final : public NSheet {
    Q_OBJECT
public:
    explicit NQuestionOW(QWidget* parent = nullptr, const seams::Strings* strings = nullptr);

    // Fills the sheet from the worker's payload: `format` takes the name and
    // the folder. False when the payload cannot be read.
    bool SetMessage(const QString& format, const plat::Array& files, const QString& folder);
    bool SetMessage(const QString& format, const QStringList& files, const QString& folder);
    // The question's button mask: 64 allows Resume (and Return presses
    // Replace), 128 alone shows it disabled, neither removes it.
    void SetButtons(unsigned mask);
    void SetAllowNewName(bool allow);
    void ApplyForAll(bool on);

    // The item's name; the edited name after Replace answered 0.
    const QString& Name() const { return iName; }
    QCheckBox* ApplyAllBox() const { return iCheck; }
    QLineEdit* NewNameField() const { return iNewName; }
    QPushButton* ReplaceButton() const { return iReplaceBt; }
    QPushButton* ResumeButton() const { return iResumeBt; }
    bool SizesMarked() const { return fSizesMarked; }
    bool DatesMarked() const { return fDatesMarked; }

    void ButtonPressed(int tag) override;

private:
    void NameEdited(const QString& text);
    void Mark(QLabel* first, QLabel* second, bool differ);

    QCheckBox* iCheck = nullptr;
    QPushButton* iReplaceBt = nullptr;
    QPushButton* iResumeBt = nullptr;
    QLabel* iMessage1 = nullptr;
    QLabel* iMessage2 = nullptr;
    QLabel* iIcon = nullptr;
    QLabel* iMessage = nullptr;
    QLabel* iSize1 = nullptr;
    QLabel* iSize2 = nullptr;
    QLabel* iDate1 = nullptr;
    QLabel* iDate2 = nullptr;
    QLineEdit* iNewName = nullptr;
    QString iName;
    bool fAllowNewName = true;
    bool fSizesMarked = false;
    bool fDatesMarked = false;
};
