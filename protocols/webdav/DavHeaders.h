// The requests of the client: each operation's method, its header lines in
// the order they go out, and the fixed request bodies.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dav {

using Headers = std::vector<std::pair<std::string, std::string>>;

enum class EOperation {
    kOptions,   // the session's greeting and log-in
    kPropfind,  // a listing (Depth 1) or one item (Depth 0)
    kGet,
    kPut,
    kMkcol,
    kDelete,
    kMove,
    // A body sent to a service (a form, a document, or a streamed upload of uploadSize bytes).
    kPost,
};

inline constexpr const char* kUserAgent = "Ostrel";

// The values that vary from request to request; empty ones are not sent.
struct SHeaderValues {
    std::string host;         // the Host header: host, and port when not the scheme's own
    std::string cookie;       // the session's cookie
    std::string depth;        // PROPFIND
    std::string destination;  // MOVE: a whole URL
    std::string overwrite;    // MOVE: "T" or "F"
    unsigned long long rangeFrom = 0;  // GET: the first byte wanted (0: the whole file)
    // Further lines of a service's own (its log-in token, a body's type), sent last and as given.
    Headers extra;
};

const char* MethodOf(EOperation operation);
// The header lines of one request, in order.
Headers RequestHeaders(EOperation operation, const SHeaderValues& values);

// The first byte a partial answer's "Content-Range: bytes first-last/size" names; nothing when
// it names none.
std::optional<unsigned long long> RangeStart(const std::string& contentRange);

// PROPFIND's body: the properties a listing reads.
extern const char* const kPropfindBody;
// MOVE's body: keep the properties alive.
extern const char* const kKeepAliveBody;

}  // namespace dav
