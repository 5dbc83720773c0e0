// What the owner of both clients of a site-to-site transfer does when the
// destination's command 37 asks for its source (question FtpGetCLT, 55): it
// starts command 38 on the source client with a copy of the list the
// question carries, and answers with that client's address. The window does
// it for the pane the items came from; enginectl and the tests do the same.
#pragma once

#include <cstdint>
#include <functional>

class CPortComm;
class ZIziClient;

namespace sitetosite {

// Whether a client can take either end of a site-to-site transfer: every file
// protocol can (FTP and FTPS, SFTP, WebDAV, S3), in any pairing, since the
// blocks pass through each one's transfer interface.
bool CanPair(ZIziClient& client);

// `asker` and `question` as the question's message names them; `request` is
// the question's request (the destination's item list). False when the source
// did not take command 38: the question is then answered Cancel.
bool HandOverSource(CPortComm& asker, std::uint32_t question, const void* request, ZIziClient& source);

// The same for an owner that answers its questions its own way (the window's
// answer tokens): `answer` gets the code and the payload bytes, once.
using PeerAnswer = std::function<void(unsigned code, unsigned length, const void* payload)>;
bool HandOverSource(const PeerAnswer& answer, const void* request, ZIziClient& source);

}  // namespace sitetosite
