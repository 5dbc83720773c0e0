#include "addressbook/NBonjour.h"

#include <arpa/inet.h>

#include <algorithm>

namespace {

// The browsing domain "" means the default domains.
constexpr const char* kDefaultDomains = "";
// TXT data from 1 to this many bytes carries a spec text.
constexpr std::size_t kMaxSpecRecordLength = 254;

}  // namespace

plat::Dictionary SFoundHost::ToDictionary() const {
    plat::Dictionary host{{"name", plat::Value(name.c_str())},
                          {"doma", plat::Value(doma.c_str())},
                          {"spec", plat::Value(spec.c_str())}};
    if (addr) host["addr"] = plat::Value(addr->c_str());
    if (port) host["port"] = plat::Value(static_cast<int>(*port));
    return host;
}

NBonjour::NBonjour(std::unique_ptr<IServiceDiscovery> discovery) : discovery_(std::move(discovery)) {
    discovery_->SetListener(this);
}

NBonjour::~NBonjour() {
    if (serviceType_) Terminate();
    discovery_->SetListener(nullptr);
}

void NBonjour::SearchForServicesOfType(const std::string& type, const std::string& userData) {
    userData_ = userData;
    serviceType_ = type;
    if (searching_.Get()) {
        // The new type is searched once the browser says it stopped.
        discovery_->StopSearch();
    } else {
        discovery_->Search(type, kDefaultDomains);
    }
}

void NBonjour::Stop() {
    serviceType_.reset();
    discovery_->StopSearch();
    for (const SFoundService& service : services_) discovery_->StopResolving(service.id);
    services_.clear();
}

void NBonjour::Terminate() {
    Stop();
    delegate_ = nullptr;
}

void NBonjour::BrowserWillSearch() { searching_.Set(true); }

void NBonjour::BrowserDidStop() {
    searching_.Set(false);
    // A new type takes over here, and a browser the system stopped starts over.
    if (serviceType_) discovery_->Search(*serviceType_, kDefaultDomains);
}

void NBonjour::BrowserDidNotSearch() { searching_.Set(false); }

void NBonjour::ServiceFound(const SFoundService& service) {
    services_.push_back(service);
    discovery_->Resolve(service.id, kResolveTimeoutSeconds);
}

void NBonjour::ServiceRemoved(const SFoundService& service) {
    SFoundHost host;
    host.name = service.name;
    host.doma = service.domain;
    host.spec = kRemovedHostSpec;
    Report(host);
}

void NBonjour::ServiceResolved(std::uint64_t id, const SResolvedService& resolved) {
    auto service = std::find_if(services_.begin(), services_.end(),
                                [id](const SFoundService& candidate) { return candidate.id == id; });
    // A resolution that ends after Stop belongs to a search that is over.
    if (service == services_.end()) return;
    if (resolved.addresses.empty()) return;
    SFoundHost host;
    host.name = service->name;
    host.doma = service->domain;
    if (serviceType_ == kPublishedBookServiceType) host.spec = SpecOfTxtRecord(resolved.txtRecord);
    if (std::optional<SServiceAddress> address = ReportedAddress(resolved.addresses)) {
        host.addr = DottedIPv4(*address);
        host.port = address->port;
    }
    Report(host);
}

void NBonjour::ServiceDidNotResolve(std::uint64_t) {}

void NBonjour::Report(const SFoundHost& host) {
    if (delegate_ != nullptr) delegate_->AddFoundHost(host, userData_);
}

std::string NBonjour::SpecOfTxtRecord(const plat::Data& txtRecord) {
    if (txtRecord.empty() || txtRecord.size() > kMaxSpecRecordLength) return {};
    // A length byte larger than the record yields the bytes present.
    const std::size_t length = std::min<std::size_t>(txtRecord[0], txtRecord.size() - 1);
    const std::string bytes(txtRecord.begin() + 1, txtRecord.begin() + 1 + static_cast<long>(length));
    std::optional<plat::UString> text = plat::UString::FromUTF8(bytes);
    return text ? text->ToUTF8() : std::string();
}

std::optional<SServiceAddress> NBonjour::ReportedAddress(const std::vector<SServiceAddress>& addresses) {
    // IPv6 addresses are never read as IPv4 ones: a service with none of
    // those is reported without an address.
    std::optional<SServiceAddress> last;
    for (const SServiceAddress& address : addresses) {
        if (address.family != SServiceAddress::EFamily::kIPv4) continue;
        const bool zero = std::all_of(address.bytes.begin(), address.bytes.begin() + 4,
                                      [](std::uint8_t byte) { return byte == 0; });
        if (!zero) return address;
        last = address;
    }
    return last;
}

std::string NBonjour::DottedIPv4(const SServiceAddress& address) {
    char text[INET_ADDRSTRLEN] = {};
    // Only fails for a short buffer, which this is not.
    (void)inet_ntop(AF_INET, address.bytes.data(), text, sizeof text);
    return text;
}
