/*
 * Finds services through the Avahi daemon and resolves them to addresses, reporting to one
 * listener. Search records the wanted type, and the browser starts at once or when OnClientState
 * hears that the daemon is running. Browser events fill services_ under fresh ids, which Resolve
 * takes; a resolution runs through OnResolved, sometimes a second look-up by host name, and ends
 * in FinishResolution. When the daemon is lost, the known services move to stale_ and are compared
 * with the next listing. Resolvers and the browser must be freed before the client they were made
 * from.
 */
#include "addressbook/AvahiServiceDiscovery.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/address.h>
#include <avahi-common/error.h>
#include <avahi-common/strlst.h>

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>

// One running resolution: the service resolver, then (for a service first
// resolved to an IPv6 address) a host-name look-up for an IPv4 address.
struct AvahiServiceDiscovery::SResolution {
    // What the resolvers' callbacks are given.
    struct SContext {
        // The callbacks get the owner and an id rather than the resolution itself, so a report for
        // a resolution that has ended is found missing from resolutions_ and dropped.
        AvahiServiceDiscovery* owner = nullptr;
        std::uint64_t id = 0;
    } context;
    AvahiServiceResolver* resolver = nullptr;
    AvahiHostNameResolver* hostResolver = nullptr;
    QTimer* deadline = nullptr;
    SResolvedService resolved;

    // Avahi lets a resolver be freed inside its own callback.
    ~SResolution() {
        if (resolver != nullptr) avahi_service_resolver_free(resolver);
        if (hostResolver != nullptr) avahi_host_name_resolver_free(hostResolver);
        // Deleted later because the resolution may be ending from this timer's own timeout signal.
        if (deadline != nullptr) deadline->deleteLater();
    }
};

namespace {

// Avahi takes service types without the final dot that Bonjour types carry.
std::string AvahiType(std::string type) {
    if (!type.empty() && type.back() == '.') type.pop_back();
    return type;
}

// All five fields count, so one name seen on two interfaces, or over both IPv4 and IPv6, makes
// separate services.
bool SameService(const AvahiServiceDiscovery::SServiceKey& a, const AvahiServiceDiscovery::SServiceKey& b) {
    return a.interfaceIndex == b.interfaceIndex && a.protocol == b.protocol && a.name == b.name && a.type == b.type &&
           a.domain == b.domain;
}

// Gives no address for a null pointer or a protocol other than IPv4 and IPv6. The bytes are copied
// in the order Avahi holds them; an IPv4 address fills only the first 4.
std::optional<SServiceAddress> AddressOf(const AvahiAddress* address, std::uint16_t port) {
    if (address == nullptr) return std::nullopt;
    SServiceAddress out;
    out.port = port;
    if (address->proto == AVAHI_PROTO_INET) {
        out.family = SServiceAddress::EFamily::kIPv4;
        std::memcpy(out.bytes.data(), &address->data.ipv4.address, 4);
    } else if (address->proto == AVAHI_PROTO_INET6) {
        out.family = SServiceAddress::EFamily::kIPv6;
        std::memcpy(out.bytes.data(), address->data.ipv6.address, 16);
    } else {
        return std::nullopt;
    }
    return out;
}

plat::Data TxtRecordOf(AvahiStringList* txt) {
    // Serialized twice: the call without a buffer only measures the size, the second one writes
    // into a record of that size.
    plat::Data record(avahi_string_list_serialize(txt, nullptr, 0));
    if (!record.empty()) (void)avahi_string_list_serialize(txt, record.data(), record.size());
    return record;
}

void ClientCallback(AvahiClient* client, AvahiClientState state, void* userdata) {
    static_cast<AvahiServiceDiscovery*>(userdata)->OnClientState(client, state);
}

void BrowserCallback(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol, AvahiBrowserEvent event,
                     const char* name, const char* type, const char* domain, AvahiLookupResultFlags, void* userdata) {
    AvahiServiceDiscovery::SServiceKey key;
    key.interfaceIndex = interface;
    key.protocol = protocol;
    // Events that concern the browser as a whole, such as a failure, carry no names, and a
    // std::string must not be built from a null pointer.
    key.name = name != nullptr ? name : "";
    key.type = type != nullptr ? type : "";
    key.domain = domain != nullptr ? domain : "";
    static_cast<AvahiServiceDiscovery*>(userdata)->OnBrowserEvent(event, key);
}

}  // namespace

