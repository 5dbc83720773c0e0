// The go-to-folder sheet: a prompt, the folder's path and a message line.
// With a check, OK ends the sheet only once the check takes the entry (its
// answer may come later); until then the check's message shows under the
// entry, and typing clears it.
// Without one it asks for any single line of text.
#pragma once

#include <QString>

#include <functional>

#include "services/ui/NSheet.h"

class QLabel;
class QLineEdit;

class NGoToFolder final : public NSheet {
    Q_OBJECT
public:
    // Answers the message for an entry (empty: the entry is taken), at once or later.
    using Check = std::function<void(const QString& entry, std::function<void(const QString& refused)> answer)>;

    explicit NGoToFolder(QWidget* parent = nullptr, const seams::Strings* strings = nullptr, Check check = {});

    void SetEdit(const QString& entry, const QString& prompt);
    const QString& Name() const { return iName; }
    QLineEdit* EntryField() const { return iNewEntryField; }
    QString Message() const;

    void ButtonPressed(int tag) override;

private:
    QLineEdit* iNewEntryField = nullptr;
    QLabel* iPrompt = nullptr;
    QLabel* iMessage = nullptr;
    Check fCheck;
    QString iName;
    // The entry whose check has not answered yet: a second OK waits for it.
    QString fChecking;
    bool fCheckPending = false;
};
