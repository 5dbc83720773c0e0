// What the server editor's fields show of a stored server, and the server
// after the user changed them. Only a field the user changed is written
// back: a stored value that no field can show as it is (a damaged password,
// an encoding the pop-up does not offer, a number that is no number) stays
// as it is stored until the user edits that very field.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "addressbook/NodeAttributes.h"

struct SDetailsFields {
    std::string name;
    std::int64_t protocol = 0;
    std::string address;
    std::string user;
    std::string password;
    // False when the stored password cannot be read: the field shows it empty.
    bool passwordReadable = true;
    std::string remote;
    std::string local;
    std::string http;
    bool passive = false;
    int serverType = 0;  // the stored number, 0 undetermined to 4 other
    bool protectData = false;
    bool proxy = false;
    bool keepAlive = false;
    std::string keepAliveSeconds;
    bool permissions = false;
    std::string permissionsText;  // three octal digits: "755"
    std::string keyFile;
    std::int64_t encoding = 0;

    bool operator==(const SDetailsFields&) const = default;
};

inline constexpr int kLastServerType = 4;
inline constexpr std::int64_t kKeepAliveSecondsMin = 1;
inline constexpr std::int64_t kKeepAliveSecondsMax = 3600;

SDetailsFields FieldsOfServer(const SServerAttributes& server);

// `stored` with the fields of `edited` that differ from `shown` (what the
// editor showed of it). A field whose text does not make a value (an
// interval out of range, a permission text that is not octal) changes
// nothing. The protocol is not taken: choosing one applies its presets
// (NServerEditor::SetProtocol).
SServerAttributes ServerWithFields(SServerAttributes stored, const SDetailsFields& shown,
                                   const SDetailsFields& edited);

// The permissions shown for a stored mask ("755" for 022), and the mask of a
// typed text: one to three octal digits, nothing otherwise.
std::string PermissionsTextOfMask(std::int64_t mask);
std::optional<std::int64_t> MaskOfPermissionsText(const std::string& text);

// The encodings the pop-up offers, top to bottom: UTF-8, Mac OS Roman and
// ISO Latin 1, then the stored one when it is none of them (titled by its
// name), so it shows and stays.
struct SEncodingChoice {
    std::int64_t encoding;
    std::string titleKey;  // a string-table key; empty for `title`
    std::string title;
    bool operator==(const SEncodingChoice&) const = default;
};
std::vector<SEncodingChoice> EncodingChoices(std::int64_t stored);
