// The test thread's end of a worker channel: owns the receiving port, records
// the transcript (message 10), answers questions (message 1) through the
// handler the harness gives, and runs work on a worker thread meanwhile.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/PortComm.h"
#include "platform/RunLoop.h"

namespace ftptest {

// An answer to one question: the code and the text sent with it (none when empty).
struct SReply {
    int code = kAnswerYes;
    std::string text = {};
};

class ChannelReceiver {
public:
    // Gets the question's request (what the worker passed) and returns the answer.
    using QuestionHandler = std::function<SReply(const void* request)>;

    // `prefix` starts the port name; a counter keeps live ports apart.
    ChannelReceiver(const std::string& prefix, double workLimitSeconds, QuestionHandler handler)
        : workLimitSeconds_(workLimitSeconds), handler_(std::move(handler)) {
        static std::atomic<int> counter{0};
        portName_ = plat::UString::Lit(prefix + "." + std::to_string(++counter));
        port_ = CPortComm::CreateCommPort(this, portName_, &ChannelReceiver::Receive);
    }
    ~ChannelReceiver() { Close(); }
    ChannelReceiver(const ChannelReceiver&) = delete;
    ChannelReceiver& operator=(const ChannelReceiver&) = delete;

    const plat::UString& PortName() const { return portName_; }

    // Delivers what is still pending, then lets go of the port. The harness
    // calls it once its client is gone, before its own members are.
    void Close() {
        if (!port_) return;
        DeliverAll();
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
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(workLimitSeconds_);
        while (!done.load() && std::chrono::steady_clock::now() < deadline)
            plat::RunLoop::Current().RunFor(kSliceSeconds);
        worker.join();
        DeliverAll();
    }

    // Every transcript message delivered so far.
    std::vector<std::string> Transcript() {
        DeliverAll();
        return transcript_;
    }
    // The transcript bodies joined, style bytes dropped.
    std::string TranscriptText() {
        std::string text;
        for (const std::string& message : Transcript()) text += message.substr(1);
        return text;
    }

private:
    static constexpr double kSliceSeconds = 0.01;

    // What the worker sent, lines still waiting for their batch included.
    void DeliverAll() {
        if (port_) port_->DeliverWaitingNow();
        plat::RunLoop::Current().ProcessPending();
    }

    static void Receive(plat::LocalPort&, std::int32_t id, const plat::Data* payload, void* info) {
        auto* self = static_cast<ChannelReceiver*>(CPortComm::GetDestObject(info));
        if (!self) return;
        if (id == kMsgTranscript && payload) self->transcript_.emplace_back(payload->begin(), payload->end());
        if (id == kMsgQuestion) self->Answer(payload);
    }
    void Answer(const plat::Data* payload) {
        CPortComm* sender = nullptr;
        void* request = nullptr;
        std::uint32_t question = CPortComm::kNoQuestion;
        ASSERT_TRUE(PortPayload::ReadQuestion(payload, &sender, &request, &question));
        const SReply reply = handler_(request);
        sender->Signal(static_cast<unsigned>(reply.code), static_cast<unsigned>(reply.text.size()),
                       reply.text.empty() ? nullptr : reply.text.data(), question);
    }

    double workLimitSeconds_;
    QuestionHandler handler_;
    plat::UString portName_;
    CPortComm::PortRef port_;
    std::vector<std::string> transcript_;
};

}  // namespace ftptest
