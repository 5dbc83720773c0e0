// enginectl get against the scripted peer: a file whose data connection
// ends before its size, answered "go on", still makes the driver exit with
// the file's error, never 0.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "engine/EnginectlRun.h"
#include "engine/FtpErrors.h"
#include "support/ScriptedFtpPeer.h"

namespace {

namespace fs = std::filesystem;
using namespace enginectltest;

TEST(EnginectlGet, AShortFileAnsweredGoOnExitsWithItsError) {
    char folder[] = "/tmp/enginectl-get.XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    // mkdtemp replaces the X's inside the array itself, so the path is copied only after the call
    // has succeeded.
    const std::string local = folder;
    const std::string bytes(1000, 'x');
    ScriptedFtpPeer peer;
    peer.Send("220 ready").Expect("USER u").Send("331 pw").Expect("PASS p").Send("230 in");
    peer.Expect("SYST").Send("215 UNIX Type: L8").Expect("PWD").Send("257 \"/\" is current");
    peer.Expect("FEAT").Send("211 no features");
    peer.Expect("PASV").OpenPasv().Expect("LIST").Send("150 listing")
        .SendData("-rw-r--r--   1 u        g        1000 Jan  1  2020 short.raw\r\n").CloseData().Send("226 done");
    peer.Expect("TYPE I").Send("200 binary");
    peer.Expect("SIZE short.raw").Send("213 1000");
    // The listing and the SIZE reply both promise 1000 bytes, but 400 come before the data
    // connection closes. The 226 that follows reports success, so the 600 missing bytes show in
    // the count alone.
    peer.Expect("PASV").OpenPasv().Expect("RETR short.raw").Send("150 opening").SendData(bytes.substr(0, 400))
        .CloseData().Send("226 done");
    peer.Expect("QUIT").Send("221 bye");
    peer.Start();
    // The value 1 has no question name before it, so it answers every question the run asks.
    const SRun run = RunEnginectl({"--answer", "1", "ftp://u:p@127.0.0.1:" + std::to_string(peer.Port()) + "/",
                                   "get", "short.raw", local});
    EXPECT_TRUE(peer.Finish()) << peer.Report();
    EXPECT_EQ(run.status, FtpRecvDataErr) << Describe(run);
    std::error_code ignored;
    // The checks since the folder was made are EXPECTs, so a failed one still reaches this
    // removal.
    fs::remove_all(local, ignored);
}

}  // namespace
