// A data type refused in the middle of a download: the client connects again
// to the server of its own record (never to what the command's parameters
// happen to hold), with explicit TLS when the record asks for it, logs in,
// returns to the folder it was working in and finishes the file.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "engine/RetrieveHarness.h"
#include "support/ScriptedFtpPeer.h"
#include "support/CommandParams.h"

namespace {

using retrievetest::DownloadHarness;
using retrievetest::Pattern;
using retrievetest::ReadFile;

// Header bit: no total-size pass.
constexpr std::uint32_t kNoTotal = 0x400;
// Header mode: automatic, the data type chosen per file.
constexpr std::uint64_t kModeAuto = 1;

// A system that is not Unix keeps the automatic type per file.
void Greet(ScriptedFtpPeer& peer) {
    peer.Send("220 ready").Expect("USER u").Send("331 pw").Expect("PASS p").Send("230 in");
    peer.Expect("SYST").Send("215 Windows_NT").Expect("PWD").Send("257 \"/\" is current");
}

std::string ListingLine(const std::string& name, std::size_t size) {
    return "-rw-r--r--   1 u        g        " + std::to_string(size) + " Jan  1  2020 " + name + "\r\n";
}

// Every "Connecting" line of the transcript: one per connect the client made.
std::vector<std::string> Connects(const std::string& transcript) {
    std::vector<std::string> lines;
    for (std::size_t at = transcript.find("Connecting"); at != std::string::npos;
         at = transcript.find("Connecting", at + 1))
        lines.push_back(transcript.substr(at, transcript.find('\r', at) - at));
    return lines;
}

// What the running command's parameters hold when the data type is refused.
struct SCommandParameters {
    const char* what;
    const char* param1;
    const char* param2;
};

void PrintTo(const SCommandParameters& parameters, std::ostream* out) { *out << parameters.what; }

class ReconnectTest : public ::testing::TestWithParam<SCommandParameters> {
protected:
    // A queue command sets its connection up itself and leaves the log-in's
    // user and password in the first two parameters while its list runs.
    class SetUpClient : public CFtpSession {
    public:
        void LeaveTexts(const char* first, const char* second) {
            fCmd.param1 = first;
            fCmd.param2 = second;
        }
    };
    static std::shared_ptr<ZIziClient> Client() { return std::make_shared<SetUpClient>(); }

    // Starts the folder download of "dir" whose one file gets its data type
    // refused once. With `proxied` the peer is the record's proxy (method 1)
    // in front of a server that is never reached directly.
    bool Download(DownloadHarness& h, std::uint16_t port, bool tlsRecord, bool proxied = false) {
        CServerInfo record;
        const std::string here = "127.0.0.1:" + std::to_string(port);
        record.addr = proxied ? kServerBehindProxy : here.c_str();
        record.user = "u";
        record.pass = "p";
        if (tlsRecord) record.protocol = kProtocolFTPS;
        if (proxied) {
            EXPECT_TRUE(record.SetProxyInfo(here.c_str(), "", ""));
            record.SetPxMethod(kProxyUserAtHost, 0);
        }
        h.client->SetServerInfo(&record);
        if (!h.Open(port)) return false;
        auto list = std::make_unique<CFileInfoList>();
        auto* header = new FileInfoClass();
        const plat::FSSpec spec{1, h.local};
        header->SetInfo(&spec);
        header->attributes = 0x4 | kNoTotal;
        header->size = kModeAuto;
        list->Add(header);
        list->Add(new FileInfoClass(DownloadHarness::Folder("dir")));
        bool ok = false;
        h.Run([&] {
            testsupport::LoadList(*h.client, cmdGetFiles, *list);
            static_cast<SetUpClient&>(*h.client).LeaveTexts(GetParam().param1, GetParam().param2);
            ok = h.client->GetFiles(false);
        });
        return ok;
    }

    static constexpr const char* kServerBehindProxy = "ftp.example.com";
    static constexpr unsigned kProxyUserAtHost = 1;  // USER user@host, PASS password

    // The first connection, up to the refused type; the peer then closes it.
    void FirstConnection(ScriptedFtpPeer& peer, const std::string& bytes, bool proxied = false) {
        if (proxied) {
            peer.Send("220 proxy ready").Expect(std::string("USER u@") + kServerBehindProxy).Send("331 pw");
            peer.Expect("PASS p").Send("230 in");
            peer.Expect("SYST").Send("215 Windows_NT").Expect("PWD").Send("257 \"/\" is current");
        } else {
            Greet(peer);
        }
        peer.Expect("CWD dir").Send("250 ok").Expect("PASV").OpenPasv().Expect("LIST").Send("150 listing")
            .SendData(ListingLine("data.raw", bytes.size())).CloseData().Send("226 done");
        peer.Expect("SIZE data.raw").Send("213 " + std::to_string(bytes.size()));
        peer.Expect("TYPE I").Send("451 local error").Close();
    }

