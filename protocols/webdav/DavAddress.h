// A server address as a window or a record gives it ("dav://host:8080/dav/",
// "https://host/x", "host:8080/x", "host") turned into scheme, host, port and
// folder, and the URLs and the Host header made from them. The port stays in
// every URL and every Host header that needs it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dav {

inline constexpr int kHttpPort = 80;
inline constexpr int kHttpsPort = 443;

struct SAddress {
    bool secure = false;      // https
    bool schemeGiven = false; // the text named its scheme
    std::string host;         // a name, an IPv4 address or an IPv6 address without brackets
    int port = kHttpPort;
    std::string folder = "/"; // decoded, ends in "/"
};

// Reads an address; "dav" and "webdav" count as http, "davs" and "webdavs"
// as https, and a text without a scheme is http. Nothing for a text that
// names no host, another scheme, or a port that is no port.
std::optional<SAddress> ParseAddress(const std::string& text);

// "http://host:port" ("[v6]" in brackets; the port left out when it is the scheme's own).
std::string Origin(const SAddress& address);
// The Host header's value: the host, and the port when it is not the scheme's own.
std::string HostHeader(const SAddress& address);
// Whether a reference (a Location, an href) stays with `address`'s origin: a
// path (absolute or relative), or a whole http(s) URL of the same scheme, host
// and port without user information. "//host/x" names another origin.
bool SameOrigin(const SAddress& address, std::string_view reference);
// The URL of a decoded absolute path.
std::string UrlOf(const SAddress& address, const std::string& path);

}  // namespace dav
