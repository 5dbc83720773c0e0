// A server of the address book as the engine's connection record and back,
// field by field.
//
// Addresses, user names and passwords go to the record as their UTF-8 bytes,
// which is what the engine sends. A text that cannot be sent at all (it holds
// a zero byte, or its scrambled form is damaged) leaves the record's field
// empty and names a message: connecting with such a record is refused.
#pragma once

#include <memory>
#include <string>

#include "addressbook/ABObjectID.h"
#include "addressbook/NodeAttributes.h"
#include "core/ServerInfo.h"

// Which name goes to the record.
enum class EServerNameRule {
    kStoredServer,  // a stored Server: its address when the name is empty
    kRecordAsIs,    // an in-memory record: its name as it is
};

struct SServerConversion {
    CServerInfo record;
    // "" when the record can be connected; otherwise the key of the message
    // that says why not, filled with the field's name (`refusedField`).
    std::string refusalKey;
    std::string refusedField;

    bool CanConnect() const { return refusalKey.empty(); }
};

inline constexpr const char* kMsgServerTextUnusable = "MsgABTextUnusable";
inline constexpr const char* kMsgServerSecretDamaged = "MsgABSecretDamaged";

// `object` is the stored Server the record stands for; none for in-memory
// records. The record's address-book object then holds an ABObjectID.
SServerConversion ServerInfoFromAttributes(const SServerAttributes& server, EServerNameRule rule,
                                           const std::optional<ABObjectID>& object);

// The stored object of a record made by ServerInfoFromAttributes.
std::optional<ABObjectID> ABObjectOf(const CServerInfo& record);

// The attributes of a connection record (the way back): texts read as UTF-8
// (bytes that are not UTF-8 as Mac OS Roman, as the record's 8-bit texts were
// once kept), secrets scrambled, the proxy method set only when non-zero. The
// date stays unset.
SServerAttributes AttributesFromServerInfo(const CServerInfo& record);
