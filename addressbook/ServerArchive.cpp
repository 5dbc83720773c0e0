/*
 * Turns a server's attributes into a dictionary and back by walking the same tables in both
 * directions. Each table pairs a key with a pointer to a member, so one loop per kind of value
 * handles all its attributes, and the date, the only one of its kind, is handled by itself.
 * Decoding starts from a default SServerAttributes and overwrites only what the archive holds in a
 * fitting form.
 */
#include "addressbook/ServerArchive.h"

#include <string>

namespace {

// Every attribute of a Server with its archive key, in one table for both
// directions.
struct STextKey {
    const char* key;
    std::optional<std::string> SServerAttributes::*field;
};
struct SDataKey {
    const char* key;
    std::optional<plat::Data> SServerAttributes::*field;
};
struct SNumberKey {
    const char* key;
    std::int64_t SServerAttributes::*field;
};
struct SBoolKey {
    const char* key;
    bool SServerAttributes::*field;
};

// A new text attribute needs only a row here to be both written and read. Changing a key makes
// archives written under the old one decode without that attribute.
constexpr STextKey kTextKeys[] = {
    {"address", &SServerAttributes::address}, {"name", &SServerAttributes::name},
    {"user", &SServerAttributes::user},       {"rfolder", &SServerAttributes::rfolder},
    {"lfolder", &SServerAttributes::lfolder}, {"http", &SServerAttributes::http},
    {"getFilePath", &SServerAttributes::getFilePath},
};
constexpr SDataKey kDataKeys[] = {
    {"password", &SServerAttributes::password},
    {"proxyVal", &SServerAttributes::proxyVal},
};
constexpr SNumberKey kNumberKeys[] = {
    {"protocol", &SServerAttributes::protocol},   {"proxy", &SServerAttributes::proxy},
    {"keepAliveVal", &SServerAttributes::keepAliveVal}, {"chmodVal", &SServerAttributes::chmodVal},
    {"osType", &SServerAttributes::osType},       {"encoding", &SServerAttributes::encoding},
};
constexpr SBoolKey kBoolKeys[] = {
    {"passive", &SServerAttributes::passive},   {"proxySet", &SServerAttributes::proxySet},
    {"keepAlive", &SServerAttributes::keepAlive}, {"convertNN", &SServerAttributes::convertNN},
    {"chmod", &SServerAttributes::chmod},       {"protC", &SServerAttributes::protC},
};
constexpr const char* kDateKey = "date";

// The pointer refers into `archive`, so it is good only while that dictionary lives and keeps the
// entry.
const plat::Value* Find(const plat::Dictionary& archive, const char* key) {
    auto it = archive.find(key);
    return it == archive.end() ? nullptr : &it->second;
}

}  // namespace

plat::Dictionary EncodeServerAttributes(const SServerAttributes& server) {
    plat::Dictionary archive;
    for (const STextKey& entry : kTextKeys) {
        const std::optional<std::string>& text = server.*entry.field;
        if (text) {
            std::optional<plat::UString> converted = plat::UString::FromUTF8(*text);
            // Stored texts are UTF-8; one that is not keeps its bytes as data.
            archive[entry.key] = converted ? plat::Value(*converted)
                                           : plat::Value(plat::Data(text->begin(), text->end()));
        }
    }
    // The bytes are copied just as the attribute holds them, password and proxyVal included.
    for (const SDataKey& entry : kDataKeys) {
        if (const std::optional<plat::Data>& data = server.*entry.field) archive[entry.key] = *data;
    }
    // Numbers and flags have no unset state, so they are written even when 0 or false. The cast
    // gives the value one fixed type, whichever type std::int64_t is on the platform.
    for (const SNumberKey& entry : kNumberKeys) archive[entry.key] = static_cast<long long>(server.*entry.field);
    for (const SBoolKey& entry : kBoolKeys) archive[entry.key] = server.*entry.field;
    if (server.date) archive[kDateKey] = *server.date;
    return archive;
}

SServerAttributes DecodeServerAttributes(const plat::Dictionary& archive) {
    SServerAttributes server;
    for (const STextKey& entry : kTextKeys) {
        const plat::Value* value = Find(archive, entry.key);
        if (value == nullptr) continue;
        if (const plat::UString* text = value->AsString()) server.*entry.field = text->ToUTF8();
        // Takes back the texts that encoding had to keep as data: a name of the single byte 0xFF
        // is not UTF-8, is stored as data and returns here as the same byte.
        if (const plat::Data* bytes = value->AsData()) server.*entry.field = std::string(bytes->begin(), bytes->end());
    }
    for (const SDataKey& entry : kDataKeys) {
        const plat::Value* value = Find(archive, entry.key);
        if (value != nullptr && value->AsData() != nullptr) server.*entry.field = *value->AsData();
    }
    for (const SNumberKey& entry : kNumberKeys) {
        const plat::Value* value = Find(archive, entry.key);
        // A value of another kind is passed over, so the attribute keeps its default and the rest
        // of the archive is still read.
        if (value != nullptr && value->AsInteger() != nullptr) server.*entry.field = *value->AsInteger();
    }
    for (const SBoolKey& entry : kBoolKeys) {
        const plat::Value* value = Find(archive, entry.key);
        if (value == nullptr) continue;
        if (const bool* flag = value->AsBool()) server.*entry.field = *flag;
        // Flags are also accepted as integers: 0 gives false, while 1 or 2 gives true.
        if (const std::int64_t* number = value->AsInteger()) server.*entry.field = *number != 0;
    }
    const plat::Value* date = Find(archive, kDateKey);
    if (date != nullptr && date->AsDate() != nullptr) server.date = *date->AsDate();
    return server;
}
