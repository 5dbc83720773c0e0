// The keyed archive of a server's attributes: one key per stored attribute,
// named as the attribute; unset texts, data and dates are left out.
#pragma once

#include "addressbook/NodeAttributes.h"
#include "platform/Value.h"

plat::Dictionary EncodeServerAttributes(const SServerAttributes& server);
// A missing key, or a value of another kind, leaves the attribute unset (0,
// NO or nothing).
SServerAttributes DecodeServerAttributes(const plat::Dictionary& archive);

// The archive of a stored Server: only its object's URI.
inline constexpr const char* kArchiveURIKey = "URIRepresentation";
