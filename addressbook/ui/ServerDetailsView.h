// The server editor (the details panel): the selected server's settings in
// three tabs, the controls its protocol allows, the reachability light, and
// the proxy, anonymous-login, password and local-folder sheets. What is
// allowed and what a change means is the controller's; this view shows it.
#pragma once

#include <QWidget>

#include <map>

#include "addressbook/window/ServerDetailsFields.h"

class NNewAddrBook;
class NServerEditor;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;
namespace seams { class Strings; }

class ServerDetailsView : public QWidget {
    Q_OBJECT
public:
    ServerDetailsView(NNewAddrBook& book, const seams::Strings& strings, QWidget* parent = nullptr);

    // Reads the edited server into the fields (the panel opens).
    void Refresh();
    QTabWidget* Tabs() const { return iTabView; }
    QWidget* Control(int tag) const;
    QLabel* UserLabel() const { return iUserLabel; }
    QLabel* Light() const { return iConnStat; }
    QLineEdit* NameField() const { return iBookmarkName; }
    QLineEdit* AddressField() const { return fAddress; }
    QComboBox* ProtocolCombo() const { return iProtocolCombo; }

signals:
    // OK (2) or Cancel (3) was pressed.
    void editFinished(int tag);

private:
    void Build();
    QWidget* Tagged(QWidget* widget, int tag);
    // What the fields show now, for the editor to take what changed.
    SDetailsFields ShownFields() const;
    void Store();
    void ProtocolPicked(int index);
    void EditProxy(bool on);
    void Anonymous();
    void ShowPassword();
    void GetLocal();
    void ApplyRules();

    NNewAddrBook& fBook;
    NServerEditor& fEditor;
    const seams::Strings& fStrings;
    QTabWidget* iTabView = nullptr;
    QLineEdit* iBookmarkName = nullptr;
    QComboBox* iProtocolCombo = nullptr;
    QLineEdit* fAddress = nullptr;
    QLabel* iConnStat = nullptr;
    QLabel* iUserLabel = nullptr;
    QLabel* iPasswordLabel = nullptr;
    QLabel* iRemoteLabel = nullptr;
    QLineEdit* fUser = nullptr;
    QLineEdit* fPassword = nullptr;
    QLineEdit* fRemote = nullptr;
    QLineEdit* fLocal = nullptr;
    QLineEdit* fHttp = nullptr;
    QCheckBox* fPassive = nullptr;
    QComboBox* fServerType = nullptr;
    QCheckBox* fProtectData = nullptr;
    QCheckBox* fProxy = nullptr;
    QCheckBox* fKeepAlive = nullptr;
    QLineEdit* fKeepAliveValue = nullptr;
    QCheckBox* fPermissions = nullptr;
    QLineEdit* fPermissionsValue = nullptr;
    QLineEdit* fKeyFile = nullptr;
    QComboBox* fEncoding = nullptr;
    QTableView* iPathsTable = nullptr;
    std::map<int, QWidget*> fTagged;
    bool fLoading = false;
};
