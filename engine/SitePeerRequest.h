// What the owner of both clients of a site-to-site transfer does when the
// destination's command 37 asks for its source (question FtpGetCLT, 55): it
// starts command 38 on the source client with a copy of the list the
// question carries, and answers with that client's address. The window does
// it for the pane the items came from; enginectl and the tests do the same.
#pragma once

#include <cstdint>

class CPortComm;
class ZIziClient;

namespace sitetosite {

// `asker` and `question` as the question's message names them; `request` is
// the question's request (the destination's item list). False when the source
// did not take command 38: the question is then answered Cancel.
bool HandOverSource(CPortComm& asker, std::uint32_t question, const void* request, ZIziClient& source);

}  // namespace sitetosite
