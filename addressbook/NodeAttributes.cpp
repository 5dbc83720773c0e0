/*
 * Supplies the starting values of new address book entries and the step between clear and
 * scrambled secrets. The Inserted functions take their date from the caller instead of reading the
 * clock. The password and the proxy text go through the same two helpers, so they share their
 * rules for unset and failing input.
 */
#include "addressbook/NodeAttributes.h"

#include <chrono>

#include "core/Codecs.h"

plat::Date DateNow() {
    using namespace std::chrono;
    // The date holds seconds since the start of 1970, with the fraction kept.
    return plat::Date{duration<double>(system_clock::now().time_since_epoch()).count()};
}

SGroupAttributes SGroupAttributes::Inserted(plat::Date now) {
    SGroupAttributes group;
    group.date = now;
    group.isEditable = true;
    return group;
}

SPathAttributes SPathAttributes::Inserted(plat::Date now) {
    SPathAttributes path;
    path.date = now;
    path.type = kPathTypeFolder;
    path.name = "shortcut";
    path.path = "";
    return path;
}

SServerAttributes SServerAttributes::Inserted(plat::Date now) {
    SServerAttributes server;
    server.date = now;
    server.protocol = 0;
    server.passive = true;
    server.protC = false;
    server.proxy = 0;
    server.keepAlive = false;
    server.keepAliveVal = kDefaultKeepAliveSeconds;
    server.convertNN = false;
    server.chmodVal = kDefaultChmodValue;
    server.osType = kDefaultOSType;
    server.encoding = kDefaultServerEncoding;
    return server;
}

std::optional<std::string> SServerAttributes::NameOrAddress() const {
    if (name && !name->empty()) return name;
    return address;
}

namespace {

// Nothing as a result means the stored bytes could not be unscrambled; a secret that was never set
// is not a failure.
std::optional<std::string> Unscrambled(const std::optional<plat::Data>& stored) {
    if (!stored) return std::string();
    return UnscramblePass(std::string_view(reinterpret_cast<const char*>(stored->data()), stored->size()));
}

bool StoreScrambled(std::optional<plat::Data>& stored, std::string_view clear) {
    std::optional<std::string> scrambled = ScramblePass(clear);
    if (!scrambled) return false;
    // Assigned only once scrambling has succeeded, so a refused text leaves the earlier secret in
    // place.
    stored = plat::Data(scrambled->begin(), scrambled->end());
    return true;
}

}  // namespace

std::optional<std::string> SServerAttributes::PlainPassword() const { return Unscrambled(password); }
std::optional<std::string> SServerAttributes::PlainProxyVal() const { return Unscrambled(proxyVal); }
bool SServerAttributes::SetPlainPassword(std::string_view clear) { return StoreScrambled(password, clear); }
bool SServerAttributes::SetPlainProxyVal(std::string_view clear) { return StoreScrambled(proxyVal, clear); }
