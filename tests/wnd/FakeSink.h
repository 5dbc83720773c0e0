// A pane and a window for the message sink that record what they were told.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <vector>

#include "app/wnd/SinkPane.h"
#include "core/PortComm.h"
#include "core/ServerInfo.h"

namespace wndtest {

// A sender with an answer pipe, as a worker has one.
class PipeSender final : public CPortComm {
public:
    // The read end is set not to block, so asking for an answer that was never sent returns at
    // once and does not hang the test.
    explicit PipeSender(int kind) : CPortComm(kind) {
        OpenPipe();
        ::fcntl(PipeReadEnd(), F_SETFL, O_NONBLOCK);
    }
    bool UserStopRequest() override { return false; }
    // The next answer code in the pipe, or -1 when none is there.
    int ReadAnswer() {
        const int fd = PipeReadEnd();
        if (fd < 0) return -1;
        std::uint32_t head[2] = {0, 0};
        // Takes the 8 bytes of two 32-bit words and answers the first. An empty pipe or a short
        // read gives -1. Bytes sent after these two words would be read as the next head.
        const ssize_t got = ::read(fd, head, sizeof head);
        return got == sizeof head ? static_cast<int>(head[0]) : -1;
    }
    int ReadEnd() const { return PipeReadEnd(); }
};

// Layout calls are kept as words in one list, so a test can compare their order. Progress goes to
// updates instead and leaves no word in calls.
class FakeBars final : public SegmentBars {
public:
    void SetAllProgressIndicatorState(bool on) override { calls.push_back(on ? "indeterminate" : "determinate"); }
    void RemoveControls() override { calls.push_back("remove"); }
    void ModifyProgressbar() override { calls.push_back("layout"); }
    bool UpdateProgress(int segment, double value) override {
        updates.push_back({segment, value});
        // The test decides through changes what the sink hears back; the value given has no
        // influence on it.
        return changes;
    }
    SegmentJobStats* Stats() override { return hasJob ? &stats : nullptr; }
    void SetAltBytes(double bytes) override { altBytes = bytes; }

    std::vector<std::string> calls;
    std::vector<std::pair<int, double>> updates;
    bool changes = false;
    bool hasJob = true;
    SegmentJobStats stats;
    // Stays at -1 until SetAltBytes is called, which tells a reported zero from no report.
    double altBytes = -1;
};

// Nothing is measured here: a test sets finished, result and waiting, and reads from shown what
// the sink made of them.
class FakeSizer final : public FolderSizer {
public:
    bool TakeFinished() override {
        // The finish is handed out once. A second call answers false until the test sets finished
        // again.
        const bool was = finished;
        finished = false;
        return was;
    }
    bool StopRequested() const override { return stop; }
    std::uint64_t Result() const override { return result; }
    void CalculateSize(const plat::FSSpec& folder) override { sized.push_back(folder.path); }
    int WaitingCount() const override { return static_cast<int>(waiting.size()); }
    std::optional<plat::FSSpec> FirstWaiting() const override {
        if (waiting.empty()) return std::nullopt;
        return plat::FSSpec{1, waiting.front()};
    }
    void RemoveFirstWaiting() override {
        // waiting must not be empty here. The name is remembered for the two ShowSize calls on the
        // removed folder, so removal comes first: with /a and /b waiting and a size of 42, /a is
        // removed, shown["/a"] becomes "42" and /b still waits.
        removed = waiting.front();
        waiting.erase(waiting.begin());
    }
    void ShowSizeOfRemoved(std::uint64_t size) override { shown[removed] = std::to_string(size); }
    void ShowUnknownSizeOfRemoved() override { shown[removed] = "-"; }
    void ShowUnknownSizeOfWaiting() override {
        for (const std::string& folder : waiting) shown[folder] = "-";
        // The list is emptied after the marking, so none of these folders is offered by
        // FirstWaiting again.
        waiting.clear();
    }
    void ReSortIfSortedBySize() override { ++resorts; }

