/*
 * Builds what a request sends besides its URL and data: the method name, the header lines in order
 * and two fixed XML bodies. RequestHeaders gives PUT a list of its own and returns early; the
 * other operations share a frame of Host, their own connection lines, the session's values and,
 * last, the service's extra lines. In the other direction, RangeStart reads where a partial answer
 * begins.
 */
#include "protocols/webdav/DavHeaders.h"

#include <charconv>
#include <string_view>

namespace dav {
namespace {

constexpr const char* kKeepAliveTE = "Keep-Alive, TE";
constexpr const char* kKeepAlive = "Keep-Alive";
constexpr const char* kTransferCodings = "trailers, deflate, gzip, compress";
constexpr const char* kNoTranslation = "f";
constexpr const char* kContentCodings = "deflate, gzip, x-gzip, compress, x-compress";
constexpr const char* kCookie2 = "$Version=\"1\"";
constexpr const char* kXmlType = "text/xml; charset=\"utf-8\"";

// Dropping empty values here spares RequestHeaders a test for each optional line: a request
// without a cookie simply has no Cookie line.
void Add(Headers& headers, const char* name, const std::string& value) {
    if (!value.empty()) headers.emplace_back(name, value);
}

}  // namespace

const char* const kPropfindBody =
    "<?xml version=\"1.0\"?><D:propfind xmlns:D=\"DAV:\"><D:prop><D:displayname/><D:getcontenttype/>"
    "<D:getlastmodified/><D:getcontentlength/><D:lockdiscovery/><D:resourcetype/></D:prop></D:propfind>";

const char* const kKeepAliveBody =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?><d:propertybehavior xmlns:d=\"DAV:\"><d:keepalive>*</d:keepalive>"
    "</d:propertybehavior>";

const char* MethodOf(EOperation operation) {
    switch (operation) {
        case EOperation::kOptions: return "OPTIONS";
        case EOperation::kPropfind: return "PROPFIND";
        case EOperation::kGet: return "GET";
        case EOperation::kPut: return "PUT";
        case EOperation::kMkcol: return "MKCOL";
        case EOperation::kDelete: return "DELETE";
        case EOperation::kMove: return "MOVE";
        case EOperation::kPost: return "POST";
    }
    // Reached only by a value outside the enumeration; with no default above, a compiler can warn
    // when a new operation lacks its case.
    return "OPTIONS";
}

Headers RequestHeaders(EOperation operation, const SHeaderValues& v) {
    Headers h;
    if (operation == EOperation::kPut) {
        // An upload's head as it always went out; the length follows from the file.
        Add(h, "Connection", "keep-alive");
        Add(h, "Accept-Encoding", "gzip");
        Add(h, "Cookie", v.cookie);
        Add(h, "Accept-Language", "en, fr, de");
        Add(h, "User-Agent", kUserAgent);
        Add(h, "Accept", "*/*");
        Add(h, "Content-Type", "application/octet-stream");
        Add(h, "Host", v.host);
        // The server says no before the file travels (a refusal, a new challenge).
        Add(h, "Expect", "100-continue");
        // The lines added below, the extra ones included, are not sent with a PUT.
        return h;
    }
    Add(h, "Host", v.host);
    switch (operation) {
        case EOperation::kOptions:
        case EOperation::kMkcol:
            Add(h, "Connection", kKeepAliveTE);
            Add(h, "TE", kTransferCodings);
            Add(h, "Translate", kNoTranslation);
            Add(h, "Accept-Encoding", kContentCodings);
            break;
        case EOperation::kGet:
            // Only codings this client undoes: a file arrives as the server stores it,
            // so a resumed range joins the bytes before it.
            Add(h, "Connection", kKeepAliveTE);
            Add(h, "TE", "trailers");
            Add(h, "Translate", kNoTranslation);
            break;
        case EOperation::kDelete:
            Add(h, "Connection", kKeepAlive);
            Add(h, "Translate", kNoTranslation);
            Add(h, "Accept-Encoding", kContentCodings);
            break;
        case EOperation::kPropfind:
        case EOperation::kMove:
        case EOperation::kPost:
        case EOperation::kPut: break;
    }
    Add(h, "Depth", v.depth);
    Add(h, "Cookie", v.cookie);
    Add(h, "Cookie2", kCookie2);
    Add(h, "User-Agent", kUserAgent);
    if (operation == EOperation::kMove) {
        Add(h, "Destination", v.destination);
        Add(h, "Overwrite", v.overwrite);
    }
    if (operation == EOperation::kPropfind || operation == EOperation::kMove) Add(h, "Content-Type", kXmlType);
    // A start of 500 gives "bytes=500-", from that byte to the end; 0 sends no Range line.
    if (operation == EOperation::kGet && v.rangeFrom > 0) Add(h, "Range", "bytes=" + std::to_string(v.rangeFrom) + "-");
    // These bypass Add, so a line with an empty value stays in the list;
    // CHttpConnection::Configure writes it as "Name:", which tells libcurl to leave that header
    // out.
    for (const auto& [name, value] : v.extra) h.emplace_back(name, value);
    return h;
}

std::optional<unsigned long long> RangeStart(const std::string& contentRange) {
    constexpr std::string_view kUnit = "bytes ";
    if (contentRange.compare(0, kUnit.size(), kUnit) != 0) return std::nullopt;
    const char* const first = contentRange.c_str() + kUnit.size();
    unsigned long long start = 0;
    const auto [end, error] = std::from_chars(first, contentRange.c_str() + contentRange.size(), start);
    // Digits may run to the end of the text: `end` then points at the terminating null of c_str(),
    // which is no '-'.
    if (error != std::errc() || end == first || *end != '-') return std::nullopt;
    return start;
}

}  // namespace dav
