// A segmented download under test against a real server: a client logged
// in to the test's own folder (explicit TLS when asked), a coordinator with
// short waits, and the program's folders (cache, configuration) in the
// test's own temporary folder, so the parts, the segment database and the
// combine list are this test's alone.
#pragma once

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <stdlib.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/RetrieveHarness.h"
#include "engine/TlsLayer.h"
#include "platform/UserDefaults.h"
#include "services/NAppHelp.h"
#include "support/ServerFolder.h"
#include "support/TestServers.h"
#include "transfer/CombineList.h"
#include "transfer/FTPSegments.h"
#include "transfer/SegmentJoin.h"

namespace segtest {

inline constexpr std::uint64_t kMiB = 1024 * 1024;

inline std::string HexOf(const unsigned char* bytes, unsigned length) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (unsigned i = 0; i < length; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0xF];
    }
    return text;
}

// Writes `size` pseudo-random bytes (xorshift, fast and never the same
// block twice) and returns their SHA-256 in hex.
inline std::string WriteRandomFile(const std::string& path, std::uint64_t size, std::uint64_t seed) {
    constexpr std::size_t kChunk = 1 << 20;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::vector<std::uint64_t> words(kChunk / sizeof(std::uint64_t));
    EVP_MD_CTX* sha = EVP_MD_CTX_new();
    EVP_DigestInit_ex(sha, EVP_sha256(), nullptr);
    std::uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
    for (std::uint64_t written = 0; written < size;) {
        for (std::uint64_t& word : words) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            word = state;
        }
        const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, size - written));
        out.write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(piece));
        EVP_DigestUpdate(sha, words.data(), piece);
        written += piece;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_DigestFinal_ex(sha, digest, &length);
    EVP_MD_CTX_free(sha);
    return HexOf(digest, length);
}

inline std::string Sha256Of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "missing";
    EVP_MD_CTX* sha = EVP_MD_CTX_new();
    EVP_DigestInit_ex(sha, EVP_sha256(), nullptr);
    std::vector<char> buffer(1 << 20);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        EVP_DigestUpdate(sha, buffer.data(), static_cast<std::size_t>(in.gcount()));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_DigestFinal_ex(sha, digest, &length);
    EVP_MD_CTX_free(sha);
    return HexOf(digest, length);
}

// Counts the transcript lines that begin with `text` after a segment's prefix.
inline int CountLines(const std::string& transcript, const std::string& text) {
    int count = 0;
    for (std::size_t at = transcript.find(text); at != std::string::npos; at = transcript.find(text, at + 1)) ++count;
    return count;
}

class SegmentedHarness {
public:
    // `own`: a parent client of the test's own kind (null: a plain one).
    explicit SegmentedHarness(std::string serverName, std::shared_ptr<ZIziClient> own = nullptr)
        : download(std::move(own)), fServerName(std::move(serverName)) {
        home = download.root + "/home";
        setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        NAppHelp::ResetFolderCacheForTesting();
        CombineList::SetSharedPathForTesting(home + "/config/" + CombineList::kDomainFileName);
        TlsSetAcceptanceStore(&fAcceptances);
        const std::string ca = testsupport::TestCaFile();
        if (!ca.empty()) {
            EXPECT_TRUE(TlsAddTrustedCAFile(ca));
        }
        coordinator = std::make_shared<FTPSegments>();
        FTPSegments::SOptions fast = coordinator->Options();
        fast.timings.pollInterval = 0.01;
        fast.timings.retryDelay = 0.02;
        fast.timings.reconnectDelay = 0.05;
        fast.timings.worthHelpSeconds = 0.2;
        coordinator->SetOptions(fast);
        download.client->SetSegmentCoordinator(coordinator);
        download.client->SetSendToTranscript(kTraceWithSegments);
        // The real segment rows, so that a stopped download can be resumed.
        auto store = std::make_unique<SegmentStore>();
        EXPECT_TRUE(store->Open()) << store->Problem();
        download.client->SetSegmentDatabase(std::move(store));
    }
    ~SegmentedHarness() { TlsSetAcceptanceStore(nullptr); }

    const testsupport::TestServer& Server() {
        if (!fServer) fServer = testsupport::FindTestServer(fServerName);
        return *fServer;
    }

    // The test's own folder on the server, with a random file of `size` bytes; its SHA-256.
    std::string MakeRemoteFile(const std::string& name, std::uint64_t size, std::uint64_t seed = 1) {
        folder.emplace(Server(), "segments");
        EXPECT_TRUE(folder->ok()) << folder->error();
        const std::string sum = WriteRandomFile(folder->local(name), size, seed);
        folder->giveToServerUser(name);
        return sum;
    }

    // Connects (explicit TLS with `tls`), logs in and enters the test's folder;
    // through `port` instead of the server's own when given (a relay in front of it).
    bool Open(bool tls, int port = 0) {
        const std::string address = "127.0.0.1:" + std::to_string(port ? port : Server().port);
        // New segment connections go where the record says.
        CServerInfo record;
        record.addr = address.c_str();
        record.user = Server().user.c_str();
        record.pass = Server().password.c_str();
        record.protocol = tls ? kProtocolFTPS : kProtocolFTP;
        download.client->SetServerInfo(&record);
        bool ok = false;
        download.Run([&] {
            testsupport::LoadTexts(*download.client, cmdConnect, address, tls ? "SSL" : "");
            ok = download.client->Connect(-1) &&
                 retrievetest::LogIn(*download.client, Server().user, Server().password) &&
                 download.client->Cwd(folder->remote().c_str());
        });
        return ok;
    }

    bool Get(const std::string& name, std::uint64_t size) {
        return download.Get({retrievetest::DownloadHarness::File(name, size)});
    }
    std::string Local(const std::string& name) const { return download.local + "/" + name; }
    void SetOptions(const std::function<void(FTPSegments::SOptions&)>& change) {
        FTPSegments::SOptions options = coordinator->Options();
        change(options);
        coordinator->SetOptions(options);
    }

    retrievetest::DownloadHarness download;
    std::shared_ptr<FTPSegments> coordinator;
    std::optional<testsupport::ServerFolder> folder;
    std::string home;

private:
    std::string fServerName;
    std::optional<testsupport::TestServer> fServer;
    plat::UserDefaults fAcceptances{download.root + "/Acceptances.plist"};
};

}  // namespace segtest
