// What each protocol's session does with the commands that FTP words as SITE commands (owner and
// group, the default-permission mask) and with what only FTP keeps on its connection (the
// transfer type, the listing's command line): FTP sends them; every other session answers in its
// own way and never writes an FTP command line. Each test runs for every row of the protocol table.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "ProtocolTable.h"
#include "engine/FtpErrors.h"
#include "support/CommandParams.h"

namespace {

using rules::ProtocolSession;
using rules::SProtocolRow;

bool SpeaksFtp(const SProtocolRow& row) { return row.name.rfind("ftp", 0) == 0; }
bool IsWebDav(const SProtocolRow& row) { return row.name.rfind("dav", 0) == 0; }

class SessionCommands : public rules::OpenSessionTest {};

TEST_P(SessionCommands, AnOwnerChangeGoesOutOnlyInTheSessionsOwnWords) {
    ProtocolSession& r = s();
    ASSERT_TRUE(r.folder().writeFile("owned.txt", "mine"));
    bool changed = true;
    r.h().Run([&] {
        // The owner text carries the recursion flag first; "-" leaves the group as it is.
        ASSERT_TRUE(testsupport::LoadTexts(r.client(), cmdChangeOwner, "owned.txt", "Nnobody", "-"));
        changed = r.client().ChangeOG();
    });
    const std::string transcript = r.h().TranscriptText();
    if (SpeaksFtp(GetParam())) {
        EXPECT_NE(transcript.find("SITE CHOWN nobody owned.txt"), std::string::npos) << transcript;
        EXPECT_EQ(transcript.find("SITE CHGRP"), std::string::npos) << transcript;
        return;
    }
    EXPECT_EQ(transcript.find("SITE "), std::string::npos) << transcript;
    // A plain refusal, never a command on a control connection it lacks.
    EXPECT_FALSE(changed);
    EXPECT_EQ(r.client().fError, FtpNotOffered);
    EXPECT_TRUE(r.folder().exists("owned.txt"));
}

// A location that keeps no modes refuses a mode change rather than report it done.
TEST_P(SessionCommands, AModeChangeWhereNoModesAreKeptIsRefused) {
    if (!IsWebDav(GetParam())) GTEST_SKIP() << "this location keeps modes or answers in its own words";
    ProtocolSession& r = s();
    ASSERT_TRUE(r.folder().writeFile("moded.txt", "mine"));
    bool changed = true;
    r.h().Run([&] { changed = r.client().ChangeMode("moded.txt", "640"); });
    EXPECT_FALSE(changed);
    EXPECT_EQ(r.client().fError, FtpNotOffered);
    EXPECT_TRUE(r.folder().exists("moded.txt"));
}

TEST_P(SessionCommands, TheDefaultMaskIsRememberedAndSentOnlyOverFtp) {
    ProtocolSession& r = s();
    bool set = false;
    r.h().Run([&] {
        ASSERT_TRUE(testsupport::LoadText(r.client(), cmdDefPerm, "022"));
        set = r.client().DefPerm();
    });
    const std::string transcript = r.h().TranscriptText();
    EXPECT_EQ(r.client().Umask(), 022);
    if (SpeaksFtp(GetParam())) {
        EXPECT_NE(transcript.find("SITE UMASK 022"), std::string::npos) << transcript;
        return;
    }
    EXPECT_TRUE(set) << r.client().fError;
    EXPECT_EQ(r.client().fError, FtpNoErr);
    EXPECT_EQ(transcript.find("SITE "), std::string::npos) << transcript;
}

// The whole round of what a pane does on a server, owner and mask included: only an FTP session
// writes FTP command lines.
TEST_P(SessionCommands, OnlyAnFtpSessionWritesFtpCommandLines) {
    ProtocolSession& r = s();
    const std::string local = r.h().local + "/round.txt";
    retrievetest::WriteFile(local, "round trip");
    ASSERT_TRUE(r.Put({local}, r.Path())) << r.client().fError;
    const std::optional<FileInfoClass> listed = r.Listed("round.txt");
    ASSERT_TRUE(listed.has_value());
    std::filesystem::remove(local);
    ASSERT_TRUE(r.Get({*listed})) << r.client().fError;
    r.h().Run([&] {
        (void)r.client().Mkd("made");
        (void)r.client().RenameItem("round.txt", "renamed.txt", false);
        (void)r.client().ChangeMode("renamed.txt", "640");
        if (testsupport::LoadTexts(r.client(), cmdChangeOwner, "renamed.txt", "Nnobody", "nogroup"))
            (void)r.client().ChangeOG();
        if (testsupport::LoadText(r.client(), cmdDefPerm, "022")) (void)r.client().DefPerm();
        (void)r.client().Dele("renamed.txt");
        (void)r.client().Rmd("made");
    });
    if (SpeaksFtp(GetParam()))
        EXPECT_GT(r.client().CommandLinesSent(), 0u);
    else
        EXPECT_EQ(r.client().CommandLinesSent(), 0u) << r.h().TranscriptText();
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
    return count;
}

// FTP keeps the type it sent in force on its connection and sends it again only once it was
// forgotten (a synchronisation's next pass forgets it); another session has no type to send.
TEST_P(SessionCommands, AForgottenTransferTypeIsSentAgainOnlyOverFtp) {
    ProtocolSession& r = s();
    ASSERT_TRUE(r.folder().writeFile("typed.bin", "bytes"));
    const std::optional<FileInfoClass> listed = r.Listed("typed.bin");
    ASSERT_TRUE(listed.has_value());
    const std::string local = r.h().local + "/typed.bin";
    ASSERT_TRUE(r.Get({*listed})) << r.client().fError;
    const std::size_t first = Count(r.h().TranscriptText(), "TYPE I");
    std::filesystem::remove(local);
    ASSERT_TRUE(r.Get({*listed})) << r.client().fError;
    const std::size_t kept = Count(r.h().TranscriptText(), "TYPE I");
    std::filesystem::remove(local);
    r.client().ForgetTransferType();
    ASSERT_TRUE(r.Get({*listed})) << r.client().fError;
    EXPECT_EQ(retrievetest::ReadFile(local), "bytes");
    const std::size_t again = Count(r.h().TranscriptText(), "TYPE I");
    if (SpeaksFtp(GetParam())) {
        EXPECT_EQ(kept, first) << r.h().TranscriptText();
        EXPECT_EQ(again, first + 1) << r.h().TranscriptText();
        return;
    }
    EXPECT_EQ(again, 0u) << r.h().TranscriptText();
    EXPECT_EQ(r.client().CommandLinesSent(), 0u) << r.h().TranscriptText();
}

// Only FTP names its listings with a command line, and only FTP over protected data may ask a
// failed listing again (in clear): a session without either never goes back into the folder.
TEST_P(SessionCommands, OnlyAnFtpSessionNamesItsListingsAndAsksThemAgainInClear) {
    ProtocolSession& r = s();
    const char* command = r.client().ListingCommand();
    bool reentered = false;
    bool again = true;
    r.h().Run([&] {
        again = r.client().ReadyToListAgain([&] {
            reentered = true;
            return true;
        });
    });
    // None of the table's FTP rows protects its data.
    EXPECT_FALSE(again);
    EXPECT_FALSE(reentered);
    if (SpeaksFtp(GetParam())) {
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(std::string(command).rfind("LIST", 0), 0u) << command;
        return;
    }
    EXPECT_EQ(command, nullptr) << command;
}

// What a session tells the shared walks of what it just did and of its server, in its own
// terms: the folder an FTP server made is the one its reply names (vsftpd names the whole path),
// every other session made the folder it was asked for; only an FTP server (until it turns SITE
// CHMOD down) takes the modes an upload gives its files afterwards; no test server greets as one
// end of a computer-to-computer copy.
TEST_P(SessionCommands, WhatTheSharedWalksAskTheSessionIsAnsweredInItsOwnTerms) {
    ProtocolSession& r = s();
    bool made = false;
    XString reported;
    r.h().Run([&] {
        made = r.client().Mkd("made");
        reported = r.client().MadeFolderName("made");
    });
    ASSERT_TRUE(made) << r.client().fError << r.h().TranscriptText();
    const bool ftp = SpeaksFtp(GetParam());
    EXPECT_EQ(reported.str(), ftp ? r.Path("made") : std::string("made")) << r.h().TranscriptText();
    EXPECT_EQ(r.client().ModesFollowUploads(), ftp);
    EXPECT_FALSE(r.client().ComputerToComputer());
    EXPECT_FALSE(r.client().LastResult()->computerToComputer);
}

INSTANTIATE_TEST_SUITE_P(Protocols, SessionCommands, ::testing::ValuesIn(rules::Protocols()), rules::RowName);

}  // namespace
