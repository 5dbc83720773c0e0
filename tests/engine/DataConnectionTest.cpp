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

// Connects and then reads the greeting, which is why a script used with it starts by sending a
// 220. The ASSERT macros leave only this helper, not the calling test, so after a failure here the
// test still runs on.
void ConnectTo(Harness& h, ScriptedFtpPeer& peer) {
    ASSERT_TRUE(h.conn->Connect("127.0.0.1", nullptr, peer.Port(), -1, nullptr)) << h.conn->fError;
    ASSERT_TRUE(h.conn->FinishControlCommand()) << h.conn->fError;
}

// A loopback port nobody listens on.
std::uint16_t DeadPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    // Zero initialisation leaves the port at 0, which asks the kernel to pick a free one at bind.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Only after bind is the chosen port known. `length` goes in as the size of the buffer and
    // comes back as the size used.
    EXPECT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    // listen was never called and the socket is now gone, so a connect to this port is refused at
    // once instead of running into a timeout.
    close(fd);
    return ntohs(address.sin_port);
}

// Reads the data connection to its end.
std::string ReadAll(Harness& h) {
    // Collects blocks until GetData returns 0 or less. An orderly end and a read error therefore
    // look the same here, and callers tell them apart by the result of FinishDataTransferCommand.
    std::string data;
    for (;;) {
        const int read = h.conn->GetData(false);
        if (read <= 0) break;
        // The returned count bounds the block, because the buffer keeps bytes from earlier reads
        // and has no terminator to rely on.
        data.append(h.conn->fDataBuffer, static_cast<std::size_t>(read));
    }
    return data;
}

const char* const kListing = "-rw-r--r-- 1 u g 3 Jan 1 2024 a.txt\r\n";

// One reply text and what parsing must yield. For a refused text `address` is null and `port` is
// not looked at.
struct PasvCase {
    const char* text;
    bool ok;
    const char* address;  // as inet_aton reads the host
    int port;
};

// The port is the fifth number times 256 plus the sixth: 4,10 gives 4 * 256 + 10 = 1034, and
// 001,002 gives 258. Five numbers, a number above 255 or no numbers at all make the parse fail.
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
        // Refused cases carry a null address, which must not reach inet_aton below.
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
    // Runs everything up to the 150: PASV, the connect to the announced port, then the data
    // command. On success the data socket is open and ready for GetData or PutData.
    ASSERT_TRUE(h.conn->PrepareDataConnection("LIST", "-la", false, 0)) << h.conn->fError;
    EXPECT_EQ(ReadAll(h), kListing);
    // Reads the final 226 from the control connection. It comes after the data has been read to
    // its end, and it leaves the data socket at -1.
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
    // Starts at 1, so all attempts but the last get a dead port. Each failed connect must lead to
    // a new PASV, because the script expects one per round.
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
    // Starts at 0, unlike the test above, so every attempt fails. The script ends there: no LIST
    // may be sent without a data connection.
    for (int attempt = 0; attempt < ZIziConnection::kPasvAttempts; ++attempt)
        peer.Expect("PASV").Send(ScriptedFtpPeer::PasvReply(DeadPort()));
    peer.Start();
    Harness h;
    ConnectTo(h, peer);
    EXPECT_FALSE(h.conn->PrepareDataConnection("LIST", "", false, 0));
    EXPECT_EQ(h.conn->fError, FtpConnErr);
    // Sockets from the failed attempts must not stay behind in the field.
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
    // The switch from PASV to PORT happens inside this one call: after the 502 it sends PORT and
    // goes on with LIST, so the caller sees a plain success.
    ASSERT_TRUE(h.conn->PrepareDataConnection("LIST", "", false, 0)) << h.conn->fError;
    // The mode itself has changed, not just this transfer, so later transfers start with PORT.
    EXPECT_FALSE(h.conn->Passive());
    EXPECT_EQ(ReadAll(h), kListing);
    EXPECT_TRUE(h.conn->FinishDataTransferCommand(false, 0, false));
    EXPECT_PEER_OK(peer);
}

