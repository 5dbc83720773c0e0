// The base of the small sheets: a window-modal dialog built in code that
// keeps a default answer (the one a timer gives) and ends with the pressed
// button's tag. Subclasses collect their fields in ButtonPressed first.
#pragma once

#include <QDialog>

class QFormLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace seams {
class Strings;
}

class NSheet : public QDialog {
    Q_OBJECT
public:
    explicit NSheet(QWidget* parent = nullptr, const seams::Strings* strings = nullptr);

    QDialog* Window() { return this; }
    int DefaultButtonCode() const { return fDefaultButtonCode; }
    void SetDefaultButtonCode(int code) { fDefaultButtonCode = code; }

    // Ends the sheet with the tag.
    virtual void ButtonPressed(int tag);

    // Escape and the window's close box press this tag (Cancel unless set).
    void SetEscapeTag(int tag) { fEscapeTag = tag; }
    void reject() override;

protected:
    const seams::Strings& strings() const { return *fStrings; }
    // A button with the key's text that presses its tag.
    QPushButton* AddButton(const char* key, int tag);
    // The usual last row: Cancel, then OK as the default button.
    QHBoxLayout* CancelOKRow();
    // A row of the form labelled with the key's text; a hidden field for
    // passwords.
    QLineEdit* AddField(QFormLayout* form, const char* labelKey, const char* name, bool hidden = false);
    // The caution icon at the top left of a sheet.
    QLabel* CautionIcon();

private:
    const seams::Strings* fStrings;
    int fDefaultButtonCode = 1;
    int fEscapeTag;
};
