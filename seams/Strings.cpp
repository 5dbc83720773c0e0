/*
 * Looks keys up in the platform's string tables and converts the texts for Qt.
 */
#include "seams/Strings.h"

#include "seams/UStringQt.h"
#include "platform/StringTable.h"

namespace seams {

QString TableStrings::Localized(std::string_view key) const {
    return ToQString(plat::LocalizedString(key));
}

const Strings& DefaultStrings() {
    // Built on the first call.
    static const TableStrings strings;
    return strings;
}

}  // namespace seams