    std::string bytes_ = Pattern(70000);
};

TEST_P(ReconnectTest, RefusedTypeReconnectsToTheRecordsServerAndFinishesInTheSameFolder) {
    DownloadHarness h(Client());
    ScriptedFtpPeer peer;
    FirstConnection(peer, bytes_);
    Greet(peer);
    peer.Expect("CWD /dir").Send("250 ok");
    peer.Expect("TYPE I").Send("200 binary");
    peer.Expect("PASV").OpenPasv().Expect("RETR data.raw").Send("150 opening").SendData(bytes_).CloseData()
        .Send("226 done");
    peer.Expect("CWD /").Send("250 ok");
    peer.Start();
    EXPECT_TRUE(Download(h, peer.Port(), false)) << h.client->fError << "\n" << peer.Report();
    EXPECT_PEER_OK(peer);
    EXPECT_EQ(ReadFile(h.local + "/dir/data.raw"), bytes_);
    EXPECT_EQ(peer.Connections(), 2u);
    const std::string here = "(127.0.0.1:" + std::to_string(peer.Port()) + ")";
    const std::vector<std::string> connects = Connects(h.TranscriptText());
    EXPECT_EQ(connects.size(), 2u);
    for (const std::string& line : connects) EXPECT_NE(line.find(here), std::string::npos) << line;
}

TEST_P(ReconnectTest, ARecordOfExplicitTlsNeverReconnectsInClear) {
    DownloadHarness h(Client());
    ScriptedFtpPeer peer;
    FirstConnection(peer, bytes_);
    // The reconnection must start with TLS; the peer offers none, so no log-in may follow.
    peer.Send("220 ready").Expect("AUTH TLS").Send("534 no TLS here").Expect("AUTH SSL").Send("534 no TLS here");
    // A connection that was to be protected carries nothing more.
    peer.Expect("QUIT").Send("221 bye").ExpectClosed();
    peer.Start();
    EXPECT_FALSE(Download(h, peer.Port(), true));
    EXPECT_NE(h.client->fError, FtpNoErr);
    EXPECT_TRUE(peer.Wait()) << peer.Report();
    const std::vector<std::string> lines = peer.Lines();
    ASSERT_FALSE(lines.empty());
    std::size_t auth = 0;
    while (auth < lines.size() && lines[auth] != "AUTH TLS\r\n") ++auth;
    ASSERT_LT(auth, lines.size()) << peer.Report();
    for (std::size_t i = auth; i < lines.size(); ++i) {
        EXPECT_NE(lines[i].rfind("USER", 0), 0u) << peer.Report();
        EXPECT_NE(lines[i].rfind("PASS", 0), 0u) << peer.Report();
    }
    const std::string here = "(127.0.0.1:" + std::to_string(peer.Port()) + ")";
    for (const std::string& line : Connects(h.TranscriptText())) EXPECT_NE(line.find(here), std::string::npos) << line;
    EXPECT_PEER_OK(peer);
}

// The probe that found the fault: explicit TLS through proxy method 1, the
// connection cut at TYPE. The reconnection goes to the proxy again and
// starts TLS before anything else; nothing is sent in clear.
TEST_P(ReconnectTest, AReconnectionThroughAProxyKeepsExplicitTls) {
    DownloadHarness h(Client());
    ScriptedFtpPeer peer;
    FirstConnection(peer, bytes_, true);
    peer.Send("220 proxy ready").Expect("AUTH TLS").Send("534 no TLS here").Expect("AUTH SSL").Send("534 no");
    peer.Expect("QUIT").Send("221 bye").ExpectClosed();
    peer.Start();
    EXPECT_FALSE(Download(h, peer.Port(), true, true));
    EXPECT_PEER_OK(peer);
    EXPECT_EQ(peer.Connections(), 2u);
    const std::string here = "(127.0.0.1:" + std::to_string(peer.Port()) + ")";
    const std::vector<std::string> connects = Connects(h.TranscriptText());
    EXPECT_EQ(connects.size(), 2u);
    for (const std::string& line : connects) EXPECT_NE(line.find(here), std::string::npos) << line;
}

// Run as a command of its own, the reconnection ends the old connection
// properly (QUIT) at once instead of waiting for the command it runs in.
TEST(ReconnectCommandTest, TheOldConnectionIsEndedWithoutWaitingForTheRunningCommand) {
    DownloadHarness h;
    const std::string bytes = Pattern(4000, 9);
    ScriptedFtpPeer peer;
    Greet(peer);
    peer.Expect("TYPE I").Send("451 local error").Expect("QUIT").Send("221 bye").ExpectClosed();
    Greet(peer);
    peer.Expect("TYPE I").Send("200 binary");
    peer.Expect("SIZE data.raw").Send("213 " + std::to_string(bytes.size()));
    peer.Expect("PASV").OpenPasv().Expect("RETR data.raw").Send("150 opening").SendData(bytes).CloseData()
        .Send("226 done");
    peer.Start();
    CServerInfo record;
    record.addr = ("127.0.0.1:" + std::to_string(peer.Port())).c_str();
    h.client->SetServerInfo(&record);
    // Without the mend the worker would wait for itself this many polls, then cut the old connection.
    h.client->fDisconnectPolls = 1;
    ASSERT_TRUE(h.Open(peer.Port()));
    CFileInfoList list;
    auto* header = new FileInfoClass();
    const plat::FSSpec spec{1, h.local};
    header->SetInfo(&spec);
    header->attributes = 0x4 | kNoTotal;
    header->size = 2;  // binary: TYPE I before anything else
    list.Add(header);
    list.Add(new FileInfoClass(DownloadHarness::File("data.raw", bytes.size())));
    bool started = false;
    h.Run([&] {
        started = h.client->DoCommand(cmdGetFiles, &list);
        // The end of the command is bounded by the peer's own step time-outs.
        while (!h.client->CommandFinished()) ShortWait(1000);
    });
    ASSERT_TRUE(started);
    EXPECT_EQ(h.client->fError, FtpNoErr);
    EXPECT_PEER_OK(peer);
    EXPECT_TRUE(ReadFile(h.local + "/data.raw") == bytes) << "the file differs";
}

// The window's transfers carry no parameters; the queue's one-item commands
// leave the user name and the password in them.
INSTANTIATE_TEST_SUITE_P(Commands, ReconnectTest,
                         ::testing::Values(SCommandParameters{"window", "", ""},
                                           SCommandParameters{"queue", "u", "p"}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
