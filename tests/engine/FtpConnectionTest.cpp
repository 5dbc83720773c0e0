// The control connection against the scripted peer: command bytes, replies,
// the transcript, the limits and the error texts.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <string>
#include <vector>

#include "core/CString.h"
#include "engine/FtpConnection.h"
#include "engine/FtpTestHarness.h"
#include "platform/StringTable.h"
#include "support/ScriptedFtpPeer.h"

using ftptest::Harness;

namespace {

// Connects and reads the peer's greeting.
void ConnectTo(Harness& h, ScriptedFtpPeer& peer) {
    // An ASSERT in a helper returns from the helper only, so after a failure here the calling test
    // still runs on.
    ASSERT_TRUE(h.conn->Connect("127.0.0.1", nullptr, peer.Port(), -1, nullptr)) << h.conn->fError;
    // Connect leaves the greeting unread. Unless it is read here, the first command's reply wait
    // would meet the 220 line first.
    ASSERT_TRUE(h.conn->FinishControlCommand()) << h.conn->fError;
}

// The password handed to SendCmd, and the line the peer must then receive. An empty password still
// gives "PASS " with its trailing space.
struct PassCase {
    const char* password;
    const char* line;
};

TEST(FtpControl, UserAndPassGoOutExactlyAndThePasswordStaysOutOfTheTranscript) {
    const PassCase cases[] = {{"", "PASS "}, {"secret", "PASS secret"}};
    for (const PassCase& c : cases) {
        ScriptedFtpPeer peer;
        peer.Send("220 ready").Expect("USER x").Send("331 password").Expect(c.line).Send("230 in").Start();
        Harness h;
        ConnectTo(h, peer);
        ASSERT_GT(h.conn->SendCmd("USER", "x"), 0);
        ASSERT_EQ(h.conn->GetCommandReply(0), 1);
        ASSERT_GT(h.conn->SendCmd("PASS", c.password), 0);
        ASSERT_EQ(h.conn->GetCommandReply(0), 1);
        EXPECT_EQ(h.conn->fReply.Code(), 230);
        EXPECT_PEER_OK(peer);
        // The peer's raw lines are compared whole, line ends included, so an extra or missing byte
        // in either command shows up.
        EXPECT_EQ(peer.Lines(), (std::vector<std::string>{"USER x\r\n", std::string(c.line) + "\r\n"}));
        // The leading control byte is the style byte of the message. The mask is the same eight
        // asterisks for an empty password as for one of six letters, so it doesn't give the length
        // away either.
        EXPECT_TRUE(h.TranscriptHas("\x04PASS ********\r")) << c.password;
        EXPECT_TRUE(h.TranscriptHas("\x04USER x\r"));
        // An empty string is found at position 0 of any text, so the search makes sense only for a
        // real password.
        if (*c.password) {
            EXPECT_EQ(h.TranscriptText().find(c.password), std::string::npos);
        }
    }
}

TEST(FtpControl, ACommandOf1001CharactersIsRefusedWith43) {
    // The limit counts the verb, the space and the argument, but not the line end: 4 for STOR, 1
    // for the space, and kMaxCommandLength - 5 for the argument make exactly the limit. The "b"
    // added below goes one over.
    const std::string fits(ZIziConnection::kMaxCommandLength - 1 - 4, 'a');
    ScriptedFtpPeer peer;
    peer.Send("220 ready").Expect("STOR " + fits).Send("200 ok").Start();
    Harness h;
    ConnectTo(h, peer);
    EXPECT_EQ(h.conn->SendCmd("STOR", (fits + "b").c_str()), 0);
    EXPECT_EQ(h.conn->fError, FtpCmdTooLong);
    // The refusal leaves its code in fError. It is cleared here so that the command that fits
    // starts without an error.
    h.conn->fError = FtpNoErr;
    EXPECT_GT(h.conn->SendCmd("STOR", fits.c_str()), 0);
    EXPECT_TRUE(h.conn->FinishControlCommand());
    EXPECT_PEER_OK(peer);
}

// A line break inside an argument would end the command early, and the server would take the rest
// as a command of its own, here "DELE victim". A lone line feed or carriage return counts as a
// line break too.
TEST(FtpControl, AnArgumentWithALineBreakIsNeverSent) {
    const char* const arguments[] = {"a\r\nDELE victim", "a\nb", "a\rb"};
    ScriptedFtpPeer peer;
    peer.Send("220 ready").Expect("NOOP").Send("200 ok").Start();
    Harness h;
    ConnectTo(h, peer);
    for (const char* argument : arguments) {
        // Cleared in each round, so the check below proves that this argument set the error and
        // not the one before it.
        h.conn->fError = FtpNoErr;
        EXPECT_EQ(h.conn->SendCmd("RETR", argument), 0) << argument;
        EXPECT_EQ(h.conn->fError, FtpSendErr);
    }
    // The literal is split because C is a hex digit: written in one piece, "\x07C" would be the
    // single character 0x7C.
    EXPECT_TRUE(h.TranscriptHas("\x07" "Command not sent: it contains a line break.\r"));
    // The stream is clean: the next command is the first line the server sees.
    ASSERT_GT(h.conn->SendCmd("NOOP", ""), 0);
    EXPECT_TRUE(h.conn->FinishControlCommand());
    EXPECT_PEER_OK(peer);
}

TEST(FtpControl, AMultiLineGreetingIsAssembled) {
    ScriptedFtpPeer peer;
    // Only a line that starts with the opening code and a space ends the reply. The lines between
    // come close in different ways: another code with a space, the right code with a hyphen, and
    // the right code behind a leading blank.
    peer.Send("220-Welcome\n230 not the end\n220-still\n 220 indented\n220 ready").Start();
    Harness h;
    ConnectTo(h, peer);
    EXPECT_EQ(h.conn->fReply.Code(), 220);
    const std::string text = h.conn->fReply.Message();
    // Only the first line loses its code and hyphen. The later lines keep theirs, and each line
    // ends in a bare line feed.
    EXPECT_EQ(text, "Welcome\n230 not the end\n220-still\n 220 indented\n220 ready\n");
    EXPECT_PEER_OK(peer);
}

TEST(FtpControl, AMultiLineReplyArrivingInPiecesIsAssembled) {
    ScriptedFtpPeer peer;
    // The cuts fall inside the CR LF pair, with a pause between the two bytes, and inside the
    // closing line just after its code. Neither may produce an extra line or end the reply early.
    peer.SendRaw("220-first\r").Delay(ScriptedFtpPeer::Millis{50}).SendRaw("\n220").SendRaw(" done\r\n").Start();
    Harness h;
    ConnectTo(h, peer);
    EXPECT_STREQ(h.conn->fReply.Message(), "first\n220 done\n");
    EXPECT_PEER_OK(peer);
}

TEST(FtpControl, Reply421GivesTheClosedError) {
    ScriptedFtpPeer peer;
    peer.Send("220 ready").Expect("NOOP").Send("421 Too many users").Start();
    Harness h;
    ConnectTo(h, peer);
    ASSERT_GT(h.conn->SendCmd("NOOP", ""), 0);
    // A 421 is a complete reply, but it announces that the server is closing the connection, so
    // the wait reports a closed connection instead of the 1 for a reply.
    EXPECT_EQ(h.conn->GetReply(0), ZIziConnection::kWaitClosed);
    EXPECT_EQ(h.conn->fError, FtpClosedErr);
    EXPECT_PEER_OK(peer);
}

TEST(FtpControl, AClosedConnectionGivesTheClosedErrorNotSuccess) {
    ScriptedFtpPeer peer;
    peer.Send("220 ready").Expect("NOOP").Close().Start();
    Harness h;
    ConnectTo(h, peer);
    ASSERT_GT(h.conn->SendCmd("NOOP", ""), 0);
    EXPECT_FALSE(h.conn->FinishControlCommand());
    EXPECT_EQ(h.conn->fError, FtpClosedErr);
    EXPECT_PEER_OK(peer);
}

// The replies the peer sends in answer to a single NOOP, and the code that must be left in fReply
// once the stale ones are skipped.
struct StaleCase {
    const char* replies;
    int finalCode;
};

// End replies of an earlier transfer or abort can still be in the stream when the next command
// goes out. Taking one as the answer would shift every later reply by one. The second case has two
// in a row, 426 and 226, so skipping just one isn't enough.
TEST(FtpControl, AStaleEndReplyBeforeTheNextReplyIsSkipped) {
    const StaleCase cases[] = {
        {"226 Transfer complete\n200 NOOP ok", 200},
        {"426 aborted\n226 ABOR ok\n200 NOOP ok", 200},
        {"500 no command to abort\n200 NOOP ok", 200},
    };
    for (const StaleCase& c : cases) {
        ScriptedFtpPeer peer;
        peer.Send("220 ready").Expect("NOOP").Send(c.replies).Start();
        Harness h;
        ConnectTo(h, peer);
        ASSERT_GT(h.conn->SendCmd("NOOP", ""), 0);
        EXPECT_TRUE(h.conn->FinishControlCommand()) << c.replies;
        EXPECT_EQ(h.conn->fReply.Code(), c.finalCode) << c.replies;
        EXPECT_PEER_OK(peer);
    }
}

TEST(FtpControl, ARefusedCommandGivesTheReplyErrorWithTheServersText) {
    ScriptedFtpPeer peer;
    peer.Send("220 ready").Expect("CWD /x").Send("550 No such folder").Start();
    Harness h;
    ConnectTo(h, peer);
    ASSERT_GT(h.conn->SendCmd("CWD", "/x"), 0);
    EXPECT_FALSE(h.conn->FinishControlCommand());
    EXPECT_EQ(h.conn->fError, FtpReplyErr);
    CString text;
    h.conn->ErrorName(text);
    // The error text is the server's own words without the code, while the transcript line below
    // keeps the 550.
    EXPECT_EQ(text.ToUTF8(), "No such folder");
    EXPECT_TRUE(h.TranscriptHas("\x07" "550 No such folder\r"));
    EXPECT_PEER_OK(peer);
}

TEST(FtpControl, ALongReplyLineKeepsItsStartAndTheLineAfterIt) {
    const std::string longText(ZIziConnection::kLineCapacity + 500, 'x');
    ScriptedFtpPeer peer;
    peer.Send("220 " + longText + "\n200 next").Start();
    Harness h;
    // ConnectTo isn't used here because it would read the greeting itself, and this test takes
    // both replies one by one with GetReply.
    ASSERT_TRUE(h.conn->Connect("127.0.0.1", nullptr, peer.Port(), -1, nullptr));
    ASSERT_EQ(h.conn->GetReply(0), 1);
    EXPECT_EQ(h.conn->fReply.Code(), 220);
    // What doesn't fit in the line buffer has to be dropped up to the line end. If the leftover
    // were read as a line of its own, this call wouldn't arrive at the 200.
    ASSERT_EQ(h.conn->GetReply(0), 1);
    EXPECT_EQ(h.conn->fReply.Code(), 200);
    EXPECT_PEER_OK(peer);
}

TEST(FtpControl, ASilentServerEndsTheReplyWaitAtTheLimitEvenWhileStopping) {
    for (bool stopping : {false, true}) {
        ScriptedFtpPeer peer;
        peer.Send("220 ready").Expect("NOOP").Delay(ScriptedFtpPeer::Millis{2500}).Start();
        Harness h;
        SFtpTimings timings = ftptest::FastTimings();
        // The peer stays silent for 2.5 seconds with the connection open, so a limit of 1 second
        // must end the wait before the peer does.
        timings.replyInactivityLimit = 1;
        h.conn->SetTimings(timings);
        ConnectTo(h, peer);
        ASSERT_GT(h.conn->SendCmd("NOOP", ""), 0);
        // Without SetAbandonOnStop, a stop request doesn't cut this wait short: the result is
        // still kWaitClosed from the limit, not kWaitStopped.
        if (stopping) h.conn->StopThread();
        EXPECT_EQ(h.conn->GetReply(0), ZIziConnection::kWaitClosed) << stopping;
        EXPECT_EQ(h.conn->fError, FtpClosedErr);
        EXPECT_TRUE(h.TranscriptHas("\x06No data received in last 1 seconds. Ostrel is disconnecting.\r"));
        h.conn->ResumeThread();
        peer.Finish();
    }
}

TEST(FtpControl, AStopRequestEndsAReplyWaitAtOnceWhileAbandoning) {
    ScriptedFtpPeer peer;
    peer.Send("220 ready").Expect("NOOP").Delay(ScriptedFtpPeer::Millis{2000}).Start();
    Harness h;
    ConnectTo(h, peer);
    ASSERT_GT(h.conn->SendCmd("NOOP", ""), 0);
    // With this set, the same stop request ends the wait with kWaitStopped and FtpUserErr, where
    // the silent server of the test above gives kWaitClosed and FtpClosedErr.
    h.conn->SetAbandonOnStop(true);
    h.conn->StopThread();
    EXPECT_EQ(h.conn->GetReply(0), ZIziConnection::kWaitStopped);
    EXPECT_EQ(h.conn->fError, FtpUserErr);
    h.conn->ResumeThread();
    peer.Finish();
}

// Replies that never end: lines without end, a line that never ends, a byte
// now and then. Each ends the wait at the reply limit (counted from the
// command) or at the reply's size bound, and cuts the connection off.
TEST(FtpControl, AReplyThatNeverEndsEndsTheWaitAtItsBounds) {
    using Millis = ScriptedFtpPeer::Millis;
    // The peer repeats the bytes at the given interval. The limit is in seconds, and the notice
    // tells which of the two bounds must have ended the wait.
    struct Case {
        const char* what;
        std::string bytes;
        Millis interval;
        double limit;
        const char* notice;
    };
    // The cases keep bare pointers into these two strings, so both must be declared before the
    // table and outlive it.
    const std::string tooLong = "\x06The server's reply is too long. Ostrel is disconnecting.\r";
    const std::string tooSlow = "\x06No complete reply in 1 seconds. Ostrel is disconnecting.\r";
    // The limits are chosen so that one bound alone can act. The slow cases get 1 second; a byte
    // every 10 ms never leaves a silent second, so only the total time can end that wait. The
    // floods get 60 seconds, so the size bound must come first.
    const Case cases[] = {
        {"endless multi-line reply", "200-more to come\r\n", Millis{5}, 1, tooSlow.c_str()},
        {"a byte every 10 ms", "2", Millis{10}, 1, tooSlow.c_str()},
        {"a flood of lines", "200-" + std::string(200, 'x') + "\r\n", Millis{0}, 60, tooLong.c_str()},
        {"a flood without a line end", std::string(4096, 'x'), Millis{0}, 60, tooLong.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedFtpPeer peer;
        peer.Send("220 ready").Expect("NOOP").SendForever(c.bytes, c.interval).Start();
        Harness h;
        SFtpTimings timings = ftptest::FastTimings();
        timings.replyInactivityLimit = c.limit;
        h.conn->SetTimings(timings);
        ConnectTo(h, peer);
        ASSERT_GT(h.conn->SendCmd("NOOP", ""), 0);
        EXPECT_FALSE(h.conn->FinishControlCommand());
        EXPECT_EQ(h.conn->fError, FtpClosedErr);
        EXPECT_TRUE(h.TranscriptHas(c.notice));
        EXPECT_PEER_OK(peer);  // the client cut the connection off
    }
}

// A stop request ends a reply wait even while bytes keep arriving.
TEST(FtpControl, AStopRequestEndsAReplyWaitWhileBytesKeepArriving) {
    for (const bool abandon : {true, false}) {
        ScriptedFtpPeer peer;
        peer.Send("220 ready").Expect("NOOP").SendForever("2", ScriptedFtpPeer::Millis{10}).Start();
        Harness h;
        SFtpTimings timings = ftptest::FastTimings();
        timings.replyInactivityLimit = 60;  // far off: only the stop can end the wait
        h.conn->SetTimings(timings);
        ConnectTo(h, peer);
        ASSERT_GT(h.conn->SendCmd("NOOP", ""), 0);
        h.conn->SetAbandonOnStop(abandon);
        h.conn->StopThread();
        // When not abandoning, the wait gets a nonzero argument, because GetReply(0) would go on
        // after a stop, as the silent server's test shows.
        EXPECT_EQ(h.conn->GetReply(abandon ? 0 : 3), ZIziConnection::kWaitStopped) << abandon;
        EXPECT_EQ(h.conn->fError, FtpUserErr);
        h.conn->ResumeThread();
        EXPECT_PEER_OK(peer);  // the half-read reply left the connection cut off
    }
}

TEST(FtpControl, DisconnectSendsQuitAndClosesBothSockets) {
    ScriptedFtpPeer peer;
    // The script makes the order part of the test: QUIT arrives, its reply goes out, and only then
    // does the peer look for the close.
    peer.Send("220 ready").Expect("QUIT").Send("221 bye").ExpectClosed().Start();
    Harness h;
    ConnectTo(h, peer);
    EXPECT_TRUE(h.conn->Connected().Get());
    EXPECT_TRUE(h.conn->Disconnect());
    EXPECT_FALSE(h.conn->Connected().Get());
    // A closed socket is marked with -1, also the data socket, which this test never opened.
    EXPECT_EQ(h.conn->fCtrlSocket, -1);
    EXPECT_EQ(h.conn->fDataSocket, -1);
    EXPECT_TRUE(h.TranscriptHas("\x04QUIT\r"));
    // The 221 in the transcript shows that the reply to QUIT was read before the socket was
    // closed. The literal is split because the digits would otherwise join the hex escape.
    EXPECT_TRUE(h.TranscriptHas("\x03" "221 bye\r"));
    EXPECT_TRUE(h.TranscriptHas("\x06" "Disconnected\r"));
    EXPECT_PEER_OK(peer);
}

TEST(FtpControl, ConnectTakesUserPasswordPathAndPortFromAURL) {
    ScriptedFtpPeer peer;
    peer.Send("220 ready").Start();
    Harness h;
    const std::string url = "ftp://ann:pw@127.0.0.1:" + std::to_string(peer.Port()) + "/pub/x";
    // The port argument is 0, so the connection can succeed only with the port from the URL.
    ASSERT_TRUE(h.conn->Connect(url.c_str(), nullptr, 0, -1, nullptr)) << h.conn->fError;
    EXPECT_EQ(h.conn->Address(), "127.0.0.1");
    EXPECT_EQ(h.conn->UserName(), "ann");
    EXPECT_EQ(h.conn->Password(), "pw");
    // The slash that separates host and path is not part of the stored path.
    EXPECT_EQ(h.conn->URLPath(), "pub/x");
    EXPECT_EQ(h.conn->fLocalAddress.s_addr, htonl(INADDR_LOOPBACK));
    const std::string connecting = "\x05" "Connecting 127.0.0.1 (127.0.0.1:" + std::to_string(peer.Port()) + ")\r";
    EXPECT_TRUE(h.TranscriptHas(connecting));
    EXPECT_TRUE(h.conn->FinishControlCommand());
    EXPECT_PEER_OK(peer);
}

TEST(FtpControl, AnUnknownHostGivesTheServerError) {
    Harness h;
    // The top-level name "invalid" is reserved and never resolves, so the failure comes from the
    // name lookup and not from a refused connection.
    EXPECT_FALSE(h.conn->Connect("no-such-host.invalid", nullptr, 21, -1, nullptr));
    EXPECT_EQ(h.conn->fError, FtpSrvErr);
    EXPECT_EQ(h.conn->fCtrlSocket, -1);
}

// The index goes in as the address to take and comes back as the next one to try, with 0 meaning
// there is none. A literal address ignores the 5 it is given.
TEST(FtpControl, InitSockAddrWalksTheAddressIndex) {
    Harness h;
    sockaddr_in address{};
    int index = 5;
    EXPECT_TRUE(h.conn->InitSockAddr(&address, "127.0.0.1", 21, &index));
    EXPECT_EQ(index, 0);  // a literal address has only itself
    EXPECT_EQ(address.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(address.sin_port, htons(21));
    index = 0;
    EXPECT_TRUE(h.conn->InitSockAddr(&address, "localhost", 21, &index));
    EXPECT_EQ(index, 0);  // one IPv4 address: no further one to try
    // An index past the end of the host's address list fails and is set back to 0.
    index = 7;
    EXPECT_FALSE(h.conn->InitSockAddr(&address, "localhost", 21, &index));
    EXPECT_EQ(index, 0);
}

// ---- Transcript

struct PieceCase {
    // The length counts the text alone, while the message sizes include the style byte at the
    // start of each piece.
    std::size_t length;
    std::vector<std::size_t> messageSizes;
};

// A message holds at most 1000 bytes, so 999 of text. A text of 1000 leaves one character over,
// which makes a second message of 2 bytes; 2500 splits into 999, 999 and 502, the last sent as
// 503.
TEST(FtpTranscript, ALongTextArrivesInPiecesEachStartingWithTheStyleByte) {
    const PieceCase cases[] = {
        {999, {1000}},
        {1000, {1000, 2}},
        {2500, {1000, 1000, 503}},
    };
    for (const PieceCase& c : cases) {
        Harness h;
        std::string text;
        // The repeating alphabet makes lost or swapped pieces visible in the joined text: the
        // second piece starts at offset 999, which is an "l" and not an "a".
        for (std::size_t i = 0; i < c.length; ++i) text += static_cast<char>('a' + i % 26);
        h.conn->SendToTranscript(text.c_str(), kRTFReply);
        const std::vector<std::string> messages = h.Transcript();
        ASSERT_EQ(messages.size(), c.messageSizes.size()) << c.length;
        std::string joined;
        for (std::size_t i = 0; i < messages.size(); ++i) {
            EXPECT_EQ(messages[i].size(), c.messageSizes[i]) << c.length;
            EXPECT_EQ(messages[i][0], static_cast<char>(kRTFReply));
            joined += messages[i].substr(1);
        }
        EXPECT_EQ(joined, text);
    }
}

TEST(FtpTranscript, TraceLevelsAndSegmentConnections) {
    struct Case {
        ETraceType level;
        bool segment;
        const char* expected;  // null: nothing sent
    };
    // A segment connection is silent even at kTraceAll. Only kTraceWithSegments lets its text
    // through, with the segment number put in front.
    const Case cases[] = {
        {kTraceNone, false, nullptr},
        {kTraceNoKeepAlive, false, "\x06hello"},
        {kTraceAll, true, nullptr},
        {kTraceWithSegments, true, "\x06<3> hello"},
    };
    for (const Case& c : cases) {
        Harness h;
        h.conn->SetSendToTranscript(c.level);
        h.conn->SetSegmentConnection(c.segment);
        h.conn->SetSegmentNumber(3);
        // The length of 5 cuts the text, so "hello" without the exclamation marks is expected.
        h.conn->SendToTranscript("hello!!", kRTFNotice, 5);
        const std::vector<std::string> messages = h.Transcript();
        if (!c.expected) {
            EXPECT_TRUE(messages.empty()) << c.level;
        } else {
            ASSERT_EQ(messages.size(), 1u) << c.level;
            EXPECT_EQ(messages[0], c.expected);
        }
    }
}

// ---- Error texts

TEST(FtpErrors, EveryErrorKeyHasAnEnglishText) {
    std::string error;
    auto table = plat::StringTable::Load(std::string(OSTREL_TEST_DATA_DIR) + "/../../resources/en.lproj/Localizable.strings",
                                         &error);
    ASSERT_TRUE(table) << error;
    for (int code = 0; code < kErrorKeyCount; ++code)
        EXPECT_NE(table->Find(ErrorKey(code)), nullptr) << code << " " << ErrorKey(code);
    // The archive jobs' codes beyond the table have texts of their own.
    for (int code : {FtpTlsNotTrusted, FtpEmptyFolder, FtpZipFailed, FtpZipNoRoom, FtpNotOffered})
        EXPECT_NE(table->Find(ErrorKey(code)), nullptr) << code << " " << ErrorKey(code);
    // Two pairs of neighbouring codes share a key, so a key alone doesn't tell which code it came
    // from.
    EXPECT_STREQ(ErrorKey(41), ErrorKey(42));
    EXPECT_STREQ(ErrorKey(53), ErrorKey(54));
    // The first code past the table and a negative one both get the unknown key instead of reading
    // outside the table.
    EXPECT_STREQ(ErrorKey(kErrorKeyCount), "FtpUnknownErr");
    EXPECT_STREQ(ErrorKey(-1), "FtpUnknownErr");
}

TEST(FtpErrors, ErrorNameFillsTheAddressAndFallsBackToUnknown) {
    Harness h;
    h.conn->SetAddress("ftp.example.org");
    h.conn->fError = FtpSrvErr;
    CString text;
    h.conn->ErrorName(text);
    EXPECT_NE(text.ToUTF8().find("ftp.example.org"), std::string::npos) << text.ToUTF8();
    // A percent sign left in the text would mean that a placeholder was not filled.
    EXPECT_EQ(text.ToUTF8().find('%'), std::string::npos);

    CString unknown, beyond;
    h.conn->fError = FtpUnknownErr;
    h.conn->ErrorName(unknown);
    h.conn->fError = static_cast<ZOvaError>(99);
    h.conn->ErrorName(beyond);
    EXPECT_EQ(beyond.ToUTF8(), unknown.ToUTF8());
    // The two texts would also be equal if both were just the bare key, so this makes sure real
    // words were found.
    EXPECT_NE(unknown.ToUTF8(), "FtpUnknownErr");
}

// A refusal without a reply text still has words: the text of its error,
// never an empty line beside the bare code.
TEST(FtpErrors, ARefusalWithoutAReplyTextGetsTheWordsOfItsError) {
    Harness h;
    // No connection was made, so there is no server text that ErrorName could show for this error.
    h.conn->fError = FtpReplyErr;
    CString text;
    h.conn->ErrorName(text);
    CString words;
    words.GetFromRes(ErrorKey(FtpReplyErr));
    // Without this check, two empty texts would pass the comparison below.
    EXPECT_FALSE(words.ToUTF8().empty());
    EXPECT_EQ(text.ToUTF8(), words.ToUTF8());
}

// A port nobody listens on: the text names the server, the port and the
// system's reason, so the user knows what to check.
TEST(FtpErrors, ARefusedConnectionNamesTheServerThePortAndTheReason) {
    int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(probe, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in the address is still 0, so the system picks a free one, and getsockname then
    // tells which it was.
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const unsigned short port = ntohs(address.sin_port);
    ::close(probe);  // bound, never listening: the port refuses
    Harness h;
    EXPECT_FALSE(h.conn->Connect("127.0.0.1", nullptr, port, -1, nullptr));
    EXPECT_EQ(h.conn->fError, FtpConnErr);
    CString text;
    h.conn->ErrorName(text);
    const std::string shown = text.ToUTF8();
    EXPECT_NE(shown.find("127.0.0.1 port " + std::to_string(port)), std::string::npos) << shown;
    // The system's reason has to survive until ErrorName is called, although the connection
    // attempt is already over by then.
    EXPECT_NE(shown.find(std::strerror(ECONNREFUSED)), std::string::npos) << shown;
    EXPECT_EQ(shown.find('%'), std::string::npos) << shown;
}

}  // namespace
