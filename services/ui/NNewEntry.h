// A one-line entry sheet: a prompt, a text field (or a hidden one for
// passwords), OK and Cancel.
#pragma once

#include "services/ui/NSheet.h"

class QLabel;
class QLineEdit;

class NNewEntry final : public NSheet {
    Q_OBJECT
public:
    explicit NNewEntry(QWidget* parent = nullptr, const seams::Strings* strings = nullptr);

    void SetPrompt(const QString& prompt);
    void SetPromptFont(const QFont& font);
    void SetNewEntry(const QString& text);
    void SetToolTip(const QString& tip);
    // Replaces the text field by a hidden one in its place; later SetNewEntry
    // and SetToolTip calls do nothing.
    void SetPasswordType();

    // What was entered, once a button was pressed.
    const QString& NewEntry() const { return iNewEntry; }
    QLineEdit* EntryField() const;

    void ButtonPressed(int tag) override;

private:
    QLabel* iPrompt = nullptr;
    QLineEdit* iNewEntryField = nullptr;
    QLineEdit* iSecText = nullptr;
    QString iNewEntry;
};
