// A connection under test with a receiving port on the test thread: it
// records the transcript (message 10) and answers questions (message 1).
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/PortComm.h"
#include "engine/FtpConnection.h"
#include "platform/RunLoop.h"

namespace ftptest {

class TestConnection : public ZIziConnection {
public:
    using ZIziConnection::fTimeAccounting;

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
    Harness() {
        static std::atomic<int> counter{0};
        portName_ = plat::UString::Lit("ftptest." + std::to_string(++counter));
        port_ = CPortComm::CreateCommPort(this, portName_, &Harness::Receive);
        conn = std::make_unique<TestConnection>();
        conn->SetPortName(portName_);
        conn->SetSendToTranscript(kTraceAll);
        conn->SetTimings(FastTimings());
    }
    ~Harness() {
        conn.reset();
        plat::RunLoop::Current().ProcessPending();
        CPortComm::ReleaseCommPort(port_);
    }

    // Runs `work` on a worker thread while the test thread delivers messages.
    void Run(const std::function<void()>& work) {
        std::atomic<bool> done{false};
        std::thread worker([&] {
            work();
            done = true;
        });
        // The run loop re-checks `done` only after a task, so it runs in short slices.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kWorkLimitSeconds);
        while (!done.load() && std::chrono::steady_clock::now() < deadline)
            plat::RunLoop::Current().RunFor(kSliceSeconds);
        worker.join();
        plat::RunLoop::Current().ProcessPending();
    }

    // Every transcript message delivered so far.
    std::vector<std::string> Transcript() {
        plat::RunLoop::Current().ProcessPending();
        return transcript_;
    }
    // The transcript bodies joined, style bytes dropped.
    std::string TranscriptText() {
        std::string text;
        for (const std::string& message : Transcript()) text += message.substr(1);
        return text;
    }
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
    static constexpr double kSliceSeconds = 0.01;

    static void Receive(plat::LocalPort&, std::int32_t id, const plat::Data* payload, void* info) {
        auto* self = static_cast<Harness*>(CPortComm::GetDestObject(info));
        if (!self) return;
        if (id == kMsgTranscript && payload) self->transcript_.emplace_back(payload->begin(), payload->end());
        if (id == kMsgQuestion) self->Answer(payload);
    }
    void Answer(const plat::Data* payload) {
        CPortComm* sender = nullptr;
        void* request = nullptr;
        ASSERT_TRUE(PortPayload::ReadQuestion(payload, &sender, &request));
        questionCodes.push_back(conn->fError);
        const auto* text = static_cast<const plat::UString*>(request);
        questions.push_back(text ? text->ToUTF8() : std::string());
        sender->Signal(static_cast<unsigned>(answer), 0, nullptr);
    }

    plat::UString portName_;
    CPortComm::PortRef port_;
    std::vector<std::string> transcript_;
};

}  // namespace ftptest
