/*
 * Turns an address into host, protocol and bucket style by taking off scheme, blanks and path in
 * that order, then judging the name that is left without its port.
 */
#include "protocols/s3/S3Endpoint.h"

#include <strings.h>

#include <cstring>

namespace s3 {

namespace {

constexpr const char* kHttpScheme = "http://";
constexpr const char* kHttpsScheme = "https://";

bool TakePrefix(std::string& text, const char* prefix) {
    const std::size_t length = std::strlen(prefix);
    if (text.size() < length || strncasecmp(text.c_str(), prefix, length) != 0) return false;
    text.erase(0, length);
    return true;
}

bool EndsWith(const std::string& text, const char* suffix) {
    const std::size_t length = std::strlen(suffix);
    return text.size() >= length && strcasecmp(text.c_str() + text.size() - length, suffix) == 0;
}

}  // namespace

SEndpoint EndpointFor(const std::string& address) {
    SEndpoint endpoint;
    std::string rest = address;
    if (TakePrefix(rest, kHttpScheme)) endpoint.protocol = S3ProtocolHTTP;
    else (void)TakePrefix(rest, kHttpsScheme);
    // In a text of blanks alone the search gives npos, which erases everything, so the default
    // host stays.
    rest.erase(0, rest.find_first_not_of(' '));
    const std::size_t slash = rest.find('/');
    if (slash != std::string::npos) rest.erase(slash);
    while (!rest.empty() && rest.back() == ' ') rest.pop_back();
    if (rest.empty()) return endpoint;
    endpoint.host = rest;
    const std::size_t colon = rest.rfind(':');
    const std::string name = colon == std::string::npos ? rest : rest.substr(0, colon);
    const bool service = strcasecmp(name.c_str(), kServiceHost) == 0 || EndsWith(name, kServiceDomain);
    endpoint.style = service ? S3UriStyleVirtualHost : S3UriStylePath;
    return endpoint;
}

std::string EndpointBase(const SEndpoint& endpoint) {
    return (endpoint.protocol == S3ProtocolHTTP ? kHttpScheme : kHttpsScheme) + endpoint.host;
}

}  // namespace s3
