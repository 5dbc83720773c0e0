// Identity of a stored address-book object: its entity and row. Its URI text
// ("x-ostrel://Bookmarks/Server/12") is what drags, the droplet index and the
// queue's upload servers keep; rows are never reused, so a URI of a deleted
// object names nothing rather than some later object.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class EABEntity { Group, Server, Path };

// The entity's name as the store spells it ("Group", "Server", "Path").
const char* EntityName(EABEntity entity);

struct ABObjectID {
    EABEntity entity = EABEntity::Server;
    std::int64_t row = 0;

    std::string URI() const;
    // Nothing for a text that is not the URI of an object of this store.
    static std::optional<ABObjectID> FromURI(std::string_view uri);

    bool operator==(const ABObjectID&) const = default;
};

inline constexpr const char* kABURIPrefix = "x-ostrel://Bookmarks/";
