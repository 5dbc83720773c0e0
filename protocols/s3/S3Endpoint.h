// Where an S3 client sends its requests: the service's host by default, over
// HTTPS, buckets in the host name; or an endpoint of the user's own (an
// emulator, a storage server that speaks S3), named by the connection's
// address with an optional "http://" or "https://" in front.
#pragma once

#include <libs3.h>

#include <string>

namespace s3 {

// The service's own endpoint.
inline constexpr const char* kServiceHost = "s3.amazonaws.com";
// Hosts under this suffix belong to the service, and take buckets in their name.
inline constexpr const char* kServiceDomain = ".amazonaws.com";

struct SEndpoint {
    std::string host = kServiceHost;  // with ":port" when one was given
    S3Protocol protocol = S3ProtocolHTTPS;
    // Buckets in the host name only where the service's names resolve
    // (bucket.s3.amazonaws.com); any other endpoint takes them in the path.
    S3UriStyle style = S3UriStyleVirtualHost;
};

// The endpoint an address names: "[http://|https://]host[:port][/...]";
// an empty address is the service. Anything after the host is left out.
SEndpoint EndpointFor(const std::string& address);

// "http://" or "https://" and the host: the start of a link into a bucket
// of the endpoint, in the endpoint's own style.
std::string EndpointBase(const SEndpoint& endpoint);

}  // namespace s3
