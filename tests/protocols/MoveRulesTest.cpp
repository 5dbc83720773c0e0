// The move rule through one table of location pairs: an upload from the local
// disk to each protocol and a download from each to the local disk remove
// their sources once every item arrived, and a skipped item keeps its source
// (the upload tells its sources apart, so its other sources still go; the
// download's walk does not, so it keeps them all). Site to site between two
// FTP servers keeps the same rule in engine/SiteToSiteServersTest.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "ProtocolTable.h"
#include "engine/FtpErrors.h"
#include "engine/MoveRule.h"

namespace {

namespace fs = std::filesystem;
using retrievetest::DownloadHarness;
using retrievetest::ReadFile;
using rules::ProtocolSession;
using rules::SProtocolRow;

constexpr std::uint32_t kHeaderMove = 0x2;

enum class EWay { kUpload, kDownload };

struct SPair {
    const char* name;
    const char* protocol;
    EWay way;
};

const SPair kPairs[] = {
    {"LocalToFtp", "ftp", EWay::kUpload},      {"LocalToSftp", "sftp", EWay::kUpload},
    {"LocalToWebDav", "davbasic", EWay::kUpload}, {"LocalToS3", "s3", EWay::kUpload},
    {"FtpToLocal", "ftp", EWay::kDownload},    {"SftpToLocal", "sftp", EWay::kDownload},
};

const SProtocolRow* RowNamed(const std::string& name) {
    for (const SProtocolRow& row : rules::Protocols())
        if (row.name == name) return &row;
    return nullptr;
}

class MoveRules : public ::testing::TestWithParam<SPair> {
protected:
    void SetUp() override {
        const SProtocolRow* row = RowNamed(GetParam().protocol);
        ASSERT_TRUE(row);
        RULES_REQUIRE_SERVER(*row);
        session_ = std::make_unique<ProtocolSession>(*row);
        ASSERT_TRUE(session_->ok()) << session_->error();
        ASSERT_TRUE(session_->Open()) << session_->h().TranscriptText() << session_->client().fError;
    }

    bool Upload() const { return GetParam().way == EWay::kUpload; }

    // Two sources, a file and a folder, where the move starts.
    void MakeSources() {
        if (Upload()) {
            fs::create_directories(s().h().local + "/tree/inner");
            retrievetest::WriteFile(s().h().local + "/a.txt", "source a");
            retrievetest::WriteFile(s().h().local + "/tree/inner/b.txt", "source b");
        } else {
            ASSERT_TRUE(s().folder().writeFile("a.txt", "source a"));
            ASSERT_TRUE(s().folder().writeFile("tree/inner/b.txt", "source b"));
        }
    }
    // The destination holds "a.txt" already, with other bytes.
    void MakeExistingFile() {
        if (Upload()) ASSERT_TRUE(s().folder().writeFile("a.txt", "kept bytes"));
        else retrievetest::WriteFile(s().h().local + "/a.txt", "kept bytes");
    }
    bool Move() {
        if (Upload())
            return s().Put({s().h().local + "/a.txt", s().h().local + "/tree"}, s().Path(), kHeaderMove);
        return s().Get({DownloadHarness::File("a.txt", 8), DownloadHarness::Folder("tree")}, kHeaderMove);
    }
    bool SourceThere(const std::string& relative) {
        return Upload() ? fs::exists(s().h().local + "/" + relative) : s().folder().exists(relative);
    }
    std::string Arrived(const std::string& relative) {
        if (Upload()) {
            const auto tree = s().folder().tree("");
            const auto found = tree.find(relative);
            return found == tree.end() ? std::string("<missing>") : found->second;
        }
        return ReadFile(s().h().local + "/" + relative);
    }
    std::string Transcript() { return s().h().TranscriptText() + " error " + std::to_string(s().client().fError); }

    ProtocolSession& s() { return *session_; }
    std::unique_ptr<ProtocolSession> session_;
};

TEST_P(MoveRules, EverySourceGoesOnceEveryItemArrived) {
    MakeSources();
    ASSERT_TRUE(Move()) << Transcript();
    EXPECT_EQ(Arrived("a.txt"), "source a");
    EXPECT_EQ(Arrived("tree/inner/b.txt"), "source b");
    EXPECT_FALSE(SourceThere("a.txt")) << Transcript();
    EXPECT_FALSE(SourceThere("tree")) << Transcript();
    EXPECT_EQ(s().client().fError, FtpNoErr);
}

TEST_P(MoveRules, ASkippedItemKeepsItsSource) {
    MakeSources();
    MakeExistingFile();
    s().h().answersFor[FtpFileExistErr] = {kAnswerNo};
    ASSERT_TRUE(Move()) << Transcript();
    EXPECT_EQ(Arrived("a.txt"), "kept bytes");
    EXPECT_EQ(Arrived("tree/inner/b.txt"), "source b");
    EXPECT_TRUE(SourceThere("a.txt")) << "the skipped source was removed";
    // The upload removes the source that arrived whole; the download keeps its whole list.
    EXPECT_EQ(SourceThere("tree/inner/b.txt"), !Upload()) << Transcript();
}

INSTANTIATE_TEST_SUITE_P(Pairs, MoveRules, ::testing::ValuesIn(kPairs),
                         [](const ::testing::TestParamInfo<SPair>& info) { return std::string(info.param.name); });

// ---- The rule itself

struct SRuleCase {
    const char* what;
    moverule::SMoveEnd end;
    std::size_t sources;
    std::vector<std::size_t> entered;
    std::vector<std::size_t> marked;
    std::vector<std::size_t> removed;
};

const SRuleCase kRuleCases[] = {
    {"AllWhole", {true, false, FtpNoErr}, 3, {0, 1, 2}, {}, {0, 1, 2}},
    {"OneSkipped", {true, false, FtpNoErr}, 3, {0, 1, 2}, {1}, {0, 2}},
    {"OneNeverEntered", {true, false, FtpNoErr}, 3, {0, 2}, {}, {0, 2}},
    {"Cancelled", {true, true, FtpNoErr}, 2, {0, 1}, {}, {}},
    {"Failed", {true, false, FtpFileReadErr}, 2, {0, 1}, {}, {}},
    {"WalkNotEnded", {false, false, FtpNoErr}, 2, {0, 1}, {}, {}},
};

class MoveRuleTable : public ::testing::TestWithParam<SRuleCase> {};

TEST_P(MoveRuleTable, RemovesOnlyWholeSourcesOfAFinishedMove) {
    const SRuleCase& c = GetParam();
    moverule::CSourceMarks marks;
    marks.Reset(c.sources);
    for (const std::size_t source : c.entered) {
        marks.Enter(source);
        for (const std::size_t bad : c.marked)
            if (bad == source) marks.MarkRunning();
    }
    EXPECT_EQ(moverule::SourcesToRemove(c.end, marks), c.removed);
    EXPECT_EQ(moverule::RemovesEverySource(c.end, marks), c.removed.size() == c.sources);
}

INSTANTIATE_TEST_SUITE_P(Cases, MoveRuleTable, ::testing::ValuesIn(kRuleCases),
                         [](const ::testing::TestParamInfo<SRuleCase>& info) { return std::string(info.param.what); });

TEST(MoveRuleTable, AWholeListMoveGoesOnlyWithNothingSkipped) {
    const moverule::SMoveEnd done{true, false, FtpNoErr};
    EXPECT_TRUE(moverule::RemovesEverySource(done, moverule::WholeListMarks(false)));
    EXPECT_FALSE(moverule::RemovesEverySource(done, moverule::WholeListMarks(true)));
}

}  // namespace
