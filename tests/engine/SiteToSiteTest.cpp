// The pairing of a site-to-site transfer without servers: what ends a
// destination before it asks for its source, and what ends a source that
// waits for a destination. Every wait asserts the end, with limits far beyond
// what the engine should take.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "engine/SiteToSiteHarness.h"

namespace {

using sitetest::CSide;
using sitetest::CSitePairHarness;

FileInfoClass FileEntry(const char* name, std::uint64_t size) {
    return FileInfoClass(name, size, 0, static_cast<const plat::UTCDateTime*>(nullptr), nullptr, nullptr,
                         "-rw-r--r--");
}

// A list of one file for the folder "/to".
std::unique_ptr<CFileInfoList> OneFileList(std::uint64_t mode) {
    const FileInfoClass file = FileEntry("a.txt", 3);
    return CSitePairHarness::List("/to", {&file}, mode);
}

class SiteToSiteModeTest : public ::testing::TestWithParam<std::uint64_t> {};

// Both sides read the same header: neither starts with a mode it cannot carry out.
TEST_P(SiteToSiteModeTest, UnknownModeEndsTheDestinationBeforeItAsksForItsSource) {
    CSitePairHarness h;
    auto list = OneFileList(GetParam());
    ASSERT_TRUE(h.Copy(*list));
    EXPECT_EQ(h.destination.Result().error, FtpInitErr);
    EXPECT_FALSE(h.destination.WasAsked(FtpGetCLT));
    EXPECT_FALSE(h.sourceStarted);
}

TEST_P(SiteToSiteModeTest, UnknownModeEndsASourceWithoutWaitingForItsDestination) {
    CSide source("source");
    // The default pairing wait, far beyond the wait for the end below.
    auto list = OneFileList(GetParam());
    ASSERT_TRUE(source.client->SiteEnd().OpenForPeer());
    ASSERT_TRUE(source.Start(cmdSiteToSiteGet, list.get()));
    ASSERT_TRUE(source.AwaitEnd(sitetosite::CSiteEnd::kPairingWaitSeconds / 3));
    EXPECT_EQ(source.Result().error, FtpInitErr);
}

INSTANTIATE_TEST_SUITE_P(Modes, SiteToSiteModeTest, ::testing::Values(0u, 4u, 6u));

TEST(SiteToSitePairingTest, SourceWhoseDestinationNeverComesEndsAfterThePairingWait) {
    CSide source("source");
    source.client->SiteEnd().SetTimings({0.2});
    auto list = OneFileList(transferlist::sitetosite::kModeBinary);
    ASSERT_TRUE(source.client->SiteEnd().OpenForPeer());
    ASSERT_TRUE(source.Start(cmdSiteToSiteGet, list.get()));
    ASSERT_TRUE(source.AwaitEnd());
    EXPECT_EQ(source.Result().error, FtpTimeoutErr);
    EXPECT_NE(source.transcript.find("No destination took up"), std::string::npos) << source.transcript;
}

TEST(SiteToSitePairingTest, SourceStartedWithoutARequestForItEndsAtOnce) {
    CSide source("source");
    auto list = OneFileList(transferlist::sitetosite::kModeBinary);
    // Not opened for a peer: no destination asked for this source.
    ASSERT_TRUE(source.Start(cmdSiteToSiteGet, list.get()));
    ASSERT_TRUE(source.AwaitEnd(sitetosite::CSiteEnd::kPairingWaitSeconds / 3));
    EXPECT_EQ(source.Result().error, FtpInitErr);
}

TEST(SiteToSitePairingTest, StopEndsASourceWaitingForItsDestination) {
    CSide source("source");
    auto list = OneFileList(transferlist::sitetosite::kModeBinary);
    ASSERT_TRUE(source.client->SiteEnd().OpenForPeer());
    ASSERT_TRUE(source.Start(cmdSiteToSiteGet, list.get()));
    ASSERT_FALSE(source.AwaitEnd(0.2));
    (void)source.client->AbortTransmission();
    ASSERT_TRUE(source.AwaitEnd(sitetosite::CSiteEnd::kPairingWaitSeconds / 3));
    EXPECT_EQ(source.Result().error, FtpUserErr);
}

// The answer to the request for the source: the code, and the client address it carries.
struct SPeerAnswer {
    const char* what;
    unsigned code;
    bool withAddress;     // a payload of one address (null)
    int expectedError;
    int expectedAsks;     // requests for the source
};

class SiteToSitePeerAnswerTest : public ::testing::TestWithParam<SPeerAnswer> {};

TEST_P(SiteToSitePeerAnswerTest, DestinationEndsWithoutASource) {
    const SPeerAnswer& c = GetParam();
    CSitePairHarness h;
    h.destination.special = [&](CPortComm& asker, std::uint32_t question, const void*) {
        if (h.destination.client->fError != FtpGetCLT) return false;
        ZIziClient* none = nullptr;
        asker.Signal(c.code, c.withAddress ? sizeof none : 0, c.withAddress ? &none : nullptr, question);
        return true;
    };
    auto list = OneFileList(transferlist::sitetosite::kModeBinary);
    ASSERT_TRUE(h.Copy(*list));
    EXPECT_EQ(h.destination.Result().error, c.expectedError);
    int asks = 0;
    for (int code : h.destination.AskedCodes()) asks += code == FtpGetCLT ? 1 : 0;
    EXPECT_EQ(asks, c.expectedAsks);
    // Without a source nothing was copied: the command stays stored as not done.
    EXPECT_EQ(h.destination.Result().storedCommand, cmdSiteToSite);
    if (c.code == kAnswerCancel) {
        EXPECT_EQ(h.destination.Result().cancelledCode, FtpGetCLT);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, SiteToSitePeerAnswerTest,
    ::testing::Values(SPeerAnswer{"Cancel", kAnswerCancel, false, FtpNoErr, 1},
                      SPeerAnswer{"NoPayload", kAnswerYes, false, FtpInitErr, 1},
                      // No client yet: asked once more, as a connection is tried once more.
                      SPeerAnswer{"NullClient", kAnswerYes, true, FtpInitErr, 2}),
    [](const ::testing::TestParamInfo<SPeerAnswer>& info) { return std::string(info.param.what); });

TEST(SiteToSitePairingTest, DestinationNeverPairsWithItself) {
    CSitePairHarness h;
    h.destination.special = [&](CPortComm& asker, std::uint32_t question, const void*) {
        if (h.destination.client->fError != FtpGetCLT) return false;
        // The same pane named as source and destination.
        ZIziClient* self = h.destination.client.get();
        asker.Signal(kAnswerYes, sizeof self, &self, question);
        return true;
    };
    auto list = OneFileList(transferlist::sitetosite::kModeBinary);
    ASSERT_TRUE(h.Copy(*list));
    EXPECT_EQ(h.destination.Result().error, FtpInitErr);
}

}  // namespace
