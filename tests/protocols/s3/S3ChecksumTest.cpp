// The MD5 an object's ETag is checked against: whatever steps the bytes come
// in, and however far the hashing thread falls behind, the digest is that of
// the bytes added since the last start, and nothing of an earlier transfer.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "protocols/s3/S3Checksum.h"

namespace {

constexpr std::size_t kKiB = 1024;

std::string OneShotHex(const std::vector<char>& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EXPECT_EQ(EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr), 1);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

std::vector<char> Noise(std::size_t count) {
    std::vector<char> bytes(count);
    std::uint32_t state = 2463534242u;
    for (char& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<char>(state);
    }
    return bytes;
}

// Adds the bytes in steps that take turns through the given sizes.
void AddInSteps(s3::CMd5& md5, const std::vector<char>& bytes, const std::vector<std::size_t>& steps) {
    std::size_t at = 0;
    for (std::size_t turn = 0; at < bytes.size(); ++turn) {
        const std::size_t step = std::min(steps[turn % steps.size()], bytes.size() - at);
        md5.Add(bytes.data() + at, step);
        at += step;
    }
}

TEST(S3Checksum, KnownTextsGiveTheirDigests) {
    struct SCase {
        const char* text;
        const char* digest;
    };
    const SCase cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    };
    s3::CMd5 md5;
    for (const SCase& c : cases) {
        md5.Add(c.text, std::string(c.text).size());
        EXPECT_EQ(md5.Hex(), c.digest) << '"' << c.text << '"';
    }
}

TEST(S3Checksum, AnyStepsGiveTheDigestOfTheWholeBytes) {
    struct SCase {
        std::size_t size;
        std::vector<std::size_t> steps;
    };
    const SCase cases[] = {
        {3, {1}},
        {256 * kKiB - 1, {256 * kKiB}},
        {256 * kKiB, {256 * kKiB}},
        {256 * kKiB + 1, {16 * kKiB}},
        // More than the batches that may wait: the adding side waits for the hash.
        {9 * 256 * kKiB + 5, {9 * 256 * kKiB + 5}},
        {5 * 1024 * kKiB + 17, {7, 300 * kKiB, 13, 512 * kKiB}},
        {1024 * kKiB, {1}},
    };
    s3::CMd5 md5;
    for (const SCase& c : cases) {
        const std::vector<char> bytes = Noise(c.size);
        AddInSteps(md5, bytes, c.steps);
        EXPECT_EQ(md5.Hex(), OneShotHex(bytes)) << c.size << " bytes in steps of " << c.steps.front();
    }
}

TEST(S3Checksum, AStartAgainForgetsWhatCameBefore) {
    const std::vector<char> before = Noise(3 * 1024 * kKiB);
    const std::vector<char> after = Noise(600 * kKiB + 3);
    s3::CMd5 md5;
    // Batches of the first transfer still waiting for the hash when it starts again.
    md5.Add(before.data(), before.size());
    md5.Reset();
    md5.Add(after.data(), after.size());
    EXPECT_EQ(md5.Hex(), OneShotHex(after));
    // A digest taken starts the hash again too.
    md5.Add("abc", 3);
    EXPECT_EQ(md5.Hex(), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(S3Checksum, AnObjectGoneMidTransferEndsItsThread) {
    const std::vector<char> bytes = Noise(4 * 1024 * kKiB);
    for (int i = 0; i < 3; ++i) {
        s3::CMd5 md5;
        md5.Add(bytes.data(), bytes.size());
    }
    SUCCEED();
}

}  // namespace
