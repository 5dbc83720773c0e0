// Fakes for the queue's controllers: its face, and a task that records what
// the queue asked of it and lets the test play the worker's messages.
#pragma once

#include <QString>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "seams/DesktopSignals.h"
#include "seams/FakeDesktopSignals.h"
#include "seams/FakeSettings.h"
#include "seams/FakeStrings.h"
#include "seams/ManualScheduler.h"
#include "app/NClientManager.h"
#include "support/ScriptedClientFactory.h"
#include "core/XFileInfo.h"
#include "queue/NMTM.h"
#include "queue/QueueFace.h"

namespace queuetest {

// These fakes let a test run a real NMTM and play both the user and the worker. QueueRig wires the
// queue to them and hands it a factory that makes a FakeTask on request. Each command the queue
// starts lands in one shared Log, and nothing finishes until the test calls End with a code.
// Questions work the same way: ask() only stores the request and its continuation, and answer()
// later runs the continuation.
class FakeQueueFace final : public QueueFace {
public:
    bool windowVisible() const override { return visible; }
    bool panelHasSheet() const override { return sheetAttached; }
    void showPanel(bool force) override { panelShows.push_back(force); }
    void ask(const seams::SheetRequest& request, seams::SheetContinuation then) override {
        asked.push_back(request);
        pending.push_back(std::move(then));
    }
    void setBadge(const QString& text) override { badge = text; }
    void showStatusIcon(int state) override { iconStates.push_back(state); }

    // Answers the oldest open sheet.
    void answer(int code, bool checked = false) {
        ASSERT_FALSE(pending.empty());
        // Taken out of the list before it runs, because the continuation may call ask() again, and
        // that push_back could move the elements under a reference.
        auto then = std::move(pending.front());
        pending.erase(pending.begin());
        seams::SheetAnswer reply;
        reply.code = code;
        reply.checked = checked;
        then(reply);
    }

    bool visible = true;
    bool sheetAttached = false;
    std::vector<bool> panelShows;
    // Keeps the full history while pending shrinks with each answer, so after the first answer the
    // two no longer share indexes.
    std::vector<seams::SheetRequest> asked;
    std::vector<seams::SheetContinuation> pending;
    QString badge;
    std::vector<int> iconStates;
};

// Records the calls; a test plays the worker through the queue's delegate calls.
class FakeTask final : public QueueTask {
public:
    struct Log {
        std::vector<int> commands;  // one per BeginAsyncCommand
        int aborts = 0;
        int disconnects = 0;
    };
    // The refusal is fixed here for the task's whole life.
    explicit FakeTask(std::shared_ptr<Log> log, bool refuse) : fLog(std::move(log)), fRefuse(refuse) {}
    void SetServerInfo(const CServerInfo& record) override { fServer = std::make_unique<CServerInfo>(record); }
    const CServerInfo* ServerInfo() const override { return fServer.get(); }
    void SetRow(NMTMRow* row) override { fRow = row; }
    NMTMRow* Row() const override { return fRow; }
    // A refused command is logged too, so the log counts attempts, not starts.
    bool BeginAsyncCommand(int command, const CFileInfoList*) override {
        fLog->commands.push_back(command);
        return !fRefuse;
    }
    bool AbortCurrentCommand() override {
        ++fLog->aborts;
        return false;
    }
    void Disconnect() override { ++fLog->disconnects; }
    NFTPProgressbarManager* ProgressBars() const override { return bars; }
    NFTPProgressbarManager* bars = nullptr;

private:
    // Shared with the rig, so the counts can still be read after the queue has destroyed the task.
    std::shared_ptr<Log> fLog;
    bool fRefuse;
    std::unique_ptr<CServerInfo> fServer;
    NMTMRow* fRow = nullptr;
};

// A private folder for the rows' trace files, gone with the test.
struct TraceFolder {
    TraceFolder() {
        // A writable array, since mkdtemp replaces the X's in place. If it fails, path stays empty
        // and the destructor removes nothing.
        char pattern[] = "/tmp/queuetraces.XXXXXX";
        if (::mkdtemp(pattern) != nullptr) path = pattern;
    }
    ~TraceFolder() {
        std::error_code ignored;  // a leftover temporary folder harms no later test
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    // A copy would remove the folder while the other still uses it.
    TraceFolder(const TraceFolder&) = delete;
    TraceFolder& operator=(const TraceFolder&) = delete;
    std::string path;
};

// A queue over fakes whose tasks are FakeTasks; the rows' transcripts are
// recorded in a folder of its own.
struct QueueRig {
    TraceFolder traces;
    seams::ManualScheduler scheduler;
    seams::FakeSettings settings;
    seams::FakeStrings strings;
    seams::FakeNotifications notifications;
    seams::ScriptedClientFactory clients;
    // Built from scheduler and clients, so both must stay declared above it.
    NClientManager pool{scheduler, clients};
    FakeQueueFace face;
    std::shared_ptr<FakeTask::Log> log = std::make_shared<FakeTask::Log>();
    // Read each time a task is made: set it before Add, as later changes don't reach existing
    // tasks.
    bool refuseCommands = false;
    std::unique_ptr<NMTM> queue;

    QueueRig() {
        queue = std::make_unique<NMTM>(
            NMTM::Services{scheduler, settings, strings, notifications, pool, face, NMTM::STranscripts{traces.path}},
            [this](QueueTaskDelegate&) { return std::make_unique<FakeTask>(log, refuseCommands); });
    }
    // The queue goes first, while the fakes it was given references to still exist.
    ~QueueRig() { queue.reset(); }

    // A list: the folder header, then one file per name.
    static CFileInfoList List(const std::vector<std::string>& names, std::uint64_t size = 1000) {
        CFileInfoList list;
        auto* header = new FileInfoClass();
        header->name = "/remote";
        header->attributes = 0x04;
        list.Add(header);
        for (const std::string& name : names)
            list.Add(new FileInfoClass(name.c_str(), size, 0, static_cast<const plat::UTCDateTime*>(nullptr),
                                       nullptr, nullptr, "-rw-r--r--"));
        return list;
    }
    // A failed assertion returns only from Add, so the test itself goes on. Two names give a list
    // of three entries: the header and two files of 1000 bytes.
    void Add(const std::vector<std::string>& names, int kind = 0, std::uint64_t size = 1000) {
        const CFileInfoList list = List(names, size);
        CServerInfo server;
        ASSERT_TRUE(queue->AddTasks(kind, &list, &server, "/remote", "/local"));
    }
    NMTMRow& Row(std::size_t index) { return *queue->Rows().at(index); }
    // Row by file name.
    NMTMRow& Named(const QString& name) {
        for (const auto& row : queue->Rows())
            if (row->pFileName() == name) return *row;
        // ADD_FAILURE doesn't return, and a reference is still owed, so the front row stands in;
        // the queue must hold at least one row.
        ADD_FAILURE() << "no row " << name.toStdString();
        return *queue->Rows().front();
    }
    std::vector<QString> Names() const {
        std::vector<QString> names;
        for (const auto& row : queue->Rows()) names.push_back(row->pFileName());
        return names;
    }
    // Same order as Names(), so equal indexes mean the same row.
    std::vector<int> States() const {
        std::vector<int> states;
        for (const auto& row : queue->Rows()) states.push_back(row->State());
        return states;
    }
    // Plays the worker's end message; the row must still have its task, which is dereferenced
    // here.
    void End(NMTMRow& row, int code) { queue->FtpTask_CommandFinished(code, *row.Task()); }
};

}  // namespace queuetest
