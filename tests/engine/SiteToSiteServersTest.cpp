// Site-to-site copies between the real servers, both ways, plain and with
// explicit TLS: a folder tree arrives identical, a move removes the sources
// only when every item arrived and nobody cancelled, the resume tables of
// both sides skip what an earlier run copied, a stop on either side ends
// both commands and leaves no partial file, and a source that fails part way
// fails the destination, which keeps nothing of the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "engine/SiteToSiteHarness.h"
#include "engine/TlsLayer.h"
#include "engine/TlsTestPki.h"
#include "platform/UserDefaults.h"
#include "services/NPrefs.h"
#include "support/FileBytes.h"
#include "support/PassiveRelay.h"
#include "support/ServerFolder.h"
#include "support/TestServers.h"
#include "support/WaitFor.h"

namespace {

namespace fs = std::filesystem;
using sitetest::CSitePairHarness;
using sitetest::PumpUntil;
using sitetest::Tree;
using transferlist::sitetosite::kHeaderMove;

constexpr std::size_t kBlock = sitetosite::CSiteEnd::kBlockSize;
constexpr std::size_t kDataSize = 2 * kBlock + 300 * 1024;  // two blocks and a part
constexpr std::size_t kBigSize = 24 * 1024 * 1024;
constexpr std::size_t kRelayedPerTick = 64 * 1024;  // a slow source: about 6 MB/s
// The source's data connection is cut in its second block: the destination has written one.
constexpr std::size_t kFailingSize = 3 * kBlock;
constexpr std::size_t kCutAfter = kBlock + kBlock / 2;

struct SRoute {
    const char* source;
    const char* destination;
    bool tls;
};

std::string RouteName(const SRoute& route) {
    std::string name = std::string(route.source) + "To" + route.destination + (route.tls ? "Tls" : "Plain");
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

const SRoute kPlainRoutes[] = {{"vsftpd", "pureftpd", false}, {"pureftpd", "vsftpd", false}};
const SRoute kAllRoutes[] = {{"vsftpd", "pureftpd", false}, {"pureftpd", "vsftpd", false},
                             {"vsftpd", "pureftpd", true}, {"pureftpd", "vsftpd", true}};

// The files in `folder` on the disk, names only.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class SiteToSiteFixture {
protected:
    // Both servers, a folder of the test's own on each and the source tree; false when skipped.
    void Prepare(const SRoute& route) {
        route_ = route;
        OSTREL_REQUIRE_SERVER(route.source);
        OSTREL_REQUIRE_SERVER(route.destination);
        sourceServer_ = *testsupport::FindTestServer(route.source);
        destinationServer_ = *testsupport::FindTestServer(route.destination);
        TlsSetAcceptanceStore(&store_);
        const std::string ca = testsupport::TestCaFile();
        if (!ca.empty()) {
            ASSERT_TRUE(TlsAddTrustedCAFile(ca));
        }
        from_.emplace(sourceServer_, "s2s-from");
        to_.emplace(destinationServer_, "s2s-to");
        ASSERT_TRUE(from_->ok()) << from_->error();
        ASSERT_TRUE(to_->ok()) << to_->error();
        ASSERT_TRUE(from_->writeFile("tree/a.txt", "hello\n"));
        ASSERT_TRUE(from_->writeFile("tree/empty", ""));
        ASSERT_TRUE(from_->writeFile("tree/data.bin", retrievetest::Pattern(kDataSize)));
        ASSERT_TRUE(from_->writeFile("tree/inner/deep.txt", "deep\n"));
    }
    void Release() { TlsSetAcceptanceStore(nullptr); }

    // Logs both clients in, into their folders; the source through `sourcePort` when given.
    void OpenBoth(int sourcePort = 0, int destinationPort = 0) {
        ASSERT_TRUE(h_.source.Open(sourceServer_, sourcePort ? sourcePort : sourceServer_.port, route_.tls,
                                   from_->remote()))
            << h_.source.transcript;
        ASSERT_TRUE(h_.destination.Open(destinationServer_, destinationPort ? destinationPort : destinationServer_.port,
                                        route_.tls, to_->remote()))
            << h_.destination.transcript;
    }
    // A list of the source folder's items, for the destination folder.
    std::unique_ptr<CFileInfoList> ListOf(const std::vector<std::string>& names, std::uint32_t bits = 0) {
        std::vector<std::unique_ptr<FileInfoClass>> entries;
        std::vector<const FileInfoClass*> items;
        for (const std::string& name : names) {
            entries.push_back(h_.source.Listed(name));
            if (!entries.back()) {
                ADD_FAILURE() << "the source does not list " << name;
                return nullptr;
            }
            items.push_back(entries.back().get());
        }
        return CSitePairHarness::List(to_->remote(), items, transferlist::sitetosite::kModeBinary, bits);
    }
    std::string Transcripts() {
        return "source:\n" + h_.source.transcript + "\ndestination:\n" + h_.destination.transcript;
    }

    SRoute route_{};
    testsupport::TestServer sourceServer_;
    testsupport::TestServer destinationServer_;
    std::optional<testsupport::ServerFolder> from_;
    std::optional<testsupport::ServerFolder> to_;
    tlstest::TempDir dir_;
    plat::UserDefaults store_{dir_.Path() + "/Defaults.plist"};
    CSitePairHarness h_;
};

// ---- Copies and moves on every route

class SiteToSiteServersTest : public SiteToSiteFixture, public ::testing::TestWithParam<SRoute> {
protected:
    void SetUp() override {
        Prepare(GetParam());
        if (!HasFatalFailure() && !IsSkipped()) OpenBoth();
    }
    void TearDown() override { Release(); }
};

TEST_P(SiteToSiteServersTest, FolderTreeArrivesIdentical) {
    auto list = ListOf({"tree"});
    ASSERT_TRUE(list);
    ASSERT_TRUE(h_.Copy(*list)) << Transcripts();
    EXPECT_EQ(h_.destination.Result().error, FtpNoErr) << Transcripts();
    EXPECT_EQ(h_.source.Result().error, FtpNoErr) << Transcripts();
    const auto want = Tree(from_->local("tree"));
    EXPECT_EQ(want.size(), 5u);
    EXPECT_TRUE(Tree(to_->local("tree")) == want) << Transcripts();
    ASSERT_TRUE(fs::is_regular_file(to_->local("tree/empty")));
    EXPECT_EQ(fs::file_size(to_->local("tree/empty")), 0u);
    // The job's bytes: every byte of the tree, on both sides.
    const double total = 6 + kDataSize + 5;
    EXPECT_EQ(h_.destination.Result().jobBytes, total);
    EXPECT_EQ(h_.source.Result().jobBytes, total);
}

TEST_P(SiteToSiteServersTest, MoveRemovesTheSourcesOnceEverythingArrived) {
    const auto want = Tree(from_->local("tree"));
    auto list = ListOf({"tree"}, kHeaderMove);
    ASSERT_TRUE(list);
    ASSERT_TRUE(h_.Copy(*list)) << Transcripts();
    EXPECT_EQ(h_.destination.Result().error, FtpNoErr) << Transcripts();
    EXPECT_EQ(h_.source.Result().error, FtpNoErr) << Transcripts();
    EXPECT_TRUE(Tree(to_->local("tree")) == want) << Transcripts();
    EXPECT_FALSE(fs::exists(from_->local("tree"))) << Transcripts();
}

INSTANTIATE_TEST_SUITE_P(Routes, SiteToSiteServersTest, ::testing::ValuesIn(kAllRoutes),
                         [](const ::testing::TestParamInfo<SRoute>& info) { return RouteName(info.param); });

// ---- Text mode

class SiteToSiteTextTest : public SiteToSiteFixture, public ::testing::TestWithParam<SRoute> {
protected:
    void SetUp() override {
        Prepare(GetParam());
        if (!HasFatalFailure() && !IsSkipped()) OpenBoth();
    }
    void TearDown() override { Release(); }
};

// Both sides speak text for the file, and the file arrives in its text form on the wire: pure-ftpd
// sends its line ends as CR LF, vsftpd (without its ASCII options) sends and stores the bytes as
// they are, and pure-ftpd stores CR LF as LF.
TEST_P(SiteToSiteTextTest, TextModeSendsTextOnBothSides) {
    auto entry = h_.source.Listed("tree");
    ASSERT_TRUE(entry);
    auto list = CSitePairHarness::List(to_->remote(), {entry.get()}, transferlist::sitetosite::kModeText);
    ASSERT_TRUE(h_.Copy(*list)) << Transcripts();
    EXPECT_EQ(h_.destination.Result().error, FtpNoErr) << Transcripts();
    const bool crlfOnTheWire = std::string(GetParam().source) == "pureftpd";
    const bool storedAsSent = std::string(GetParam().destination) == "vsftpd";
    EXPECT_EQ(retrievetest::ReadFile(to_->local("tree/a.txt")), crlfOnTheWire && storedAsSent ? "hello\r\n" : "hello\n");
    EXPECT_NE(h_.source.transcript.find("TYPE A"), std::string::npos) << Transcripts();
    EXPECT_NE(h_.destination.transcript.find("TYPE A"), std::string::npos) << Transcripts();
    EXPECT_EQ(h_.destination.transcript.find("TYPE I"), std::string::npos) << Transcripts();
}

// In automatic mode, without the preference that sends text as bytes between Unix servers, a
// file the source reads as text changes its length on the way: a shorter file of its name at the
// destination is asked about without Resume, and the resume answer the queue gives anyway sends
// it whole, so no text is joined onto bytes counted another way.
TEST_P(SiteToSiteTextTest, AutomaticModeOffersNoResumeForAFileSentAsText) {
    NPrefs prefs(store_);
    prefs.SetOptTextFiles(false);
    ASSERT_TRUE(to_->writeFile("tree/a.txt", "hel"));
    auto entry = h_.source.Listed("tree");
    ASSERT_TRUE(entry);
    auto list = CSitePairHarness::List(to_->remote(), {entry.get()}, transferlist::sitetosite::kModeAuto);
    h_.destination.answers[FtpFileExistErr] = {kAnswerResume};
    ASSERT_TRUE(h_.Copy(*list)) << Transcripts();
    EXPECT_EQ(h_.destination.Result().error, FtpNoErr) << Transcripts();
    std::vector<bool> offered;
    for (const sitetest::SAsked& asked : h_.destination.asked)
        if (asked.code == FtpFileExistErr) offered.push_back((asked.mask & question::kButtonResume) != 0);
    EXPECT_EQ(offered, std::vector<bool>{false}) << Transcripts();
    EXPECT_EQ(h_.destination.transcript.find("REST "), std::string::npos) << Transcripts();
    const bool crlfOnTheWire = std::string(GetParam().source) == "pureftpd";
    const bool storedAsSent = std::string(GetParam().destination) == "vsftpd";
    EXPECT_EQ(retrievetest::ReadFile(to_->local("tree/a.txt")), crlfOnTheWire && storedAsSent ? "hello\r\n" : "hello\n");
}

INSTANTIATE_TEST_SUITE_P(Routes, SiteToSiteTextTest, ::testing::ValuesIn(kPlainRoutes),
                         [](const ::testing::TestParamInfo<SRoute>& info) { return RouteName(info.param); });

// ---- A move that keeps its sources

struct SKeptCase {
    const char* what;
    // Sets the case up: an unreadable source file, or a file the destination has already.
    std::function<void(testsupport::ServerFolder& from, testsupport::ServerFolder& to)> arrange;
    int question;     // the destination's question
    unsigned answer;  // and its answer
};

const SKeptCase kKeptCases[] = {
    {"UnreadableSourceFileGoneOnPast",
     [](testsupport::ServerFolder& from, testsupport::ServerFolder&) {
         fs::permissions(from.local("tree/a.txt"), fs::perms::none);
     },
     FtpFileReadErr, kAnswerYes},
    {"ExistingFileSkipped",
     [](testsupport::ServerFolder&, testsupport::ServerFolder& to) { ASSERT_TRUE(to.writeFile("tree/data.bin", "older")); },
     FtpFileExistErr, kAnswerNo},
    {"ExistingFileCancelled",
     [](testsupport::ServerFolder&, testsupport::ServerFolder& to) { ASSERT_TRUE(to.writeFile("tree/data.bin", "older")); },
     FtpFileExistErr, kAnswerCancel},
};

class SiteToSiteMoveKeepsTest : public SiteToSiteFixture,
                                public ::testing::TestWithParam<std::tuple<SRoute, SKeptCase>> {
protected:
    void SetUp() override {
        Prepare(std::get<0>(GetParam()));
        if (!HasFatalFailure() && !IsSkipped()) OpenBoth();
    }
    void TearDown() override { Release(); }
};

TEST_P(SiteToSiteMoveKeepsTest, EverySourceStays) {
    const SKeptCase& c = std::get<1>(GetParam());
    c.arrange(*from_, *to_);
    const auto before = FilesIn(from_->local("tree"));
    auto list = ListOf({"tree"}, kHeaderMove);
    ASSERT_TRUE(list);
    h_.destination.answers[c.question] = {c.answer};
    ASSERT_TRUE(h_.Copy(*list)) << Transcripts();
    EXPECT_TRUE(h_.destination.WasAsked(c.question)) << Transcripts();
    EXPECT_EQ(FilesIn(from_->local("tree")), before) << Transcripts();
    EXPECT_TRUE(fs::exists(from_->local("tree/inner/deep.txt")));
}

INSTANTIATE_TEST_SUITE_P(Cases, SiteToSiteMoveKeepsTest,
                         ::testing::Combine(::testing::ValuesIn(kPlainRoutes), ::testing::ValuesIn(kKeptCases)),
                         [](const auto& info) {
                             return RouteName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).what;
                         });

