// The two value transformers of the address book's bindings, registered
// under the names "NPasswordTransformer" and "NChModTransformer".
//
// Values travel as property-list values; a None value stands for "no value"
// and transforms to None.
#pragma once

#include "platform/Value.h"

// Stored form of a password: "$", each UTF-8 byte XOR the scramble key
// (a scrambled byte of 181 or more followed by a filler byte that carries
// nothing), then one zero byte.
class NPasswordTransformer {
public:
    static constexpr const char* kName = "NPasswordTransformer";
    // The key is 0xFF: no UTF-8 text holds that byte, so no password byte
    // can scramble to the zero byte that ends the stored form.
    static constexpr unsigned char kScrambleKey = 0xFF;
    static constexpr unsigned char kFillerKey = 0x5A;
    static constexpr unsigned char kFillerOffset = 15;
    static constexpr unsigned char kFillerFrom = 181;

    static bool allowsReverseTransformation() { return true; }
    // Data to the shown text; not data or empty data gives "".
    static plat::Value transformedValue(const plat::Value& stored);
    // A text to its stored data; not a text or an empty text gives empty data.
    static plat::Value reverseTransformedValue(const plat::Value& shown);
};

// Stored form of permissions: the complement of the permission bits (low
// nine bits); shown as three octal digits. Stored 18 shows "755".
class NChModTransformer {
public:
    static constexpr const char* kName = "NChModTransformer";
    static constexpr unsigned kPermissionBits = 0777;

    static bool allowsReverseTransformation() { return true; }
    static plat::Value transformedValue(const plat::Value& stored);
    static plat::Value reverseTransformedValue(const plat::Value& shown);
};
