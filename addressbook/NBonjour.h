// One Bonjour search: finds the services of one type in the default domains,
// resolves each one found, and reports every host to its delegate with the
// user data the search was started with. A second search ends the first;
// nothing is reported after Stop.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "addressbook/ServiceDiscovery.h"
#include "core/XThread.h"
#include "platform/Value.h"

// The spec text of a host that went away.
inline constexpr const char* kRemovedHostSpec = "rmv_addr";
// The type whose TXT record's first string becomes the spec text.
inline constexpr const char* kPublishedBookServiceType = "_ostrel._tcp.";

struct SFoundHost {
    std::string name;
    std::string doma;
    std::string spec;
    std::optional<std::string> addr;  // dotted IPv4 text; resolved hosts only
    std::optional<std::uint16_t> port;

    bool IsRemoval() const { return spec == kRemovedHostSpec; }
    // {"name", "doma", "spec"} plus "addr" and "port" when known.
    plat::Dictionary ToDictionary() const;
};

class IBonjourDelegate {
public:
    virtual ~IBonjourDelegate() = default;
    virtual void AddFoundHost(const SFoundHost& host, const std::string& userData) = 0;
};

class NBonjour : private IServiceDiscoveryListener {
public:
    // How long one service may take to resolve.
    static constexpr double kResolveTimeoutSeconds = 15.0;

    explicit NBonjour(std::unique_ptr<IServiceDiscovery> discovery);
    ~NBonjour() override;
    NBonjour(const NBonjour&) = delete;
    NBonjour& operator=(const NBonjour&) = delete;

    // Not owned.
    void SetDelegate(IBonjourDelegate* delegate) { delegate_ = delegate; }
    void SearchForServicesOfType(const std::string& type, const std::string& userData = {});
    // Ends the search and every resolution; the object can search again.
    void Stop();
    // Stop, and forget the delegate; before the object goes.
    void Terminate();

    bool IsSearching() { return searching_.Get(); }
    const std::optional<std::string>& ServiceType() const { return serviceType_; }
    // Services found since the last Stop.
    std::size_t ServiceCount() const { return services_.size(); }

    // The spec text of a TXT record: its first string read as UTF-8, for a
    // record of 1 to 254 bytes; "" otherwise.
    static std::string SpecOfTxtRecord(const plat::Data& txtRecord);
    // The address a resolved service is reported with: the first IPv4 address
    // that is not 0.0.0.0, else the last IPv4 one; none without IPv4.
    static std::optional<SServiceAddress> ReportedAddress(const std::vector<SServiceAddress>& addresses);
    static std::string DottedIPv4(const SServiceAddress& address);

private:
    void BrowserWillSearch() override;
    void BrowserDidStop() override;
    void BrowserDidNotSearch() override;
    void ServiceFound(const SFoundService& service) override;
    void ServiceRemoved(const SFoundService& service) override;
    void ServiceResolved(std::uint64_t id, const SResolvedService& resolved) override;
    void ServiceDidNotResolve(std::uint64_t id) override;
    void Report(const SFoundHost& host);

    std::unique_ptr<IServiceDiscovery> discovery_;
    std::vector<SFoundService> services_;
    std::optional<std::string> serviceType_;
    IBonjourDelegate* delegate_ = nullptr;
    std::string userData_;
    CProtected<bool> searching_{false};
};