// ---- The check at the end of a file

// The source lists a file whose server then sends fewer bytes and confirms them: the
// destination keeps no short copy under the file's name, and the copy is no success.
TEST_P(SiteToSiteServersTest, AFileShorterThanItsSourceAnnouncedLeavesNoCopy) {
    ASSERT_TRUE(from_->writeFile("top.bin", retrievetest::Pattern(kDataSize)));
    auto list = ListOf({"top.bin", "tree"});
    ASSERT_TRUE(list);
    // Changed on the source's disk after the listing: its server now sends half, and confirms it.
    fs::resize_file(from_->local("top.bin"), kDataSize / 2);
    h_.destination.answers[FtpRecvDataErr] = {kAnswerYes};  // go on past it
    ASSERT_TRUE(h_.Copy(*list)) << Transcripts();
    EXPECT_TRUE(h_.destination.WasAsked(FtpRecvDataErr)) << Transcripts();
    EXPECT_EQ(h_.destination.Result().error, FtpRecvDataErr) << Transcripts();
    EXPECT_FALSE(fs::exists(to_->local("top.bin"))) << Transcripts();
    // The rest arrived.
    EXPECT_EQ(retrievetest::ReadFile(to_->local("tree/inner/deep.txt")), "deep\n");
}

// ---- The resume tables

