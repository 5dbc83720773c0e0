// Localized texts by key. Every text a window shows is a key of the string
// tables; a key without an entry shows as itself.
#pragma once

#include <QString>

#include <string_view>

namespace seams {

class Strings {
public:
    virtual ~Strings() = default;
    virtual QString Localized(std::string_view key) const = 0;
};

// The program's string tables (resources/<language>.lproj).
class TableStrings final : public Strings {
public:
    QString Localized(std::string_view key) const override;
};

// The shared instance the views use when no other is given.
const Strings& DefaultStrings();

}  // namespace seams
