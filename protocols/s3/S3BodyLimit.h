// A bound on the bytes of one of libs3's answers, for the answers that are
// documents (listings): a page of the service is a megabyte or two, and one
// without end would be read for good. The request loop names the bound just
// before libs3 hands its request to the context, on the same thread; the
// hook that sees the request go (S3LibraryHooks.cpp) takes it.
#pragma once

#include <cstdint>

namespace s3 {

struct SBodyLimit {
    std::uint64_t bytes = 0;
    bool exceeded = false;  // the answer went past `bytes` and was given up
    std::uint64_t received = 0;  // the answer's bytes so far
};

// The bound the next request handed over on this thread takes (nullptr: none);
// `limit` stays alive until that request ends.
void SetNextBodyLimit(SBodyLimit* limit);

}  // namespace s3