class SiteToSiteResumeTest : public SiteToSiteFixture, public ::testing::TestWithParam<SRoute> {
protected:
    void SetUp() override {
        Prepare(GetParam());
        // Queue clients keep their tables from one run to the next.
        h_.source.client->SetQueueClient(true);
        h_.destination.client->SetQueueClient(true);
        if (!HasFatalFailure() && !IsSkipped()) OpenBoth();
    }
    void TearDown() override { Release(); }
};

// The source's table holds one file as copied, the destination's another: both are left out and counted.
TEST_P(SiteToSiteResumeTest, FilesRecordedAsDoneAreSkippedAndCounted) {
    h_.source.rows->rows.emplace_back(from_->remote("tree/a.txt"), ResumeTableService::kDone);
    h_.destination.rows->rows.emplace_back(to_->remote("tree/data.bin"), ResumeTableService::kDone);
    auto list = ListOf({"tree"});
    ASSERT_TRUE(list);
    ASSERT_TRUE(h_.Copy(*list)) << Transcripts();
    EXPECT_EQ(h_.destination.Result().error, FtpNoErr) << Transcripts();
    EXPECT_EQ(h_.source.Result().error, FtpNoErr) << Transcripts();
    EXPECT_FALSE(fs::exists(to_->local("tree/a.txt")));
    EXPECT_FALSE(fs::exists(to_->local("tree/data.bin")));
    EXPECT_TRUE(fs::is_regular_file(to_->local("tree/empty")));
    EXPECT_EQ(retrievetest::ReadFile(to_->local("tree/inner/deep.txt")), "deep\n");
    const double total = 6 + kDataSize + 5;
    EXPECT_EQ(h_.destination.Result().jobBytes, total);
    EXPECT_EQ(h_.source.Result().jobBytes, total);
    // What was copied now is recorded on both sides.
    EXPECT_EQ(h_.source.rows->Find(from_->remote("tree/empty")), ResumeTableService::kDone);
    EXPECT_EQ(h_.destination.rows->Find(to_->remote("tree/empty")), ResumeTableService::kDone);
}

