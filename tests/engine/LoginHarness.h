// A client under test with a receiving port on the test thread: it records
// the transcript and the questions (message 1) and answers them.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/PortComm.h"
#include "engine/FtpClient.h"
#include "engine/FtpTestHarness.h"
#include "platform/RunLoop.h"

namespace logintest {

// One question the client asked.
struct SQuestion {
    int code = 0;                 // the client's error while it asked
    std::uint32_t mask = 0;       // its answer mask
    std::string text;             // the request text (UTF-8); empty for code 57
    std::uint16_t proxyValue = 0; // the request of code 57
};

class ClientHarness {
public:
    ClientHarness() {
        static std::atomic<int> counter{0};
        portName_ = plat::UString::Lit("logintest." + std::to_string(++counter));
        port_ = CPortComm::CreateCommPort(this, portName_, &ClientHarness::Receive);
        client = std::make_shared<ZIziClient>();
        client->SetPortName(portName_);
        client->SetSendToTranscript(kTraceAll);
        client->SetTimings(ftptest::FastTimings());
    }
    ~ClientHarness() {
        client.reset();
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
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kWorkLimitSeconds);
        while (!done.load() && std::chrono::steady_clock::now() < deadline)
            plat::RunLoop::Current().RunFor(kSliceSeconds);
        worker.join();
        plat::RunLoop::Current().ProcessPending();
    }

    // Connect (command 1's operation) to `address`, "SSL" for explicit TLS.
    bool Connect(const std::string& address, const std::string& ssl = "") {
        bool ok = false;
        Run([&] {
            client->fParam1 = address.c_str();
            client->fParam2 = ssl.c_str();
            ok = client->Connect(-1);
        });
        return ok;
    }
    bool Login(const std::string& user, const std::string& password, const std::string& account = "") {
        bool ok = false;
        Run([&] {
            client->fParam1 = user.c_str();
            client->fParam2 = password.c_str();
            client->fParam3 = account.c_str();
            ok = client->Login();
        });
        return ok;
    }

    std::string TranscriptText() {
        plat::RunLoop::Current().ProcessPending();
        std::string text;
        for (const std::string& message : transcript_) text += message.substr(1);
        return text;
    }

    std::shared_ptr<ZIziClient> client;
    int answer = kAnswerYes;
    std::string answerText;  // sent with the answer when not empty
    std::vector<SQuestion> questions;

private:
    static constexpr int kWorkLimitSeconds = 60;
    static constexpr double kSliceSeconds = 0.01;

    static void Receive(plat::LocalPort&, std::int32_t id, const plat::Data* payload, void* info) {
        auto* self = static_cast<ClientHarness*>(CPortComm::GetDestObject(info));
        if (!self) return;
        if (id == kMsgTranscript && payload) self->transcript_.emplace_back(payload->begin(), payload->end());
        if (id == kMsgQuestion) self->Answer(payload);
    }
    void Answer(const plat::Data* payload) {
        CPortComm* sender = nullptr;
        void* request = nullptr;
        ASSERT_TRUE(PortPayload::ReadQuestion(payload, &sender, &request));
        SQuestion question;
        question.code = client->fError;
        question.mask = client->fAnswerMask;
        if (question.code == FtpSavePxM)
            question.proxyValue = *static_cast<const std::uint16_t*>(request);
        else if (request)
            question.text = static_cast<const plat::UString*>(request)->ToUTF8();
        questions.push_back(question);
        sender->Signal(static_cast<unsigned>(answer), static_cast<unsigned>(answerText.size()),
                       answerText.empty() ? nullptr : answerText.data());
    }

    plat::UString portName_;
    CPortComm::PortRef port_;
    std::vector<std::string> transcript_;
};

}  // namespace logintest
