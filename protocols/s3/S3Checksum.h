// The check of a transferred object against its ETag: for an object stored
// in one part the service's ETag is the MD5 of its bytes, so the bytes sent
// (PUT) or received (GET) are hashed as they pass and compared at the end.
// A multipart ETag ("<md5>-<parts>") or one of another form is no MD5 and
// is not checked.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace s3 {

// The MD5 of bytes as they pass (OpenSSL's EVP). The hashing runs on a thread
// of its own once more than a batch has come, so the transfer does not wait
// for it: MD5 is slower than the network here.
class CMd5 {
public:
    CMd5();
    ~CMd5();
    CMd5(const CMd5&) = delete;
    CMd5& operator=(const CMd5&) = delete;

    // Forgets what was added: the hash starts again.
    void Reset();
    void Add(const char* bytes, std::size_t count);
    // The digest of what was added since Reset, as 32 lower-case hex digits
    // (empty when OpenSSL failed); the hash then starts again.
    std::string Hex();

private:
    struct SHasher;
    std::unique_ptr<SHasher> fHasher;
};

// The MD5 a single-part ETag stands for, lower case, without its quotes;
// empty for any other ETag.
std::string ETagDigest(const std::string& eTag);

}  // namespace s3
