// The anonymous-login sheet: the password to send as "anonymous" (by custom
// an e-mail address), filled with the preference.
#pragma once

#include "services/ui/NSheet.h"

class QLabel;
class QLineEdit;

class NAnonymous final : public NSheet {
    Q_OBJECT
public:
    explicit NAnonymous(QWidget* parent = nullptr, const seams::Strings* strings = nullptr);
    // A null text is ignored.
    void SetPass(const QString& pass);
    void SetPrompt(const QString& prompt);
    const QString& Pass() const { return iPass; }
    void ButtonPressed(int tag) override;

private:
    QLineEdit* iPassword = nullptr;
    QLabel* iPrompt = nullptr;
    QString iPass;
    bool iPromptSet = false;
};
