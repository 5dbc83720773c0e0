// Service discovery on the Avahi daemon through its client library, polled
// from the Qt event loop. The client reaches the daemon over the D-Bus system
// bus (DBUS_SYSTEM_BUS_ADDRESS when set); it waits for a daemon that is not
// running yet and starts browsing once one is. When the daemon restarts, the
// services it no longer finds once it has listed what it has are reported
// removed.
#pragma once

#include <QObject>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "addressbook/AvahiQtPoll.h"
#include "addressbook/ServiceDiscovery.h"

struct AvahiClient;
struct AvahiServiceBrowser;
struct AvahiServiceResolver;
struct AvahiHostNameResolver;
class QTimer;

class AvahiServiceDiscovery : public QObject, public IServiceDiscovery {
    Q_OBJECT
public:
    AvahiServiceDiscovery();
    ~AvahiServiceDiscovery() override;

    void SetListener(IServiceDiscoveryListener* listener) override { listener_ = listener; }
    void Search(const std::string& type, const std::string& domain) override;
    void StopSearch() override;
    void Resolve(std::uint64_t id, double timeoutSeconds) override;
    void StopResolving(std::uint64_t id) override;

    // Whether the client has reached a running daemon.
    bool IsConnected() const;
    // The services found and not removed since.
    std::size_t KnownServices() const { return services_.size(); }

    // Services as Avahi names them, for its resolvers.
    struct SServiceKey {
        int interfaceIndex = -1;
        int protocol = -1;
        std::string name;
        std::string type;
        std::string domain;
    };
    struct SResolution;

    // Callbacks of the client library (public for its C callbacks only).
    void OnClientState(AvahiClient* client, int state);
    void OnBrowserEvent(int event, const SServiceKey& key);
    void OnResolved(std::uint64_t id, bool found, const std::string& hostName,
                    const std::optional<SServiceAddress>& address, const plat::Data& txtRecord);
    void OnHostNameResolved(std::uint64_t id, const std::optional<SServiceAddress>& address);

private:
    void Connect();
    void Reconnect();
    void LoseDaemon();
    void StartBrowser();
    void FreeBrowser();
    void FinishResolution(std::uint64_t id, bool resolved);
    void ForgetServices();
    void ReportStaleRemoved();
    // Reports later from the event loop, never inside the caller's call.
    void Post(void (IServiceDiscoveryListener::*report)());

    AvahiQtPoll poll_;
    AvahiClient* client_ = nullptr;
    AvahiServiceBrowser* browser_ = nullptr;
    std::optional<std::string> wantedType_;
    std::string wantedDomain_;
    IServiceDiscoveryListener* listener_ = nullptr;
    std::uint64_t nextId_ = 1;
    std::map<std::uint64_t, SServiceKey> services_;  // the services found and not removed
    // Services found before the daemon went away, not yet found again.
    std::vector<SServiceKey> stale_;
    std::map<std::uint64_t, std::unique_ptr<SResolution>> resolutions_;
};
