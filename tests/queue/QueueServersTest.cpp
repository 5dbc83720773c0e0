// The queue with its real tasks against the real test servers.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "app/NClient.h"
#include "app/NClientManager.h"
#include "core/LocalName.h"
#include "engine/FtpClient.h"
#include "engine/FtpSession.h"
#include "engine/FtpErrors.h"
#include "platform/RunLoop.h"
#include "queue/NFtpTask.h"
#include "queue/QueueTexts.h"
#include "seams/Strings.h"
#include "queue/RowStates.h"
#include "tests/support/PassiveRelay.h"
#include "tests/queue/QueueFakes.h"
#include "tests/support/ServerFolder.h"
#include "tests/support/TestServers.h"
#include "tests/support/WaitFor.h"

using namespace queuetest;
using testsupport::PassiveRelay;

namespace {

using std::chrono::milliseconds;

constexpr double kServerLimitSeconds = 60.0;
constexpr milliseconds kPumpSlice{5};
// The upload header's flag: its name is the destination folder itself.
constexpr std::uint32_t kUploadIntoFolder = 0x100;
constexpr std::uintmax_t kBytesBeforeTheCut = 256 * 1024;
constexpr std::size_t kBigFile = 8 * 1024 * 1024;

// Makes plain FTP engines (or the test's own) and counts them.
class CountingFactory final : public seams::ClientFactory {
public:
    std::shared_ptr<ZIziClient> makeClient(std::int16_t) override {
        ++made;
        return make ? make() : std::make_shared<CFtpSession>();
    }
    int made = 0;
    std::function<std::shared_ptr<ZIziClient>()> make;
};

// An engine whose worker thread lingers after an upload has ended (as a
// thread that loses its processor there does), until it is let go.
class LingeringClient final : public CFtpSession {
public:
    int RunThreadFunc() override {
        fUpload = fCmd.current.Get() == cmdPutOneItem;
        return ZIziClient::RunThreadFunc();
    }
    // The end message is out; the thread stays a while before it is done.
    void BodyEnded() override {
        ZIziClient::BodyEnded();
        if (!fUpload) return;
        std::unique_lock lock(fMutex);
        // Bounded, so that a queue that waits on the thread still ends.
        fLetGo.wait_for(lock, kLingerLimit, [this] { return fGone; });
    }
    void LetGo() {
        std::lock_guard lock(fMutex);
        fGone = true;
        fLetGo.notify_all();
    }

private:
    static constexpr std::chrono::seconds kLingerLimit{10};
    std::mutex fMutex;
    std::condition_variable fLetGo;
    bool fGone = false;
    bool fUpload = false;
};

// The manual clock, counting the short timers made: a wait that looks again
// and again shows as a growing count.
class CountingScheduler final : public seams::Scheduler {
public:
    TimerId after(Duration delay, std::function<void()> task) override {
        if (delay < kShort) ++shortTimers;
        return fClock.after(delay, std::move(task));
    }
    TimerId every(Duration interval, std::function<void()> task) override {
        return fClock.every(interval, std::move(task));
    }
    void cancel(TimerId id) override { fClock.cancel(id); }
    bool isPending(TimerId id) const override { return fClock.isPending(id); }
    Duration now() const override { return fClock.now(); }
    void advance(Duration span) { fClock.advance(span); }

    static constexpr Duration kShort{10};
    int shortTimers = 0;

private:
    seams::ManualScheduler fClock;
};

// The queue, recording every end code its tasks report.
class RecordingQueue final : public NMTM {
public:
    using NMTM::NMTM;
    bool FtpTask_CommandFinished(int code, QueueTask& sender) override {
        codes.push_back(code);
        return NMTM::FtpTask_CommandFinished(code, sender);
    }
    std::vector<int> codes;
};

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string Pattern(std::size_t size, int seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = char((i * 31 + std::size_t(seed)) & 0xFF);
    return bytes;
}

class QueueServers : public testing::Test {
protected:
    void SetUp() override {
        OSTREL_REQUIRE_SERVER("vsftpd");
        server_ = *testsupport::FindTestServer("vsftpd");
        folder_.emplace(server_, "queue");
        ASSERT_TRUE(folder_->ok()) << folder_->error();
        char local[] = "/tmp/queuetest.XXXXXX";
        ASSERT_NE(mkdtemp(local), nullptr);
        local_ = local;
        queue_ = std::make_unique<RecordingQueue>(NMTM::Services{scheduler_, settings_, strings_, notifications_,
                                                                 pool_, face_, NMTM::STranscripts{traces_.path}});
    }
    void TearDown() override {
        queue_.reset();
        std::error_code ignored;  // a leftover temporary folder harms no later test
        if (!local_.empty()) std::filesystem::remove_all(local_, ignored);
    }

    CServerInfo Record(int port) const {
        CServerInfo record;
        record.addr = ("127.0.0.1:" + std::to_string(port)).c_str();
        record.user = server_.user.c_str();
        record.pass = server_.password.c_str();
        record.passive = true;
        return record;
    }

