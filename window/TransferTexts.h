// The texts of the transfer rate and the time left as the views show them:
// the program's one rule (NAppHelp), as QStrings.
#pragma once

#include <QString>

#include <cstdint>

#include "services/NAppHelp.h"

namespace window {

// The rate word the engine sends while it follows a link.
inline constexpr std::uint32_t kRateFollowingLink = NAppHelp::kRateFollowingLink;

// "%u:%02u:%02u" from an hour on, "%u:%02u min" from a minute on, else "%u sec".
QString ConvertTimeLeft(std::uint16_t seconds);
// "%.1f %s/s": bytes up to 511, kB up to 524287, MB above; the rate word of a
// followed link shows `linkingText`.
QString ConvertTransRate(std::uint32_t bytesPerSecond, const QString& linkingText);

}  // namespace window
