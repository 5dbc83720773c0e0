// Site-to-site copies between servers of different protocols, driven through
// enginectl fxp as a reviewer drives it: a folder tree (one file empty, one
// larger than a hand-over block) arrives identical on every pairing of FTP,
// SFTP, WebDAV and S3, and the copy never touches the local disk, where a
// download of the same tree writes every byte; a move removes the source tree
// once it arrived. A source whose data connection is cut part way fails the
// copy with the read error, no destination protocol keeps a part of the file
// nor loses the file it held, and a move keeps its source.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <map>
#include <string>

#include "engine/EnginectlRun.h"
#include "engine/FtpErrors.h"
#include "engine/RetrieveHarness.h"
#include "engine/SitePairing.h"
#include "engine/SiteToSiteHarness.h"
#include "protocols/ProtocolTable.h"
#include "protocols/s3/S3Hostile.h"
#include "protocols/s3/S3Peer.h"
#include "support/PassiveRelay.h"
#include "support/TestServers.h"

namespace {

using enginectltest::Describe;
using enginectltest::RunEnginectl;
using enginectltest::TempFolder;
using rules::ProtocolSession;
using rules::SProtocolRow;

// A file of more than one block, so the bytes pass the hand-over more than once.
constexpr std::size_t kDataSize = sitetosite::CSiteEnd::kBlockSize + 300 * 1024;

struct SPairing {
    const char* source;
    const char* destination;
};

// Each protocol on either side, and pairings without FTP at all.
const SPairing kPairings[] = {
    {"sftp", "ftp"},      {"ftp", "sftp"},     {"davbasic", "ftp"}, {"ftp", "davbasic"}, {"s3", "ftp"},
    {"ftp", "s3"},        {"sftp", "davbasic"}, {"davnode", "sftp"}, {"s3", "davdigest"}, {"davs", "s3"},
};

const SProtocolRow* RowNamed(const std::string& name) {
    for (const SProtocolRow& row : rules::Protocols())
        if (row.name == name) return &row;
    return nullptr;
}

// The files of a tree with their bytes; how a server shows folders differs (S3 keeps none).
std::map<std::string, std::string> FilesOf(const std::map<std::string, std::string>& tree) {
    std::map<std::string, std::string> files;
    for (const auto& [path, bytes] : tree)
        if (bytes != "<folder>") files[path] = bytes;
    return files;
}

// The bytes the children reaped so far wrote to storage.
long long ChildrenStorageWrites() {
    rusage usage{};
    (void)getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<long long>(usage.ru_oublock) * 512;
}

class SiteToSiteRules : public ::testing::TestWithParam<SPairing> {
protected:
    void SetUp() override {
        const SProtocolRow* source = RowNamed(GetParam().source);
        const SProtocolRow* destination = RowNamed(GetParam().destination);
        ASSERT_TRUE(source && destination);
        RULES_REQUIRE_SERVER(*source);
        RULES_REQUIRE_SERVER(*destination);
        from_ = std::make_unique<ProtocolSession>(*source);
        to_ = std::make_unique<ProtocolSession>(*destination);
        ASSERT_TRUE(from_->ok()) << from_->error();
        ASSERT_TRUE(to_->ok()) << to_->error();
        ASSERT_TRUE(from_->folder().writeFile("tree/a.txt", "hello\n"));
        ASSERT_TRUE(from_->folder().writeFile("tree/empty", ""));
        ASSERT_TRUE(from_->folder().writeFile("tree/sub/data.bin", retrievetest::Pattern(kDataSize)));
    }
    std::unique_ptr<ProtocolSession> from_;
    std::unique_ptr<ProtocolSession> to_;
};

TEST_P(SiteToSiteRules, AFolderTreeArrivesIdenticalWithoutTouchingTheLocalDisk) {
    TempFolder work;
    const std::string transcript = work.File("transcript");
    const long long before = ChildrenStorageWrites();
    const auto copied =
        RunEnginectl({"--transcript", transcript, "fxp", from_->Url(), to_->Url(), "tree", to_->Path()});
    const long long written = ChildrenStorageWrites() - before;
    ASSERT_EQ(copied.status, 0) << Describe(copied) << enginectltest::ReadWhole(transcript)
                                << enginectltest::ReadWhole(transcript + ".source");
    const auto want = FilesOf(from_->folder().tree("tree"));
    ASSERT_EQ(want.size(), 3u);
    EXPECT_TRUE(FilesOf(to_->folder().tree("tree")) == want);
    // The transcripts and the program's own small files are all it wrote; not one copy of the data.
    EXPECT_LT(written, static_cast<long long>(kDataSize / 4)) << "bytes written to the local disk";

    // The same tree downloaded writes every byte here: the measure sees a local copy.
    const long long beforeGet = ChildrenStorageWrites();
    const auto got = RunEnginectl({from_->Url(), "get", "tree", work.Path()});
    const long long gotWritten = ChildrenStorageWrites() - beforeGet;
    ASSERT_EQ(got.status, 0) << Describe(got);
    if (gotWritten < static_cast<long long>(kDataSize))
        GTEST_SKIP() << "this file system does not count the bytes a process writes (" << gotWritten << ")";
}

// A move over a file the destination holds: the tree arrives, the older file replaced, and only
// then the source tree goes.
TEST_P(SiteToSiteRules, AMoveReplacesWhatWasThereAndThenRemovesTheSourceTree) {
    ASSERT_TRUE(to_->folder().writeFile("tree/a.txt", "older\n"));
    const auto want = FilesOf(from_->folder().tree("tree"));
    ASSERT_EQ(want.size(), 3u);
    TempFolder work;
    const std::string transcript = work.File("transcript");
    const auto moved = RunEnginectl({"--transcript", transcript, "--answer", "FtpFileExistErr=1", "fxp", "--move",
                                     from_->Url(), to_->Url(), "tree", to_->Path()});
    ASSERT_EQ(moved.status, 0) << Describe(moved) << enginectltest::ReadWhole(transcript)
                               << enginectltest::ReadWhole(transcript + ".source");
    EXPECT_TRUE(FilesOf(to_->folder().tree("tree")) == want) << enginectltest::ReadWhole(transcript);
    EXPECT_FALSE(from_->folder().exists("tree")) << enginectltest::ReadWhole(transcript + ".source");
}

// ---- A source that fails part way

struct SCutCase {
    const char* destination;
    const char* began;    // the destination's transcript once it had begun the file
    const char* removed;  // and once it had taken the part away again
};

const SCutCase kCutCases[] = {{"sftp", "SSH2_FXP_WRITE", "SSH2_FXP_REMOVE"},
                              {"davbasic", "PUT ", "DELETE "},
                              {"davnode", "PUT ", "DELETE "},
                              {"s3", "PUT ", "DELETE "}};

class SiteToSiteCutSource : public ::testing::TestWithParam<SCutCase> {
protected:
    void SetUp() override {
        const SProtocolRow* source = RowNamed("ftp");
        const SProtocolRow* destination = RowNamed(GetParam().destination);
        ASSERT_TRUE(source && destination);
        RULES_REQUIRE_SERVER(*source);
        RULES_REQUIRE_SERVER(*destination);
        from_ = std::make_unique<ProtocolSession>(*source);
        to_ = std::make_unique<ProtocolSession>(*destination);
        ASSERT_TRUE(from_->ok()) << from_->error();
        ASSERT_TRUE(to_->ok()) << to_->error();
    }
    // Copies (or with `move` moves) big.bin from the source through a relay that stops its data
    // after one block and a half; the destination's transcript in `written`. `answers`:
    // enginectl's options before it.
    int CopyCutShort(const std::vector<std::string>& answers, std::string& written, bool move = false) {
        constexpr std::size_t kBlock = sitetosite::CSiteEnd::kBlockSize;
        EXPECT_TRUE(from_->folder().writeFile("big.bin", retrievetest::Pattern(3 * kBlock, 3)));
        const testsupport::TestServer vsftpd = from_->server();
        testsupport::PassiveRelay relay(vsftpd.port, 1024 * 1024);
        relay.CutDataAfter(kBlock + kBlock / 2);
        const std::string source = "ftp://" + vsftpd.user + ":" + vsftpd.password + "@127.0.0.1:" +
                                   std::to_string(relay.Port()) + rules::DiskOf(from_->folder()).remote();
        TempFolder work;
        const std::string transcript = work.File("transcript");
        std::vector<std::string> args{"--transcript", transcript};
        args.insert(args.end(), answers.begin(), answers.end());
        args.push_back("fxp");
        if (move) args.push_back("--move");
        args.insert(args.end(), {source, to_->Url(), "big.bin", to_->Path()});
        const auto copied = RunEnginectl(args);
        written = enginectltest::ReadWhole(transcript);
        EXPECT_EQ(relay.DataConnectionsCut(), 1);
        EXPECT_EQ(copied.status, FtpFileReadErr) << Describe(copied) << written;
        return copied.status;
    }
    std::unique_ptr<ProtocolSession> from_;
    std::unique_ptr<ProtocolSession> to_;
};

TEST_P(SiteToSiteCutSource, FailsWithTheReadErrorAndLeavesNoPartOfTheFile) {
    std::string written;
    // The question about the failed file is answered Cancel, enginectl's default.
    (void)CopyCutShort({}, written);
    const std::size_t began = written.find(GetParam().began);
    ASSERT_NE(began, std::string::npos) << written;
    EXPECT_NE(written.find(GetParam().removed, began), std::string::npos) << written;
    EXPECT_FALSE(to_->folder().exists("big.bin")) << written;
}

// Over a file the destination holds: the failed copy or move leaves that file as it was (the
// test's object store keeps what came of a PUT cut short, as a real one would not), and the
// move keeps its source.
TEST_P(SiteToSiteCutSource, AFailedReplaceKeepsTheFileThatWasThere) {
    for (const bool move : {false, true}) {
        SCOPED_TRACE(move ? "move" : "copy");
        ASSERT_TRUE(to_->folder().writeFile("big.bin", "the destination's own\n"));
        std::string written;
        (void)CopyCutShort({"--answer", "FtpFileExistErr=1"}, written, move);
        ASSERT_TRUE(to_->folder().exists("big.bin")) << written;
        const std::string held = to_->folder().tree("")["big.bin"];
        EXPECT_TRUE(held == "the destination's own\n") << held.size() << " bytes\n" << written;
        EXPECT_TRUE(from_->folder().exists("big.bin"));
    }
}

// A move onto an object store whose copy of the whole part onto the name is refused: the
// source stays, and the object under the name is never written over nor deleted.
TEST(SiteToSiteOntoObjects, AMoveWhoseCopyCannotTakeTheNameKeepsItsSourceAndTheObjectThere) {
    const SProtocolRow* ftp = RowNamed("ftp");
    ASSERT_TRUE(ftp);
    RULES_REQUIRE_SERVER(*ftp);
    ProtocolSession from(*ftp);
    ASSERT_TRUE(from.ok()) << from.error();
    ASSERT_TRUE(from.folder().writeFile("big.bin", retrievetest::Pattern(sitetosite::CSiteEnd::kBlockSize + 1000)));
    const std::string name = "/top/big.bin";
    auto log = std::make_shared<s3test::CRequestLog>();
    s3test::CS3Peer peer([log, name](s3test::CS3Peer&, const s3test::SHttpRequest& request, int socket) {
        const std::string copied = request.Header("x-amz-copy-source");
        log->Add(request.method + " " + request.path + (copied.empty() ? "" : " from " + copied));
        if (request.method == "PUT" && !copied.empty()) {
            (void)s3test::CS3Peer::Write(
                socket, s3test::ErrorAnswer("500 Internal Server Error", "InternalError", "Try again."));
            return false;
        }
        if (request.method == "PUT") {
            std::string body;
            if (!s3test::CS3Peer::ReadBody(socket, request, &body)) return false;
            return s3test::CS3Peer::Answer(socket, "200 OK", "", "");
        }
        if (request.method == "DELETE") return s3test::CS3Peer::Answer(socket, "204 No Content", "", "");
        if (request.path == "/")
            return s3test::CS3Peer::Answer(
                socket, "200 OK", "Content-Type: application/xml\r\n",
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ListAllMyBucketsResult><Owner><ID>o</ID>"
                "<DisplayName>o</DisplayName></Owner><Buckets><Bucket><Name>top</Name>"
                "<CreationDate>2021-03-01T12:00:00.000Z</CreationDate></Bucket></Buckets></ListAllMyBucketsResult>");
        if (request.path == "/top" || request.path == "/top/") {
            if (request.method != "GET") return s3test::CS3Peer::Answer(socket, "404 Not Found", "", "", true);
            return s3test::CS3Peer::Answer(
                socket, "200 OK", "Content-Type: application/xml\r\n",
                s3test::KeysListing(s3test::CS3Peer::QueryValue(request.query, "prefix"), {"big.bin"}));
        }
        if (request.path == name) return s3test::CS3Peer::Answer(socket, "200 OK", "", "old", request.method == "HEAD");
        return s3test::CS3Peer::Answer(socket, "404 Not Found", "", "", request.method == "HEAD");
    });
    TempFolder work;
    const std::string transcript = work.File("transcript");
    const std::string to = "s3+http://key:secret@127.0.0.1:" + std::to_string(peer.Port()) + "/top/";
    const auto moved = RunEnginectl({"--transcript", transcript, "--answer", "FtpFileExistErr=1", "fxp", "--move",
                                     from.Url(), to, "big.bin", "/top/"});
    const std::vector<std::string> lines = log->Lines();
    std::string asked;
    for (const std::string& line : lines) asked += line + "\n";
    EXPECT_NE(moved.status, 0) << Describe(moved) << asked;
    bool copyTried = false;
    for (const std::string& line : lines) {
        EXPECT_NE(line, "PUT " + name) << asked;
        EXPECT_NE(line, "DELETE " + name) << asked;
        if (line.rfind("PUT " + name + " from ", 0) == 0) copyTried = true;
    }
    EXPECT_TRUE(copyTried) << asked << enginectltest::ReadWhole(transcript);
    EXPECT_TRUE(from.folder().exists("big.bin")) << enginectltest::ReadWhole(transcript + ".source");
}

INSTANTIATE_TEST_SUITE_P(Destinations, SiteToSiteCutSource, ::testing::ValuesIn(kCutCases),
                         [](const ::testing::TestParamInfo<SCutCase>& info) {
                             return std::string(info.param.destination);
                         });

INSTANTIATE_TEST_SUITE_P(Pairings, SiteToSiteRules, ::testing::ValuesIn(kPairings),
                         [](const ::testing::TestParamInfo<SPairing>& info) {
                             return std::string(info.param.source) + "To" + info.param.destination;
                         });

// ---- A hidden name the destination holds

// A copy of enough items that the destination takes one listing of its folder asks about a name
// beginning with "." that the destination holds, though its server lists such names only when
// asked to: Skip keeps the destination's bytes, Replace takes the source's.
const SPairing kHiddenPairings[] = {{"ftp_pureftpd", "ftp"}, {"ftp", "ftp_pureftpd"}};

constexpr const char* kHiddenName = ".htaccess";
constexpr const char* kHeldHidden = "the destination's hidden bytes";
constexpr const char* kSourceHidden = "the source's hidden bytes";
// Enough items that the destination searches one listing, not a question per name.
constexpr int kListedItems = 9;

const SProtocolRow* ServerRowNamed(const std::string& name) {
    for (const SProtocolRow& row : rules::ProtocolsAndFtpServers())
        if (row.name == name) return &row;
    return nullptr;
}

class SiteToSiteHiddenNames : public ::testing::TestWithParam<SPairing> {
protected:
    void SetUp() override {
        source_ = ServerRowNamed(GetParam().source);
        destination_ = ServerRowNamed(GetParam().destination);
        ASSERT_TRUE(source_ && destination_);
        RULES_REQUIRE_SERVER(*source_);
        RULES_REQUIRE_SERVER(*destination_);
        from_ = std::make_unique<ProtocolSession>(*source_);
        to_ = std::make_unique<ProtocolSession>(*destination_);
        ASSERT_TRUE(from_->ok()) << from_->error();
        ASSERT_TRUE(to_->ok()) << to_->error();
    }
    const SProtocolRow* source_ = nullptr;
    const SProtocolRow* destination_ = nullptr;
    std::unique_ptr<ProtocolSession> from_;
    std::unique_ptr<ProtocolSession> to_;
};

TEST_P(SiteToSiteHiddenNames, ACopyOfManyItemsAsksAboutAHiddenNameTheDestinationHolds) {
    const struct {
        unsigned answer;
        const char* arrives;
    } cases[] = {{kAnswerNo, kHeldHidden}, {kAnswerYes, kSourceHidden}};
    const testsupport::TestServer sourceServer = *testsupport::FindTestServer(source_->server.c_str());
    const testsupport::TestServer destinationServer = *testsupport::FindTestServer(destination_->server.c_str());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        const std::string folder = "many" + std::to_string(c.answer);
        std::vector<std::string> names{kHiddenName};
        for (int i = 1; i < kListedItems; ++i) names.push_back("f" + std::to_string(i) + ".txt");
        for (const std::string& name : names)
            ASSERT_TRUE(from_->folder().writeFile(folder + "/" + name, name == kHiddenName ? kSourceHidden : name));
        ASSERT_TRUE(to_->folder().writeFile(folder + "/" + kHiddenName, kHeldHidden));
        sitetest::CSitePairHarness h;
        ASSERT_TRUE(h.source.Open(sourceServer, sourceServer.port, false, from_->Path(folder)) &&
                    h.destination.Open(destinationServer, destinationServer.port, false, to_->Path(folder)))
            << h.source.transcript << h.destination.transcript;
        // The source's items as its pane shows them: its own listing may leave the hidden one out.
        std::vector<FileInfoClass> entries;
        for (const std::string& name : names) {
            const std::string bytes = name == kHiddenName ? kSourceHidden : name;
            entries.push_back(retrievetest::DownloadHarness::File(name, bytes.size()));
        }
        std::vector<const FileInfoClass*> listed;
        for (const FileInfoClass& entry : entries) listed.push_back(&entry);
        auto list = sitetest::CSitePairHarness::List(to_->Path(folder), listed);
        h.destination.answers[FtpFileExistErr].push_back(c.answer);
        ASSERT_TRUE(h.Copy(*list)) << h.destination.transcript;
        EXPECT_EQ(h.destination.Result().error, FtpNoErr) << h.destination.transcript;
        const auto arrived = FilesOf(to_->folder().tree(folder));
        ASSERT_EQ(arrived.size(), names.size()) << h.destination.transcript;
        EXPECT_EQ(arrived.at(kHiddenName), c.arrives) << h.destination.transcript;
        EXPECT_EQ(arrived.at("f1.txt"), "f1.txt");
        const std::vector<int> asked = h.destination.AskedCodes();
        EXPECT_EQ(std::count(asked.begin(), asked.end(), FtpFileExistErr), 1) << h.destination.transcript;
    }
}

INSTANTIATE_TEST_SUITE_P(Pairings, SiteToSiteHiddenNames, ::testing::ValuesIn(kHiddenPairings),
                         [](const ::testing::TestParamInfo<SPairing>& info) {
                             return std::string(info.param.source) + "To" + info.param.destination;
                         });

}  // namespace