namespace {

void ResolverCallback(AvahiServiceResolver*, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event, const char*,
                      const char*, const char*, const char* hostName, const AvahiAddress* address, uint16_t port,
                      AvahiStringList* txt, AvahiLookupResultFlags, void* userdata) {
    // Copied, not referenced: OnResolved may end the resolution, which destroys the context that
    // userdata points to.
    const auto context = *static_cast<AvahiServiceDiscovery::SResolution::SContext*>(userdata);
    const bool found = event == AVAHI_RESOLVER_FOUND;
    context.owner->OnResolved(context.id, found, hostName != nullptr ? hostName : "",
                              found ? AddressOf(address, port) : std::nullopt,
                              found ? TxtRecordOf(txt) : plat::Data());
}

void HostNameCallback(AvahiHostNameResolver*, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event, const char*,
                      const AvahiAddress* address, AvahiLookupResultFlags, void* userdata) {
    const auto context = *static_cast<AvahiServiceDiscovery::SResolution::SContext*>(userdata);
    // A host-name look-up knows no port, so 0 stands in until OnHostNameResolved puts in the
    // service's own.
    context.owner->OnHostNameResolved(
        context.id, event == AVAHI_RESOLVER_FOUND ? AddressOf(address, 0) : std::nullopt);
}

}  // namespace

AvahiServiceDiscovery::AvahiServiceDiscovery() { Connect(); }

void AvahiServiceDiscovery::Connect() {
    int error = 0;
    // NO_FAIL: a daemon that is not running yet is waited for. (One that
    // goes away later ends the client; Reconnect makes the next.)
    AvahiClient* client = avahi_client_new(poll_.Poll(), AVAHI_CLIENT_NO_FAIL, ClientCallback, this, &error);
    if (client == nullptr) std::fprintf(stderr, "Bonjour: no Avahi client: %s\n", avahi_strerror(error));
    client_ = client;
}

// Runs from the event loop after a disconnect. The resolvers and the browser go before the client,
// since avahi_client_free frees whatever still belongs to it and they would otherwise be freed
// twice. The wanted type and stale_ are kept, so the new client resumes the search and can tell
// which services are gone.
void AvahiServiceDiscovery::Reconnect() {
    resolutions_.clear();
    FreeBrowser();
    if (client_ != nullptr) avahi_client_free(client_);
    client_ = nullptr;
    Connect();
}

AvahiServiceDiscovery::~AvahiServiceDiscovery() {
    // Cleared first, so that nothing is reported to the listener during the teardown.
    listener_ = nullptr;
    resolutions_.clear();
    FreeBrowser();
    if (client_ != nullptr) avahi_client_free(client_);
}

bool AvahiServiceDiscovery::IsConnected() const {
    // Having a client is not enough: with NO_FAIL one exists while it still waits for the daemon.
    return client_ != nullptr && avahi_client_get_state(client_) == AVAHI_CLIENT_S_RUNNING;
}

void AvahiServiceDiscovery::Post(void (IServiceDiscoveryListener::*report)()) {
    QPointer<AvahiServiceDiscovery> self(this);
    QTimer::singleShot(0, this, [self, report] {
        // The listener is read when the timer fires, not when the report is posted, so one cleared
        // in between gets no call.
        if (self && self->listener_ != nullptr) (self->listener_->*report)();
    });
}

void AvahiServiceDiscovery::Search(const std::string& type, const std::string& domain) {
    // The same search again (after the daemon came back) keeps what it knew.
    if (wantedType_ != type || wantedDomain_ != domain) ForgetServices();
    wantedType_ = type;
    wantedDomain_ = domain;
    if (client_ == nullptr) {
        Post(&IServiceDiscoveryListener::BrowserDidNotSearch);
        return;
    }
    // A browser of an earlier type gives way; the search is under way from
    // here on, as far as the listener is concerned.
    FreeBrowser();
    // Told before the browser starts, so that it comes ahead of any ServiceFound. Without a
    // running daemon the browser waits for OnClientState.
    if (listener_ != nullptr) listener_->BrowserWillSearch();
    if (IsConnected()) StartBrowser();
}

void AvahiServiceDiscovery::StartBrowser() {
    // Makes repeated calls harmless: a client that reports running while a browser exists, or with
    // no search wanted, changes nothing.
    if (browser_ != nullptr || !wantedType_) return;
    const std::string type = AvahiType(*wantedType_);
    // Any interface and either protocol will do; a null domain lets Avahi use its default one.
    browser_ = avahi_service_browser_new(client_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, type.c_str(),
                                         wantedDomain_.empty() ? nullptr : wantedDomain_.c_str(),
                                         static_cast<AvahiLookupFlags>(0), BrowserCallback, this);
    if (browser_ == nullptr) {
        std::fprintf(stderr, "Bonjour: cannot browse %s: %s\n", type.c_str(),
                     avahi_strerror(avahi_client_errno(client_)));
        // With the type dropped, a later running state does not retry this search; only a new
        // Search does.
        wantedType_.reset();
        Post(&IServiceDiscoveryListener::BrowserDidNotSearch);
    }
}

