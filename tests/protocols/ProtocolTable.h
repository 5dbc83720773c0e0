// The table of protocols the transfer rules run over. Each row makes the
// client of one protocol, logs it in on the protocol's real test server and
// says how that server names a folder of the test's own; the hostile servers
// that no real one imitates come from the row too (a scripted peer each). A
// new protocol joins every rule test by adding a row to Protocols().
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/FtpErrors.h"
#include "engine/RetrieveHarness.h"
#include "platform/TextConverter.h"
#include "support/ServerFolder.h"
#include "support/TestServers.h"

namespace rules {

// The test's folder on the row's server, made, filled and read without the
// client under test: on the server's disk (testsupport::ServerFolder), or
// through the server's own interface where it keeps no plain files.
class RemoteFolder {
public:
    virtual ~RemoteFolder() = default;
    virtual bool ok() const = 0;
    virtual const std::string& error() const = 0;
    virtual bool writeFile(std::string_view relative, std::string_view bytes) = 0;
    virtual bool makeFolder(std::string_view relative) = 0;
    virtual bool exists(std::string_view relative) = 0;
    // The tree below `relative`: each file's path after it with its bytes, each folder as "<folder>".
    virtual std::map<std::string, std::string> tree(std::string_view relative) = 0;
    // The item on this machine's disk; "" where the server keeps no plain files.
    virtual std::string local(std::string_view relative = {}) const = 0;
    // Copies items of the prepared tree (links included); false where there is none.
    virtual bool copyPrepared(const std::vector<std::string>& items) = 0;
};

// The ServerFolder of a row whose server keeps plain files.
const testsupport::ServerFolder& DiskOf(const RemoteFolder& folder);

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
    // The test's folder on the server; null: a ServerFolder on the server's disk.
    std::function<std::unique_ptr<RemoteFolder>(const testsupport::TestServer&)> remoteFolder;
    // The path the client changes into for `relative` inside the test's folder.
    std::function<std::string(const RemoteFolder&, const std::string& relative)> path;
    // The enginectl URL of the test's folder.
    std::function<std::string(const RemoteFolder&)> url;
    // Connects and logs the harness's client in; null: the harness's log-in on the server's port.
    std::function<bool(retrievetest::DownloadHarness&, const testsupport::TestServer&)> open;
    // What the server's items have besides their bytes; the rules about the rest skip.
    bool links = true;
    bool modes = true;
    bool settableTimes = true;
    // The error a transfer the user stopped ends with.
    ZOvaError stopError = FtpAbortErr;
    // An upload can go on from the part the server holds (a PUT always sends the whole file).
    bool resumesUploads = true;
    // A scripted server serving "data.bin" in a folder "/top" the hostile way.
    std::function<std::unique_ptr<HostilePeer>(EHostileFile)> hostileFile;
    // A scripted server whose every folder lists one more folder "a".
    std::function<std::unique_ptr<HostilePeer>()> endlessTree;
};

const std::vector<SProtocolRow>& Protocols();
// Protocols() and the ftp row again on each other FTP test server (pure-ftpd, ProFTPD): for rules
// that depend on how a server lists what it holds.
const std::vector<SProtocolRow>& ProtocolsAndFtpServers();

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
    RemoteFolder& folder() { return *fFolder; }
    const SProtocolRow& row() const { return fRow; }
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
    // Uploads local items into the server folder `remote` (a whole path); `rerun`: as the same
    // command again, which keeps what the resume table holds.
    bool Put(const std::vector<std::string>& localPaths, const std::string& remote, std::uint32_t headerBits = 0,
             bool rerun = false);

private:
    const SProtocolRow& fRow;
    testsupport::TestServer fServer;
    std::unique_ptr<retrievetest::DownloadHarness> fHarness;
    std::unique_ptr<RemoteFolder> fFolder;
    std::shared_ptr<void> fSetup;  // what the row's server needs meanwhile (an ssh configuration)
    // Names travel as UTF-8 both ways, as the program sets it for these servers.
    std::shared_ptr<plat::TextConverter> fToLocal;
    std::shared_ptr<plat::TextConverter> fToServer;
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
namespace rules {

// A test over the table's rows, each with a logged-in session of its own.
class OpenSessionTest : public ::testing::TestWithParam<SProtocolRow> {
protected:
    void SetUp() override {
        RULES_REQUIRE_SERVER(GetParam());
        session_ = std::make_unique<ProtocolSession>(GetParam());
        ASSERT_TRUE(session_->ok()) << session_->error();
        ASSERT_TRUE(session_->Open()) << s().h().TranscriptText() << s().client().fError;
    }
    ProtocolSession& s() { return *session_; }
    std::unique_ptr<ProtocolSession> session_;
};

}  // namespace rules

// Skips a rule about something the row's server does not have (links, modes, times).
#define RULES_REQUIRE(row, what)                                                    \
    do {                                                                            \
        if (!(row).what) GTEST_SKIP() << (row).name << " has no " << #what << "";   \
    } while (false)
