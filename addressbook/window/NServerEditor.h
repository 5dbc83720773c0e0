// The server editor's state: the one server it edits, the address a preset
// replaced, the reachability light, and the edit session in which its
// changes wait for OK or Cancel. The address book has one; choosing another
// server starts it afresh, so nothing of one server reaches another.
//
// While the panel is up its edits are a session of the store: OK keeps
// them, Cancel undoes them, whatever else was saved in between.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

#include "addressbook/AddressBookDB.h"
#include "addressbook/window/ABAlert.h"
#include "addressbook/window/Reachability.h"
#include "addressbook/window/ServerDetailsFields.h"

namespace seams { class Strings; }

inline constexpr const char* kAnonymousUser = "anonymous";

class NServerEditor : public QObject {
    Q_OBJECT
public:
    struct Services {
        CAddressBookDB& db;
        const seams::Strings& strings;
        // The logged-in user proved to be the desktop's owner.
        std::function<bool()> isUserAuthorized;
        // The anonymous password preference ("AnonPass").
        std::function<QString()> anonymousPassword;
        std::function<void(const QString&)> setAnonymousPassword;
        ReachabilityChecker::Test reachability = HostReachable;
    };

    explicit NServerEditor(Services services, QObject* parent = nullptr);

    // The server to edit; another one than before starts afresh.
    void SetServer(const std::optional<ABObjectID>& server);
    const std::optional<ABObjectID>& Server() const { return fServer; }

    // ---- The session
    // The panel opens: edits go into a session from here on (one begun by
    // a new server goes on).
    void BeginSession();
    bool InSession() const;
    // OK: the edits stay, for the next save to write.
    void Keep();
    // Cancel: the edits are undone.
    void Cancel();

    // ---- The fields
    std::optional<SServerAttributes> Attributes() const;
    bool SetAttributes(const SServerAttributes& attributes);
    // What the fields show; remembered, so that StoreFields writes only
    // what the user changed since.
    std::optional<SDetailsFields> Fields();
    bool StoreFields(const SDetailsFields& edited);

    // With a protocol: the user chose it (presets apply); without: the
    // editor opens for the server (nothing is rewritten).
    void SetProtocol(std::optional<std::int64_t> chosen);
    const std::string& iLastAddress() const { return fLastAddress; }
    void setILastAddress(const std::string& address);

    void TestReachability(const std::optional<QString>& address);
    ReachabilityChecker& Reachability() { return fReachability; }

    bool ApplyProxy(const QString& host, const QString& user, const QString& password, int method);
    void ApplyAnonymous(const QString& password);
    QString AnonymousPassword() const {
        return fServices.anonymousPassword ? fServices.anonymousPassword() : QString();
    }
    // The password in words, for an authorised user only.
    std::optional<SRemoveAlert> ShowPassword() const;

signals:
    void changed();
    void lightChanged(const QString& image, const QString& tipKey);

private:
    Services fServices;
    ReachabilityChecker fReachability;
    std::optional<ABObjectID> fServer;
    std::string fLastAddress;
    std::optional<SDetailsFields> fShown;
};

// The message "Password" with the password filled in: at its "%@", or after
// it when it has none.
QString PasswordMessage(const QString& templateText, const QString& password);
