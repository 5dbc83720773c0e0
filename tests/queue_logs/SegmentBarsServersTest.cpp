// The bars of a real segmented download: the engine's messages 13 to 16,
// delivered to the segment-bar manager on this thread as a queue row gets
// them, lay out one bar per segment over the row's bar, fill each to 100 %
// and give the single bar back at the end.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>
#include <vector>

#include "core/CmdParam.h"
#include "core/OtherClasses.h"
#include "core/PortComm.h"
#include "engine/FtpClient.h"
#include "engine/FtpSession.h"
#include "platform/RunLoop.h"
#include "queue/NFTPProgressbarManager.h"
#include "services/NAppHelp.h"
#include "support/CommandParams.h"
#include "support/ServerFolder.h"
#include "support/TestServers.h"
#include "transfer/CombineList.h"

namespace {

constexpr std::uint64_t kSize = 64u << 20;

struct SBarLog {
    int made = 0;
    std::map<int, double> highest;  // per bar made, its highest value
};

class LoggedBar final : public SegmentBar {
public:
    LoggedBar(QRectF frame, SBarLog* log, int index) : fFrame(frame), fLog(log), fIndex(index) {}
    QRectF Frame() const override { return fFrame; }
    void SetFrame(const QRectF& frame) override { fFrame = frame; }
    double Value() const override { return fValue; }
    void SetValue(double value) override {
        fValue = value;
        if (fIndex > 0) fLog->highest[fIndex] = std::max(fLog->highest[fIndex], value);
    }
    bool IsIndeterminate() const override { return false; }
    void SetIndeterminate(bool) override {}
    void SetShown(bool) override {}
    void StartProgress() override {}
    void StopProgress() override {}
    void Redraw() override {}
    std::unique_ptr<SegmentBar> DuplicateProgress(const QRectF& at) override {
        return std::make_unique<LoggedBar>(QRectF(at.x(), fFrame.y(), at.width() - 1, fFrame.height()), fLog,
                                           ++fLog->made);
    }

private:
    QRectF fFrame;
    SBarLog* fLog;
    int fIndex;
    double fValue = 0;
};

// The row's end of the engine's channel: segment messages to the manager,
// segment bytes also to the row's own progress as the queue takes them, the
// size notice answered.
struct SRow {
    NFTPProgressbarManager* manager = nullptr;
    std::atomic<bool> ended{false};
    int layouts = 0;
    std::vector<NFTPProgressbarManager::SRowReport> reports;

    static void Receive(plat::LocalPort&, std::int32_t id, const plat::Data* payload, void* info) {
        auto* row = static_cast<SRow*>(CPortComm::GetDestObject(info));
        if (!row) return;
        if (id == kMsgQuestion) {
            CPortComm* sender = nullptr;
            void* request = nullptr;
            std::uint32_t question = 0;
            if (PortPayload::ReadQuestion(payload, &sender, &request, &question))
                sender->Signal(kAnswerYes, 0, nullptr, question);
        } else if (id == kMsgEndOfJob) {
            row->ended = true;
        } else if (std::uint32_t segment = 0; id == kMsgSegmentProgress) {
            double value = 0;
            if (!PortPayload::ReadSegmentProgress(payload, &segment, &value)) return;
            const bool filled = row->manager->UpdateProgress(static_cast<int>(segment), value);
            if (const auto report = row->manager->RowReport(static_cast<int>(segment), value, filled))
                row->reports.push_back(*report);
        } else {
            if (id == kMsgSegmentsLayout) ++row->layouts;
            row->manager->HandleMessage(static_cast<unsigned>(id), payload);
        }
    }
};

// A client that is told to stop once a share of the file has arrived.
class StoppingClient : public CFtpSession {
public:
    bool UserStopRequest() override {
        if (coordinator && stopAt > 0 && coordinator->BytesReceived() >= stopAt) return true;
        return ZIziClient::UserStopRequest();
    }
    std::shared_ptr<FTPSegments> coordinator;
    std::uint64_t stopAt = 0;
};

// A queue row's manager and a client of its own, logged in to vsftpd, in a
// server folder holding `bars.bin`.
class SegmentBarsServers : public testing::Test {
protected:
    void SetUp() override {
        OSTREL_REQUIRE_SERVER("vsftpd");
        server = *testsupport::FindTestServer("vsftpd");
        folder = std::make_unique<testsupport::ServerFolder>(server, "segment-bars");
        ASSERT_TRUE(folder->ok()) << folder->error();
        {
            std::ofstream out(folder->local("bars.bin"), std::ios::binary);
            std::vector<char> block(1 << 20);
            for (std::uint64_t i = 0; i < kSize / block.size(); ++i) {
                std::fill(block.begin(), block.end(), static_cast<char>(i));
                out.write(block.data(), static_cast<std::streamsize>(block.size()));
            }
        }
        folder->giveToServerUser("bars.bin");
        ASSERT_NE(mkdtemp(home), nullptr);
        madeHome = true;
        setenv("XDG_CACHE_HOME", (std::string(home) + "/cache").c_str(), 1);
        NAppHelp::ResetFolderCacheForTesting();
        CombineList::SetSharedPathForTesting(std::string(home) + "/combine.plist");

        const double began = PreciseTime();  // the transfer starts with the test
        manager.SetupProgressbarManagerForMTM({[] { return true; }, [began] { return began; }}, &single);
        FTPSegments::SOptions options = manager.Coordinator()->Options();
        options.minSegmentSize = kSize / 4;
        options.timings.pollInterval = 0.01;
        manager.Coordinator()->SetOptions(options);
        row.manager = &manager;
        const plat::UString portName = plat::UString::Lit("segment-bars." + std::to_string(getpid()));
        port = CPortComm::CreateCommPort(&row, portName, &SRow::Receive);
        record.addr = ("127.0.0.1:" + std::to_string(server.port)).c_str();
        client->SetServerInfo(&record);
        client->SetPortName(portName);
        client->coordinator = manager.Coordinator();
        manager.AttachTo(client.get());
        CCmdParam connect(record.addr.c_str(), "");
        ASSERT_NO_FATAL_FAILURE(Run(cmdConnect, &connect, FtpNoErr));
        CCmdParam login(server.user.c_str(), server.password.c_str(), "");
        ASSERT_NO_FATAL_FAILURE(Run(cmdLogin, &login, FtpNoErr));
        ASSERT_NO_FATAL_FAILURE(Run(cmdCwd, const_cast<char*>(folder->remote().c_str()), FtpNoErr));
    }
    void TearDown() override {
        client.reset();
        if (port) CPortComm::ReleaseCommPort(port);
        std::error_code ignored;
        if (madeHome) std::filesystem::remove_all(home, ignored);
    }
    void Run(ECommands command, void* param, ZOvaError expected) {
        row.ended = false;
        ASSERT_TRUE(client->DoCommand(command, param));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!row.ended && std::chrono::steady_clock::now() < deadline) plat::RunLoop::Current().RunFor(0.01);
        ASSERT_TRUE(row.ended);
        while (!client->CommandFinished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        plat::RunLoop::Current().ProcessPending();
        ASSERT_EQ(client->LastResult()->error, expected) << command;
    }
    void Download(ZOvaError expected) {
        CFileInfoList list;
        auto* header = new FileInfoClass();
        const plat::FSSpec spec{1, home};
        header->SetInfo(&spec);
        header->attributes = 0x4;
        header->size = 2;  // binary
        list.Add(header);
        list.Add(new FileInfoClass("bars.bin", kSize, 0, static_cast<const plat::UTCDateTime*>(nullptr), nullptr,
                                   nullptr, "-rw-r--r--"));
        Run(cmdGetFiles, &list, expected);
    }
    // The row's percentage (bits 8 to 15) of each report, checked to only rise.
    std::uint32_t LastRowPercent() {
        std::uint32_t before = 0;
        for (const NFTPProgressbarManager::SRowReport& report : row.reports) {
            const std::uint32_t overall = report.word >> 8 & 0xFF;
            EXPECT_GE(overall, before);
            EXPECT_LE(overall, 100u);
            before = overall;
        }
        return before;
    }

