// The log-in failed sheet: the server, the user and password to try again,
// and whether to add them to the address book.
#pragma once

#include "services/ui/NSheet.h"

class QCheckBox;
class QLabel;
class QLineEdit;

class NLoginFailed final : public NSheet {
    Q_OBJECT
public:
    // The label that names the program ("#AppName" is replaced).
    static constexpr int kAppNameTag = 10;

    explicit NLoginFailed(QWidget* parent = nullptr, const seams::Strings* strings = nullptr);

    void SetUser(const QString& user, const QString& password);
    // Shown after the text of "Srv".
    void SetMessage(const QString& server);
    // The add-to-address-book box off and disabled.
    void DisableAddToAB();

    const QString& User() const { return iUserS; }
    const QString& Password() const { return iPassS; }
    bool RememberUserPass() const { return iRememberUserPass; }

    void ButtonPressed(int tag) override;

private:
    QLabel* iIcon = nullptr;
    QLineEdit* iPassword = nullptr;
    QLineEdit* iUser = nullptr;
    QLabel* iMessage = nullptr;
    QCheckBox* iSwitch = nullptr;
    QString iUserS;
    QString iPassS;
    bool iRememberUserPass = false;
};
