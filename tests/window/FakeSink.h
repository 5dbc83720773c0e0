// A pane and a window (with its command layer) for the message sink that
// record what they were told.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <vector>

#include "seams/FakeDocumentPane.h"
#include "window/EngineMessageSink.h"
#include "core/PortComm.h"
#include "core/ServerInfo.h"

namespace wndtest {

// A sender with an answer pipe, as a worker has one.
class PipeSender final : public CPortComm {
public:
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
        const ssize_t got = ::read(fd, head, sizeof head);
        return got == sizeof head ? static_cast<int>(head[0]) : -1;
    }
    int ReadEnd() const { return PipeReadEnd(); }
};

// A pane for the sink: remote with a server record unless a test says otherwise.
class FakePane final : public seams::FakeDocumentPane {
public:
    FakePane() {
        type = kRemote;
        hasRecord = true;
    }
};

class FakeWindow final : public SinkWindow, public SinkCommands {
public:
    void SetMiniTitle(const QString& title) override { miniTitles.push_back(title); }
    QString PlainTitle() const override { return QStringLiteral("Ostrel (1)"); }
    bool IsDroplet() const override { return droplet; }
    void SetTotalProgress(double percent) override { totalProgress = percent; }
    bool WindowIsClosing() const override { return closing; }
    void ShowFtpClientMessage(DocumentPane* pane, int kind, const void* request, seams::AnswerTokenPtr answer) override {
        questions.push_back({pane, kind, request});
        tokens.push_back(std::move(answer));
    }
    void FinishAsyncCommand(DocumentPane*) override { ends.push_back("engine"); }
    void StopLocalCopier(DocumentPane*) override { ends.push_back("copier"); }
    void ZipProcessFinished(DocumentPane*) override { ends.push_back("archive"); }
    bool BeginAsyncCommand(int command, DocumentPane*) override {
        begun.push_back(command);
        return true;
    }

    struct Asked {
        DocumentPane* pane;
        int kind;
        const void* request;
    };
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
