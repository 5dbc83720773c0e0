// Texts between the platform's UTF-16 strings and QString without a detour
// through UTF-8 (a listing converts every name once).
#pragma once

#include <QString>

#include "core/CString.h"
#include "platform/UString.h"

namespace browser {

inline QString QStringOf(const plat::UString& text) {
    return QString(reinterpret_cast<const QChar*>(text.Units().data()), qsizetype(text.Length()));
}

// A null string for none.
inline QString QStringOf(const CString& text) {
    const plat::UString* units = text.Get();
    return units ? QStringOf(*units) : QString();
}

inline plat::UString UStringOf(const QString& text) {
    return plat::UString(
        std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size())));
}

}  // namespace browser