// PRET goes first and the PASV with it in one write: this peer answers the PRET only once the
// PASV is there. A refused PRET still leaves the transfer to go on, with no error of its own.
TEST(DataConnection, PretGoesFirstInPassiveModeWithThePasv) {
    for (const char* pretReply : {"200 ready for RETR", "500 PRET not understood"}) {
        SCOPED_TRACE(pretReply);
        ScriptedFtpPeer peer;
        peer.Send("220 ready")
            .Expect("PRET RETR a b")
            .Expect("PASV")
            .Send(pretReply)
            .OpenPasv()
            .Expect("RETR a b")
            .Send("150 go")
            .CloseData()
            .Send("226 done")
            .Start();
        Harness h;
        ConnectTo(h, peer);
        // The third argument asks for PRET, which repeats the command and its argument ahead of
        // PASV: "PRET RETR a b".
        ASSERT_TRUE(h.conn->PrepareDataConnection("RETR", "a b", true, 0)) << h.conn->fError;
        // The refused PRET must leave no trace in fError, since the call has succeeded and the
        // caller would take the error as its own.
        EXPECT_EQ(h.conn->fError, FtpNoErr);
        EXPECT_EQ(ReadAll(h), "");
        EXPECT_TRUE(h.conn->FinishDataTransferCommand(false, 0, false));
        EXPECT_PEER_OK(peer);
    }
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
    // The offset of 100 is sent as REST between PASV and RETR. The call returns true although REST
    // was refused, so the caller must look at fError as well: FtpRESTNotSupp means that the data
    // starts at byte 0 and not at byte 100.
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
    // PASV and the connect have already worked when the 550 arrives, so this failure path has an
    // open data socket to close, which the -1 below checks.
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
    // Takes one block first, so that the abort hits a transfer which is under way.
    EXPECT_GT(h.conn->GetData(false), 0);
    // The first argument asks for an abort: the urgent Telnet bytes go out, then ABOR, then the
    // replies are read.
    EXPECT_TRUE(h.conn->FinishDataTransferCommand(true, 0, false)) << h.conn->fError;
    // Two replies come back, the 426 for the RETR and the 226 for the ABOR. The last one must stay
    // in fReply, which shows that both were read.
    EXPECT_EQ(h.conn->fReply.Code(), 226);
    EXPECT_PEER_OK(peer);
    const std::vector<ScriptedFtpPeer::UrgentRead> reads = peer.UrgentReads();
    ASSERT_EQ(reads.size(), 1u);
    // Telnet IAC IP followed by IAC DM, sent on the control connection before the ABOR line.
    EXPECT_EQ(reads[0].bytes, "\xFF\xF4\xFF\xF2");
    // Stops the test before the indexes below could reach past the end of a shorter read.
    ASSERT_EQ(reads[0].urgent.size(), 4u);
    // TCP keeps one urgent mark, so only the second IAC is sure to carry it.
    EXPECT_TRUE(reads[0].urgent[2]);
    EXPECT_FALSE(reads[0].urgent[1]);
    EXPECT_FALSE(reads[0].urgent[3]);
}

// `repeatCount` is handed on as the second argument of FinishDataTransferCommand; `result` and
// `error` are what the call must return and leave in fError.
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
    // Each script differs only in the replies after ABOR. After a 426 even a 500 ends the abort
    // well, while a 550 after a 225 makes it fail with FtpAbortErr.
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

// How servers answer a stop: the abort is over after their last reply, and the next
// command gets its own answer. A first answer of 226 may be the only one or have the
// abort's own answer behind it; a NOOP tells which, with no wait on a timeout.
struct StopAnswer {
    // Sent in one go right after the ABOR; a newline separates replies or the lines of one reply.
    const char* replies;
    const char* afterNoop;  // what the server sends once the NOOP came; null: no NOOP is sent
};

