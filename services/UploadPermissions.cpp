/*
 * Turns a record's permission mask into octal text for the server, or into no value when its
 * setperm is off.
 */
#include "services/UploadPermissions.h"

#include <cstdio>

#include "core/ServerInfo.h"

namespace {

constexpr unsigned kPermissionBits = 0777;

}  // namespace

std::string UmaskParameter(std::uint16_t permissionMask) {
    char text[8];
    // Masking keeps the text to three digits, so it fits the buffer: 18 becomes "022", 0 becomes
    // "000".
    std::snprintf(text, sizeof text, "%03o", static_cast<unsigned>(permissionMask) & kPermissionBits);
    return text;
}

std::optional<std::string> UploadUmaskOf(const CServerInfo& record) {
    if (!record.setperm) return std::nullopt;
    return UmaskParameter(record.permval);
}
