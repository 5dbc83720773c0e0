// What WebDAV users meet on real servers (Apache mod_dav with Basic, Digest
// and https, and the npm server), driven through enginectl as a reviewer
// drives it: folders made twice, folders removed with what they hold, names
// taken by a rename, error pages that must not reach a local file, and the
// certificate question.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "protocols/ProtocolTable.h"
#include "engine/EnginectlRun.h"
#include "engine/EngineAccess.h"
#include "engine/FtpErrors.h"
#include "support/CommandParams.h"

namespace {

namespace fs = std::filesystem;
using enginectltest::Describe;
using enginectltest::RunEnginectl;
using enginectltest::TempFolder;
using rules::ProtocolSession;
using rules::SProtocolRow;

std::vector<SProtocolRow> DavRows() {
    std::vector<SProtocolRow> rows;
    for (const SProtocolRow& row : rules::Protocols())
        if (row.name.rfind("dav", 0) == 0) rows.push_back(row);
    return rows;
}

std::string ReadWhole(const std::string& path) { return enginectltest::ReadWhole(path); }

class WebDavServers : public ::testing::TestWithParam<SProtocolRow> {
protected:
    void SetUp() override {
        RULES_REQUIRE_SERVER(GetParam());
        session_ = std::make_unique<ProtocolSession>(GetParam());
        ASSERT_TRUE(session_->ok()) << session_->error();
    }
    rules::RemoteFolder& folder() { return session_->folder(); }
    std::string Url() const { return session_->Url() + "/"; }
    std::unique_ptr<ProtocolSession> session_;
};

// Bytes no two places of which repeat in a way a wrong offset would hide.
std::string PatternBytes(std::size_t count) {
    std::string bytes(count, '\0');
    std::uint32_t state = 2463534242u;
    for (char& c : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        c = static_cast<char>(state);
    }
    return bytes;
}

TEST_P(WebDavServers, A20MiBFileGoesUpAndComesBackByteIdentical) {
    constexpr std::size_t kBytes = 20u * 1024 * 1024;
    TempFolder local;
    const std::string bytes = PatternBytes(kBytes);
    std::ofstream(local.File("big.bin"), std::ios::binary) << bytes;
    const auto put = RunEnginectl({Url(), "put", local.File("big.bin"), session_->Path()});
    ASSERT_EQ(put.status, 0) << Describe(put);
    EXPECT_TRUE(ReadWhole(folder().local("big.bin")) == bytes) << "the server's copy differs";
    TempFolder back;
    const auto got = RunEnginectl({Url(), "get", "big.bin", back.Path()});
    ASSERT_EQ(got.status, 0) << Describe(got);
    EXPECT_TRUE(ReadWhole(back.File("big.bin")) == bytes) << "the downloaded copy differs";
}

TEST_P(WebDavServers, AFolderMadeTwiceGivesTheFolderExistsError) {
    const auto first = RunEnginectl({Url(), "mkdir", "made"});
    ASSERT_EQ(first.status, 0) << Describe(first);
    EXPECT_TRUE(fs::is_directory(folder().local("made")));
    const auto second = RunEnginectl({Url(), "mkdir", "made"});
    EXPECT_EQ(second.status, FtpDirExistErr) << Describe(second);
}

TEST_P(WebDavServers, AFolderIsRemovedWithEverythingInIt) {
    ASSERT_TRUE(folder().makeFolder("tree/inner"));
    ASSERT_TRUE(folder().writeFile("tree/a.txt", "a"));
    ASSERT_TRUE(folder().writeFile("tree/inner/b.txt", "b"));
    const auto removed = RunEnginectl({Url(), "rm", "tree"});
    ASSERT_EQ(removed.status, 0) << Describe(removed);
    EXPECT_FALSE(fs::exists(folder().local("tree")));
}

TEST_P(WebDavServers, ARenameOntoATakenNameAsksAndReplacesItOnYes) {
    ASSERT_TRUE(folder().writeFile("old.txt", "the new bytes"));
    ASSERT_TRUE(folder().writeFile("taken.txt", "the old bytes"));
    const auto cancelled = RunEnginectl({"--answer", "FtpFileExistErr=2", Url(), "rename", "old.txt", "taken.txt"});
    EXPECT_EQ(cancelled.status, FtpFileExistErr) << Describe(cancelled);
    EXPECT_NE(cancelled.err.find("question FtpFileExistErr"), std::string::npos) << Describe(cancelled);
    EXPECT_EQ(ReadWhole(folder().local("taken.txt")), "the old bytes");
    const auto renamed = RunEnginectl({"--answer", "FtpFileExistErr=1", Url(), "rename", "old.txt", "taken.txt"});
    ASSERT_EQ(renamed.status, 0) << Describe(renamed);
    EXPECT_EQ(ReadWhole(folder().local("taken.txt")), "the new bytes");
    EXPECT_FALSE(fs::exists(folder().local("old.txt")));
    // The server's refusal is the run's outcome, never a success.
    const auto missing = RunEnginectl({Url(), "rename", "old.txt", "other.txt"});
    EXPECT_EQ(missing.status, FtpReplyErr) << Describe(missing);
    EXPECT_FALSE(fs::exists(folder().local("other.txt")));
}

// Moving "a.txt" into "into", where a file of that name is: the server refuses the
// move onto it, the user is asked, and yes replaces it, skip keeps both, and
// An answer code that no button of the question gives.
constexpr int kAnswerOfNoButton = 32;

// Cancel ends the move as the user's choice: no error, nothing replaced.
TEST_P(WebDavServers, AMoveOntoATakenNameAsksAndReplacesItOnYes) {
    ASSERT_TRUE(session_->Open()) << session_->h().TranscriptText();
    struct {
        retrievetest::SAnswer answer;
        const char* left;      // what "into/a.txt" holds afterwards
        bool sourceRemains;
        bool done = true;      // the command ends as done
    } cases[] = {{{kAnswerNo, ""}, "the old bytes", true},
                 {{kAnswerYes, ""}, "the new bytes", false},
                 {{kAnswerCancel, ""}, "the old bytes", true},
                 // An answer no button gives replaces nothing, and the move is not done.
                 {{kAnswerOfNoButton, ""}, "the old bytes", true, false}};
    ASSERT_TRUE(folder().makeFolder("into"));
    for (const auto& c : cases) {
        ASSERT_TRUE(folder().writeFile("into/a.txt", "the old bytes"));
        ASSERT_TRUE(folder().writeFile("a.txt", "the new bytes"));
        auto& h = session_->h();
        h.asked.clear();
        h.answers = {c.answer};
        CFileInfoList list;
        list.Add(new FileInfoClass(session_->Path("into").c_str(), 0, kFileAttrFolder,
                                   static_cast<const plat::UTCDateTime*>(nullptr), nullptr, nullptr, "drwxr-xr-x"));
        list.Add(new FileInfoClass(retrievetest::DownloadHarness::File("a.txt", 13)));
        bool moved = false;
        h.Run([&] {
            testsupport::LoadList(*h.client, cmdMoveFiles, list);
            // As DoCommand marks it: the client asks only for a move the user started.
            EngineAccess::Cmd(*h.client).current.Set(cmdMoveFiles);
            moved = h.client->MoveFiles();
            EngineAccess::Cmd(*h.client).current.Set(cmdNone);
        });
        EXPECT_EQ(moved, c.done) << h.TranscriptText();
        EXPECT_EQ(h.client->fError, FtpNoErr) << h.TranscriptText();
        EXPECT_EQ(h.AskedCodes(), std::vector<int>{FtpFileExistErr}) << c.left;
        EXPECT_EQ(ReadWhole(folder().local("into/a.txt")), c.left);
        EXPECT_EQ(fs::exists(folder().local("a.txt")), c.sourceRemains) << c.left;
    }
}

TEST_P(WebDavServers, AMissingFileLeavesTheLocalFileOfItsNameUntouched) {
    TempFolder local;
    const std::string mine = local.File("absent.txt");
    std::ofstream(mine) << "the user's own bytes";
    const auto got = RunEnginectl({"--answer", "FtpFileExistErr=1", Url(), "get", "absent.txt", local.Path()});
    EXPECT_NE(got.status, 0) << Describe(got);
    EXPECT_EQ(ReadWhole(mine), "the user's own bytes");
}

INSTANTIATE_TEST_SUITE_P(Dav, WebDavServers, ::testing::ValuesIn(DavRows()), rules::RowName);

// The session cookie Apache sets on the Basic server comes back with the
// requests that change the server, as "Cookie" and nothing else.
TEST(WebDavCookie, MkcolAndDeleteSendTheSessionCookie) {
    OSTREL_REQUIRE_SERVER("davbasic");
    const testsupport::TestServer server = *testsupport::FindTestServer("davbasic");
    const std::string log = server.log;
    ASSERT_FALSE(log.empty()) << "the Basic server names no request log";
    testsupport::ServerFolder folder(server, "davcookie");
    ASSERT_TRUE(folder.ok()) << folder.error();
    const std::string url = "dav://" + server.user + ":" + server.password + "@127.0.0.1:" +
                            std::to_string(server.port) + "/dav" + folder.remote() + "/";
    ASSERT_EQ(RunEnginectl({url, "mkdir", "crumb"}).status, 0);
    ASSERT_EQ(RunEnginectl({url, "rm", "crumb"}).status, 0);
    const std::string text = ReadWhole(log);
    for (const char* method : {"MKCOL ", "DELETE "}) {
        const std::string request = method + std::string("/dav") + folder.remote() + "/crumb";
        const std::size_t at = text.find(request);
        ASSERT_NE(at, std::string::npos) << request;
        const std::string line = text.substr(at, text.find('\n', at) - at);
        EXPECT_NE(line.find("cookie=\"ostrel-session=5\""), std::string::npos) << line;
    }
}

// A certificate nothing vouches for is asked about: refused, the run ends with
// the refusal; accepted, the listing comes.
TEST(WebDavCertificate, AnUntrustedCertificateIsAskedAbout) {
    OSTREL_REQUIRE_SERVER("davuntrusted");
    const testsupport::TestServer server = *testsupport::FindTestServer("davuntrusted");
    const std::string url = "davs://" + server.user + ":" + server.password + "@127.0.0.1:" +
                            std::to_string(server.port) + "/dav/";
    const auto refused = RunEnginectl({"--answer", "MsgTLSUntrusted=2", url, "list"});
    EXPECT_EQ(refused.status, FtpTlsNotTrusted) << Describe(refused);
    EXPECT_NE(refused.err.find("question MsgTLSUntrusted"), std::string::npos) << Describe(refused);
    EXPECT_EQ(refused.out.find("readme.txt"), std::string::npos);
    const auto accepted = RunEnginectl({"--answer", "MsgTLSUntrusted=1", url, "list"});
    EXPECT_EQ(accepted.status, 0) << Describe(accepted);
    EXPECT_NE(accepted.out.find("readme.txt"), std::string::npos) << Describe(accepted);
}

}  // namespace
