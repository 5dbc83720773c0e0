// Texts between the platform layer's UString and Qt's QString (both UTF-16).
#pragma once

#include <QString>

#include "platform/UString.h"

namespace seams {

inline QString ToQString(const plat::UString& text) { return QString::fromStdString(text.ToUTF8()); }

inline plat::UString ToUString(const QString& text) {
    return plat::UString::FromUTF8(text.toStdString()).value_or(plat::UString());
}

}  // namespace seams
