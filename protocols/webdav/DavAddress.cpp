/*
 * Turns the address a user types into host, port, security and folder, and builds the Host header,
 * origin and request URLs back from those parts. ParseAddress leaves the splitting to libcurl's
 * URL parser and stores the host without IPv6 brackets and the folder unescaped; HostHeader and
 * UrlOf put brackets and escapes back. SameOrigin parses a server's reference through ParseAddress
 * as well, so both sides are compared in the same form.
 */
#include "protocols/webdav/DavAddress.h"

#include <curl/curl.h>
#include <strings.h>

#include <charconv>
#include <cstring>
#include <memory>

#include "protocols/webdav/DavPaths.h"

namespace dav {
namespace {

struct SScheme {
    const char* name;
    bool secure;
};
constexpr SScheme kSchemes[] = {{"http", false}, {"https", true}, {"dav", false}, {"davs", true},
                                {"webdav", false}, {"webdavs", true}};
constexpr int kHighestPort = 65535;

// Handles and strings that libcurl allocates must go back through its own functions, not delete.
struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct TextDeleter {
    void operator()(char* text) const { curl_free(text); }
};
using UrlPtr = std::unique_ptr<CURLU, UrlDeleter>;
using TextPtr = std::unique_ptr<char, TextDeleter>;

// Copies the part into a std::string and frees curl's text; a part the URL does not have gives
// nullopt.
std::optional<std::string> Part(CURLU* url, CURLUPart part, unsigned flags) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, flags) != CURLUE_OK || !text) return std::nullopt;
    TextPtr owned(text);
    return std::string(owned.get());
}

}  // namespace

// Returns nullopt for an unknown scheme, a URL curl refuses, an empty host or a bad port. Text
// without "://" is taken as plain http, with schemeGiven left unset here.
std::optional<SAddress> ParseAddress(const std::string& text) {
    SAddress address;
    std::string rest = text;
    const std::size_t mark = text.find("://");
    if (mark != std::string::npos) {
        const std::string scheme = text.substr(0, mark);
        bool known = false;
        for (const SScheme& s : kSchemes) {
            if (strcasecmp(scheme.c_str(), s.name) == 0) {
                address.secure = s.secure;
                known = true;
            }
        }
        if (!known) return std::nullopt;
        address.schemeGiven = true;
        rest = text.substr(mark + 3);
    }
    // curl's parser reads the rest as an http(s) URL; it never guesses a scheme from the host.
    const std::string full = std::string(address.secure ? "https://" : "http://") + rest;
    UrlPtr url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, full.c_str(), CURLU_ALLOW_SPACE) != CURLUE_OK)
        return std::nullopt;
    const std::optional<std::string> host = Part(url.get(), CURLUPART_HOST, CURLU_URLDECODE);
    if (!host || host->empty()) return std::nullopt;
    address.host = *host;
    // curl gives an IPv6 host in brackets: "[::1]" is stored as "::1".
    if (address.host.size() > 2 && address.host.front() == '[' && address.host.back() == ']')
        address.host = address.host.substr(1, address.host.size() - 2);
    address.port = address.secure ? kHttpsPort : kHttpPort;
    // Without a port in the text, curl reports none and the scheme's usual port stays.
    if (const std::optional<std::string> port = Part(url.get(), CURLUPART_PORT, 0)) {
        int number = 0;
        const auto [end, error] = std::from_chars(port->data(), port->data() + port->size(), number);
        if (error != std::errc() || end != port->data() + port->size() || number < 1 || number > kHighestPort)
            return std::nullopt;
        address.port = number;
    }
    const std::string path = Part(url.get(), CURLUPART_PATH, 0).value_or("/");
    address.folder = NormalizedPath(UnescapeOnce(path), true);
    return address;
}

// A colon in the host marks IPv6: "::1" with port 8443 gives "[::1]:8443". The usual port is left
// out.
std::string HostHeader(const SAddress& address) {
    const bool v6 = address.host.find(':') != std::string::npos;
    std::string host = v6 ? "[" + address.host + "]" : address.host;
    const int usual = address.secure ? kHttpsPort : kHttpPort;
    if (address.port != usual) host += ":" + std::to_string(address.port);
    return host;
}

std::string Origin(const SAddress& address) {
    return std::string(address.secure ? "https://" : "http://") + HostHeader(address);
}

bool SameOrigin(const SAddress& address, std::string_view reference) {
    const std::size_t mark = reference.find("://");
    if (mark == std::string_view::npos || reference.find('/') < mark) return reference.rfind("//", 0) != 0;
    const std::string_view scheme = reference.substr(0, mark);
    const char* const own = address.secure ? "https" : "http";
    // Only http or https matches here, although ParseAddress also takes the dav names. The lengths
    // are compared first because a string_view has no ending null.
    if (scheme.size() != std::strlen(own) || strncasecmp(scheme.data(), own, scheme.size()) != 0) return false;
    const std::string_view authority = reference.substr(0, reference.find('/', mark + 3));
    if (authority.find('@') != std::string_view::npos) return false;
    const std::optional<SAddress> named = ParseAddress(std::string(authority) + "/");
    // Ports are compared after the defaults are filled in, so a reference that spells out the
    // usual port still matches.
    return named && named->secure == address.secure && named->port == address.port &&
           strcasecmp(named->host.c_str(), address.host.c_str()) == 0;
}

std::string UrlOf(const SAddress& address, const std::string& path) { return Origin(address) + EscapePath(path); }

}  // namespace dav
