// Scripted S3 servers that misbehave, for the protocol table's hostile rules
// and the S3 client's own tests. Each serves the bucket "top": its file
// "data.bin" the hostile way, a folder tree in which every folder holds
// one more folder "a", a listing without end, or answers of the test's own
// (errors, bombs, keys that cannot be names).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "protocols/s3/S3Peer.h"

namespace s3test {

inline constexpr const char* kHostileBucket = "top";

enum class EHostileObject {
    kShort,    // announces `announced` bytes, sends `sent`, then ends the object
    kEndless,  // announces `sent` bytes and never ends sending
    kHung,     // announces `announced` bytes, sends `sent`, then nothing, the request still open
    kTrickle,  // announces `announced` bytes, sends `sent` a byte at a time with a pause between two
};

std::unique_ptr<CS3Peer> HostileObjectPeer(EHostileObject kind, std::uint64_t announced, const std::string& bytes);
// The answer such a peer gives to one request, for peers that add their own.
bool HostileObjectAnswer(EHostileObject kind, std::uint64_t announced, const std::string& bytes, CS3Peer& peer,
                         const SHttpRequest& request, int socket);
// A bucket "top" listing `keys` (every prefix asked gets them all, as a
// careless server sends them), every key holding `bytes`; a request
// of `method` on `path` (a listing is a GET of "/top/") gets `answer`, a whole
// HTTP answer written as it stands, instead.
// Deletes and copies are answered as done, the keys staying as they are.
struct SHostileAnswer {
    std::string method;
    std::string path;
    std::string answer;
};
// What a peer was asked, "METHOD /path" as it arrived (a copy's with " from "
// and its source), in order.
class CRequestLog {
public:
    void Add(std::string line);
    std::vector<std::string> Lines() const;

private:
    mutable std::mutex fMutex;
    std::vector<std::string> fLines;
};
std::unique_ptr<CS3Peer> HostileAnswerPeer(std::vector<std::string> keys, std::string bytes, SHostileAnswer answer,
                                           std::shared_ptr<CRequestLog> log = nullptr);
// The service's error document of `code` with its status line, as a whole HTTP answer.
std::string ErrorAnswer(const std::string& status, const std::string& code, const std::string& message);
// A listing of `keys` under `prefix` as the service writes one, its body only.
std::string KeysListing(const std::string& prefix, const std::vector<std::string>& keys);
std::unique_ptr<CS3Peer> EndlessTreePeer();
// A bucket "top" whose every listing is one more full page of new keys
// below its prefix, the marker moving on each time, without end.
std::unique_ptr<CS3Peer> EndlessListingPeer();

}  // namespace s3test
