// Runs a tree of files through the transfer queue, headless, for
// bench/queue.sh, the given number of tasks at once. Prints the wall time;
// exits 1 when a row did not finish.
//
//   bench_queue up|down HOST:PORT USER PASSWORD TREE LOCAL REMOTE PARALLEL [folders|files]
//
// "folders" (the default) hands the queue what a pane hands it when the
// tree's folders are selected and copied: one list, one row per folder.
// "files" queues one batch per folder and one row per file.
//
// TREE holds the folders and files by name (for an upload it is also what is
// sent, so LOCAL is TREE); REMOTE is the server folder the tree goes to or
// comes from; LOCAL the folder a download goes into.
//
// With OSTREL_BENCH_DATABASES set to a folder, the clients keep their resume
// tables and the history log there, and the rows their trace files, as the
// program does.
#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/NClientManager.h"
#include "seams/ClientFactory.h"
#include "seams/FakeDesktopSignals.h"
#include "seams/FakeSettings.h"
#include "seams/FakeStrings.h"
#include "seams/QtScheduler.h"
#include "core/ServerInfo.h"
#include "core/XFileInfo.h"
#include "engine/EngineServices.h"
#include "engine/FtpClient.h"
#include "engine/FtpSession.h"
#include "platform/qt/MainRunLoopBridge.h"
#include "queue/NMTM.h"
#include "queue/NNewHistoryLog.h"
#include "queue/QueueFace.h"
#include "queue/RowStates.h"
#include "transfer/ClientDatabaseFactory.h"
#include "window/TransferList.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kFolderHeader = 0x04;
constexpr std::uint32_t kUploadIntoFolder = 0x100;
constexpr std::uint64_t kBinary = 2;
constexpr int kCheckMillis = 20;
constexpr std::size_t kTraceLinesShown = 12;

class PlainFactory final : public seams::ClientFactory {
public:
    std::shared_ptr<ZIziClient> makeClient(std::int16_t) override { return std::make_shared<CFtpSession>(); }
};

// Nobody looks: questions are refused, nothing is shown.
class HeadlessFace final : public QueueFace {
public:
    bool windowVisible() const override { return true; }
    bool panelHasSheet() const override { return false; }
    void showPanel(bool) override {}
    void ask(const seams::SheetRequest& request, seams::SheetContinuation then) override {
        ++questions;
        // What was asked, so a run that goes wrong says why.
        std::fprintf(stderr, "asked: %s %s\n", request.title.toUtf8().constData(), request.message.toUtf8().constData());
        then(seams::SheetAnswer{});
    }
    void setBadge(const QString&) override {}
    void showStatusIcon(int) override {}
    int questions = 0;
};

std::vector<fs::path> SortedEntries(const fs::path& folder, bool folders) {
    std::vector<fs::path> entries;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_directory() == folders) entries.push_back(entry.path());
    std::sort(entries.begin(), entries.end());
    return entries;
}

CFileInfoList Batch(bool upload, const fs::path& treeFolder, const std::string& remoteFolder, const fs::path& localFolder) {
    CFileInfoList list;
    auto* header = new FileInfoClass();
    header->name = remoteFolder.c_str();
    header->size = kBinary;
    if (upload) {
        header->attributes = kUploadIntoFolder;
    } else {
        const plat::FSSpec spec{1, localFolder.string()};
        header->SetInfo(&spec);
        header->attributes = kFolderHeader;
    }
    list.Add(header);
    for (const fs::path& file : SortedEntries(treeFolder, false)) {
        const std::string name = file.filename().string();
        FileInfoClass* item = nullptr;
        if (upload) {
            const plat::FSSpec spec{1, file.string()};
            item = new FileInfoClass(&spec, "", 0, 0, static_cast<const plat::UTCDateTime*>(nullptr), nullptr, 0);
            XString resolved;
            item->ResolveFSSpec(&resolved, kSizeDataLogical);
        } else {
            item = new FileInfoClass(name.c_str(), fs::file_size(file), 0, static_cast<const plat::UTCDateTime*>(nullptr),
                                     nullptr, nullptr, "-rw-r--r--");
        }
        item->name = name.c_str();
        item->displayName = CString(plat::UString::FromUTF8(name).value_or(plat::UString()));
        list.Add(item);
    }
    return list;
}

