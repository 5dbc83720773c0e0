#include "protocols/s3/S3Checksum.h"

#include <openssl/evp.h>

#include <cctype>

namespace s3 {

namespace {

constexpr std::size_t kMd5HexDigits = 32;

}  // namespace

CMd5::CMd5() : fContext(EVP_MD_CTX_new()) { Reset(); }

CMd5::~CMd5() { EVP_MD_CTX_free(fContext); }

void CMd5::Reset() { fFailed = !fContext || EVP_DigestInit_ex(fContext, EVP_md5(), nullptr) != 1; }

void CMd5::Add(const char* bytes, std::size_t count) {
    if (!fFailed && count > 0 && EVP_DigestUpdate(fContext, bytes, count) != 1) fFailed = true;
}

std::string CMd5::Hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const bool made = !fFailed && EVP_DigestFinal_ex(fContext, digest, &length) == 1;
    Reset();
    if (!made) return {};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

std::string ETagDigest(const std::string& eTag) {
    std::string text = eTag;
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    if (text.size() != kMd5HexDigits) return {};
    for (char& c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

}  // namespace s3