    testsupport::TestServer server;
    std::unique_ptr<testsupport::ServerFolder> folder;
    char home[24] = "/tmp/segmentbars.XXXXXX";
    bool madeHome = false;
    SBarLog log;
    LoggedBar single{QRectF(10, 4, 400, 16), &log, 0};
    NFTPProgressbarManager manager;
    SRow row;
    CPortComm::PortRef port{};
    CServerInfo record;
    std::shared_ptr<StoppingClient> client = std::make_shared<StoppingClient>();
};

TEST_F(SegmentBarsServers, FourSegmentsFillFourBarsOverTheRowsBar) {
    Download(FtpNoErr);
    EXPECT_GE(row.layouts, 1);
    ASSERT_EQ(log.made, 4);
    for (int bar = 1; bar <= 4; ++bar) EXPECT_DOUBLE_EQ(log.highest[bar], 100.0) << bar;
    // The row's own percentage rose to 100 with the bars, and some reports carried a rate.
    ASSERT_GE(row.reports.size(), 2u);
    EXPECT_EQ(LastRowPercent(), 100u);
    EXPECT_TRUE(std::any_of(row.reports.begin(), row.reports.end(), [](const auto& report) {
        return report.id == kMsgJobProgressRate && report.rate > 0;
    }));
    // The end of the download gave the row its single bar back.
    EXPECT_TRUE(manager.SegmentBars().empty());
    EXPECT_EQ(single.Frame(), QRectF(10, 4, 400, 16));
    EXPECT_EQ(std::filesystem::file_size(std::string(home) + "/bars.bin"), kSize);
}

TEST_F(SegmentBarsServers, AStoppedDownloadsRowShowsWhatCameNotDone) {
    client->stopAt = kSize * 3 / 10;
    Download(FtpAbortErr);
    // The join of what came ends the reports; the row stays at the share that arrived, never
    // done. How much more than the stop's share arrives before the segments see the stop
    // depends on how the threads are scheduled, so the row is held to what really came.
    ASSERT_FALSE(row.reports.empty());
    const std::uint32_t last = LastRowPercent();
    const std::uint64_t came = manager.Coordinator()->BytesReceived();
    EXPECT_GE(last, 20u);
    EXPECT_NEAR(static_cast<double>(last), 100.0 * static_cast<double>(came) / kSize, 5.0);
    // On a loaded machine the last bytes may all be in before a segment looks at the stop; a
    // row with bytes still missing is never shown done.
    if (came < kSize) {
        EXPECT_LT(last, 100u);
    }
}

}  // namespace
