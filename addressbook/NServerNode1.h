// An in-memory server record with the attributes of a stored Server, for
// entries that are not stored: Bonjour hosts, hosts of published address
// books and their servers, local favourites, dragged entries. Records are
// equal, and hash, by name alone, so sets of them match entries by name.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "addressbook/NodeAttributes.h"
#include "addressbook/ServerConversion.h"
#include "platform/Value.h"

class NServerNode1 {
public:
    // Dated now; nothing else has a value.
    NServerNode1();

    SServerAttributes& Attributes() { return attributes_; }
    const SServerAttributes& Attributes() const { return attributes_; }

    const std::optional<std::string>& name() const { return attributes_.name; }
    const std::optional<std::string>& address() const { return attributes_.address; }
    // Both also mark the display text as changed (it is rebuilt on reading).
    void setName(std::optional<std::string> name);
    void setAddress(std::optional<std::string> address);
    // The display text: the name (the address when the name is empty), a line
    // break, the address.
    std::string nameAddress() const;

    // Children of a published book's host; none for a read archive.
    std::optional<std::vector<NServerNode1>> children;
    // The record this one belongs to (not owned).
    const NServerNode1* parent = nullptr;

    SServerConversion CServerInfo() const;
    // Menu tags from this value up mark entries that cannot be removed.
    static constexpr std::int64_t kFirstFixedProxyTag = 900;
    bool canRemove() const { return attributes_.proxy < kFirstFixedProxyTag; }

    // "name@user:password@address - nameAddress", for diagnostics only.
    std::string description() const;

    // Keyed archive of the stored attributes; reading gives no children and
    // no parent. Values of another kind than expected are left unset.
    plat::Dictionary Encode() const;
    static NServerNode1 Decode(const plat::Dictionary& archive);

    bool operator==(const NServerNode1& other) const { return attributes_.name == other.attributes_.name; }

private:
    SServerAttributes attributes_;
};

struct NServerNode1Hash {
    std::size_t operator()(const NServerNode1& node) const {
        return std::hash<std::string>()(node.name().value_or(std::string()));
    }
};
