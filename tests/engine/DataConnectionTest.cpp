// The data connection against the scripted peer: PASV and PORT, REST, the
// abort sequence, the end of a transfer.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/FtpConnection.h"
#include "engine/FtpTestHarness.h"
#include "support/ScriptedFtpPeer.h"

using ftptest::Harness;

namespace {

void ConnectTo(Harness& h, ScriptedFtpPeer& peer) {
    ASSERT_TRUE(h.conn->Connect("127.0.0.1", nullptr, peer.Port(), -1, nullptr)) << h.conn->fError;
    ASSERT_TRUE(h.conn->FinishControlCommand()) << h.conn->fError;
}

// A loopback port nobody listens on.
std::uint16_t DeadPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    close(fd);
    return ntohs(address.sin_port);
}

// Reads the data connection to its end.
std::string ReadAll(Harness& h) {
    std::string data;
    for (;;) {
        const int read = h.conn->GetData(false);
        if (read <= 0) break;
        data.append(h.conn->fDataBuffer, static_cast<std::size_t>(read));
    }
    return data;
}

const char* const kListing = "-rw-r--r-- 1 u g 3 Jan 1 2024 a.txt\r\n";

struct PasvCase {
    const char* text;
    bool ok;
    const char* address;  // as inet_aton reads the host
    int port;
};

TEST(PasvReply, NumbersLoseLeadingZerosAndAreReadAsDecimal) {
    const PasvCase cases[] = {
        {"Entering Passive Mode (127,0,0,1,4,10).", true, "127.0.0.1", 1034},
        {"Entering Passive Mode (010,001,002,003,001,002)", true, "10.1.2.3", 258},
        {"=127,000,000,001,004,010", true, "127.0.0.1", 1034},
        {"Entering Passive Mode (127,0,0,1,4)", false, nullptr, 0},
        {"Entering Passive Mode (127,0,0,1,4,256)", false, nullptr, 0},
        {"no numbers here", false, nullptr, 0},
        {"", false, nullptr, 0},
    };
    for (const PasvCase& c : cases) {
        XString host;
        int port = 0;
        ASSERT_EQ(ParsePasvReply(c.text, &host, &port), c.ok) << c.text;
        if (!c.ok) continue;
        in_addr parsed{}, wanted{};
        ASSERT_NE(inet_aton(host.c_str(), &parsed), 0) << host.c_str();
        ASSERT_NE(inet_aton(c.address, &wanted), 0);
        EXPECT_EQ(parsed.s_addr, wanted.s_addr) << c.text << " gave " << host.c_str();
        EXPECT_EQ(port, c.port) << c.text;
    }
}

TEST(DataConnection, PasvWithLeadingZerosListsAndFinishes) {
    ScriptedFtpPeer peer;
    peer.Send("220 ready")
        .Expect("PASV")
        .OpenPasv([](std::uint16_t port) { return ScriptedFtpPeer::PasvReply(port, "127,000,000,001", 3); })
        .Expect("LIST -la")
        .Send("150 here it comes")
        .SendData(kListing)
        .CloseData()
        .Send("226 done")
        .Start();
    Harness h;
    ConnectTo(h, peer);
    ASSERT_TRUE(h.conn->PrepareDataConnection("LIST", "-la", false, 0)) << h.conn->fError;
    EXPECT_EQ(ReadAll(h), kListing);
    EXPECT_TRUE(h.conn->FinishDataTransferCommand(false, 0, false));
    EXPECT_EQ(h.conn->fError, FtpNoErr);
    EXPECT_EQ(h.conn->fDataSocket, -1);
    EXPECT_PEER_OK(peer);
}

TEST(DataConnection, APasvAddressOtherThanTheServersIsReplacedByTheServers) {
    ScriptedFtpPeer peer;
    peer.Send("220 ready")
        .Expect("PASV")
        .OpenPasv([](std::uint16_t port) { return ScriptedFtpPeer::PasvReply(port, "10,9,8,7"); })
        .Expect("LIST")
        .Send("150 go")
        .SendData(kListing)
        .CloseData()
        .Send("226 done")
        .Start();
    Harness h;
    ConnectTo(h, peer);
    ASSERT_TRUE(h.conn->PrepareDataConnection("LIST", "", false, 0)) << h.conn->fError;
    EXPECT_EQ(ReadAll(h), kListing);
    EXPECT_TRUE(h.conn->FinishDataTransferCommand(false, 0, false));
    EXPECT_TRUE(h.TranscriptHas("\x07Server address for PASV mode has been changed!\n"));
    EXPECT_PEER_OK(peer);
}

TEST(DataConnection, TheFourthPasvAttemptGoesToTheControlHost) {
    ScriptedFtpPeer peer;
    peer.Send("220 ready");
    for (int attempt = 1; attempt < ZIziConnection::kPasvAttempts; ++attempt)
        peer.Expect("PASV").Send(ScriptedFtpPeer::PasvReply(DeadPort()));
    peer.Expect("PASV")
        .OpenPasv([](std::uint16_t port) { return ScriptedFtpPeer::PasvReply(port, "10,9,8,7"); })
        .Expect("RETR f")
        .Send("150 go")
        .SendData("abc")
        .CloseData()
        .Send("226 done")
        .Start();
    Harness h;
    ConnectTo(h, peer);
    ASSERT_TRUE(h.conn->PrepareDataConnection("RETR", "f", false, 0)) << h.conn->fError;
    EXPECT_EQ(ReadAll(h), "abc");
    EXPECT_TRUE(h.conn->FinishDataTransferCommand(false, 0, false));
    EXPECT_PEER_OK(peer);
}

