// What an HTTP status means to the engine: success for 1xx and 2xx, and the
// short text the reply of a refusal carries after the server's status line;
// and the readable text of an error page.
#pragma once

#include <string>
#include <string_view>

namespace dav {

inline constexpr long kStatusMultiStatus = 207;
inline constexpr long kStatusPartialContent = 206;
inline constexpr long kStatusUnauthorized = 401;
inline constexpr long kStatusProxyAuthentication = 407;
inline constexpr long kStatusNotFound = 404;
inline constexpr long kStatusNotAllowed = 405;
inline constexpr long kStatusPreconditionFailed = 412;
inline constexpr long kStatusInsufficientStorage = 507;

// A status of 100 or more is of class status / 100, a lower one of status / 10;
// classes 1 and 2 are success.
bool IsSuccess(long status);
// The text put after the status line of a refusal ("Item Not Found" for 404).
const char* RefusalText(long status);
// The text inside an HTML page's BODY, tags left out and blanks folded,
// at most `limit` bytes; empty when the text holds no BODY element.
std::string PageText(std::string_view html, std::size_t limit);

}  // namespace dav