// The destination holds the first part of a file: a resume answer continues it at its end. Both
// servers are told where (REST), the file ends byte-identical and only the rest went across.
TEST_P(SiteToSiteResumeTest, AResumedFileGoesOnAtTheOffsetAndEndsIdentical) {
    const std::string whole = retrievetest::ReadFile(from_->local("tree/data.bin"));
    ASSERT_EQ(whole.size(), kDataSize);
    constexpr std::size_t kHeld = kBlock + 12345;  // more than a block: the first block read already starts late
    ASSERT_TRUE(to_->writeFile("tree/data.bin", whole.substr(0, kHeld)));
    auto list = ListOf({"tree"});
    ASSERT_TRUE(list);
    h_.destination.answers[FtpFileExistErr] = {kAnswerResume};
    const unsigned long long sentBefore = h_.destination.Result().uploadBytes;
    ASSERT_TRUE(h_.Copy(*list)) << Transcripts();
    EXPECT_EQ(h_.destination.Result().error, FtpNoErr) << Transcripts();
    EXPECT_EQ(h_.source.Result().error, FtpNoErr) << Transcripts();
    EXPECT_TRUE(h_.destination.WasAsked(FtpFileExistErr)) << Transcripts();
    EXPECT_TRUE(retrievetest::ReadFile(to_->local("tree/data.bin")) == whole) << Transcripts();
    EXPECT_TRUE(Tree(to_->local("tree")) == Tree(from_->local("tree"))) << Transcripts();
    const std::string rest = "REST " + std::to_string(kHeld);
    EXPECT_NE(h_.source.transcript.find(rest), std::string::npos) << Transcripts();
    EXPECT_NE(h_.destination.transcript.find(rest), std::string::npos) << Transcripts();
    // The other files whole (6 + 5 + 0 bytes) and the rest of this one.
    EXPECT_EQ(h_.destination.Result().uploadBytes - sentBefore, 6 + 5 + (kDataSize - kHeld)) << Transcripts();
    // The job counts the part held as copied.
    EXPECT_EQ(h_.destination.Result().jobBytes, 6 + kDataSize + 5);
}

