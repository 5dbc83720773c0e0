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
#include "engine/FtpSession.h"
#include "engine/FtpTestHarness.h"
#include "support/CommandParams.h"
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
    ClientHarness()
        : channel_("logintest", kWorkLimitSeconds, [this](const void* request) { return Answer(request); }) {
        client = std::make_shared<CFtpSession>();
        client->SetPortName(channel_.PortName());
        client->SetSendToTranscript(kTraceAll);
        client->SetTimings(ftptest::FastTimings());
    }
    ~ClientHarness() {
        client.reset();
        channel_.Close();
    }

    // Runs `work` on a worker thread while the test thread delivers messages.
    // As DoCommand does, the client takes the preferences here, on the test
    // thread, before the work starts.
    void Run(const std::function<void()>& work) {
        client->TakePreferences();
        channel_.Run(work);
    }

    // Connect (command 1's operation) to `address`, "SSL" for explicit TLS.
    bool Connect(const std::string& address, const std::string& ssl = "") {
        bool ok = false;
        Run([&] {
            testsupport::LoadTexts(*client, cmdConnect, address, ssl);
            ok = client->Connect(-1);
        });
        return ok;
    }
    bool Login(const std::string& user, const std::string& password, const std::string& account = "") {
        bool ok = false;
        Run([&] {
            testsupport::LoadTexts(*client, cmdLogin, user, password, account);
            ok = client->Login();
        });
        return ok;
    }

    std::string TranscriptText() { return channel_.TranscriptText(); }
    // Every transcript message so far, style byte first.
    std::vector<std::string> Transcript() { return channel_.Transcript(); }

    std::shared_ptr<ZIziClient> client;
    int answer = kAnswerYes;
    std::string answerText;  // sent with the answer when not empty
    std::vector<SQuestion> questions;

private:
    static constexpr double kWorkLimitSeconds = 60;

    ftptest::SReply Answer(const void* request) {
        SQuestion question;
        question.code = client->fError;
        question.mask = client->AnswerMask();
        if (question.code == FtpSavePxM)
            question.proxyValue = *static_cast<const std::uint16_t*>(request);
        else if (request)
            question.text = ftptest::QuestionRequestText(question.code, request);
        questions.push_back(question);
        return {answer, answerText};
    }

    ftptest::ChannelReceiver channel_;
};

}  // namespace logintest
