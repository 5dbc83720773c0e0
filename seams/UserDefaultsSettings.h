// The settings store of the running program: the user-defaults store.
#pragma once

#include "seams/SettingsStore.h"

namespace plat {
class UserDefaults;
}

namespace seams {

class UserDefaultsSettings final : public SettingsStore {
public:
    // The program's shared store unless another is given (tests).
    explicit UserDefaultsSettings(plat::UserDefaults* store = nullptr);

    plat::Value value(std::string_view key) const override;
    bool setValue(std::string_view key, const plat::Value& value) override;
    void remove(std::string_view key) override;
    bool synchronize() override;

private:
    plat::UserDefaults& fStore;
};

}  // namespace seams
