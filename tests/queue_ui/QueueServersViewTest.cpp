// A download and an upload through the real queue against the test vsftpd,
// seen in the queue window, the rows' transcripts and trace files and the
// history log.
#include <gtest/gtest.h>

#include <QApplication>

#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "ViewsFixture.h"
#include "app/NClientManager.h"
#include "seams/ClientFactory.h"
#include "seams/Strings.h"
#include "engine/EngineServices.h"
#include "engine/FtpClient.h"
#include "engine/FtpSession.h"
#include "platform/RunLoop.h"
#include "queue/NMTM.h"
#include "queue/NNewHistoryLog.h"
#include "queue/RowStates.h"
#include "queue/ui/NMTMWindow.h"
#include "queue/ui/TraceWindow.h"
#include "transcript/NTrace.h"
#include "transcript/TraceRecord.h"
#include "tests/queue/QueueFakes.h"
#include "tests/support/ServerFolder.h"
#include "tests/support/TestServers.h"

namespace {

using std::chrono::milliseconds;

// Wall-clock limit for one wait on the queue. The scheduler's time is advanced by hand and does
// not count towards it.
constexpr double kServerLimitSeconds = 60.0;
// Scheduler time added on each pass of the wait loop, whatever real time the pass took.
constexpr milliseconds kPumpSlice{5};
// Attributes for the header entry that opens an upload list; a download list's header carries
// kFolderAttribute instead.
constexpr std::uint32_t kUploadIntoFolder = 0x100;
constexpr std::uint32_t kFolderAttribute = 0x04;
// Travels in the header entry's size field, which holds no byte count there.
constexpr std::uint32_t kBinaryMode = 2;

// Ignores the kind it is asked for and hands out a new CFtpSession per call, so the queue's client
// pool talks real FTP to the test server.
class PlainFtpFactory final : public seams::ClientFactory {
public:
    std::shared_ptr<ZIziClient> makeClient(std::int16_t) override { return std::make_shared<CFtpSession>(); }
};

// Reads in binary so that contents compare byte for byte. A file that cannot be opened yields an
// empty string, which shows up as a failed comparison and not as an exception.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Holds a real queue, client pool, history log and window over a temporary folder and a folder on
// the server, while scheduler, settings and notifications are test doubles. Time therefore moves
// only when PumpUntilEnded advances the scheduler, and a test has to call it after adding tasks.
class QueueServersView : public testing::Test {
protected:
    void SetUp() override {
        // The requirement comes first because the next line dereferences the lookup's result at
        // once.
        OSTREL_REQUIRE_SERVER("vsftpd");
        server_ = *testsupport::FindTestServer("vsftpd");
        folder_.emplace(server_, "queueview");
        ASSERT_TRUE(folder_->ok()) << folder_->error();
        std::filesystem::create_directory(temp_.Path() + "/cache");
        std::filesystem::create_directory(temp_.Path() + "/in");
        history_ = std::make_unique<NNewHistoryLog>(settings_, temp_.Path() + "/HistoryLog",
                                                    [] { return double(::time(nullptr)); });
        // This hook lies outside the fixture, so it is set before a task can run and has to be
        // cleared again before history_ goes.
        SetHistoryLogService(history_->EngineService());
        NMTM::STranscripts transcripts{temp_.Path() + "/cache"};
        transcripts.makeWindow = TraceWindow::Maker();
        queue_ = std::make_unique<NMTM>(
            NMTM::Services{scheduler_, settings_, strings_, notifications_, pool_, face_, std::move(transcripts)});
        window_ = std::make_unique<NMTMWindow>(*queue_, settings_, seams::DefaultStrings());
        window_->resize(640, 200);
        window_->show();
    }
    // Unhooks the history service first, then drops the window before the queue it was built on.
    // history_ itself lasts until the fixture's members are destroyed.
    void TearDown() override {
        SetHistoryLogService(nullptr);
        window_.reset();
        queue_.reset();
    }