INSTANTIATE_TEST_SUITE_P(Routes, SiteToSiteResumeTest, ::testing::ValuesIn(kPlainRoutes),
                         [](const ::testing::TestParamInfo<SRoute>& info) { return RouteName(info.param); });

// A source whose server refuses to restart (REST answered 502), in front of the real one.
class SiteToSiteSourceWithoutRestTest : public SiteToSiteFixture, public ::testing::TestWithParam<SRoute> {
protected:
    void SetUp() override { Prepare(GetParam()); }
    void TearDown() override { Release(); }
};

// A resume answer against that source sends the file whole, the user told so, and the next file's
// question no longer offers a resume: both copies end identical, nothing silently goes astray.
TEST_P(SiteToSiteSourceWithoutRestTest, AResumeAnswerSendsTheFileWholeAndSaysSo) {
    const std::string one = retrievetest::Pattern(kBlock + 4000, 3);
    const std::string two = retrievetest::Pattern(50000, 5);
    ASSERT_TRUE(from_->writeFile("one.bin", one));
    ASSERT_TRUE(from_->writeFile("two.bin", two));
    ASSERT_TRUE(to_->writeFile("one.bin", one.substr(0, kBlock / 2)));
    ASSERT_TRUE(to_->writeFile("two.bin", two.substr(0, 20000)));
    testsupport::PassiveRelay relay(sourceServer_.port, kBlock);
    relay.RefuseRestart(true);
    ASSERT_NO_FATAL_FAILURE(OpenBoth(relay.Port()));
    auto list = ListOf({"one.bin", "two.bin"});
    ASSERT_TRUE(list);
    h_.destination.answers[FtpFileExistErr] = {kAnswerResume, kAnswerResume};
    ASSERT_TRUE(h_.Copy(*list)) << Transcripts();
    EXPECT_EQ(h_.destination.Result().error, FtpNoErr) << Transcripts();
    EXPECT_EQ(h_.source.Result().error, FtpNoErr) << Transcripts();
    EXPECT_TRUE(retrievetest::ReadFile(to_->local("one.bin")) == one) << Transcripts();
    EXPECT_TRUE(retrievetest::ReadFile(to_->local("two.bin")) == two) << Transcripts();
    EXPECT_EQ(relay.RestartsRefused(), 1) << Transcripts();
    // The first question could not know yet; its resume went whole, with a word in the transcript.
    const std::string told = "the whole file is sent again";
    const std::size_t at = h_.destination.transcript.find(told);
    EXPECT_NE(at, std::string::npos) << Transcripts();
    EXPECT_EQ(h_.destination.transcript.find(told, at + 1), std::string::npos) << Transcripts();
    // The second knew: no resume button that could not act.
    std::vector<bool> offered;
    for (const sitetest::SAsked& asked : h_.destination.asked)
        if (asked.code == FtpFileExistErr) offered.push_back((asked.mask & question::kButtonResume) != 0);
    EXPECT_EQ(offered, (std::vector<bool>{true, false})) << Transcripts();
}

