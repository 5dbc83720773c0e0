// The table of protocols the transfer rules run over. Each row makes the
// client of one protocol, logs it in on the protocol's real test server and
// says how that server names a folder of the test's own; the hostile servers
// that no real one imitates come from the row too (a scripted peer each). A
// new protocol joins every rule test by adding a row to Protocols().
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/RetrieveHarness.h"
#include "platform/TextConverter.h"
#include "support/ServerFolder.h"
#include "support/TestServers.h"

namespace rules {

// A server that misbehaves in one scripted way, and how the client reaches it.
class HostilePeer {
public:
    virtual ~HostilePeer() = default;
    // Connects and logs the harness's client in (on the harness's worker).
    virtual bool Open(retrievetest::DownloadHarness& h) = 0;
};

// What a scripted server does with the one file "data.bin".
enum class EHostileFile {
    kShort,       // announces kAnnouncedSize bytes, sends kSentBytes, then ends the file
    kEndless,     // announces kSentBytes bytes and never ends sending
    kHung,        // announces kAnnouncedSize bytes, sends kSentBytes, then nothing, the transfer still open
};
inline constexpr unsigned long long kAnnouncedSize = 32770;
inline constexpr std::size_t kSentBytes = 100;
// The bytes of "data.bin" as the hostile servers send them.
std::string HostileBytes(std::size_t count);

struct SProtocolRow {
    std::string name;    // the row's name in test names
    std::string server;  // the test server of servers.env
    // A new client of the protocol.
    std::function<std::shared_ptr<ZIziClient>()> makeClient;
    // The path the client changes into for `relative` inside the test's folder.
    std::function<std::string(const testsupport::ServerFolder&, const std::string& relative)> path;
    // The enginectl URL of the test's folder.
    std::function<std::string(const testsupport::ServerFolder&)> url;
    // A scripted server serving "data.bin" in a folder "/top" the hostile way.
    std::function<std::unique_ptr<HostilePeer>(EHostileFile)> hostileFile;
    // A scripted server whose every folder lists one more folder "a".
    std::function<std::unique_ptr<HostilePeer>()> endlessTree;
};

const std::vector<SProtocolRow>& Protocols();

// A client of one row logged in on the row's test server, with a folder of
// the test's own there. The row's server must be running (the caller skips
// otherwise).
class ProtocolSession {
public:
    explicit ProtocolSession(const SProtocolRow& row);
    ~ProtocolSession();

    bool ok() const { return fOk; }
    const std::string& error() const { return fError; }
    retrievetest::DownloadHarness& h() { return *fHarness; }
    ZIziClient& client() { return *fHarness->client; }
    testsupport::ServerFolder& folder() { return *fFolder; }
    const testsupport::TestServer& server() const { return fServer; }
    // The server's name for `relative` in the test's folder.
    std::string Path(const std::string& relative = "") const { return fRow.path(*fFolder, relative); }
    std::string Url() const { return fRow.url(*fFolder); }

    // Connects and logs in; then changes into the test's folder.
    bool Open();
    // Changes into `relative` inside the test's folder.
    bool Enter(const std::string& relative = "");
    // The listed entry of `name` in the working folder (a copy), as a window hands it on.
    std::optional<FileInfoClass> Listed(const std::string& name);
    // Downloads the entries into the harness's local folder (`headerBits` added to the header).
    bool Get(const std::vector<FileInfoClass>& entries, std::uint32_t headerBits = 0);
    // Uploads local items into the server folder `remote` (a whole path).
    bool Put(const std::vector<std::string>& localPaths, const std::string& remote, std::uint32_t headerBits = 0);

private:
    const SProtocolRow& fRow;
    testsupport::TestServer fServer;
    std::unique_ptr<retrievetest::DownloadHarness> fHarness;
    std::unique_ptr<testsupport::ServerFolder> fFolder;
    std::shared_ptr<void> fSetup;  // what the row's server needs meanwhile (an ssh configuration)
    // Names travel as UTF-8 both ways, as the program sets it for these servers.
    std::unique_ptr<plat::TextConverter> fToLocal;
    std::unique_ptr<plat::TextConverter> fToServer;
    int fPort = 0;
    bool fOk = false;
    std::string fError;
};

// The row's name for parameterized test names, and for their messages.
std::string RowName(const ::testing::TestParamInfo<SProtocolRow>& info);
void PrintTo(const SProtocolRow& row, std::ostream* out);

}  // namespace rules

// Skips (fails under CI) when the row's server is not running.
#define RULES_REQUIRE_SERVER(row) OSTREL_REQUIRE_SERVER((row).server.c_str())
