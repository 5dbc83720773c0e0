/*
 * Carries a server's settings into plain editable fields and back. FieldsOfServer flattens the
 * stored attributes for display; ServerWithFields compares the fields as shown with the fields as
 * edited and writes only the differences into a copy of the server. This matters because display
 * loses detail: an absent text looks empty, and an out-of-range server type is clamped. Numbers
 * typed as text are checked on the way back, and an unusable one leaves the stored value alone.
 */
#include "addressbook/window/ServerDetailsFields.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "core/ServerInfo.h"
#include "platform/Encoding.h"
#include "platform/Value.h"
#include "services/ui/logic/ValueTransformers.h"

namespace {

constexpr std::size_t kMaxPermissionDigits = 3;

std::string Text(const std::optional<std::string>& text) { return text.value_or(""); }

// The whole text must be a number within the limits, both ends included: "", "60s", " 60" and
// "+60" are all refused.
std::optional<std::int64_t> KeepAliveSecondsOf(const std::string& text) {
    std::int64_t seconds = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, seconds);
    if (error != std::errc() || stop != end) return std::nullopt;
    if (seconds < kKeepAliveSecondsMin || seconds > kKeepAliveSecondsMax) return std::nullopt;
    return seconds;
}

// Writes the edited value when the user changed the field.
template <typename T, typename Apply>
void IfChanged(const T& shown, const T& edited, Apply apply) {
    // Compares with what was shown, not with what is stored. A stored type above kLastServerType
    // is shown clamped, yet survives as long as the user leaves the field alone.
    if (!(shown == edited)) apply(edited);
}

}  // namespace

// Gives "" when the transformer returns no text.
std::string PermissionsTextOfMask(std::int64_t mask) {
    const plat::Value shown = NChModTransformer::transformedValue(plat::Value(mask));
    return shown.AsString() ? shown.AsString()->ToUTF8() : std::string();
}

std::optional<std::int64_t> MaskOfPermissionsText(const std::string& text) {
    // One to three octal digits pass: "7" and "644" do, "0644" fails on its length and "648" on
    // its last digit.
    if (text.empty() || text.size() > kMaxPermissionDigits) return std::nullopt;
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '7'; })) return std::nullopt;
    const plat::Value mask =
        NChModTransformer::reverseTransformedValue(plat::Value(plat::UString::FromUTF8(text).value_or(plat::UString())));
    return mask.AsInteger() ? std::optional<std::int64_t>(*mask.AsInteger()) : std::nullopt;
}

SDetailsFields FieldsOfServer(const SServerAttributes& server) {
    SDetailsFields fields;
    fields.name = Text(server.name);
    fields.protocol = server.protocol;
    fields.address = Text(server.address);
    fields.user = Text(server.user);
    const std::optional<std::string> password = server.PlainPassword();
    fields.password = password.value_or("");
    // Lets the form tell an unreadable password from an empty one, as both show "". Left
    // untouched, the field equals what was shown and the stored password is kept.
    fields.passwordReadable = password.has_value();
    fields.remote = Text(server.rfolder);
    fields.local = Text(server.lfolder);
    fields.http = Text(server.http);
    fields.passive = server.passive;
    // Clamped while still 64 bits wide, so a huge stored number cannot wrap in the cast; -1
    // becomes 0.
    fields.serverType = static_cast<int>(std::clamp<std::int64_t>(server.osType, 0, kLastServerType));
    fields.protectData = server.protC;
    fields.proxy = server.proxySet;
    fields.keepAlive = server.keepAlive;
    fields.keepAliveSeconds = std::to_string(server.keepAliveVal);
    fields.permissions = server.chmod;
    fields.permissionsText = PermissionsTextOfMask(server.chmodVal);
    fields.keyFile = Text(server.getFilePath);
    fields.encoding = server.encoding;
    return fields;
}

// Works on its own copy of the server and returns it. A text the user clears is stored as an empty
// text, not as an absent one.
SServerAttributes ServerWithFields(SServerAttributes s, const SDetailsFields& shown, const SDetailsFields& edited) {
    IfChanged(shown.name, edited.name, [&](const std::string& v) { s.name = v; });
    IfChanged(shown.address, edited.address, [&](const std::string& v) { s.address = v; });
    IfChanged(shown.user, edited.user, [&](const std::string& v) { s.user = v; });
    // A password too long to scramble leaves the stored one.
    IfChanged(shown.password, edited.password, [&](const std::string& v) { (void)s.SetPlainPassword(v); });
    IfChanged(shown.remote, edited.remote, [&](const std::string& v) { s.rfolder = v; });
    IfChanged(shown.local, edited.local, [&](const std::string& v) { s.lfolder = v; });
    IfChanged(shown.http, edited.http, [&](const std::string& v) { s.http = v; });
    IfChanged(shown.passive, edited.passive, [&](bool v) { s.passive = v; });
    IfChanged(shown.serverType, edited.serverType, [&](int v) { s.osType = v; });
    IfChanged(shown.protectData, edited.protectData, [&](bool v) { s.protC = v; });
    IfChanged(shown.proxy, edited.proxy, [&](bool v) { s.proxySet = v; });
    IfChanged(shown.keepAlive, edited.keepAlive, [&](bool v) { s.keepAlive = v; });
    IfChanged(shown.keepAliveSeconds, edited.keepAliveSeconds, [&](const std::string& v) {
        // Text that is no valid number of seconds is dropped silently, and the earlier interval
        // stays.
        if (const std::optional<std::int64_t> seconds = KeepAliveSecondsOf(v)) s.keepAliveVal = *seconds;
    });
    IfChanged(shown.permissions, edited.permissions, [&](bool v) { s.chmod = v; });
    IfChanged(shown.permissionsText, edited.permissionsText, [&](const std::string& v) {
        // Clearing the field or typing something like "9" keeps the stored mask.
        if (const std::optional<std::int64_t> mask = MaskOfPermissionsText(v)) s.chmodVal = *mask;
    });
    IfChanged(shown.keyFile, edited.keyFile, [&](const std::string& v) { s.getFilePath = v; });
    IfChanged(shown.encoding, edited.encoding, [&](std::int64_t v) { s.encoding = v; });
    return s;
}

// Offers three fixed encodings and, when the stored one is not among them, adds it at the end, so
// the form can always show the server's current setting.
std::vector<SEncodingChoice> EncodingChoices(std::int64_t stored) {
    std::vector<SEncodingChoice> choices{{kServerEncodingUTF8, "ABEncUTF8", {}},
                                         {plat::kEncodingMacRoman, "ABEncMacRoman", {}},
                                         {plat::kEncodingISOLatin1, "ABEncLatin1", {}}};
    const bool offered = std::any_of(choices.begin(), choices.end(),
                                     [&](const SEncodingChoice& choice) { return choice.encoding == stored; });
    if (offered) return choices;
    // The range is checked before the cast, since a negative or larger number would be cut to 32
    // bits and could be named as a different encoding.
    const char* name = stored >= 0 && stored <= UINT32_MAX ? plat::IconvName(static_cast<plat::TextEncoding>(stored)) : nullptr;
    char number[24];
    // Pads to eight hex digits, so 1234 gives "0x000004D2". A negative number prints sixteen
    // digits, which still fits the buffer with its end mark.
    std::snprintf(number, sizeof number, "0x%08llX", static_cast<unsigned long long>(stored));
    // The key stays empty because this choice carries ready text in its third field: the
    // converter's name, or the hex number when there is none.
    choices.push_back({stored, {}, name != nullptr ? std::string(name) : std::string(number)});
    return choices;
}
