// Localized string tables in the ".strings" text form:
//     /* comment */
//     "key" = "text";
// read from <resource dir>/<language>.lproj/<table>.strings.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/UString.h"

namespace plat {

class StringTable {
public:
    // Parses the text of a table. Returns nothing and sets *error (with the
    // line number) when the text is malformed.
    static std::optional<StringTable> Parse(std::string_view text, std::string* error = nullptr);
    static std::optional<StringTable> Load(const std::string& path, std::string* error = nullptr);

    const UString* Find(std::string_view key) const;
    std::size_t Size() const { return entries_.size(); }
    const std::map<std::string, UString, std::less<>>& Entries() const { return entries_; }

private:
    std::map<std::string, UString, std::less<>> entries_;
};

// The resource folder: $OSTREL_RESOURCES when set, else "../share/ostrel"
// beside the executable when it exists, else the source tree's resources.
std::string ResourceDir();
void SetResourceDirForTesting(const std::string& dir);

// The localized text of `key` from the given table of the current language
// (English), or the key itself when the table has no such entry.
UString LocalizedString(std::string_view key, std::string_view table = "Localizable");

// Whether the table of the current language has an entry for `key`.
bool HasLocalizedString(std::string_view key, std::string_view table = "Localizable");

}  // namespace plat