TEST(DataConnection, FourFailedPasvAttemptsFail) {
    ScriptedFtpPeer peer;
    peer.Send("220 ready");
    for (int attempt = 0; attempt < ZIziConnection::kPasvAttempts; ++attempt)
        peer.Expect("PASV").Send(ScriptedFtpPeer::PasvReply(DeadPort()));
    peer.Start();
    Harness h;
    ConnectTo(h, peer);
    EXPECT_FALSE(h.conn->PrepareDataConnection("LIST", "", false, 0));
    EXPECT_EQ(h.conn->fError, FtpConnErr);
    EXPECT_EQ(h.conn->fDataSocket, -1);
    EXPECT_PEER_OK(peer);
}

TEST(DataConnection, PasvRefusedWithClass5TurnsToPortForGood) {
    ScriptedFtpPeer peer;
    peer.Send("220 ready")
        .Expect("PASV")
        .Send("502 no passive")
        .ExpectPrefix("PORT 127,0,0,1,")
        .Send("200 PORT ok")
        .ConnectPort()  // the peer connects to the last PORT line's address
        .Expect("LIST")
        .Send("150 go")
        .SendData(kListing)
        .CloseData()
        .Send("226 done")
        .Start();
    Harness h;
    ConnectTo(h, peer);
    ASSERT_TRUE(h.conn->PrepareDataConnection("LIST", "", false, 0)) << h.conn->fError;
    EXPECT_FALSE(h.conn->fPassive);
    EXPECT_EQ(ReadAll(h), kListing);
    EXPECT_TRUE(h.conn->FinishDataTransferCommand(false, 0, false));
    EXPECT_PEER_OK(peer);
}

TEST(DataConnection, PretGoesFirstInPassiveMode) {
    ScriptedFtpPeer peer;
    peer.Send("220 ready")
        .Expect("PRET RETR a b")
        .Send("200 ready for RETR")
        .Expect("PASV")
        .OpenPasv()
        .Expect("RETR a b")
        .Send("150 go")
        .CloseData()
        .Send("226 done")
        .Start();
    Harness h;
    ConnectTo(h, peer);
    ASSERT_TRUE(h.conn->PrepareDataConnection("RETR", "a b", true, 0)) << h.conn->fError;
    EXPECT_EQ(ReadAll(h), "");
    EXPECT_TRUE(h.conn->FinishDataTransferCommand(false, 0, false));
    EXPECT_PEER_OK(peer);
}

TEST(DataConnection, RestRefusedGivesItsErrorAndTheTransferGoesOn) {
    ScriptedFtpPeer peer;
    peer.Send("220 ready")
        .Expect("PASV")
        .OpenPasv()
        .Expect("REST 100")
        .Send("502 REST not implemented")
        .Expect("RETR f")
        .Send("150 go")
        .SendData("whole file")
        .CloseData()
        .Send("226 done")
        .Start();
    Harness h;
    ConnectTo(h, peer);
    ASSERT_TRUE(h.conn->PrepareDataConnection("RETR", "f", false, 100));
    EXPECT_EQ(h.conn->fError, FtpRESTNotSupp);
    EXPECT_EQ(ReadAll(h), "whole file");
    EXPECT_TRUE(h.conn->FinishDataTransferCommand(false, 0, false));
    EXPECT_PEER_OK(peer);
}

TEST(DataConnection, ARefusedDataCommandGivesTheReplyError) {
    ScriptedFtpPeer peer;
    peer.Send("220 ready").Expect("PASV").OpenPasv().Expect("RETR f").Send("550 no such file").Start();
    Harness h;
    ConnectTo(h, peer);
    EXPECT_FALSE(h.conn->PrepareDataConnection("RETR", "f", false, 0));
    EXPECT_EQ(h.conn->fError, FtpReplyErr);
    EXPECT_EQ(h.conn->fDataSocket, -1);
    EXPECT_PEER_OK(peer);
}

TEST(DataConnection, TheAbortSequenceOnAClearConnection) {
    ScriptedFtpPeer peer;
    peer.Send("220 ready")
        .Expect("PASV")
        .OpenPasv()
        .Expect("RETR big")
        .Send("150 go")
        .SendData("first block")
        .ReadUrgent()
        .Expect("ABOR")
        .CloseData()
        .Send("426 Transfer aborted\n226 ABOR successful")
        .Start();
    Harness h;
    ConnectTo(h, peer);
    ASSERT_TRUE(h.conn->PrepareDataConnection("RETR", "big", false, 0));
    EXPECT_GT(h.conn->GetData(false), 0);
    EXPECT_TRUE(h.conn->FinishDataTransferCommand(true, 0, false)) << h.conn->fError;
    EXPECT_EQ(h.conn->fReply.Code(), 226);
    EXPECT_PEER_OK(peer);
    const std::vector<ScriptedFtpPeer::UrgentRead> reads = peer.UrgentReads();
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].bytes, "\xFF\xF4\xFF\xF2");
    ASSERT_EQ(reads[0].urgent.size(), 4u);
    // TCP keeps one urgent mark, so only the second IAC is sure to carry it.
    EXPECT_TRUE(reads[0].urgent[2]);
    EXPECT_FALSE(reads[0].urgent[1]);
    EXPECT_FALSE(reads[0].urgent[3]);
}

