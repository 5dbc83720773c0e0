/*
 * Keeps settings in a dictionary where storing a None value erases the key, and an absent key
 * reads as a default-built value.
 */
#include "seams/FakeSettings.h"

namespace seams {

plat::Value FakeSettings::value(std::string_view key) const {
    auto found = values.find(std::string(key));
    return found == values.end() ? plat::Value() : found->second;
}

bool FakeSettings::setValue(std::string_view key, const plat::Value& value) {
    if (value.IsNone()) {
        remove(key);
        return true;
    }
    values[std::string(key)] = value;
    return true;
}

}  // namespace seams
