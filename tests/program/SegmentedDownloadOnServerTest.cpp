// Segmented downloads switched on in the preferences window: a file handed to
// the queue goes over several connections, and the row stopped part-way
// and restarted goes on from the ranges it holds without asking about the
// file it left, ending with the server's bytes.
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <regex>
#include <string>

#include "RunningProgram.h"
#include "core/XFileInfo.h"
#include "engine/Commands.h"
#include "engine/SegmentParts.h"
#include "engine/TransferLists.h"
#include "seams/TransferQueue.h"
#include "queue/NMTM.h"
#include "queue/NMTMRow.h"
#include "queue/RowStates.h"
#include "services/PrefsGlobals.h"
#include "services/ui/NPreferences.h"
#include "support/FileBytes.h"
#include "support/ServerFolder.h"
#include "support/TestServers.h"
#include "window/TransferList.h"

namespace programtest {
namespace {

namespace fs = std::filesystem;

// The bytes the server sent, by the "Received N B" lines of the ranges.
std::uint64_t ReceivedIn(const std::string& lines) {
    std::uint64_t total = 0;
    const std::regex received("Received ([0-9]+) B");
    for (auto it = std::sregex_iterator(lines.begin(), lines.end(), received); it != std::sregex_iterator(); ++it)
        total += std::stoull((*it)[1].str());
    return total;
}

// The row's transcript from line `from` on.
std::string TraceFrom(const NMTMRow& row, std::size_t from) {
    std::string lines;
    const std::vector<NMTMRow::STraceLine> trace = row.Trace();
    for (std::size_t i = from; i < trace.size(); ++i) lines += trace[i].text.toStdString() + "\n";
    return lines;
}

TEST(Program, TheSegmentsSwitchSendsAQueuedDownloadInSegmentsAndARestartGoesOnFromThem) {
    // A rated server: the ranges are still coming when the row is stopped.
    OSTREL_REQUIRE_SERVER("rated");
    const testsupport::ServerTurn turn("rated");
    const testsupport::TestServer server = *testsupport::FindTestServer("rated");
    testsupport::ServerFolder folder(server, "segmented");
    ASSERT_TRUE(folder.ok()) << folder.error();
    constexpr std::size_t kSize = 64u << 20;
    // Stopped once this share of the file is in, well before the end.
    constexpr int kStopPercent = 10;
    const std::string bytes = testsupport::PatternBytes(kSize, 7);
    ASSERT_TRUE(folder.writeFile("big.bin", bytes)) << folder.error();

    testsupport::TempHome home;
    OffscreenApp app;
    {
        RunningProgram program(home);
        ASSERT_TRUE(program.Serve([&] { return !program.Get().Windows().Windows().empty(); }));
        const std::string downloads = home.path() + "/Downloads";
        fs::create_directories(downloads);
        ASSERT_FALSE(gpSegmenting()) << "off until it is switched on";

        // The switch on the transfer pane, with ranges of 4 MiB (8 units of 512 KiB), confirmed with OK.
        auto* item = program.Window().findChild<QAction*>(QStringLiteral("preferencesAction"));
        ASSERT_NE(item, nullptr);
        item->trigger();
        NPreferences* window = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* shown = qobject_cast<NPreferences*>(top); shown && shown->isVisible()) window = shown;
        ASSERT_NE(window, nullptr);
        QCheckBox* box = nullptr;
        QLineEdit* size = nullptr;
        for (int pane = 0; pane < prefsform::kPaneCount; ++pane) {
            if (!box) box = window->PaneView(pane)->findChild<QCheckBox*>(QStringLiteral("turboMode"));
            if (!size) size = window->PaneView(pane)->findChild<QLineEdit*>(QStringLiteral("iSegSize"));
        }
        ASSERT_TRUE(box && size);
        ASSERT_FALSE(box->isChecked());
        box->click();
        ASSERT_TRUE(size->isEnabled()) << "the size follows the switch";
        size->selectAll();
        QTest::keyClicks(size, QStringLiteral("8"));
        window->ClosePanel(1);
        EXPECT_EQ(program.Store().GetBool("turboMode"), true);
        EXPECT_TRUE(gpSegmenting());

        // The file handed to the queue as a window hands it: one row, binary, into the downloads folder.
        const std::string destination = downloads + "/big.bin";
        FileInfoClass file;
        file.name = "big.bin";
        file.size = kSize;
        transferlist::SDownload download;
        download.items.push_back({&file, QStringLiteral("big.bin")});
        download.localFolder = QString::fromStdString(downloads);
        download.remotePath = QString::fromStdString(folder.remote());
        download.transferType = static_cast<int>(transferlist::download::kModeBinary);
        auto list = transferlist::MakeDownloadList(download);
        ASSERT_TRUE(list);
        auto record = std::make_shared<CServerInfo>();
        record->addr = ("127.0.0.1:" + std::to_string(server.port)).c_str();
        record->user = server.user.c_str();
        record->pass = server.password.c_str();
        seams::TransferHandOver transfer;
        transfer.command = cmdGetOneItem;
        transfer.server = record;
        transfer.items = std::shared_ptr<const CFileInfoList>(std::move(list->list));
        transfer.localFolder = list->localFolder;
        transfer.remoteFolder = list->remoteFolder;
        ASSERT_TRUE(program.Get().Queue().HandOver().handOver(transfer));
        NMTM& queue = program.Get().Queue().Queue();
        ASSERT_EQ(queue.Rows().size(), 1u);
        NMTMRow& row = *queue.Rows().front();
        std::size_t mostBars = 0;
        ASSERT_TRUE(program.Serve([&] {
            mostBars = std::max(mostBars, row.Bars().Segments().size());
            return (mostBars >= 2 && row.Percent() >= kStopPercent) || HasEnded(row.State());
        }));
        ASSERT_EQ(row.State(), kRowTransferring) << "still running when it is stopped; bars " << mostBars << "\n"
                                                 << TraceFrom(row, 0);
        EXPECT_GE(mostBars, 2u) << "the row's bar splits into one per segment";
        row.MTMRowStop();
        ASSERT_TRUE(program.Serve([&] { return HasEnded(row.State()); }));
        ASSERT_EQ(row.State(), kRowAborted);
        const std::string working = segmentparts::WorkingPath(destination);
        ASSERT_TRUE(fs::exists(working)) << "the ranges that came are kept beside the destination";
        std::string lines = TraceFrom(row, 0);
        EXPECT_NE(lines.find("<2> "), std::string::npos) << "more than one connection carried the file\n" << lines;

        // Restarted: it goes on without a question and ends whole.
        const std::size_t before = row.Trace().size();
        bool asked = false;
        row.MTMRowRefresh();
        ASSERT_TRUE(program.Serve([&] {
            asked = asked || HasPendingQuestion(row.State());
            return asked || HasEnded(row.State());
        }));
        ASSERT_FALSE(asked) << "the file it left was not asked about";
        ASSERT_EQ(row.State(), kRowFinished);
        EXPECT_TRUE(testsupport::ReadFileBytes(destination) == bytes) << "the joined file differs from the server's";
        EXPECT_FALSE(fs::exists(working));
        lines = TraceFrom(row, before);
        EXPECT_NE(lines.find("REST "), std::string::npos) << lines;
        EXPECT_GT(ReceivedIn(lines), 0u) << lines;
        // The row had shown the share that came; none of it was fetched again.
        EXPECT_LE(ReceivedIn(lines), kSize - kSize / 100 * kStopPercent) << lines;
    }
    // Kept in the settings file with the other preferences.
    plat::UserDefaults stored(home.defaultsFile());
    EXPECT_EQ(stored.GetBool("turboMode"), true);
}

}  // namespace
}  // namespace programtest