struct AbortCase {
    const char* replies;
    int repeatCount;
    bool result;
    ZOvaError error;
};

TEST(DataConnection, TheRepliesToAnAbortDecideItsOutcome) {
    const AbortCase cases[] = {
        {"426 aborted\n226 ABOR ok", 0, true, FtpNoErr},
        {"426 aborted\n500 what abort", 0, true, FtpNoErr},  // 500 after the abort mark counts
        {"225 no transfer\n226 closing", 6, true, FtpNoErr},
        {"225 no transfer\n550 odd", 6, false, FtpAbortErr},
    };
    for (const AbortCase& c : cases) {
        ScriptedFtpPeer peer;
        peer.Send("220 ready").Expect("PASV").OpenPasv().Expect("RETR f").Send("150 go");
        peer.ReadUrgent().Expect("ABOR").CloseData().Send(c.replies).Start();
        Harness h;
        ConnectTo(h, peer);
        ASSERT_TRUE(h.conn->PrepareDataConnection("RETR", "f", false, 0));
        EXPECT_EQ(h.conn->FinishDataTransferCommand(true, c.repeatCount, false), c.result) << c.replies;
        EXPECT_EQ(h.conn->fError, c.error) << c.replies;
        EXPECT_PEER_OK(peer);
    }
}

TEST(DataConnection, ActiveModeAcceptsTheServerAndUploads) {
    ScriptedFtpPeer peer;
    peer.Send("220 ready")
        .ExpectPrefix("PORT 127,0,0,1,")
        .Send("200 ok")
        .ConnectPort()
        .Expect("STOR up")
        .Send("150 go")
        .ReceiveData()
        .Send("226 stored")
        .Start();
    Harness h;
    h.conn->fPassive = false;
    ConnectTo(h, peer);
    ASSERT_TRUE(h.conn->PrepareDataConnection("STOR", "up", true, 0)) << h.conn->fError;
    std::memcpy(h.conn->fDataBuffer, "uploaded", 8);
    EXPECT_EQ(h.conn->PutData(8), 8);
    h.conn->AllocateUploadBuffer(4);
    std::memcpy(h.conn->fUploadBuffer.get(), "more", 4);
    EXPECT_EQ(h.conn->PutDataFromTmp(40), 4);  // never past the buffer
    h.conn->CloseDataSocket();
    EXPECT_TRUE(h.conn->FinishDataTransferCommand(false, 0, false));
    EXPECT_PEER_OK(peer);
    EXPECT_EQ(peer.Uploads(), std::vector<std::string>{"uploadedmore"});
}

TEST(DataConnection, AFailedDataTlsHandshakeEndsWithAnError) {
    ScriptedFtpPeer peer;
    peer.Send("220 ready")
        .Expect("PASV")
        .OpenPasv()
        .Expect("LIST")
        .Send("150 go")
        .SendData("this is not TLS at all\r\n\r\n")
        .CloseData()
        .Start();
    Harness h;
    ConnectTo(h, peer);
    h.conn->fTlsOn = true;
    EXPECT_FALSE(h.conn->PrepareDataConnection("LIST", "", false, 0));
    EXPECT_EQ(h.conn->fError, FtpInitErr);
    EXPECT_EQ(h.conn->fDataSocket, -1);
    EXPECT_EQ(h.conn->fDataSsl, nullptr);
    peer.Finish();
}

TEST(DataConnection, BufferOffsetsBeyondTheBufferGiveTheMemoryError) {
    Harness h;
    EXPECT_EQ(h.conn->GetData(static_cast<int>(ZIziConnection::kDataCapacity), false), -1);
    EXPECT_EQ(h.conn->fError, FtpMemErr);
    h.conn->fError = FtpNoErr;
    EXPECT_EQ(h.conn->PutDataFromTmp(5), -1);  // no upload buffer
    EXPECT_EQ(h.conn->fError, FtpMemErr);
}

TEST(DataConnection, ASendErrorReadsTheReplyAndFails) {
    ScriptedFtpPeer peer;
    peer.Send("220 ready").Expect("NOOP").Send("451 write failed").Start();
    Harness h;
    ConnectTo(h, peer);
    ASSERT_GT(h.conn->SendCmd("NOOP", ""), 0);
    h.conn->fError = FtpSendDataErr;
    EXPECT_FALSE(h.conn->FinishDataTransferCommand(false, 0, false));
    EXPECT_EQ(h.conn->fError, FtpReplyErr);
    EXPECT_PEER_OK(peer);
}

}  // namespace