TEST(DataConnection, AfterAnAbortTheNextCommandGetsItsOwnAnswer) {
    const StopAnswer answers[] = {
        {"226-File successfully transferred\n226 0.014 seconds", "200 NOOP ok"},
        {"226 Since you see this ABOR must've succeeded", "200 NOOP ok"},
        {"226 Transfer complete.", "225 No transfer to ABOR.\n200 NOOP ok"},
        {"226 Transfer complete.\n226 Abort successful", "200 NOOP ok"},
        {"150 0.501 seconds (measured here)", "226 Since you see this ABOR must've succeeded\n200 NOOP ok"},
        {"150 0.048 seconds (measured here)", "200 NOOP ok"},  // the abort itself never answered
        {"426 ABORT\n226-Transfer aborted\n226 0.005 seconds", nullptr},
        {"426 Failure writing network stream.\n225 No transfer to ABOR.", nullptr},
        {"426 Transfer aborted. Data connection closed\n226 Abort successful", nullptr},
    };
    constexpr int kStoppedReadRepeat = 10;  // as a stopped download reads the abort's answer
    for (const StopAnswer& c : answers) {
        ScriptedFtpPeer peer;
        peer.Send("220 ready").Expect("PASV").OpenPasv().Expect("RETR f").Send("150 go");
        peer.ReadUrgent().Expect("ABOR").CloseData().Send(c.replies);
        // Without `afterNoop` the script goes straight to PWD, so a NOOP sent after a 426 and its
        // closing reply would break the script.
        if (c.afterNoop) peer.Expect("NOOP").Send(c.afterNoop);
        peer.Expect("PWD").Send("257 \"/\" is here").Start();
        Harness h;
        ConnectTo(h, peer);
        ASSERT_TRUE(h.conn->PrepareDataConnection("RETR", "f", false, 0));
        EXPECT_TRUE(h.conn->FinishDataTransferCommand(true, kStoppedReadRepeat, false)) << c.replies;
        EXPECT_EQ(h.conn->fError, FtpNoErr) << c.replies;
        // The real check of each round. With "225 No transfer to ABOR." arriving behind the NOOP,
        // both the 225 and the 200 must be consumed by then. If one were left over, PWD would take
        // it as its own answer and the code would not be 257.
        ASSERT_GE(h.conn->SendCmd("PWD", ""), 1) << c.replies;
        EXPECT_TRUE(h.conn->FinishControlCommand()) << c.replies;
        EXPECT_EQ(h.conn->fReply.Code(), 257) << c.replies;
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
    // Set before the connection is used, so the script begins with PORT and has no refused PASV in
    // front of it.
    h.conn->SetPassive(false);
    ConnectTo(h, peer);
    // The third argument asks for PRET, but the script has none: in active mode it is not sent.
    ASSERT_TRUE(h.conn->PrepareDataConnection("STOR", "up", true, 0)) << h.conn->fError;
    std::memcpy(h.conn->fDataBuffer, "uploaded", 8);
    EXPECT_EQ(h.conn->PutData(8), 8);
    // Makes a second buffer, separate from fDataBuffer. PutDataFromTmp sends from this one,
    // PutData from the other.
    h.conn->AllocateUploadBuffer(4);
    std::memcpy(h.conn->fUploadBuffer.get(), "more", 4);
    // 40 bytes are asked for and the buffer holds 4, so 4 is both what is sent and what is
    // returned.
    EXPECT_EQ(h.conn->PutDataFromTmp(40), 4);  // never past the buffer
    // In stream mode the end of an upload is marked by closing the data connection, so the socket
    // goes before the final reply is read.
    h.conn->CloseDataSocket();
    EXPECT_TRUE(h.conn->FinishDataTransferCommand(false, 0, false));
    EXPECT_PEER_OK(peer);
    // A single entry shows that both sends went over the same connection, in order.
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
        .Send("522 data connection must be protected")
        .Start();
    Harness h;
    ConnectTo(h, peer);
    // Switched on after the control connection stands, so only the data connection attempts a
    // handshake. The peer answers it with clear text, which cannot be a TLS record.
    h.conn->SetTlsOn(true);
    EXPECT_FALSE(h.conn->PrepareDataConnection("LIST", "", false, 0));
    EXPECT_EQ(h.conn->fError, FtpInitErr);
    EXPECT_EQ(h.conn->fDataSocket, -1);
    // The TLS object must go together with the socket, or a later transfer would find one that
    // belongs to a closed connection.
    EXPECT_EQ(h.conn->fDataSsl, nullptr);
    peer.Finish();
}

// A data connection that fails after the server's 150: the server's answer to
// the failure belongs to the data command, and the next command reads its own.
TEST(DataConnection, AFailedDataConnectionAfter150LeavesTheNextCommandItsOwnReply) {
    // Two ways to lose the data connection once 150 has been read: the server never connects to
    // the PORT address, or the TLS handshake fails.
    enum class Failure { NoActiveConnection, DataTlsHandshake };
    struct Case {
        Failure failure;
        const char* finalReply;
    };
    const Case cases[] = {
        {Failure::NoActiveConnection, "425 Can't open data connection"},
        {Failure::DataTlsHandshake, "522 Data connection must be protected"},
    };
    for (const Case& c : cases) {
        ScriptedFtpPeer peer;
        peer.Send("220 ready");
        if (c.failure == Failure::NoActiveConnection) {
            // No ConnectPort step follows, so the client's wait for the server has to run out.
            peer.ExpectPrefix("PORT 127,0,0,1,").Send("200 ok").Expect("LIST").Send("150 go");
        } else {
            peer.Expect("PASV").OpenPasv().Expect("LIST").Send("150 go");
            peer.SendData("this is not TLS at all\r\n\r\n").CloseData();
        }
        peer.Send(c.finalReply).Expect("PASV").Send("502 not now").Start();
        Harness h;
        SFtpTimings timings = ftptest::FastTimings();
        timings.replyInactivityLimit = 0.3;  // the server never connects in active mode
        h.conn->SetTimings(timings);
        h.conn->SetPassive(c.failure == Failure::DataTlsHandshake);
        ConnectTo(h, peer);
        h.conn->SetTlsOn(c.failure == Failure::DataTlsHandshake);
        // Before it returns false, this call must also read the server's final reply. Otherwise
        // that reply would still be waiting when the next command is sent.
        EXPECT_FALSE(h.conn->PrepareDataConnection("LIST", "", false, 0)) << c.finalReply;
        EXPECT_NE(h.conn->fError, FtpNoErr);
        EXPECT_EQ(h.conn->fDataSocket, -1);
        h.conn->SetTlsOn(false);
        // A stale class-5 reply read here would also turn the connection to PORT.
        ASSERT_GT(h.conn->SendCmd("PASV", ""), 0);
        EXPECT_FALSE(h.conn->FinishControlCommand());
        // 502 is the answer to this PASV. A 425 or 522 here would mean that the reply of the
        // failed LIST had been left unread.
        EXPECT_EQ(h.conn->fReply.Code(), 502) << c.finalReply;
        EXPECT_PEER_OK(peer);
        // Command and reply order as the transcript shows it.
        const std::string transcript = h.TranscriptText();
        std::size_t at = 0;
        // Each search starts where the last piece was found. In the TLS case this matters for
        // PASV, which also appears before LIST: only the later one counts here.
        for (const char* piece : {"LIST", "150 go", c.finalReply, "PASV", "502 not now"}) {
            at = transcript.find(piece, at);
            ASSERT_NE(at, std::string::npos) << piece << " out of order in " << transcript;
        }
    }
}

struct FinalReplyCase {
    const char* reply;
    bool result;
};

// The final reply of an upload decides whether it is done; a line without a
// code is no success.
TEST(DataConnection, OnlyAReadableClass2FinalReplyEndsATransferWell) {
    const FinalReplyCase cases[] = {
        {"226 stored", true},
        {"", false},
        {"stored, honest", false},
        {"552 quota exceeded", false},
    };
    for (const FinalReplyCase& c : cases) {
        ScriptedFtpPeer peer;
        peer.Send("220 ready").Expect("PASV").OpenPasv().Expect("STOR up").Send("150 go").ReceiveData();
        // Sent raw with its own line end, so the empty case goes out as a bare CRLF and the others
        // arrive just as written.
        peer.SendRaw(std::string(c.reply) + "\r\n").Start();
        Harness h;
        ConnectTo(h, peer);
        ASSERT_TRUE(h.conn->PrepareDataConnection("STOR", "up", false, 0)) << h.conn->fError;
        std::memcpy(h.conn->fDataBuffer, "data", 4);
        EXPECT_EQ(h.conn->PutData(4), 4);
        // Unlike the active-mode test, nothing has closed the data socket yet; ending the upload
        // is left to this call.
        EXPECT_EQ(h.conn->FinishDataTransferCommand(false, 0, false), c.result) << '"' << c.reply << '"';
        // Result and error must agree: FtpNoErr exactly when the transfer is reported as done.
        EXPECT_EQ(h.conn->fError == FtpNoErr, c.result) << '"' << c.reply << '"';
        EXPECT_PEER_OK(peer);
    }
}

TEST(DataConnection, AnUnreadableReplyToTheDataCommandRefusesTheTransfer) {
    ScriptedFtpPeer peer;
    peer.Send("220 ready").Expect("PASV").OpenPasv().Expect("RETR f").SendRaw("whatever\r\n").Start();
    Harness h;
    ConnectTo(h, peer);
    // A line without a reply code is treated like a refusal such as 550, so no transfer starts on
    // an answer that cannot be read.
    EXPECT_FALSE(h.conn->PrepareDataConnection("RETR", "f", false, 0));
    EXPECT_EQ(h.conn->fError, FtpReplyErr);
    EXPECT_PEER_OK(peer);
}

// The send limit counts from the start of the call: a line that takes a few
// bytes now and then does not keep one send going for ever.
TEST(DataConnection, ASendEndsAtTheLimitCountedFromItsStartThoughBytesTrickleOut) {
    ScriptedFtpPeer peer;
    peer.Send("220 ready").Expect("PASV").OpenPasv().Expect("STOR up").Send("150 go");
    // The 64 MiB sent below are 4096 reads of 16 KiB. At 20 ms each that is about 82 seconds, far
    // beyond the limit of one second.
    peer.ReceiveDataSlowly(16 * 1024, ScriptedFtpPeer::Millis{20});
    peer.Start();
    Harness h;
    SFtpTimings timings = ftptest::FastTimings();
    timings.dataInactivityLimit = 1;
    h.conn->SetTimings(timings);
    ConnectTo(h, peer);
    ASSERT_TRUE(h.conn->PrepareDataConnection("STOR", "up", false, 0)) << h.conn->fError;
    // A small send buffer, so bytes leave after every few reads of the peer.
    const int small = 64 * 1024;
    ASSERT_EQ(setsockopt(h.conn->fDataSocket, SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
    // Far more than the socket buffers hold: over a minute at the peer's pace.
    const std::string bytes(64 * 1024 * 1024, 'u');
    // Some bytes leave during every few pauses of the peer, so a limit that started again after
    // each partial send would never be reached. The count returned is short of the total.
    const int sent = h.conn->PutBinaryData(bytes.data(), static_cast<int>(bytes.size()));
    EXPECT_LT(sent, static_cast<int>(bytes.size()));
    // The literal is split after \x06 because C is a hexadecimal digit: in one piece, the escape
    // would swallow it.
    EXPECT_TRUE(h.TranscriptHas("\x06" "Couldn't send any data in last 1 seconds. Ostrel is disconnecting.\r"));
    const linger reset{1, 0};  // drop what is still queued instead of trickling it out
    (void)setsockopt(h.conn->fDataSocket, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    h.conn->CloseDataSocket();
    peer.Finish();
}

TEST(DataConnection, BufferOffsetsBeyondTheBufferGiveTheMemoryError) {
    Harness h;
    // The capacity itself is the first offset outside the buffer. No peer is connected, so the
    // range check must come before any use of the socket.
    EXPECT_EQ(h.conn->GetData(static_cast<int>(ZIziConnection::kDataCapacity), false), -1);
    EXPECT_EQ(h.conn->fError, FtpMemErr);
    // Cleared so that the check below proves the second call set the error itself.
    h.conn->fError = FtpNoErr;
    EXPECT_EQ(h.conn->PutDataFromTmp(5), -1);  // no upload buffer
    EXPECT_EQ(h.conn->fError, FtpMemErr);
}

TEST(DataConnection, ASendErrorReadsTheReplyAndFails) {
    ScriptedFtpPeer peer;
    peer.Send("220 ready").Expect("NOOP").Send("451 write failed").Start();
    Harness h;
    ConnectTo(h, peer);
    // Gives the peer a command to answer with 451, so that a reply is on its way when the transfer
    // is finished.
    ASSERT_GT(h.conn->SendCmd("NOOP", ""), 0);
    // Set by hand in place of a real failed send. The finish call must then still read the
    // server's reply, and its 451 turns the error into FtpReplyErr.
    h.conn->fError = FtpSendDataErr;
    EXPECT_FALSE(h.conn->FinishDataTransferCommand(false, 0, false));
    EXPECT_EQ(h.conn->fError, FtpReplyErr);
    EXPECT_PEER_OK(peer);
}

}  // namespace
