/*
 * Builds scripted S3 peers whose answers break off, stall, never end or carry whatever the test
 * supplies. Each factory hands `CS3Peer` a lambda that gets one parsed request and its socket,
 * writes the answer and returns false where the connection can carry no further one. The listing
 * peers keep no state between requests: what they list follows from the query's prefix and marker
 * and from what the lambda captured. Only the optional request log is shared with the test, behind
 * its own mutex. Names and keys go into the XML unescaped, so a caller can pass character
 * references through to the client's parser.
 */
#include "protocols/s3/S3Hostile.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace s3test {

namespace {

constexpr const char* kOk = "200 OK";
constexpr const char* kDate = "Last-Modified: Mon, 01 Mar 2021 12:00:00 GMT\r\n";
constexpr std::size_t kEndlessChunk = 16384;
constexpr int kEndlessPageKeys = 1000;
constexpr int kTrickleMillis = 50;

// Frames bytes for chunked transfer coding, the length in hex: 100 bytes become "64", a line end,
// the bytes and a line end. Empty input would give the zero chunk that ends a body, so data chunks
// must not be empty.
std::string Chunk(const std::string& bytes) {
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
    return size + bytes + "\r\n";
}

// A listing of the bucket: `prefixes` as its common prefixes, no objects.
std::string ListingXml(const std::string& prefix, const std::vector<std::string>& prefixes) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ListBucketResult><Name>top</Name><Prefix>" + prefix +
                      "</Prefix><Marker></Marker><MaxKeys>1000</MaxKeys><Delimiter>/</Delimiter>"
                      "<IsTruncated>false</IsTruncated>";
    for (const std::string& p : prefixes) xml += "<CommonPrefixes><Prefix>" + p + "</Prefix></CommonPrefixes>";
    return xml + "</ListBucketResult>";
}

// Each name in `below` comes back as a folder under the prefix asked for: prefix "a/" with {"a"}
// lists "a/a/".
bool AnswerListing(int socket, const SHttpRequest& request, const std::vector<std::string>& below) {
    const std::string prefix = CS3Peer::QueryValue(request.query, "prefix");
    std::vector<std::string> prefixes;
    for (const std::string& name : below) prefixes.push_back(prefix + name + "/");
    return CS3Peer::Answer(socket, kOk, "Content-Type: application/xml\r\n", ListingXml(prefix, prefixes));
}

}  // namespace

std::unique_ptr<CS3Peer> HostileObjectPeer(EHostileObject kind, std::uint64_t announced, const std::string& bytes) {
    // Captures by value, as the lambda runs after this call has returned and `bytes` is only a
    // reference here.
    return std::make_unique<CS3Peer>([=](CS3Peer& peer, const SHttpRequest& request, int socket) {
        return HostileObjectAnswer(kind, announced, bytes, peer, request, socket);
    });
}

bool HostileObjectAnswer(EHostileObject kind, std::uint64_t announced, const std::string& bytes, CS3Peer& peer,
                         const SHttpRequest& request, int socket) {
    const std::string object = std::string("/") + kHostileBucket + "/data.bin";
    // An endless object claims just the length of `bytes`, so whatever follows the first copy is
    // more than the HEAD promised.
    const std::uint64_t size = kind == EHostileObject::kEndless ? bytes.size() : announced;
    {
        if (request.path != object) return AnswerListing(socket, request, {});
        const std::string length = "Content-Length: " + std::to_string(size) + "\r\n";
        if (request.method == "HEAD") return CS3Peer::Answer(socket, kOk, length + kDate, "", true);
        switch (kind) {
            // The announced size goes out only in the HEAD answer; this GET is chunked and names
            // no length.
            case EHostileObject::kShort:
                // The object ends early, in good order: only the count tells.
                return CS3Peer::Write(socket, std::string("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n") + kDate +
                                                  "\r\n" + Chunk(bytes) + "0\r\n\r\n");
            case EHostileObject::kEndless: {
                if (!CS3Peer::Write(socket, std::string("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n") + kDate + "\r\n"))
                    return false;
                // Whole copies are added until the block reaches the minimum, so 100 bytes make
                // 164 copies, 16400 bytes. `bytes` must not be empty, or the block would never
                // grow.
                std::string block;
                while (block.size() < kEndlessChunk) block += bytes;
                // The write is the loop's whole work, and a failed one, as when the client hangs
                // up, is the only way out.
                while (CS3Peer::Write(socket, Chunk(block))) {
                }
                return false;
            }
            // The length promises more than is sent: with 32770 announced and 100 sent, the client
            // still waits for 32670.
            case EHostileObject::kHung:
                if (!CS3Peer::Write(socket, "HTTP/1.1 200 OK\r\n" + length + kDate + "\r\n" + bytes)) return false;
                peer.Hang();
                return false;
            // With a pause of 50 ms before each byte at most 20 go out a second: never silent for
            // long, yet far below a limit of 1024 a second.
            case EHostileObject::kTrickle:
                if (!CS3Peer::Write(socket, "HTTP/1.1 200 OK\r\n" + length + kDate + "\r\n")) return false;
                for (char c : bytes)
                    if (!peer.Pause(kTrickleMillis) || !CS3Peer::Write(socket, std::string(1, c))) return false;
                peer.Hang();
                return false;
        }
        return false;
    }
}

