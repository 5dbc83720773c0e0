#include "addressbook/ServerConversion.h"

#include <algorithm>
#include <limits>

#include "core/MacFS.h"

namespace {

constexpr std::int64_t kPermissionMaskBits = 0777;

// Holds the ABObjectID of a converted stored Server.
struct SABObjectBox {
    ABObjectID id;
};

// The record's 8-bit texts end at a zero byte, so a text holding one cannot
// be sent as it is.
bool SendableBytes(const std::string& text) { return text.find('\0') == std::string::npos; }

template <typename T>
T Clamped(std::int64_t value) {
    return static_cast<T>(std::clamp<std::int64_t>(value, std::numeric_limits<T>::min(),
                                                   std::numeric_limits<T>::max()));
}

plat::UString UStringOfUTF8(const std::string& text) {
    std::optional<plat::UString> converted = plat::UString::FromUTF8(text);
    return converted ? *converted : plat::UString::Lit("");
}

class Converter {
public:
    explicit Converter(SServerConversion& out) : out_(out) {}

    // Sets `field` to the text's bytes when they can be sent.
    void Bytes(XString& field, const std::optional<std::string>& text, const char* fieldName) {
        if (!text) return;
        if (!SendableBytes(*text)) {
            Refuse(kMsgServerTextUnusable, fieldName);
            return;
        }
        field = text->c_str();
    }

    void Secret(XString& field, const std::optional<std::string>& clear, const char* fieldName) {
        if (!clear) {
            Refuse(kMsgServerSecretDamaged, fieldName);
            return;
        }
        Bytes(field, clear, fieldName);
    }

private:
    void Refuse(const char* key, const char* fieldName) {
        // The first problem is the one reported.
        if (!out_.refusalKey.empty()) return;
        out_.refusalKey = key;
        out_.refusedField = fieldName;
    }

    SServerConversion& out_;
};

}  // namespace

SServerConversion ServerInfoFromAttributes(const SServerAttributes& server, EServerNameRule rule,
                                           const std::optional<ABObjectID>& object) {
    SServerConversion out;
    CServerInfo& record = out.record;
    record.Init();
    Converter convert(out);

    const std::optional<std::string> name =
        rule == EServerNameRule::kStoredServer ? server.NameOrAddress() : server.name;
    if (name) record.name = UStringOfUTF8(*name);
    convert.Bytes(record.addr, server.address, "address");
    convert.Bytes(record.user, server.user, "user");
    convert.Secret(record.pass, server.PlainPassword(), "password");

    // The record's `localset` promises a usable `local`: a folder that is
    // gone leaves the record without one, rather than with the empty
    // FSSpec (whose volume 0 names the root of all volumes).
    bool hasLocal = false;
    if (server.lfolder && !server.lfolder->empty()) {
        plat::FSSpec spec;
        hasLocal = CMacFS::NSPathToSpec(UStringOfUTF8(*server.lfolder), spec);
        if (hasLocal) record.local = spec;
    }
    record.remote = UStringOfUTF8(server.rfolder.value_or(""));
    record.passive = server.passive;
    record.unicode = static_cast<std::uint32_t>(server.encoding);
    record.percent = server.convertNN;
    record.alive = server.keepAlive;
    record.keepsec = Clamped<std::int16_t>(server.keepAliveVal);
    record.fire = server.proxySet ? Clamped<std::uint16_t>(server.proxy) : 0;
    // The proxy text travels along even when the proxy is off; only a proxy
    // in use makes a damaged one a reason not to connect.
    if (server.proxySet) convert.Secret(record.proxy, server.PlainProxyVal(), "proxy");
    else if (const std::optional<std::string> proxy = server.PlainProxyVal(); proxy && SendableBytes(*proxy))
        record.proxy = proxy->c_str();
    record.getfile = UStringOfUTF8(server.getFilePath.value_or(""));
    record.localset = hasLocal;
    record.protocol = Clamped<std::int16_t>(server.protocol);
    record.setperm = server.chmod;
    // The stored value is the mask itself; only its nine permission bits mean anything.
    record.permval = static_cast<std::uint16_t>(server.chmodVal & kPermissionMaskBits);
    record.shortname = record.name;
    record.protc = server.protC;
    convert.Bytes(record.HttpUrl, server.http, "http");
    record.OSType = Clamped<std::int16_t>(server.osType);
    if (object) record.SetABObject(std::make_shared<SABObjectBox>(SABObjectBox{*object}));
    return out;
}

std::optional<ABObjectID> ABObjectOf(const CServerInfo& record) {
    const auto* box = static_cast<const SABObjectBox*>(record.ABObject());
    if (box == nullptr) return std::nullopt;
    return box->id;
}

namespace {

std::string TextOfBytes(const XString& bytes) {
    if (plat::UString::FromUTF8(bytes.str())) return bytes.str();
    return bytes.ToUString().ToUTF8();
}

std::optional<std::string> TextOf(const CString& text) {
    if (text.Get() == nullptr) return std::nullopt;
    return text.ToUTF8();
}

}  // namespace

SServerAttributes AttributesFromServerInfo(const CServerInfo& record) {
    SServerAttributes server;
    server.name = TextOf(record.name);
    server.address = TextOfBytes(record.addr);
    server.user = TextOfBytes(record.user);
    // Secrets longer than the scrambler takes cannot be kept; the record's
    // other fields are still worth keeping.
    (void)server.SetPlainPassword(record.pass.str());
    server.rfolder = TextOf(record.remote).value_or("");
    server.lfolder = record.localset ? record.local.path : std::string();
    server.protocol = record.protocol;
    server.passive = record.passive;
    server.protC = record.protc;
    server.proxy = record.fire;
    server.proxySet = record.fire != 0;
    (void)server.SetPlainProxyVal(record.proxy.str());
    server.keepAlive = record.alive;
    server.keepAliveVal = record.keepsec;
    server.convertNN = record.percent;
    server.chmod = record.setperm;
    server.chmodVal = record.permval;
    server.osType = record.OSType;
    server.http = TextOfBytes(record.HttpUrl);
    server.encoding = record.unicode;
    server.getFilePath = TextOf(record.getfile).value_or("");
    return server;
}
