// The quick-connect sheet's controller: the servers of the group "Quick
// Connect", one of them chosen and edited, the FTP hosts Bonjour finds, and
// the record the sheet leaves for the window on OK. Edits stay here until
// OK writes the chosen one (and any new ones) into the store and saves; Cancel leaves the store as it was.
// Main thread only.
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "addressbook/AddressBookDB.h"

namespace seams { class SettingsStore; }

inline constexpr const char* kQuickSelectionKey = "QuickSelection";

class NQuickConn final : public QObject, private IBonjourDelegate {
    Q_OBJECT
public:
    struct Services {
        CAddressBookDB& db;
        seams::SettingsStore& settings;
        // A discovery system for the Bonjour pop-up; none: no pop-up entries.
        std::function<std::unique_ptr<IServiceDiscovery>()> makeDiscovery;
        std::function<plat::Date()> now = DateNow;
    };
    // One server of the sheet: a stored one, or a new one OK will store.
    struct SRow {
        std::optional<ABObjectID> stored;
        SServerAttributes server;
        std::string password;  // in clear while the sheet is open
        bool changed = false;
    };
    // One entry of the Bonjour pop-up: "name@address".
    struct SRdvItem {
        std::string title;
        std::string name;
    };

    explicit NQuickConn(Services services, QObject* parent = nullptr);
    ~NQuickConn() override;

    const std::vector<SRow>& Rows() const { return fRows; }
    std::optional<int> Selection() const { return fSelection; }
    const SRow* Selected() const;
    // The last chosen server ("QuickSelection") when it is still there, else
    // the first; a sheet without servers gets a new empty one to type into.
    void InitControllers();
    void Select(int index);
    // A new server, chosen; `address` fills it.
    void NewServer(const std::optional<std::string>& address = std::nullopt);
    // A host picked from Bonjour: a new server with that address, FTP.
    void SetAddr(const std::string& address);

    // ---- The chosen server's fields
    void SetAddress(const std::string& address);
    void SetUser(const std::string& user);
    void SetPassword(const std::string& password);
    void SetRemoteFolder(const std::string& folder);
    void SetPassive(bool passive);
    // The proxy switch: on only once the proxy sheet's answer is applied.
    void SetProxy(bool on);
    bool ApplyProxy(const std::string& host, const std::string& user, const std::string& password, int method);
    // The protocol pop-up: fills in or takes back a service's preset address.
    void ProtocolSet(std::int64_t protocol);
    const std::string& LastAddress() const { return fLastAddress; }

    // ---- Bonjour
    void StartRdv();
    void StopRdv();
    const std::vector<SRdvItem>& RdvItems() const { return fRdv; }
    void RdvChosen(int index);
    void AddFoundHost(const SFoundHost& host, const std::string& userData) override;

    // ---- The end
    // OK (`ok`) writes the chosen server's edits and the new servers and
    // saves (other stored servers stay as stored), and leaves the chosen server's
    // record; `newTab` with OK asks for a tab of its own. Cancel writes nothing.
    // False when OK could not save (the record is still left).
    bool ButtonPressed(bool ok, bool newTab);
    const CServerInfo& ServerInfo() const { return fServerInfo; }
    bool OK() const { return fOK; }
    bool NewTab() const { return fNewTab; }

signals:
    void rowsChanged();
    void selectionChanged();
    void rdvChanged();

private:
    SRow* SelectedRow();
    void Edited();
    bool WriteRows();

    Services fServices;
    std::vector<SRow> fRows;
    std::optional<int> fSelection;
    std::string fLastAddress;
    std::unique_ptr<NBonjour> fBonjour;
    std::vector<SRdvItem> fRdv;
    CServerInfo fServerInfo;
    bool fOK = false;
    bool fNewTab = false;
};
