// The dates of "getlastmodified": HTTP's "Sun, 06 Nov 1994 08:49:37 GMT",
// the older "Sunday, 06-Nov-94 08:49:37 GMT" and the same without a weekday
// ("06-Nov-1994 08:49:37"). Month names are English whatever the user's
// language; the time is GMT.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace dav {

// Seconds since 1970 (UTC); nothing for a text in none of the forms.
std::optional<std::int64_t> ParseHttpDate(std::string_view text);

}  // namespace dav