void AvahiServiceDiscovery::FreeBrowser() {
    if (browser_ != nullptr) avahi_service_browser_free(browser_);
    browser_ = nullptr;
}

void AvahiServiceDiscovery::ForgetServices() {
    services_.clear();
    stale_.clear();
}

void AvahiServiceDiscovery::StopSearch() {
    // Read before the reset, so that stopping when no search is wanted reports nothing.
    const bool wasSearching = wantedType_.has_value();
    wantedType_.reset();
    FreeBrowser();
    ForgetServices();
    if (wasSearching) Post(&IServiceDiscoveryListener::BrowserDidStop);
}

void AvahiServiceDiscovery::OnClientState(AvahiClient* client, int state) {
    // The client's first report may come before avahi_client_new returns.
    client_ = client;
    switch (state) {
        case AVAHI_CLIENT_S_RUNNING:
            StartBrowser();
            break;
        case AVAHI_CLIENT_CONNECTING:
            LoseDaemon();
            break;
        case AVAHI_CLIENT_FAILURE:
            LoseDaemon();
            // The daemon went away: this client is done, a new one waits for
            // the next daemon (made from the event loop, not inside the
            // client's own report).
            if (avahi_client_errno(client) == AVAHI_ERR_DISCONNECTED) QTimer::singleShot(0, this, [this] { Reconnect(); });
            break;
        default:
            break;
    }
}

void AvahiServiceDiscovery::LoseDaemon() {
    // Browsers and resolvers of the old connection are dead. Browsing starts
    // over when the daemon is back; what it then no longer finds was removed
    // meanwhile.
    for (const auto& [id, key] : services_) stale_.push_back(key);
    services_.clear();
    // Keeps the stop from being reported twice: a failure that follows a connecting state finds
    // nothing running. The same holds for a client that has not reached its first daemon.
    // wantedType_ stays set, which lets StartBrowser resume the search.
    if (browser_ == nullptr && resolutions_.empty()) return;
    resolutions_.clear();
    FreeBrowser();
    Post(&IServiceDiscoveryListener::BrowserDidStop);
}

void AvahiServiceDiscovery::OnBrowserEvent(int event, const SServiceKey& key) {
    if (event == AVAHI_BROWSER_NEW) {
        // A service found again after a daemon restart is no longer a candidate for removal,
        // though it gets a new id. Ids count up from 1 and are not reused, so an old one cannot
        // come to mean another service.
        std::erase_if(stale_, [&](const SServiceKey& old) { return SameService(old, key); });
        const std::uint64_t id = nextId_++;
        services_[id] = key;
        if (listener_ != nullptr) listener_->ServiceFound(SFoundService{id, key.name, key.domain});
    } else if (event == AVAHI_BROWSER_REMOVE) {
        // A service that went is forgotten with its resolution.
        std::erase_if(services_, [&](const auto& entry) {
            if (!SameService(entry.second, key)) return false;
            // Destroying the resolution frees its resolvers and its deadline, so nothing more is
            // reported for that id.
            resolutions_.erase(entry.first);
            return true;
        });
        // Removals carry the id 0, which no service has; the listener has the name and domain to
        // go by.
        if (listener_ != nullptr) listener_->ServiceRemoved(SFoundService{0, key.name, key.domain});
    } else if (event == AVAHI_BROWSER_ALL_FOR_NOW) {
        // Only now has the daemon listed what it knows; before this, a stale service might merely
        // not have been named yet.
        ReportStaleRemoved();
    } else if (event == AVAHI_BROWSER_FAILURE) {
        std::fprintf(stderr, "Bonjour: browsing failed: %s\n", avahi_strerror(avahi_client_errno(client_)));
        wantedType_.reset();
        FreeBrowser();
        Post(&IServiceDiscoveryListener::BrowserDidNotSearch);
    }
}