    bool finished = false;
    bool stop = false;
    std::uint64_t result = 0;
    std::vector<std::string> waiting;
    std::string removed;
    std::vector<std::string> sized;
    std::map<std::string, std::string> shown;
    int resorts = 0;
};

// Plain fields stand behind the getters, so a test sets up a situation by assignment: clearing
// hasRecord or withBars makes the matching getter answer null.
class FakePane final : public SinkPane {
public:
    int Type() const override { return type; }
    bool IsLeftSide() const override { return left; }
    int AsyncCommand() const override { return command; }
    const CServerInfo* ConnectInfo() const override { return hasRecord ? &record : nullptr; }
    bool HasEngine() const override { return engine; }
    SinkPane* Opposite() const override { return opposite; }
    int SenderKind(const CPortComm* sender) const override { return sender ? sender->GetKind() : 0; }
    QString TransferIcon() const override { return icon; }
    void SetTransferIcon(const QString& name) override {
        icon = name;
        // icon is the present name and icons the history of calls. The starting icon is not in the
        // history, and setting the same name twice is recorded twice.
        icons.push_back(name);
    }
    void SetTabProgress(double percent) override { tabProgress = percent; }
    // Copied by length, so the bytes need no closing zero and need not outlive the call.
    void AppendTranscript(const char* bytes, std::size_t length) override { transcript.emplace_back(bytes, length); }
    SegmentBars* SegmentManager() override { return withBars ? &bars : nullptr; }
    FolderSizer* Sizer() override { return &sizer; }

    int type = kRemote;
    bool left = true;
    int command = 0;
    bool hasRecord = true;
    CServerInfo record;
    bool engine = true;
    // Not owned. A test that wants a pair links two panes itself, in both directions if both are
    // asked.
    SinkPane* opposite = nullptr;
    QString icon = QStringLiteral("Adownload");
    std::vector<QString> icons;
    std::optional<double> tabProgress;
    std::vector<std::string> transcript;
    bool withBars = true;
    FakeBars bars;
    FakeSizer sizer;
};

// Texts keep only their latest value, while titles, questions, ends and begun commands are kept in
// order of arrival.
class FakeWindow final : public SinkWindow {
public:
    void SetStatusText(const QString& text) override { status = text; }
    void SetTimeText(const QString& text) override { time = text; }
    void SetRateText(const QString& text) override { rate = text; }
    void SetLeftText(const QString& text) override { leftLabel = text; }
    void SetMiniTitle(const QString& title) override { miniTitles.push_back(title); }
    QString PlainTitle() const override { return QStringLiteral("Ostrel (1)"); }
    bool IsDroplet() const override { return droplet; }
    void SetTotalProgress(double percent) override { totalProgress = percent; }
    bool WindowIsClosing() const override { return closing; }
    void ShowFtpClientMessage(SinkPane* pane, int kind, const void* request, seams::AnswerTokenPtr answer) override {
        // Each question and its token share an index in the two lists. The token is held here, so
        // a test can answer later. The request is kept as a bare pointer and may be read only
        // while its sender keeps it alive.
        questions.push_back({pane, kind, request});
        tokens.push_back(std::move(answer));
    }
    // The three kinds of end share one list, which shows both which one was reported and in what
    // order.
    void FinishAsyncCommand(SinkPane* pane) override { ends.push_back("engine"); }
    void StopLocalCopier(SinkPane* pane) override { ends.push_back("copier"); }
    void ZipProcessFinished(SinkPane* pane) override { ends.push_back("archive"); }
    bool BeginAsyncCommand(int command, SinkPane* pane) override {
        begun.push_back(command);
        // The start is accepted whatever the command, and nothing runs.
        return true;
    }

    struct Asked {
        SinkPane* pane;
        int kind;
        const void* request;
    };
    QString status, time, rate, leftLabel;
    std::vector<QString> miniTitles;
    bool droplet = false;
    std::optional<double> totalProgress;
    bool closing = false;
    std::vector<Asked> questions;
    std::vector<seams::AnswerTokenPtr> tokens;
    std::vector<std::string> ends;
    std::vector<int> begun;
};

}  // namespace wndtest