std::unique_ptr<CS3Peer> EndlessListingPeer() {
    return std::make_unique<CS3Peer>([](CS3Peer&, const SHttpRequest& request, int socket) {
        if (request.method != "GET") return CS3Peer::Answer(socket, "404 Not Found", "", "", request.method == "HEAD");
        const std::string prefix = CS3Peer::QueryValue(request.query, "prefix");
        const std::string marker = CS3Peer::QueryValue(request.query, "marker");
        // Finds where the marker's trailing digits begin: 5 in "sub/k000001000", so the next page
        // starts at 1001. With no marker, npos + 1 wraps to 0, the empty text parses as 0 and the
        // first page starts at 1.
        const std::size_t digits = marker.find_last_not_of("0123456789") + 1;
        long next = std::strtol(marker.c_str() + digits, nullptr, 10) + 1;
        std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ListBucketResult><Name>top</Name><Prefix>" +
                          prefix + "</Prefix><Marker></Marker><MaxKeys>1000</MaxKeys><IsTruncated>true</IsTruncated>";
        std::string last;
        for (int i = 0; i < kEndlessPageKeys; ++i, ++next) {
            char key[32];
            // Zero padding keeps the keys in the order of their numbers, as a listing sorts them
            // by text.
            std::snprintf(key, sizeof key, "k%09ld", next);
            last = prefix + key;
            xml += "<Contents><Key>" + last +
                   "</Key><LastModified>2021-03-01T12:00:00.000Z</LastModified><ETag>\"x\"</ETag><Size>1</Size>"
                   "<StorageClass>STANDARD</StorageClass></Contents>";
        }
        // The client sends this name back as its marker, which is all that moves the listing on.
        xml += "<NextMarker>" + last + "</NextMarker></ListBucketResult>";
        return CS3Peer::Answer(socket, kOk, "Content-Type: application/xml\r\n", xml);
    });
}

// The prefix is echoed but filters nothing. Every entry claims 3 bytes, which fits a peer serving
// "abc"; other contents would disagree with the listing.
std::string KeysListing(const std::string& prefix, const std::vector<std::string>& keys) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ListBucketResult><Name>top</Name><Prefix>" + prefix +
                      "</Prefix><Marker></Marker><MaxKeys>1000</MaxKeys><IsTruncated>false</IsTruncated>";
    for (const std::string& key : keys)
        xml += "<Contents><Key>" + key +
               "</Key><LastModified>2021-03-01T12:00:00.000Z</LastModified><ETag>\"x\"</ETag><Size>3</Size>"
               "<StorageClass>STANDARD</StorageClass></Contents>";
    return xml + "</ListBucketResult>";
}

std::string ErrorAnswer(const std::string& status, const std::string& code, const std::string& message) {
    const std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Error><Code>" + code + "</Code><Message>" +
                             message + "</Message></Error>";
    return "HTTP/1.1 " + status + "\r\nContent-Type: application/xml\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

void CRequestLog::Add(std::string line) {
    std::lock_guard<std::mutex> lock(fMutex);
    fLines.push_back(std::move(line));
}

// Returns a copy made under the lock, so the caller can walk it while requests are still being
// added.
std::vector<std::string> CRequestLog::Lines() const {
    std::lock_guard<std::mutex> lock(fMutex);
    return fLines;
}

std::unique_ptr<CS3Peer> HostileAnswerPeer(std::vector<std::string> keys, std::string bytes, SHostileAnswer answer,
                                           std::shared_ptr<CRequestLog> log) {
    return std::make_unique<CS3Peer>([=](CS3Peer&, const SHttpRequest& request, int socket) {
        // Logged before any answer is chosen, so requests that get the scripted answer are
        // recorded too.
        if (log) {
            const std::string source = request.Header("x-amz-copy-source");
            log->Add(request.method + " " + request.path + (source.empty() ? "" : " from " + source));
        }
        // Deletes and copies are settled before the scripted answer is looked at, so an answer for
        // DELETE is never used and one for PUT meets plain uploads only.
        if (request.method == "DELETE") return CS3Peer::Answer(socket, "204 No Content", "", "");
        if (request.method == "PUT" && !request.Header("x-amz-copy-source").empty())
            return CS3Peer::Answer(socket, kOk, "Content-Type: application/xml\r\n",
                                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?><CopyObjectResult>"
                                   "<LastModified>2021-03-01T12:00:00.000Z</LastModified><ETag>\"x\"</ETag>"
                                   "</CopyObjectResult>");
        // The path is compared without its query, so an answer for "/top/" meets a listing of any
        // prefix. A default `SHostileAnswer` has an empty method and matches no request.
        if (request.method == answer.method && request.path == answer.path) {
            // The rest of the connection would not read as HTTP any more.
            (void)CS3Peer::Write(socket, answer.answer);
            return false;
        }
        const std::string bucket = std::string("/") + kHostileBucket;
        // Any path but these two falls through to the object answer, whether or not `keys` names
        // it: "data.bin" can be downloaded without being listed.
        if (request.path == bucket || request.path == bucket + "/") {
            if (request.method != "GET") return CS3Peer::Answer(socket, "404 Not Found", "", "", request.method == "HEAD");
            return CS3Peer::Answer(socket, kOk, "Content-Type: application/xml\r\n",
                                   KeysListing(CS3Peer::QueryValue(request.query, "prefix"), keys));
        }
        // Every key holds the same bytes.
        return CS3Peer::Answer(socket, kOk, kDate, bytes, request.method == "HEAD");
    });
}

// Every prefix holds one folder more, "a/" then "a/a/" and so on, so only the client can end a
// walk. HEAD finds nothing, so no folder passes for an object.
std::unique_ptr<CS3Peer> EndlessTreePeer() {
    return std::make_unique<CS3Peer>([](CS3Peer&, const SHttpRequest& request, int socket) {
        if (request.method == "HEAD") return CS3Peer::Answer(socket, "404 Not Found", "", "", true);
        return AnswerListing(socket, request, {"a"});
    });
}

}  // namespace s3test