    CServerInfo Record() const {
        CServerInfo record;
        record.addr = ("127.0.0.1:" + std::to_string(server_.port)).c_str();
        record.user = server_.user.c_str();
        record.pass = server_.password.c_str();
        record.passive = true;
        return record;
    }
    // Drives the queue by hand until no row is unfinished, and returns false if that takes longer
    // than the limit. With no rows it counts as ended straight away, so tasks must be added before
    // the call.
    bool PumpUntilEnded() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kServerLimitSeconds);
        for (;;) {
            bool ended = true;
            for (const auto& row : queue_->Rows()) ended = ended && !IsUnfinished(row->State());
            if (ended) break;
            if (std::chrono::steady_clock::now() > deadline) return false;
            // Network work, Qt events and the queue's timers run on three separate clocks or
            // loops, so a pass turns each of them once; a transfer waiting on one that stood still
            // would run into the time limit.
            plat::RunLoop::Current().RunFor(0.002);
            QCoreApplication::processEvents();
            scheduler_.advance(kPumpSlice);
        }
        // The last history events are handed over after the end message.
        for (int i = 0; i < 50; ++i) {
            // Fifty turns of 0.002 s make about 0.1 s. The scheduler is not advanced here, so no
            // further queue timers fall due.
            plat::RunLoop::Current().RunFor(0.002);
            QCoreApplication::processEvents();
        }
        return true;
    }

    viewstest::TempFolder temp_;
    testsupport::TestServer server_;
    std::optional<testsupport::ServerFolder> folder_;
    seams::ManualScheduler scheduler_;
    seams::FakeSettings settings_;
    seams::TableStrings strings_;
    seams::FakeNotifications notifications_;
    PlainFtpFactory factory_;
    // Built from scheduler_ and factory_, which must therefore stay declared above it: members are
    // initialised in declaration order and destroyed in reverse.
    NClientManager pool_{scheduler_, factory_};
    queuetest::FakeQueueFace face_;
    std::unique_ptr<NNewHistoryLog> history_;
    std::unique_ptr<NMTM> queue_;
    std::unique_ptr<NMTMWindow> window_;
};

