// What each protocol's session does with the commands that FTP words as SITE commands (owner and
// group, the default-permission mask): FTP sends them; every other session answers in its own
// way and never writes an FTP command line. Each test runs for every row of the protocol table.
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

INSTANTIATE_TEST_SUITE_P(Protocols, SessionCommands, ::testing::ValuesIn(rules::Protocols()), rules::RowName);

}  // namespace