void AvahiServiceDiscovery::ReportStaleRemoved() {
    std::vector<SServiceKey> gone;
    // Emptied before the listener is called, so that a call back into Search or StopSearch cannot
    // change the list being walked.
    gone.swap(stale_);
    std::vector<std::string> told;
    for (const SServiceKey& key : gone) {
        // Removals go by name: a name still seen (on another interface) stays, and each is told once.
        const bool seen = std::any_of(services_.begin(), services_.end(),
                                      [&](const auto& entry) { return entry.second.name == key.name; });
        if (seen || std::find(told.begin(), told.end(), key.name) != told.end()) continue;
        told.push_back(key.name);
        if (listener_ != nullptr) listener_->ServiceRemoved(SFoundService{0, key.name, key.domain});
    }
}

void AvahiServiceDiscovery::Resolve(std::uint64_t id, double timeoutSeconds) {
    auto service = services_.find(id);
    if (service == services_.end() || client_ == nullptr) return;
    // Asking again for the same id starts over with a new resolver and a new deadline.
    StopResolving(id);
    const SServiceKey& key = service->second;
    auto resolution = std::make_unique<SResolution>();
    resolution->context = {this, id};
    resolution->resolver = avahi_service_resolver_new(
        client_, key.interfaceIndex, key.protocol, key.name.c_str(), key.type.c_str(), key.domain.c_str(),
        AVAHI_PROTO_UNSPEC, static_cast<AvahiLookupFlags>(0), ResolverCallback, &resolution->context);
    if (resolution->resolver == nullptr) return;
    resolution->deadline = new QTimer;
    resolution->deadline->setSingleShot(true);
    QObject::connect(resolution->deadline, &QTimer::timeout, this, [this, id] { FinishResolution(id, false); });
    // A single deadline covers both look-ups; 2.5 seconds becomes 2500 ms.
    resolution->deadline->start(static_cast<int>(timeoutSeconds * 1000));
    resolutions_[id] = std::move(resolution);
}

void AvahiServiceDiscovery::StopResolving(std::uint64_t id) { resolutions_.erase(id); }

void AvahiServiceDiscovery::OnResolved(std::uint64_t id, bool found, const std::string& hostName,
                                       const std::optional<SServiceAddress>& address, const plat::Data& txtRecord) {
    auto entry = resolutions_.find(id);
    if (entry == resolutions_.end()) return;
    SResolution& resolution = *entry->second;
    if (!found || !address) {
        FinishResolution(id, false);
        return;
    }
    resolution.resolved.addresses.push_back(*address);
    resolution.resolved.txtRecord = txtRecord;
    // An IPv4 address completes the resolution at once. An IPv6 one is kept as the first entry
    // while the host name is looked up, so the final list may be IPv6 followed by IPv4.
    if (address->family == SServiceAddress::EFamily::kIPv4) {
        FinishResolution(id, true);
        return;
    }
    // Avahi resolves a service to one address; one that came as IPv6 may
    // still have an IPv4 address.
    const SServiceKey& key = services_[id];
    resolution.hostResolver =
        avahi_host_name_resolver_new(client_, key.interfaceIndex, key.protocol, hostName.c_str(), AVAHI_PROTO_INET,
                                     static_cast<AvahiLookupFlags>(0), HostNameCallback, &resolution.context);
    // If the second look-up cannot start, the IPv6 address already found still counts as success.
    if (resolution.hostResolver == nullptr) FinishResolution(id, true);
}

void AvahiServiceDiscovery::OnHostNameResolved(std::uint64_t id, const std::optional<SServiceAddress>& address) {
    auto entry = resolutions_.find(id);
    if (entry == resolutions_.end()) return;
    // Finding no IPv4 address is not a failure: the resolution then succeeds with the IPv6 address
    // alone.
    if (address) {
        SServiceAddress withPort = *address;
        // The list cannot be empty here, since OnResolved adds the first address before it starts
        // this look-up.
        withPort.port = entry->second->resolved.addresses.front().port;
        entry->second->resolved.addresses.push_back(withPort);
    }
    FinishResolution(id, true);
}

// The one place where a resolution ends with a report. Whichever comes first, an answer or the
// deadline, erases the entry, and a later one finds nothing and returns.
void AvahiServiceDiscovery::FinishResolution(std::uint64_t id, bool resolved) {
    auto entry = resolutions_.find(id);
    if (entry == resolutions_.end()) return;
    // Copied out and erased before the listener is told, so that the listener may call Resolve or
    // StopResolving for the same id from inside its report.
    const SResolvedService result = entry->second->resolved;
    resolutions_.erase(entry);
    if (listener_ == nullptr) return;
    if (resolved) listener_->ServiceResolved(id, result);
    else listener_->ServiceDidNotResolve(id);
}