    // Delivers the workers' messages and moves the manual clock along with
    // real time until `done` holds; false when the servers' limit passed.
    bool Pump(const std::function<bool()>& done, const std::function<void()>& each = {}) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kServerLimitSeconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            plat::RunLoop::Current().RunFor(0.002);
            scheduler_.advance(kPumpSlice);
            if (each) each();
        }
        return true;
    }
    bool Asking() const {
        for (const auto& row : queue_->Rows())
            if (row->State() == kRowQuestion) return true;
        return false;
    }
    bool AllEnded() const {
        for (const auto& row : queue_->Rows())
            if (IsUnfinished(row->State()) || row->State() == kRowStopped) return false;
        return true;
    }

    // An upload list: the remote folder, then the local files.
    CFileInfoList UploadList(const std::vector<std::string>& names) const {
        CFileInfoList list;
        auto* header = new FileInfoClass();
        header->name = folder_->remote().c_str();
        header->attributes = kUploadIntoFolder;
        header->size = 2;  // binary
        list.Add(header);
        for (const std::string& name : names) {
            const plat::FSSpec spec{1, local_ + "/" + name};
            auto* item = new FileInfoClass(&spec, "", 0, 0, static_cast<const plat::UTCDateTime*>(nullptr), nullptr, 0);
            XString resolved;
            EXPECT_TRUE(item->ResolveFSSpec(&resolved, kSizeDataLogical)) << name;
            item->name = resolved;
            item->displayName = CString(plat::UString::FromUTF8(resolved.str()).value_or(plat::UString()));
            list.Add(item);
        }
        return list;
    }
    // A download list: the local folder, then the remote files.
    CFileInfoList DownloadList(const std::vector<std::pair<std::string, std::uint64_t>>& files) const {
        CFileInfoList list;
        auto* header = new FileInfoClass();
        const plat::FSSpec spec{1, local_};
        header->SetInfo(&spec);
        header->name = folder_->remote().c_str();
        header->attributes = 0x04;
        header->size = 2;
        list.Add(header);
        for (const auto& [name, size] : files)
            list.Add(new FileInfoClass(name.c_str(), size, 0, static_cast<const plat::UTCDateTime*>(nullptr), nullptr,
                                       nullptr, "-rw-r--r--"));
        return list;
    }
    void WriteLocal(const std::string& name, const std::string& bytes) {
        std::ofstream(local_ + "/" + name, std::ios::binary) << bytes;
    }
    std::string Transcript(const NMTMRow& row) const {
        std::string text;
        for (const auto& line : row.Trace()) text += std::to_string(line.style) + " " + line.text.toStdString();
        return text;
    }
    // Queues the download of an 8 MiB "big.bin" through the relay and waits
    // until its first bytes reached the disk beside the final name: the
    // transfer is under way.
    // Null when it never got there.
    NMTMRow* BigDownloadUnderWay(const PassiveRelay& relay, int seed) {
        if (!folder_->writeFile("big.bin", Pattern(kBigFile, seed))) return nullptr;
        const CServerInfo record = Record(relay.Port());
        const CFileInfoList list = DownloadList({{"big.bin", kBigFile}});
        if (!queue_->AddTasks(kRowDownload, &list, &record, folder_->remote().c_str(), local_.c_str())) return nullptr;
        NMTMRow* row = queue_->Rows().front().get();
        const std::string bigLocal = local_ + "/" + PartName("big.bin");
        const bool underWay = Pump([&] {
            std::error_code ignored;
            return std::filesystem::file_size(bigLocal, ignored) >= kBytesBeforeTheCut && !ignored;
        });
        if (!underWay) ADD_FAILURE() << Transcript(*row);
        return underWay ? row : nullptr;
    }

    TraceFolder traces_;
    testsupport::TestServer server_;
    std::optional<testsupport::ServerFolder> folder_;
    std::string local_;
    CountingScheduler scheduler_;
    seams::FakeSettings settings_;
    seams::FakeStrings strings_;
    seams::FakeNotifications notifications_;
    CountingFactory factory_;
    NClientManager pool_{scheduler_, factory_};
    FakeQueueFace face_;
    std::unique_ptr<RecordingQueue> queue_;
};

TEST_F(QueueServers, ThreeUploadsWithALimitOfTwoNeverOpenMoreThanTwoDataConnections) {
    PassiveRelay relay(server_.port, 256 * 1024);
    const std::vector<std::string> names = {"one.bin", "two.bin", "three.bin"};
    for (std::size_t i = 0; i < names.size(); ++i) WriteLocal(names[i], Pattern(3 * 1024 * 1024, int(i)));
    queue_->StepperAction(2);
    scheduler_.advance(NMTM::kRestartDelay);
    const CServerInfo record = Record(relay.Port());
    const CFileInfoList list = UploadList(names);
    ASSERT_TRUE(queue_->AddTasks(kRowUpload, &list, &record, folder_->remote().c_str(), local_.c_str()));
    int mostActive = 0;
    ASSERT_TRUE(Pump([&] { return AllEnded(); }, [&] { mostActive = std::max(mostActive, queue_->CountActiveTasks()); }))
        << face_.asked.size() << " " << Transcript(*queue_->Rows().back());
    for (const auto& row : queue_->Rows()) EXPECT_EQ(row->State(), kRowFinished) << Transcript(*row);
    EXPECT_LE(relay.MostDataConnectionsAtOnce(), 2);
    EXPECT_GE(relay.DataConnectionsSeen(), 3);
    EXPECT_EQ(mostActive, 2);
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_TRUE(ReadAll(folder_->local(names[i])) == Pattern(3 * 1024 * 1024, int(i))) << names[i];
    // Two clients served the three rows: the third reused a given-back one.
    EXPECT_EQ(factory_.made, 2);
}