TEST_F(QueueServersView, ADownloadAndAnUploadLeaveRowsTranscriptsAndHistory) {
    // 200 * 1024 gives 204,800 bytes, and the same size goes into the file's list entry below.
    const std::string payload(200 * 1024, 'q');
    ASSERT_TRUE(folder_->writeFile("remote.bin", payload));
    const std::string upload = temp_.Path() + "/local.txt";
    std::ofstream(upload, std::ios::binary) << "uploaded through the queue\n";

    CFileInfoList down;
    // The first entry of a task list is a header and not a file: it names the remote folder,
    // carries the local target through SetInfo, and holds flags in attributes and the transfer
    // mode in size. The files follow it.
    auto* downHeader = new FileInfoClass();
    const plat::FSSpec into{1, temp_.Path() + "/in"};
    downHeader->SetInfo(&into);
    downHeader->name = folder_->remote().c_str();
    downHeader->attributes = kFolderAttribute;
    downHeader->size = kBinaryMode;
    down.Add(downHeader);
    down.Add(new FileInfoClass("remote.bin", payload.size(), 0, static_cast<const plat::UTCDateTime*>(nullptr),
                               nullptr, nullptr, "-rw-r--r--"));
    const CServerInfo record = Record();
    ASSERT_TRUE(queue_->AddTasks(kRowDownload, &down, &record, folder_->remote().c_str(), (temp_.Path() + "/in").c_str()));
    // The download is seen through to its end before the upload is queued, so the two never share
    // the pool's connections at the same time.
    ASSERT_TRUE(PumpUntilEnded());

    CFileInfoList up;
    // The upload's header names the remote target folder and needs no SetInfo, since the local
    // path comes with the file entry.
    auto* upHeader = new FileInfoClass();
    upHeader->name = folder_->remote().c_str();
    upHeader->attributes = kUploadIntoFolder;
    upHeader->size = kBinaryMode;
    up.Add(upHeader);
    const plat::FSSpec spec{1, upload};
    auto* item = new FileInfoClass(&spec, "", 0, 0, static_cast<const plat::UTCDateTime*>(nullptr), nullptr, 0);
    XString resolved;
    // Resolving the local file yields the name that the entry then carries to the server.
    ASSERT_TRUE(item->ResolveFSSpec(&resolved, kSizeDataLogical));
    item->name = resolved;
    // The display name is decoded from UTF-8; bytes that do not decode give an empty display name,
    // while name keeps the resolved bytes.
    item->displayName = CString(plat::UString::FromUTF8(resolved.str()).value_or(plat::UString()));
    up.Add(item);
    ASSERT_TRUE(queue_->AddTasks(kRowUpload, &up, &record, folder_->remote().c_str(), temp_.Path().c_str()));
    ASSERT_TRUE(PumpUntilEnded());

    // Both rows finished, in the window.
    ASSERT_EQ(queue_->Rows().size(), 2u);
    for (const auto& row : queue_->Rows()) EXPECT_EQ(row->State(), kRowFinished) << row->pFileName().toStdString();
    window_->Reload();
    EXPECT_EQ(window_->TaskTable()->model()->rowCount(), 2);
    EXPECT_EQ(ReadAll(temp_.Path() + "/in/remote.bin"), payload);
    EXPECT_EQ(ReadAll(folder_->local("local.txt")), "uploaded through the queue\n");
    viewstest::SaveScreenshot(*window_, "queue-window-vsftpd");

    // Each row's dialogue is kept with the row (a short one in memory, a long one in its trace file).
    const NMTMRow* downloaded = nullptr;
    const NMTMRow* uploaded = nullptr;
    // The conditional selects which pointer is assigned, so the order of the rows does not matter.
    // Two rows of one kind would leave the other pointer null, which the next assertion catches.
    for (const auto& row : queue_->Rows()) (row->iKind() == kRowUpload ? uploaded : downloaded) = row.get();
    ASSERT_TRUE(downloaded != nullptr && uploaded != nullptr);
    // Joins a row's trace records, one per line, so that a command can be searched for wherever
    // the records were split off.
    const auto dialogue = [](const NMTMRow& row) {
        std::string text;
        for (const tracefile::STraceRecord& record : row.iTrace()->Records()) text += record.text + "\n";
        return text;
    };
    const std::string downTrace = dialogue(*downloaded);
    const std::string upTrace = dialogue(*uploaded);
    EXPECT_NE(downTrace.find("RETR remote.bin"), std::string::npos) << downTrace;
    // The upload goes beside the file under its part name and is renamed into place.
    EXPECT_NE(upTrace.find("STOR .ostrel-part.local.txt"), std::string::npos) << upTrace;
    EXPECT_NE(upTrace.find("RNTO local.txt"), std::string::npos) << upTrace;
    // 226 is the FTP reply that closes the data connection after a successful transfer.
    EXPECT_NE(downTrace.find("226"), std::string::npos);
    // The menu call fixes the row that the following action works on, so it has to come first.
    window_->ContextMenuFor(0);
    window_->ContextAction(kContextOtherTab);
    EXPECT_FALSE(window_->TranscriptText()->toPlainText().isEmpty());

    // The history log holds the log-ins and both transfers under one account.
    const std::string account = server_.user + "@127.0.0.1";
    // The account leaves out the port, although the address in the log-in record includes it. Both
    // tasks used one log-in, hence a single entry.
    EXPECT_EQ(history_->Accounts(), (std::vector<std::string>{account}));
    sqlite3* db = nullptr;
    // A second, read-only connection looks at the database while history_ still exists, so the
    // test cannot alter what it checks.
    ASSERT_EQ(sqlite3_open_v2((temp_.Path() + "/HistoryLog").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    // Sorting by cmd keeps the expected pairs independent of the order in which the log rows were
    // written.
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT cmd, status FROM Log WHERE cmd IN (10, 11) ORDER BY cmd", -1, &stmt, nullptr),
              SQLITE_OK);
    std::vector<std::pair<int, int>> transfers;
    while (sqlite3_step(stmt) == SQLITE_ROW) transfers.emplace_back(sqlite3_column_int(stmt, 0), sqlite3_column_int(stmt, 1));
    // The statement is finalized before the close, because sqlite3_close refuses with SQLITE_BUSY
    // while a statement is still open.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    EXPECT_EQ(transfers, (std::vector<std::pair<int, int>>{{10, 226}, {11, 226}}));
}

}  // namespace