// What a pane hands over when the tree's folders are selected and copied.
CFileInfoList FolderItems(bool upload, const fs::path& tree, const std::string& remote, const fs::path& local) {
    const std::vector<fs::path> folders = SortedEntries(tree, true);
    std::optional<transferlist::SList> list;
    if (upload) {
        transferlist::SUpload items;
        for (const fs::path& folder : folders) items.paths << QString::fromStdString(folder.string());
        items.transferType = int(kBinary);
        items.remotePath = QString::fromStdString(remote);
        list = transferlist::MakeUploadList(items);
    } else {
        // The remote pane's rows: the folders as its listing gave them.
        std::vector<std::unique_ptr<FileInfoClass>> entries;
        transferlist::SDownload items;
        for (const fs::path& folder : folders) {
            const std::string name = folder.filename().string();
            entries.push_back(std::make_unique<FileInfoClass>(name.c_str(), 0, kFileAttrFolder,
                                                              static_cast<const plat::UTCDateTime*>(nullptr), nullptr,
                                                              nullptr, "drwxr-xr-x"));
            items.items.push_back({entries.back().get(), QString::fromStdString(name)});
        }
        items.localFolder = QString::fromStdString(local.string());
        items.transferType = int(kBinary);
        items.remotePath = QString::fromStdString(remote);
        list = transferlist::MakeDownloadList(items);
    }
    if (!list) {
        std::fprintf(stderr, "no transfer list for %s\n", tree.c_str());
        std::exit(2);
    }
    return *list->list;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 9 && argc != 10) {
        std::fprintf(stderr, "usage: %s up|down HOST:PORT USER PASSWORD TREE LOCAL REMOTE PARALLEL [folders|files]\n",
                     argv[0]);
        return 2;
    }
    const bool rowPerFile = argc == 10 && std::string(argv[9]) == "files";
    QCoreApplication app(argc, argv);
    plat::MainRunLoopBridge bridge;
    const bool upload = std::string(argv[1]) == "up";
    CServerInfo record;
    record.addr = argv[2];
    record.user = argv[3];
    record.pass = argv[4];
    record.passive = true;
    const fs::path tree = argv[5], local = argv[6];
    const std::string remote = argv[7];

    seams::QtScheduler scheduler;
    seams::FakeSettings settings;
    std::unique_ptr<NNewHistoryLog> history;
    NMTM::STranscripts transcripts;
    if (const char* databases = std::getenv("OSTREL_BENCH_DATABASES")) {
        transcripts.cacheFolder = std::string(databases);
        // The resume tables go to the cache folder.
        setenv("XDG_CACHE_HOME", databases, 1);
        InstallClientDatabases();
        history = std::make_unique<NNewHistoryLog>(settings, std::string(databases) + "/HistoryLog",
                                                   [] { return static_cast<double>(std::time(nullptr)); });
        SetHistoryLogService(history->EngineService());
    }
    seams::FakeStrings strings;
    seams::FakeNotifications notifications;
    PlainFactory factory;
    NClientManager pool(scheduler, factory);
    HeadlessFace face;
    NMTM queue(NMTM::Services{scheduler, settings, strings, notifications, pool, face, transcripts});
    queue.StepperAction(std::atoi(argv[8]));

    const auto start = std::chrono::steady_clock::now();
    // The limit takes effect for rows added from now on; nothing waits for the delayed restart.
    const int kind = upload ? kRowUpload : kRowDownload;
    if (rowPerFile) {
        for (const fs::path& folder : SortedEntries(tree, true)) {
            const std::string name = folder.filename().string();
            if (!upload) fs::create_directories(local / name);
            const CFileInfoList batch = Batch(upload, folder, remote + "/" + name, local / name);
            queue.AddTasks(kind, &batch, &record, QString::fromStdString(remote), QString::fromStdString(local.string()));
        }
    } else {
        const CFileInfoList items = FolderItems(upload, tree, remote, local);
        queue.AddTasks(kind, &items, &record, QString::fromStdString(remote), QString::fromStdString(local.string()));
    }
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        for (const auto& row : queue.Rows())
            if (IsUnfinished(row->State())) return;
        app.quit();
    });
    check.start(kCheckMillis);
    app.exec();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    SetHistoryLogService(nullptr);

    int failed = 0;
    for (const auto& row : queue.Rows()) {
        if (row->State() == kRowFinished) continue;
        ++failed;
        // What the row met: its state and the last lines of its dialogue.
        std::fprintf(stderr, "row %s ended in state %d:\n", row->pName().toUtf8().constData(), row->State());
        const std::vector<NMTMRow::STraceLine> lines = row->Trace();
        const std::size_t from = lines.size() > kTraceLinesShown ? lines.size() - kTraceLinesShown : 0;
        for (std::size_t i = from; i < lines.size(); ++i) {
            // A line ends in a carriage return: one line of output each.
            QByteArray text = lines[i].text;
            text.replace('\r', '\n');
            std::fprintf(stderr, "  %d %s%s", lines[i].style, text.constData(), text.endsWith('\n') ? "" : "\n");
        }
    }
    std::printf("%.3f\n", seconds);
    // The dialogue of the newest row, to see what one file costs.
    if (std::getenv("OSTREL_BENCH_TRACE") && !queue.Rows().empty())
        for (const auto& line : queue.Rows().front()->Trace())
            std::fprintf(stderr, "%d %s", line.style, line.text.constData());
    if (failed) std::fprintf(stderr, "%d of %zu rows did not finish (%d questions)\n", failed, queue.Rows().size(), face.questions);
    return failed ? 1 : 0;
}
