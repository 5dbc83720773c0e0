// The quick-connect sheet: a typed server or a host Bonjour found, its
// protocol, user, password and remote folder; OK (Ctrl held: a new tab)
// leaves the record in the controller for the window to connect. It shows
// its controller (NQuickConn) and forwards what the user does.
#pragma once

#include <QDialog>

#include <memory>

#include "addressbook/window/NQuickConn.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
namespace seams { class Strings; }

class QuickConnectSheet final : public QDialog {
    Q_OBJECT
public:
    QuickConnectSheet(NQuickConn::Services services, const seams::Strings& strings, QWidget* parent = nullptr);
    ~QuickConnectSheet() override;

    NQuickConn& Controller() { return *fQuick; }
    // A host's address to start with (a Bonjour host opened from elsewhere).
    void SetAddr(const QString& address);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Build();
    void ShowHosts();
    void ShowSelection();
    void ShowRdv();
    void Pressed(bool ok);
    void SetProxy(bool on);

    std::unique_ptr<NQuickConn> fQuick;
    const seams::Strings& fStrings;
    QComboBox* iRdv = nullptr;
    QComboBox* iHost = nullptr;
    QPushButton* iNew = nullptr;
    QComboBox* iProtocolCombo = nullptr;
    QLabel* iProtocolName = nullptr;
    QLabel* iImage = nullptr;
    QLineEdit* iUser = nullptr;
    QLineEdit* iPassword = nullptr;
    QLineEdit* iRemote = nullptr;
    QLabel* iPasswordLabel = nullptr;
    QLabel* iRemoteLabel = nullptr;
    QCheckBox* iPassive = nullptr;
    QCheckBox* iProxy = nullptr;
    QPushButton* iOKButton = nullptr;
};
