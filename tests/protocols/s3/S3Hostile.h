// Scripted S3 servers that misbehave, for the protocol table's hostile rules
// and the S3 client's own tests. Each serves the bucket "top": its file
// "data.bin" the hostile way, a folder tree in which every folder holds
// one more folder "a", or a listing without end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "protocols/s3/S3Peer.h"

namespace s3test {

inline constexpr const char* kHostileBucket = "top";

enum class EHostileObject {
    kShort,    // announces `announced` bytes, sends `sent`, then ends the object
    kEndless,  // announces `sent` bytes and never ends sending
    kHung,     // announces `announced` bytes, sends `sent`, then nothing, the request still open
};

std::unique_ptr<CS3Peer> HostileObjectPeer(EHostileObject kind, std::uint64_t announced, const std::string& bytes);
// The answer such a peer gives to one request, for peers that add their own.
bool HostileObjectAnswer(EHostileObject kind, std::uint64_t announced, const std::string& bytes, CS3Peer& peer,
                         const SHttpRequest& request, int socket);
std::unique_ptr<CS3Peer> EndlessTreePeer();
// A bucket "top" whose every listing is one more full page of new keys
// below its prefix, the marker moving on each time, without end.
std::unique_ptr<CS3Peer> EndlessListingPeer();

}  // namespace s3test
