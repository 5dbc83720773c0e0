// The HTTP status of libs3's answers, which libs3 keeps to itself (and a
// PUT's headers, which libs3 reports before they come): the hook
// that sees a request go (S3LibraryHooks.cpp) hands the request's libcurl
// handle to the slot named just before on the same thread, and the request's
// completion reads the status from it. libs3 finishes a request (and calls
// its completion) before it gives the handle back to its pool, so the handle
// is alive while its completion runs; the slot is emptied there.
#pragma once

#include <string>

namespace s3 {

// The slot the next request handed over on this thread fills (nullptr: none).
void SetNextRequestHandle(void** slot);
// The HTTP status of the handle's last answer, 0 when none came.
long ResponseCode(void* handle);
// A header of the handle's last answer (not of a "100 Continue" before it), empty when it has none.
std::string ResponseHeader(void* handle, const char* name);

}  // namespace s3
