/*
 * Builds the typed reads on the virtual value(), so every store converts alike. Numeric reads
 * accept any number kind through NumberOf; a missing key or another kind, such as the text "5",
 * gives the caller's fallback.
 */
#include "seams/SettingsStore.h"

#include "seams/UStringQt.h"

#include <optional>

namespace seams {

namespace {

// Booleans, integers and reals all count as numbers, as the stored file
// does not always keep them apart.
std::optional<double> NumberOf(const plat::Value& value) {
    if (const bool* flag = value.AsBool()) return *flag ? 1.0 : 0.0;
    if (const std::int64_t* integer = value.AsInteger()) return static_cast<double>(*integer);
    if (const double* real = value.AsReal()) return *real;
    return std::nullopt;
}

}  // namespace

bool SettingsStore::boolValue(std::string_view key, bool fallback) const {
    const std::optional<double> number = NumberOf(value(key));
    // Any number but zero is true, so a stored 0.5 reads as true.
    return number ? *number != 0 : fallback;
}

std::int64_t SettingsStore::integerValue(std::string_view key, std::int64_t fallback) const {
    const plat::Value stored = value(key);
    // Integers skip the detour through double, which would round large ones beyond 2^53; a real is
    // cut toward zero, 2.9 to 2.
    if (const std::int64_t* integer = stored.AsInteger()) return *integer;
    const std::optional<double> number = NumberOf(stored);
    return number ? static_cast<std::int64_t>(*number) : fallback;
}

double SettingsStore::realValue(std::string_view key, double fallback) const {
    return NumberOf(value(key)).value_or(fallback);
}

QString SettingsStore::stringValue(std::string_view key, const QString& fallback) const {
    const plat::Value stored = value(key);
    if (const plat::UString* text = stored.AsString()) return ToQString(*text);
    return fallback;
}

}  // namespace seams