INSTANTIATE_TEST_SUITE_P(Routes, SiteToSiteSourceWithoutRestTest, ::testing::ValuesIn(kPlainRoutes),
                         [](const ::testing::TestParamInfo<SRoute>& info) { return RouteName(info.param); });

// ---- Stops and failures part way, with a relay in front of the source

enum class ESide { kSource, kDestination };

class SiteToSiteStopTest : public SiteToSiteFixture,
                           public ::testing::TestWithParam<std::tuple<SRoute, ESide>> {
protected:
    void SetUp() override { Prepare(std::get<0>(GetParam())); }
    void TearDown() override { Release(); }
};

TEST_P(SiteToSiteStopTest, StopOnEitherSideEndsBothAndLeavesNoPartialFile) {
    ASSERT_TRUE(from_->writeFile("big.bin", retrievetest::Pattern(kBigSize, 7)));
    testsupport::PassiveRelay relay(sourceServer_.port, kRelayedPerTick);
    ASSERT_NO_FATAL_FAILURE(OpenBoth(relay.Port()));
    auto list = ListOf({"big.bin"});
    ASSERT_TRUE(list);
    ASSERT_TRUE(h_.Start(*list));
    // Part of the file has arrived at the destination, beside the name it takes once whole.
    const std::string part = retrievetest::PartOf(to_->local("big.bin"));
    const auto arriving = [&] {
        std::error_code error;
        return fs::exists(part) && fs::file_size(part, error) > 0;
    };
    ASSERT_TRUE(PumpUntil(arriving)) << Transcripts();
    ASSERT_FALSE(h_.destination.Ended());
    sitetest::CSide& stopped = std::get<1>(GetParam()) == ESide::kSource ? h_.source : h_.destination;
    (void)stopped.client->AbortTransmission();
    ASSERT_TRUE(h_.AwaitBoth(testsupport::kGenerousSeconds)) << Transcripts();
    EXPECT_EQ(h_.destination.Result().error, FtpUserErr) << Transcripts();
    EXPECT_EQ(h_.source.Result().error, FtpUserErr) << Transcripts();
    EXPECT_TRUE(FilesIn(to_->local()).empty()) << Transcripts();
    EXPECT_EQ(fs::file_size(from_->local("big.bin")), kBigSize);
    // Nobody was asked about a stop.
    EXPECT_FALSE(h_.destination.WasAsked(FtpFileReadErr));
}

INSTANTIATE_TEST_SUITE_P(Sides, SiteToSiteStopTest,
                         ::testing::Combine(::testing::ValuesIn(kPlainRoutes),
                                            ::testing::Values(ESide::kSource, ESide::kDestination)),
                         [](const auto& info) {
                             return RouteName(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) == ESide::kSource ? "_StopSource" : "_StopDestination");
                         });

enum class EFailure { kDataCut, kUnreadable };

class SiteToSiteSourceFailureTest : public SiteToSiteFixture,
                                    public ::testing::TestWithParam<std::tuple<SRoute, EFailure>> {
protected:
    void SetUp() override { Prepare(std::get<0>(GetParam())); }
    void TearDown() override { Release(); }
};