// A record that sets permissions on uploads has them set on the queue's
// uploads too; one that does not leaves the server's own.
TEST_F(QueueServers, AnUploadGetsThePermissionsOfItsRecord) {
    const struct {
        const char* name;
        bool setperm;
        std::uint16_t mask;
        unsigned mode;
    } cases[] = {{"masked.txt", true, 027, 0750}, {"plain.txt", false, 027, 0644}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteLocal(c.name, "bytes");
        ASSERT_EQ(chmod((local_ + "/" + c.name).c_str(), 0600), 0);
        CServerInfo record = Record(server_.port);
        record.setperm = c.setperm;
        record.permval = c.mask;
        const CFileInfoList list = UploadList({c.name});
        ASSERT_TRUE(queue_->AddTasks(kRowUpload, &list, &record, folder_->remote().c_str(), local_.c_str()));
        ASSERT_TRUE(Pump([&] { return AllEnded(); }));
        ASSERT_EQ(queue_->Rows().front()->State(), kRowFinished) << Transcript(*queue_->Rows().front());
        struct stat info {};
        ASSERT_EQ(stat(folder_->local(c.name).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, c.mode) << std::oct << (info.st_mode & 0777) << " "
                                                << Transcript(*queue_->Rows().front());
    }
}

TEST_F(QueueServers, AnExistingFileAsksOnceAndTheAnswerHoldsForTheNextRow) {
    ASSERT_TRUE(folder_->writeFile("a.txt", "old a"));
    ASSERT_TRUE(folder_->writeFile("b.txt", "old b"));
    WriteLocal("a.txt", "new a");
    WriteLocal("b.txt", "new b");
    const CServerInfo record = Record(server_.port);
    const CFileInfoList list = UploadList({"a.txt", "b.txt"});
    ASSERT_TRUE(queue_->AddTasks(kRowUpload, &list, &record, folder_->remote().c_str(), local_.c_str()));
    NMTMRow& first = *queue_->Rows().back();
    ASSERT_TRUE(Pump([&] { return first.State() == kRowQuestion; })) << Transcript(first);
    ASSERT_EQ(face_.asked.size(), 1u);
    EXPECT_EQ(face_.asked[0].kind, seams::SheetKind::Overwrite);
    EXPECT_TRUE(first.PortComm() != nullptr);
    face_.answer(seams::kSheetYesToAll);
    ASSERT_TRUE(Pump([&] { return AllEnded(); }));
    for (const auto& row : queue_->Rows()) EXPECT_EQ(row->State(), kRowFinished) << Transcript(*row);
    EXPECT_EQ(face_.asked.size(), 1u) << "the second row asked again";
    EXPECT_EQ(ReadAll(folder_->local("a.txt")), "new a");
    EXPECT_EQ(ReadAll(folder_->local("b.txt")), "new b");
}

// A folder row of which one file was left as it was did not arrive whole: it reads
// so, and not done; answered Replace, the same row is done.
TEST_F(QueueServers, AFolderRowWithASkippedFileReadsSoAndNotDone) {
    const struct {
        int sheet;
        int state;
        bool readsSkipped;  // its status begins "Done, some items skipped - "
        const char* heldB;
    } cases[] = {{seams::kSheetNo, kRowAborted, true, "old b"}, {seams::kSheetOK, kRowFinished, false, "new b"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sheet);
        queue_->RemoveAll();
        face_.asked.clear();
        ASSERT_TRUE(folder_->writeFile("tree/b.txt", "old b"));
        std::filesystem::remove(folder_->local("tree/a.txt"));
        std::filesystem::create_directories(local_ + "/tree");
        WriteLocal("tree/a.txt", "new a");
        WriteLocal("tree/b.txt", "new b");
        const CServerInfo record = Record(server_.port);
        const CFileInfoList list = UploadList({"tree"});
        ASSERT_TRUE(queue_->AddTasks(kRowUpload, &list, &record, folder_->remote().c_str(), local_.c_str()));
        ASSERT_EQ(queue_->Rows().size(), 1u);
        NMTMRow& row = *queue_->Rows().front();
        EXPECT_TRUE(row.iDir());
        ASSERT_TRUE(Pump([&] { return !face_.asked.empty() || AllEnded(); })) << Transcript(row);
        ASSERT_EQ(face_.asked.size(), 1u) << Transcript(row);
        face_.answer(c.sheet);
        ASSERT_TRUE(Pump([&] { return AllEnded(); })) << Transcript(row);
        EXPECT_EQ(row.State(), c.state) << Transcript(row);
        const std::string text = RowStatusText(row, seams::DefaultStrings()).toStdString();
        EXPECT_EQ(text.rfind("Done, some items skipped - ", 0) == 0, c.readsSkipped) << text;
        EXPECT_EQ(ReadAll(folder_->local("tree/a.txt")), "new a");
        EXPECT_EQ(ReadAll(folder_->local("tree/b.txt")), c.heldB);
    }
}

// Rows into one folder are answered by one listing of it, taken by the first of them:
// no row asks the server about its name or part, and a file the folder held is still
// asked about.
TEST_F(QueueServers, RowsIntoOneFolderAskOneListingOfItAndNotTheServer) {
    ASSERT_TRUE(folder_->writeFile("held.txt", "the server's"));
    const std::vector<std::string> names = {"a.txt", "b.txt", "held.txt", "c.txt"};
    for (const std::string& name : names) WriteLocal(name, "new " + name);
    queue_->StepperAction(1);
    scheduler_.advance(NMTM::kRestartDelay);
    const CServerInfo record = Record(server_.port);
    const CFileInfoList list = UploadList(names);
    ASSERT_TRUE(queue_->AddTasks(kRowUpload, &list, &record, folder_->remote().c_str(), local_.c_str()));
    ASSERT_TRUE(Pump([&] { return Asking() || AllEnded(); }));
    ASSERT_EQ(face_.asked.size(), 1u);
    EXPECT_EQ(face_.asked[0].kind, seams::SheetKind::Overwrite);
    face_.answer(seams::kSheetOK);
    ASSERT_TRUE(Pump([&] { return AllEnded(); }));
    int listings = 0;
    for (const auto& row : queue_->Rows()) {
        const std::string trace = Transcript(*row);
        EXPECT_EQ(row->State(), kRowFinished) << trace;
        EXPECT_EQ(trace.find("SIZE "), std::string::npos) << trace;
        for (const std::string& name : names) EXPECT_EQ(trace.find("CWD " + name), std::string::npos) << trace;
        if (trace.find("LIST") != std::string::npos) ++listings;
    }
    EXPECT_EQ(listings, 1);
    for (const std::string& name : names) EXPECT_EQ(ReadAll(folder_->local(name)), "new " + name);
}

// A name an earlier row of the same run put on the server is not in the listing taken
// before it: the server is asked about it again, so the second file never replaces the
// first unasked.
TEST_F(QueueServers, AFileAnEarlierRowOfTheRunSentIsAskedAboutAgain) {
    for (const char* side : {"first", "second"}) {
        std::filesystem::create_directory(local_ + "/" + side);
        WriteLocal(std::string(side) + "/same.txt", side);
    }
    queue_->StepperAction(1);
    scheduler_.advance(NMTM::kRestartDelay);
    const CServerInfo record = Record(server_.port);
    const CFileInfoList list = UploadList({"first/same.txt", "second/same.txt"});
    ASSERT_TRUE(queue_->AddTasks(kRowUpload, &list, &record, folder_->remote().c_str(), local_.c_str()));
    ASSERT_TRUE(Pump([&] { return Asking() || AllEnded(); }));
    ASSERT_EQ(face_.asked.size(), 1u) << Transcript(*queue_->Rows().front());
    EXPECT_EQ(face_.asked[0].kind, seams::SheetKind::Overwrite);
    EXPECT_EQ(ReadAll(folder_->local("same.txt")), "first");
    face_.answer(seams::kSheetNo);
    ASSERT_TRUE(Pump([&] { return AllEnded(); }));
    EXPECT_EQ(ReadAll(folder_->local("same.txt")), "first");
}

// A row stopped part-way and started again while the run goes on asks the server about
// the part it left (the run's listing was taken before it) and goes on from it.
TEST_F(QueueServers, AnUploadStartedAgainInTheSameRunResumesItsPart) {
    queue_->StepperAction(2);
    scheduler_.advance(NMTM::kRestartDelay);
    // A download held part-way keeps the run going.
    PassiveRelay hanging(server_.port, 32 * 1024);
    hanging.HoldDataAfter(kBytesBeforeTheCut);
    NMTMRow* keeping = BigDownloadUnderWay(hanging, 11);
    ASSERT_NE(keeping, nullptr);
    const std::string bytes = Pattern(kBigFile, 12);
    WriteLocal("up.bin", bytes);
    PassiveRelay slow(server_.port, 16 * 1024);
    const CServerInfo record = Record(slow.Port());
    const CFileInfoList list = UploadList({"up.bin"});
    ASSERT_TRUE(queue_->AddTasks(kRowUpload, &list, &record, folder_->remote().c_str(), local_.c_str()));
    NMTMRow* upload = nullptr;
    for (const auto& row : queue_->Rows())
        if (row.get() != keeping) upload = row.get();
    ASSERT_NE(upload, nullptr);
    const std::string part = folder_->local(PartName("up.bin"));
    ASSERT_TRUE(Pump([&] {
        std::error_code ignored;
        return std::filesystem::file_size(part, ignored) >= kBytesBeforeTheCut && !ignored;
    })) << Transcript(*upload);
    upload->MTMRowStop();
    ASSERT_TRUE(Pump([&] { return !IsUnfinished(upload->State()) && upload->State() != kRowStopped; }));
    ASSERT_TRUE(IsUnfinished(keeping->State())) << "the run ended";
    upload->MTMRowRefresh();
    ASSERT_TRUE(Pump([&] { return upload->State() == kRowQuestion || !IsUnfinished(upload->State()); }))
        << Transcript(*upload);
    ASSERT_EQ(face_.asked.size(), 1u) << Transcript(*upload);
    face_.answer(seams::kSheetResume);
    ASSERT_TRUE(Pump([&] { return !IsUnfinished(upload->State()); }));
    EXPECT_EQ(upload->State(), kRowFinished) << Transcript(*upload);
    EXPECT_NE(Transcript(*upload).find("REST "), std::string::npos) << Transcript(*upload);
    EXPECT_TRUE(ReadAll(folder_->local("up.bin")) == bytes);
    keeping->MTMRowStop();
    hanging.Cut();
    ASSERT_TRUE(Pump([&] { return AllEnded(); }));
}

// The overwrite question's first side is the one its first label names: the
// server's file for a download, the local one for an upload. Sizes that
// differ tell the sides apart. The download's list holds no date (as a URL's
// file is queued): the server's date reads unknown, never the clock's zero.
TEST_F(QueueServers, TheOverwriteQuestionShowsEachFileOnTheSideItsLabelNames) {
    const std::string serverBytes(987, 's');  // below a thousand: no separator in its text
    const std::string localBytes(56, 'l');
    struct SCase {
        int kind;
        const char* name;
        const char* letter;
        std::size_t firstSize, secondSize;
    } cases[] = {
        {kRowDownload, "down.txt", "D", serverBytes.size(), localBytes.size()},
        {kRowUpload, "up.txt", "U", localBytes.size(), serverBytes.size()},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(folder_->writeFile(c.name, serverBytes));
        WriteLocal(c.name, localBytes);
        const CServerInfo record = Record(server_.port);
        const CFileInfoList list =
            c.kind == kRowDownload ? DownloadList({{c.name, serverBytes.size()}}) : UploadList({c.name});
        face_.asked.clear();
        ASSERT_TRUE(queue_->AddTasks(c.kind, &list, &record, folder_->remote().c_str(), local_.c_str()));
        NMTMRow& row = *queue_->Rows().front();
        ASSERT_TRUE(Pump([&] { return row.State() == kRowQuestion; })) << Transcript(row);
        ASSERT_EQ(face_.asked.size(), 1u);
        const QStringList files = face_.asked[0].overwriteFiles;
        ASSERT_EQ(files.size(), 6);
        EXPECT_EQ(files[0].toStdString(), c.name);
        EXPECT_TRUE(files[1].startsWith(QString::number(c.firstSize))) << files[1].toStdString();
        EXPECT_TRUE(files[2].startsWith(QString::number(c.secondSize))) << files[2].toStdString();
        EXPECT_EQ(files[5].toStdString(), c.letter);
        if (c.kind == kRowDownload) {
            EXPECT_EQ(files[3].toStdString(), "?");
        }
        EXPECT_NE(files[4].toStdString(), "?") << "the local file's date is known";
        face_.answer(seams::kSheetCancel);
        ASSERT_TRUE(Pump([&] { return AllEnded(); }));
    }
}

// The next row's command waits (on the event loop) until the client's worker
// thread has ended: issued earlier, the engine would wait for it on the main
// thread, sleeping between looks.
TEST_F(QueueServers, TheNextRowWaitsForTheClientsThreadWithoutBlockingTheMainThread) {
    std::shared_ptr<LingeringClient> client;
    factory_.make = [&] { return client = std::make_shared<LingeringClient>(); };
    WriteLocal("a.txt", "a");
    WriteLocal("b.txt", "b");
    const CServerInfo record = Record(server_.port);
    const CFileInfoList list = UploadList({"a.txt"});
    const CFileInfoList later = UploadList({"b.txt"});
    testing::internal::CaptureStdout();
    ASSERT_TRUE(queue_->AddTasks(kRowUpload, &list, &record, folder_->remote().c_str(), local_.c_str()));
    NMTMRow& first = *queue_->Rows().back();
    const bool firstEnded = Pump([&] { return first.State() == kRowFinished; });
    // Queued once the first row has ended (one queued with it follows on its engine instead).
    if (firstEnded) {
        EXPECT_TRUE(queue_->AddTasks(kRowUpload, &later, &record, folder_->remote().c_str(), local_.c_str()));
    }
    NMTMRow& second = *queue_->Rows().front();
    // Many turns of the event loop while the thread lingers: the second row
    // waits, in the pool, without timers that look again and again.
    const int timersBefore = scheduler_.shortTimers;
    for (int turn = 0; turn < 50 && firstEnded; ++turn) {
        plat::RunLoop::Current().RunFor(0.002);
        scheduler_.advance(kPumpSlice);
    }
    const int timersWhileWaiting = scheduler_.shortTimers - timersBefore;
    const bool waitedInThePool = pool_.WaitingLeases() == 1;
    const bool secondStarted = client && client->IsThreadRunning() && !client->CommandFinished();
    if (client) client->LetGo();
    const bool allEnded = firstEnded && Pump([&] { return AllEnded(); });
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(firstEnded) << Transcript(first);
    EXPECT_FALSE(secondStarted);
    EXPECT_TRUE(waitedInThePool);
    EXPECT_EQ(timersWhileWaiting, 0);
    ASSERT_TRUE(allEnded) << Transcript(second);
    EXPECT_EQ(second.State(), kRowFinished) << Transcript(second);
    EXPECT_EQ(factory_.made, 1);
    EXPECT_EQ(printed.find("Waiting for finish"), std::string::npos) << printed;
    EXPECT_EQ(ReadAll(folder_->local("b.txt")), "b");
}

// Queued rows on one server run one after another on one engine without a turn of the main
// thread between them: the next row's command starts as the row before it ends. Here the main
// thread does nothing until the second row's file is whole at its destination; afterwards every
// row ends as its own, with its own dialogue, and one engine served them all.
TEST_F(QueueServers, TheNextQueuedRowStartsOnTheEngineBeforeTheMainThreadHearsTheEndBeforeIt) {
    const std::vector<std::string> names = {"one.bin", "two.bin", "three.bin"};
    struct SCase {
        const char* label;
        int kind;
    } cases[] = {{"upload", kRowUpload}, {"download", kRowDownload}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string prefix = std::string(c.label) + "-";
        std::vector<std::string> files;
        std::vector<std::pair<std::string, std::uint64_t>> remote;
        for (std::size_t i = 0; i < names.size(); ++i) {
            files.push_back(prefix + names[i]);
            const std::string bytes = Pattern(4096 + i, int(i));
            if (c.kind == kRowUpload) {
                WriteLocal(files.back(), bytes);
            } else {
                ASSERT_TRUE(folder_->writeFile(files.back(), bytes));
            }
            remote.emplace_back(files.back(), bytes.size());
        }
        const auto arrived = [&](std::size_t i) {
            const std::string path = c.kind == kRowUpload ? folder_->local(files[i]) : local_ + "/" + files[i];
            return ReadAll(path) == Pattern(4096 + i, int(i));
        };
        const int madeBefore = factory_.made;
        const CServerInfo record = Record(server_.port);
        const CFileInfoList list = c.kind == kRowUpload ? UploadList(files) : DownloadList(remote);
        ASSERT_TRUE(queue_->AddTasks(c.kind, &list, &record, folder_->remote().c_str(), local_.c_str()));
        // No turn of the main thread's loop from here until the second file is in place.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(kServerLimitSeconds);
        bool secondArrived = false;
        while (!(secondArrived = arrived(1)) && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(secondArrived) << "the second row waited for the main thread";
        ASSERT_TRUE(Pump([&] { return AllEnded(); }));
        EXPECT_EQ(factory_.made - madeBefore, madeBefore == 0 ? 1 : 0);
        for (std::size_t i = 0; i < files.size(); ++i) {
            EXPECT_TRUE(arrived(i)) << files[i];
            const NMTMRow* row = nullptr;
            for (const auto& each : queue_->Rows())
                if (each->pFileName().toStdString() == files[i]) row = each.get();
            ASSERT_NE(row, nullptr) << files[i];
            EXPECT_EQ(row->State(), kRowFinished) << Transcript(*row);
            // Each row's dialogue is its own file's.
            const std::string text = Transcript(*row);
            EXPECT_NE(text.find(files[i]), std::string::npos) << text;
            for (std::size_t j = 0; j < files.size(); ++j)
                if (j != i) {
                    EXPECT_EQ(text.find(files[j]), std::string::npos) << text;
                }
        }
    }
    EXPECT_TRUE(face_.asked.empty());
}

// A row set to follow a running one is stopped before that one ends: it never starts, its file is
// never sent, and the row after it still runs on the same engine.
TEST_F(QueueServers, AFollowingRowStoppedBeforeItStartsSendsNothingAndTheNextRowStillRuns) {
    PassiveRelay relay(server_.port, 256 * 1024);
    WriteLocal("first.bin", Pattern(1024 * 1024, 1));
    WriteLocal("stopped.bin", "never sent");
    WriteLocal("last.bin", "last");
    const CServerInfo record = Record(relay.Port());
    const CFileInfoList list = UploadList({"first.bin", "stopped.bin", "last.bin"});
    ASSERT_TRUE(queue_->AddTasks(kRowUpload, &list, &record, folder_->remote().c_str(), local_.c_str()));
    NMTMRow* first = nullptr;
    NMTMRow* stopped = nullptr;
    for (const auto& row : queue_->Rows()) {
        if (row->pFileName() == "first.bin") first = row.get();
        if (row->pFileName() == "stopped.bin") stopped = row.get();
    }
    ASSERT_TRUE(first && stopped);
    // Under way, with its bytes still going out through the slow relay.
    ASSERT_TRUE(Pump([&] { return first->State() == kRowTransferring || !IsUnfinished(first->State()); }));
    ASSERT_EQ(first->State(), kRowTransferring) << Transcript(*first);
    stopped->MTMRowStop();
    // A stopped row that never ran stays stopped; the others end.
    ASSERT_TRUE(Pump([&] {
        for (const auto& row : queue_->Rows())
            if (IsUnfinished(row->State())) return false;
        return true;
    }));
    EXPECT_EQ(first->State(), kRowFinished) << Transcript(*first);
    EXPECT_NE(stopped->State(), kRowFinished) << Transcript(*stopped);
    for (const auto& row : queue_->Rows()) {
        if (row->pFileName() == "last.bin") {
            EXPECT_EQ(row->State(), kRowFinished) << Transcript(*row);
        }
    }
    EXPECT_FALSE(std::filesystem::exists(folder_->local("stopped.bin")));
    EXPECT_EQ(ReadAll(folder_->local("last.bin")), "last");
    EXPECT_EQ(factory_.made, 1);
}

// Rows that one engine runs one after another on its kept thread each ask
// about their own name: only the row whose name is taken asks, its answer
// (No) holds for it alone, and the rows after it are sent as before.
TEST_F(QueueServers, RowsOnOneKeptEngineEachGetTheirOwnQuestionsAndAnswers) {
    ASSERT_TRUE(folder_->writeFile("b.txt", "the server's b"));
    const std::vector<std::string> names = {"a.txt", "b.txt", "c.txt", "d.txt"};
    for (const std::string& name : names) WriteLocal(name, "new " + name);
    queue_->StepperAction(1);
    scheduler_.advance(NMTM::kRestartDelay);
    const CServerInfo record = Record(server_.port);
    const CFileInfoList list = UploadList(names);
    ASSERT_TRUE(queue_->AddTasks(kRowUpload, &list, &record, folder_->remote().c_str(), local_.c_str()));
    ASSERT_TRUE(Pump([&] { return !face_.asked.empty() || AllEnded(); }));
    ASSERT_EQ(face_.asked.size(), 1u);
    EXPECT_EQ(face_.asked[0].kind, seams::SheetKind::Overwrite);
    ASSERT_EQ(face_.asked[0].overwriteFiles.size(), 6);
    EXPECT_EQ(face_.asked[0].overwriteFiles[0].toStdString(), "b.txt");
    face_.answer(seams::kSheetNo);
    ASSERT_TRUE(Pump([&] { return AllEnded(); }));
    EXPECT_EQ(face_.asked.size(), 1u) << "a row after the taken name asked too";
    EXPECT_EQ(factory_.made, 1);
    for (const auto& row : queue_->Rows()) {
        const bool taken = row->pFileName() == "b.txt";
        EXPECT_EQ(row->State(), taken ? kRowAborted : kRowFinished) << Transcript(*row);
        EXPECT_EQ(row->iSkipped(), taken) << Transcript(*row);
    }
    EXPECT_EQ(ReadAll(folder_->local("b.txt")), "the server's b");
    for (const char* name : {"a.txt", "c.txt", "d.txt"})
        EXPECT_EQ(ReadAll(folder_->local(name)), std::string("new ") + name);
}

// A folder is one row; its size is what the engine counted in it, so its
// bar moves as the files arrive.
TEST_F(QueueServers, AFolderDownloadRowCarriesTheSizeCountedInTheFolder) {
    ASSERT_TRUE(folder_->writeFile("tree/a.bin", Pattern(1000, 1)));
    ASSERT_TRUE(folder_->writeFile("tree/b.bin", Pattern(2345, 2)));
    ASSERT_TRUE(folder_->writeFile("tree/sub/c.bin", Pattern(500, 3)));
    const CServerInfo record = Record(server_.port);
    CFileInfoList list = DownloadList({});
    list.Add(new FileInfoClass("tree", 4096, kFileAttrFolder, static_cast<const plat::UTCDateTime*>(nullptr),
                               nullptr, nullptr, "drwxr-xr-x"));
    ASSERT_TRUE(queue_->AddTasks(kRowDownload, &list, &record, folder_->remote().c_str(), local_.c_str()));
    ASSERT_EQ(queue_->Rows().size(), 1u);
    NMTMRow& row = *queue_->Rows().front();
    EXPECT_TRUE(row.iDir());
    ASSERT_TRUE(Pump([&] { return AllEnded(); })) << Transcript(row);
    EXPECT_EQ(row.State(), kRowFinished) << Transcript(row);
    EXPECT_EQ(row.iSizeVal(), 1000u + 2345u + 500u);
    EXPECT_EQ(ReadAll(local_ + "/tree/sub/c.bin"), Pattern(500, 3));
    EXPECT_EQ(ReadAll(local_ + "/tree/b.bin"), Pattern(2345, 2));
}

TEST_F(QueueServers, AMissingFileFailsWithTheEndCodeInTheTranscript) {
    const CServerInfo record = Record(server_.port);
    const CFileInfoList list = DownloadList({{"missing.txt", 10}});
    ASSERT_TRUE(queue_->AddTasks(kRowDownload, &list, &record, folder_->remote().c_str(), local_.c_str()));
    const NMTMRow& row = *queue_->Rows().front();
    // The server's refusal is shown; the user takes note of it.
    ASSERT_TRUE(Pump([&] { return AllEnded(); }, [&] {
        if (!face_.pending.empty()) face_.answer(seams::kSheetOK);
    })) << row.State() << " " << Transcript(row);
    ASSERT_EQ(face_.asked.size(), 1u);
    EXPECT_EQ(face_.asked[0].kind, seams::SheetKind::Question);
    EXPECT_TRUE(row.iHaveErrors());
    EXPECT_EQ(row.State(), kRowFailed) << Transcript(row);
    ASSERT_EQ(queue_->codes.size(), 1u);
    const int code = queue_->codes[0];
    const std::string expected =
        "Response: " + std::to_string(code) + (code == FtpReplyErr ? " (TraceRefused)" : "") + "\n";
    bool found = false;
    for (const auto& line : row.Trace())
        if (line.style == 7 && line.text.toStdString().rfind(expected, 0) == 0) found = true;
    EXPECT_TRUE(found) << Transcript(row);
}

// Whatever the user answers to the refusal, the words beside the end code
// speak of that code: never an empty line nor "No error." beside a number.
TEST_F(QueueServers, TheEndCodeOfAFailedRowIsFollowedByItsWordsWhateverTheAnswer) {
    CString noError;
    noError.GetFromRes(ErrorKey(FtpNoErr));
    for (int answer : {seams::kSheetOK, seams::kSheetCancel}) {
        const CServerInfo record = Record(server_.port);
        const CFileInfoList list = DownloadList({{"missing.txt", 10}});
        ASSERT_TRUE(queue_->AddTasks(kRowDownload, &list, &record, folder_->remote().c_str(), local_.c_str()));
        const NMTMRow& row = *queue_->Rows().back();
        ASSERT_TRUE(Pump([&] { return AllEnded(); }, [&] {
            if (!face_.pending.empty()) face_.answer(answer);
        })) << answer << " " << Transcript(row);
        bool found = false;
        for (const auto& line : row.Trace()) {
            const QByteArray text = line.text;
            if (line.style != 7 || !text.startsWith("Response: ")) continue;
            found = true;
            const QByteArray words = text.mid(text.indexOf('\n') + 1).trimmed();
            EXPECT_FALSE(words.isEmpty()) << answer << " " << Transcript(row);
            EXPECT_NE(words.toStdString(), noError.ToUTF8()) << answer;
        }
        EXPECT_TRUE(found) << answer << " " << Transcript(row);
    }
}

TEST_F(QueueServers, StoppingARunningRowAbortsItWith53) {
    PassiveRelay relay(server_.port, 32 * 1024);
    NMTMRow* running = BigDownloadUnderWay(relay, 3);
    ASSERT_NE(running, nullptr);
    NMTMRow& row = *running;
    EXPECT_EQ(row.State(), kRowTransferring);
    row.MTMRowStop();
    EXPECT_EQ(row.State(), kRowStopped);
    ASSERT_TRUE(Pump([&] { return AllEnded(); })) << Transcript(row);
    EXPECT_EQ(row.State(), kRowAborted);
    EXPECT_EQ(queue_->codes, (std::vector<int>{FtpAbortErr}));
    // An aborted client is not handed out again.
    EXPECT_EQ(pool_.Count(), 0u);
}

// An FTP engine that reports a stop as the user's stop, as the HTTP-based protocols do.
class UserStopClient final : public CFtpSession {
public:
    SFeatures Features() const override {
        SFeatures features = CFtpSession::Features();
        features.stopReport = EStopReport::kUserStop;
        return features;
    }
};

// The row's label follows the end code the engine's protocol gives a stop,
// not a code the queue makes up.
TEST_F(QueueServers, AStoppedRowShowsTheStopErrorOfItsEnginesProtocol) {
    struct {
        const char* label;
        std::function<std::shared_ptr<ZIziClient>()> make;
        int code;
    } const cases[] = {{"the walk's abort", nullptr, FtpAbortErr},
                       {"the user's stop", [] { return std::make_shared<UserStopClient>(); }, FtpUserErr}};
    int seed = 7;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        factory_.make = c.make;
        queue_->codes.clear();
        std::error_code ignored;
        std::filesystem::remove(local_ + "/big.bin", ignored);
        std::filesystem::remove(local_ + "/" + PartName("big.bin"), ignored);
        PassiveRelay relay(server_.port, 32 * 1024);
        NMTMRow* running = BigDownloadUnderWay(relay, ++seed);
        ASSERT_NE(running, nullptr);
        NMTMRow& row = *running;
        row.MTMRowStop();
        // The queue's clock stands still: the engine ends the command itself, within the stop's limit.
        ASSERT_TRUE(testsupport::WaitFor([&] {
            plat::RunLoop::Current().RunFor(0.002);
            return AllEnded();
        })) << Transcript(row);
        EXPECT_EQ(queue_->codes, (std::vector<int>{c.code})) << Transcript(row);
        EXPECT_EQ(row.State(), kRowAborted);
        queue_->RemoveFinished();
    }
}

// A stop of a download from a server that answers nothing more (not even
// the abort) ends its row at once: the engine ends its command on its own,
// off the main thread, and is never lent again.
TEST_F(QueueServers, StoppingAStalledDownloadEndsItsRowWhileTheEngineStillWaits) {
    PassiveRelay relay(server_.port, 32 * 1024);
    NMTMRow* running = BigDownloadUnderWay(relay, 5);
    ASSERT_NE(running, nullptr);
    NMTMRow& row = *running;
    ASSERT_EQ(factory_.made, 1);
    relay.Freeze(true);
    row.MTMRowStop();
    EXPECT_EQ(row.State(), kRowStopped);
    // Within the stop's limit on the clock, whatever the engine does.
    scheduler_.advance(NFtpTask::kStopEndLimit);
    plat::RunLoop::Current().RunFor(0.002);
    EXPECT_EQ(row.State(), kRowAborted);
    EXPECT_EQ(queue_->codes, (std::vector<int>{FtpAbortErr}));
    EXPECT_EQ(pool_.Count(), 0u) << "the stopped engine left the pool";
    relay.Freeze(false);
    relay.Cut();
    // What the stopped engine sends at its end reaches nobody.
    for (int turn = 0; turn < 20; ++turn) plat::RunLoop::Current().RunFor(0.005);
    EXPECT_EQ(queue_->codes.size(), 1u);
    EXPECT_EQ(row.State(), kRowAborted);
}

TEST_F(QueueServers, AServerDyingMidTransferMakesThePoolDropTheClient) {
    PassiveRelay relay(server_.port, 32 * 1024);
    ASSERT_TRUE(folder_->writeFile("small.txt", "small"));
    const CServerInfo record = Record(relay.Port());
    NMTMRow* running = BigDownloadUnderWay(relay, 4);
    ASSERT_NE(running, nullptr);
    NMTMRow& big = *running;
    ASSERT_EQ(factory_.made, 1);
    // The server dies: its connections break and nothing answers any more.
    relay.Refuse(true);
    relay.Cut();
    ASSERT_TRUE(Pump([&] { return AllEnded(); })) << Transcript(big);
    EXPECT_EQ(big.State(), kRowFailed) << Transcript(big) << " local size "
                                       << ReadAll(local_ + "/" + PartName("big.bin")).size();
    ASSERT_EQ(queue_->codes.size(), 1u);
    EXPECT_EQ(pool_.Count(), 0u) << "end code " << queue_->codes[0];
    // Back up again: the next row gets a client of its own and finishes on it.
    relay.Refuse(false);
    const CFileInfoList smallList = DownloadList({{"small.txt", 5}});
    ASSERT_TRUE(queue_->AddTasks(kRowDownload, &smallList, &record, folder_->remote().c_str(), local_.c_str()));
    NMTMRow& small = *queue_->Rows().front();
    ASSERT_TRUE(Pump([&] { return AllEnded(); })) << Transcript(small);
    EXPECT_EQ(small.State(), kRowFinished) << Transcript(small);
    EXPECT_EQ(factory_.made, 2);
    EXPECT_EQ(ReadAll(local_ + "/small.txt"), "small");
}

TEST(QueueTask, PortNamesAreUnique) {
    seams::ManualScheduler scheduler;
    seams::FakeSettings settings;
    seams::FakeStrings strings;
    seams::FakeNotifications notifications;
    CountingFactory factory;
    NClientManager pool(scheduler, factory);
    FakeQueueFace face;
    NMTM queue(NMTM::Services{scheduler, settings, strings, notifications, pool, face});
    NFtpTask first(queue, scheduler), second(queue, scheduler);
    const std::string a = first.PortName().ToUTF8(), b = second.PortName().ToUTF8();
    EXPECT_EQ(a.rfind("zova-ft-", 0), 0u);
    EXPECT_NE(a, b);
}

}  // namespace
