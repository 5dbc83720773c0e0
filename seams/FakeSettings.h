// An in-memory settings store for tests.
#pragma once

#include "seams/SettingsStore.h"

namespace seams {

class FakeSettings final : public SettingsStore {
public:
    plat::Value value(std::string_view key) const override;
    bool setValue(std::string_view key, const plat::Value& value) override;
    void remove(std::string_view key) override { values.erase(std::string(key)); }
    // Writes nothing anywhere; it counts the call and reports success.
    bool synchronize() override {
        ++synchronizeCount;
        return true;
    }

    // Filling this directly goes past the rule in setValue() that None erases.
    plat::Dictionary values;
    int synchronizeCount = 0;
};

}  // namespace seams
