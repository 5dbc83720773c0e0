// A connection under test with a receiving port on the test thread: it
// records the transcript (message 10) and answers questions (message 1).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/ChannelReceiver.h"
#include "engine/FtpConnection.h"
#include "engine/FtpErrors.h"
#include "platform/Value.h"

namespace ftptest {

// A question's request as text: the item-exists questions carry a value (a
// name, or the items' details whose first is the name); the others a text.
inline std::string QuestionRequestText(int code, const void* request) {
    if (!request) return std::string();
    if (code != FtpFileExistErr && code != FtpDirExistErr) return static_cast<const plat::UString*>(request)->ToUTF8();
    const auto* value = static_cast<const plat::Value*>(request);
    if (const plat::UString* name = value->AsString()) return name->ToUTF8();
    const plat::Array* items = value->AsArray();
    const plat::UString* first = items && !items->empty() ? items->front().AsString() : nullptr;
    return first ? first->ToUTF8() : std::string();
}

class TestConnection : public ZIziConnection {
protected:
    int RunThreadFunc() override { return 0; }
};

// Waits short enough for tests, long enough for a loaded machine.
inline SFtpTimings FastTimings() {
    SFtpTimings timings;
    timings.socketTimeout = 0.05;
    timings.connectPoll = 0.05;
    timings.replyInactivityLimit = 10;
    timings.dataInactivityLimit = 10;
    timings.waitProgressInterval = 0.5;
    timings.quitSendTimeout = 1;
    timings.sleepStep = 0.05;
    return timings;
}

class Harness {
public:
    Harness() : channel_("ftptest", kWorkLimitSeconds, [this](const void* request) { return Answer(request); }) {
        conn = std::make_unique<TestConnection>();
        conn->SetPortName(channel_.PortName());
        conn->SetSendToTranscript(kTraceAll);
        conn->SetTimings(FastTimings());
    }
    ~Harness() {
        conn.reset();
        channel_.Close();
    }

    // Runs `work` on a worker thread while the test thread delivers messages.
    void Run(const std::function<void()>& work) { channel_.Run(work); }

    // Every transcript message delivered so far.
    std::vector<std::string> Transcript() { return channel_.Transcript(); }
    // The transcript bodies joined, style bytes dropped.
    std::string TranscriptText() { return channel_.TranscriptText(); }
    bool TranscriptHas(const std::string& message) {
        for (const std::string& m : Transcript())
            if (m == message) return true;
        return false;
    }

    std::unique_ptr<TestConnection> conn;
    int answer = kAnswerYes;
    std::vector<std::string> questions;  // the question texts, in UTF-8
    std::vector<int> questionCodes;      // the error code while each was asked

private:
    static constexpr double kWorkLimitSeconds = 120;

    SReply Answer(const void* request) {
        questionCodes.push_back(conn->fError);
        questions.push_back(QuestionRequestText(conn->fError, request));
        return {answer};
    }

    ChannelReceiver channel_;
};

}  // namespace ftptest
