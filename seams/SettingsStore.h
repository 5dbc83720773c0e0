// The settings a window reads and writes: the program's user-defaults store,
// with the key names exactly as stored. Tests use FakeSettings.
#pragma once

#include <QString>

#include <cstdint>
#include <string_view>

#include "platform/Value.h"

namespace seams {

class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    // The stored (else registered) value; a None value when there is none.
    virtual plat::Value value(std::string_view key) const = 0;
    // Stores a value; a None value removes the key. False when the store
    // cannot hold it.
    virtual bool setValue(std::string_view key, const plat::Value& value) = 0;
    virtual void remove(std::string_view key) = 0;
    // Writes what changed; false when the write failed.
    virtual bool synchronize() = 0;

    // Typed reads with a fallback for a missing key or one of another kind.
    bool boolValue(std::string_view key, bool fallback) const;
    std::int64_t integerValue(std::string_view key, std::int64_t fallback) const;
    double realValue(std::string_view key, double fallback) const;
    QString stringValue(std::string_view key, const QString& fallback = QString()) const;
};

}  // namespace seams