TEST_P(SiteToSiteSourceFailureTest, FailsTheDestinationWhichKeepsNothingOfTheFile) {
    ASSERT_TRUE(from_->writeFile("big.bin", retrievetest::Pattern(kFailingSize, 3)));
    testsupport::PassiveRelay relay(sourceServer_.port, 1024 * 1024);
    if (std::get<1>(GetParam()) == EFailure::kDataCut)
        relay.CutDataAfter(kCutAfter);
    else
        fs::permissions(from_->local("big.bin"), fs::perms::none);
    ASSERT_NO_FATAL_FAILURE(OpenBoth(relay.Port()));
    auto list = ListOf({"big.bin"});
    ASSERT_TRUE(list);
    ASSERT_TRUE(h_.Copy(*list)) << Transcripts();
    if (std::get<1>(GetParam()) == EFailure::kDataCut) {
        EXPECT_EQ(relay.DataConnectionsCut(), 1);
        // Part of the file was written there before the source failed.
        EXPECT_NE(h_.destination.transcript.find("STOR " + PartName("big.bin")), std::string::npos) << Transcripts();
    } else {
        // A file the source cannot open is never started there.
        EXPECT_EQ(h_.destination.transcript.find("STOR " + PartName("big.bin")), std::string::npos) << Transcripts();
    }
    EXPECT_TRUE(h_.destination.WasAsked(FtpFileReadErr)) << Transcripts();
    // Going on past the file does not make it copied: the command fails with the read error.
    EXPECT_EQ(h_.destination.Result().error, FtpFileReadErr) << Transcripts();
    EXPECT_NE(h_.source.Result().error, FtpNoErr) << Transcripts();
    EXPECT_TRUE(FilesIn(to_->local()).empty()) << Transcripts();
}

// The destination's data connection is cut in the first file's second block, the user goes
// on: that file is given up and deleted there, and not one of its bytes, sent or still on
// the way, turns up in the next file, which arrives whole.
class SiteToSiteDestinationCutTest : public SiteToSiteFixture, public ::testing::TestWithParam<SRoute> {
protected:
    void SetUp() override { Prepare(GetParam()); }
    void TearDown() override { Release(); }
};

TEST_P(SiteToSiteDestinationCutTest, TheNextFileArrivesWholeWithNothingOfTheOneGivenUp) {
    const std::string cut = retrievetest::Pattern(kFailingSize, 5);
    const std::string whole = retrievetest::Pattern(kDataSize, 9);
    ASSERT_TRUE(from_->writeFile("a-cut.bin", cut));
    ASSERT_TRUE(from_->writeFile("b-whole.bin", whole));
    testsupport::PassiveRelay relay(destinationServer_.port, 1024 * 1024);
    relay.CutUploadAfter(kCutAfter);
    ASSERT_NO_FATAL_FAILURE(OpenBoth(0, relay.Port()));
    auto list = ListOf({"a-cut.bin", "b-whole.bin"});
    ASSERT_TRUE(list);
    ASSERT_TRUE(h_.Copy(*list)) << Transcripts();
    EXPECT_EQ(relay.DataConnectionsCut(), 1);
    EXPECT_TRUE(h_.destination.WasAsked(FtpSendDataErr)) << Transcripts();
    // Going on past the file does not make it copied.
    EXPECT_EQ(h_.destination.Result().error, FtpSendDataErr) << Transcripts();
    EXPECT_EQ(FilesIn(to_->local()), std::vector<std::string>{"b-whole.bin"}) << Transcripts();
    const std::string arrived = testsupport::ReadFileBytes(to_->local("b-whole.bin"));
    EXPECT_EQ(arrived.size(), whole.size());
    EXPECT_TRUE(arrived == whole) << "the next file differs";
    EXPECT_EQ(fs::file_size(from_->local("a-cut.bin")), kFailingSize);
}

INSTANTIATE_TEST_SUITE_P(Routes, SiteToSiteDestinationCutTest, ::testing::ValuesIn(kPlainRoutes),
                         [](const ::testing::TestParamInfo<SRoute>& info) { return RouteName(info.param); });

INSTANTIATE_TEST_SUITE_P(Failures, SiteToSiteSourceFailureTest,
                         ::testing::Combine(::testing::ValuesIn(kPlainRoutes),
                                            ::testing::Values(EFailure::kDataCut, EFailure::kUnreadable)),
                         [](const auto& info) {
                             return RouteName(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) == EFailure::kDataCut ? "_DataCut" : "_Unreadable");
                         });

}  // namespace
