/*
 * Keeps an in-memory server record by passing every operation through to one attribute struct, so
 * the display text, the conversion and the archive form are worked out from it on each call and
 * nothing derived is stored.
 */
#include "addressbook/NServerNode1.h"

#include "addressbook/ServerArchive.h"

NServerNode1::NServerNode1() { attributes_.date = DateNow(); }

void NServerNode1::setName(std::optional<std::string> name) { attributes_.name = std::move(name); }
void NServerNode1::setAddress(std::optional<std::string> address) { attributes_.address = std::move(address); }

std::string NServerNode1::nameAddress() const {
    const std::string address = attributes_.address.value_or("");
    const std::string first = attributes_.name && !attributes_.name->empty() ? *attributes_.name : address;
    return first + "\n" + address;
}

SServerConversion NServerNode1::CServerInfo() const {
    return ServerInfoFromAttributes(attributes_, EServerNameRule::kRecordAsIs, std::nullopt);
}

std::string NServerNode1::description() const {
    std::string password;
    if (attributes_.password) password.assign(attributes_.password->begin(), attributes_.password->end());
    return attributes_.name.value_or("") + "@" + attributes_.user.value_or("") + ":" + password + "@" +
           attributes_.address.value_or("") + " - " + nameAddress();
}

plat::Dictionary NServerNode1::Encode() const { return EncodeServerAttributes(attributes_); }

NServerNode1 NServerNode1::Decode(const plat::Dictionary& archive) {
    NServerNode1 node;
    // Replaces the whole struct, including the current date the constructor has just set.
    node.attributes_ = DecodeServerAttributes(archive);
    return node;
}
