// The proxy settings sheet: host, method, and the proxy's own user and
// password (ProxyChoice.h says how methods show).
#pragma once

#include "services/ui/NSheet.h"

#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;

class NProxy final : public NSheet {
    Q_OBJECT
public:
    explicit NProxy(QWidget* parent = nullptr, const seams::Strings* strings = nullptr);

    // Without a host (or with an empty one) everything comes from the
    // preferences; the host field is set whenever a host was given, user and
    // password whenever a password was given.
    void SetHost(const std::optional<QString>& host, const std::optional<QString>& user,
                 const std::optional<QString>& pass, int method);

    const QString& Host() const { return iSHost; }
    const QString& User() const { return iSUser; }
    const QString& Pass() const { return iSPass; }
    int Method() const { return iIMethod; }

    QComboBox* MethodPopup() const { return iMethod; }
    QCheckBox* LogSwitch() const { return iLogSwitch; }
    QLineEdit* UserField() const { return iUser; }

    void ButtonPressed(int tag) override;

private:
    void MethodChosen(int index);
    void LogSwitched(bool on);

    QLineEdit* iHost = nullptr;
    QComboBox* iMethod = nullptr;
    QLineEdit* iPassword = nullptr;
    QLineEdit* iUser = nullptr;
    QCheckBox* iLogSwitch = nullptr;
    QString iSHost;
    QString iSPass;
    QString iSUser;
    int iIMethod = 0;
};
