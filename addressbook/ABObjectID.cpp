/*
 * Turns an object's identity into URI text and back. Both directions take their spellings from
 * EntityName and kABURIPrefix, so a new entity needs a case there and a place in the loop of
 * FromURI.
 */
#include "addressbook/ABObjectID.h"

#include <charconv>

const char* EntityName(EABEntity entity) {
    switch (entity) {
        case EABEntity::Group: return "Group";
        case EABEntity::Server: return "Server";
        case EABEntity::Path: return "Path";
    }
    return "Server";
}

std::string ABObjectID::URI() const {
    return std::string(kABURIPrefix) + EntityName(entity) + "/" + std::to_string(row);
}

std::optional<ABObjectID> ABObjectID::FromURI(std::string_view uri) {
    const std::string_view prefix(kABURIPrefix);
    if (uri.substr(0, prefix.size()) != prefix) return std::nullopt;
    uri.remove_prefix(prefix.size());
    const std::size_t slash = uri.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view entityText = uri.substr(0, slash);
    const std::string_view rowText = uri.substr(slash + 1);
    ABObjectID id;
    bool known = false;
    for (EABEntity entity : {EABEntity::Group, EABEntity::Server, EABEntity::Path}) {
        if (entityText == EntityName(entity)) {
            id.entity = entity;
            known = true;
        }
    }
    if (!known || rowText.empty()) return std::nullopt;
    // from_chars reports overflow and a missing number through error, and the end check refuses
    // leftovers: "12" gives row 12, while "12a", "12/3", "0" and "-4" give nothing.
    const auto [end, error] = std::from_chars(rowText.data(), rowText.data() + rowText.size(), id.row);
    if (error != std::errc() || end != rowText.data() + rowText.size() || id.row <= 0) return std::nullopt;
    return id;
}
