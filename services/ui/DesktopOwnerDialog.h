// The desktop owner's check as the user meets it: a dialog that asks the
// logged-in user for their own login password, has it verified on a worker
// (the system's failure delay never freezes the windows) and lets a refused
// password be typed again a few times. Application-modal: the caller needs
// the answer before it shows anything.
#pragma once

#include <QPointer>

#include <memory>

#include "services/DesktopOwner.h"
#include "services/ui/NSheet.h"

class QLabel;
class QLineEdit;
class QPushButton;

class DesktopOwnerDialog final : public NSheet {
    Q_OBJECT
public:
    DesktopOwnerDialog(const std::string& user, PasswordCheck check, QWidget* parent = nullptr,
                       const seams::Strings* strings = nullptr);

    QLineEdit* PasswordField() const { return fPassword; }
    QLabel* Notice() const { return fNotice; }
    // True while a typed password is being verified.
    bool Checking() const { return fChecking; }
    bool Authorized() const { return fAuthorized; }

    void ButtonPressed(int tag) override;

signals:
    // One verification ended (for tests and the dialog's own step).
    void checked(EPasswordCheck result);

private:
    void Answer(EPasswordCheck result);

    DesktopOwnerCheck fDecision;
    PasswordCheck fCheck;
    QLineEdit* fPassword = nullptr;
    QLabel* fNotice = nullptr;
    QPushButton* fOK = nullptr;
    bool fChecking = false;
    bool fAuthorized = false;
};

// Asks the logged-in user to prove to be the desktop's owner; true when
// they did. `check` verifies a typed password (PAM unless given).
bool IsUserAuthorized(QWidget* parent, PasswordCheck check = CheckLoginPassword);
