// The user-and-password sheet of the computer-to-computer file server.
// Nothing shows it yet; it is kept ready for the file server's settings.
#pragma once

#include "services/ui/NSheet.h"

class QLabel;
class QLineEdit;

class NCtCAuthorize final : public NSheet {
    Q_OBJECT
public:
    explicit NCtCAuthorize(QWidget* parent = nullptr, const seams::Strings* strings = nullptr);

    void SetUser(const QString& user, const QString& password);
    const QString& User() const { return iUserS; }
    const QString& Password() const { return iPassS; }

    void ButtonPressed(int tag) override;

private:
    QLabel* iIcon = nullptr;
    QLineEdit* iPassword = nullptr;
    QLineEdit* iUser = nullptr;
    QString iUserS;
    QString iPassS;
};
