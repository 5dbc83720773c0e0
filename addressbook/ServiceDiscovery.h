// What the Bonjour browser needs of a service-discovery system: browse one
// service type, resolve the services found, and say when browsing starts and
// stops. Implemented on Avahi (AvahiServiceDiscovery); tests use a fake.
// Every call and every report happens on the main thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Value.h"

// One service as a browser reports it; the same service seen on two
// interfaces or protocols comes as two services with their own ids.
struct SFoundService {
    std::uint64_t id = 0;
    std::string name;
    std::string domain;
};

// One socket address of a resolved service.
struct SServiceAddress {
    enum class EFamily { kIPv4, kIPv6 };
    EFamily family = EFamily::kIPv4;
    // Network byte order: the first 4 bytes for IPv4, all 16 for IPv6.
    std::array<std::uint8_t, 16> bytes{};
    std::uint16_t port = 0;  // host byte order
};

struct SResolvedService {
    std::vector<SServiceAddress> addresses;
    // The TXT record's data as it travels: length-prefixed strings.
    plat::Data txtRecord;
};

class IServiceDiscoveryListener {
public:
    virtual ~IServiceDiscoveryListener() = default;
    virtual void BrowserWillSearch() = 0;
    virtual void BrowserDidStop() = 0;
    virtual void BrowserDidNotSearch() = 0;
    virtual void ServiceFound(const SFoundService& service) = 0;
    virtual void ServiceRemoved(const SFoundService& service) = 0;
    virtual void ServiceResolved(std::uint64_t id, const SResolvedService& resolved) = 0;
    virtual void ServiceDidNotResolve(std::uint64_t id) = 0;
};

class IServiceDiscovery {
public:
    virtual ~IServiceDiscovery() = default;
    virtual void SetListener(IServiceDiscoveryListener* listener) = 0;
    // Starts browsing `type` ("_ftp._tcp.") in `domain` ("" for the default
    // domains). BrowserWillSearch comes before this returns, or
    // BrowserDidNotSearch later.
    virtual void Search(const std::string& type, const std::string& domain) = 0;
    // Ends browsing; BrowserDidStop follows later, never inside this call.
    virtual void StopSearch() = 0;
    virtual void Resolve(std::uint64_t id, double timeoutSeconds) = 0;
    // No report about that service's resolution comes after this.
    virtual void StopResolving(std::uint64_t id) = 0;
};
