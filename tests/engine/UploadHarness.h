// An upload client under test: the download harness's in-memory resume
// table and answer queue, a client that can stop itself after a number of
// data bytes, and helpers that build an upload list from local paths.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/MacFS.h"
#include "engine/RetrieveHarness.h"

namespace uploadtest {

using retrievetest::SAnswer;
using retrievetest::SAsked;
using retrievetest::SResumeRows;

// Asks itself to stop once `stopAfter` data bytes went out (0: never), as a
// user's stop in the middle of a file would.
class StoppingClient : public ZIziClient {
public:
    int PutData(int length) override {
        const int sent = ZIziClient::PutData(length);
        if (sent > 0) fDataSent += static_cast<unsigned long long>(sent);
        if (fStopAfter && fDataSent >= fStopAfter) StopThread();
        return sent;
    }
    unsigned long long fStopAfter = 0;
    unsigned long long fDataSent = 0;
};

// Upload header: the destination text, its flags and the type selector.
struct SHeader {
    std::string name;
    std::uint32_t flags = 0;
    std::uint64_t selector = 2;  // binary
};

class UploadHarness {
public:
    UploadHarness() {
        static std::atomic<int> counter{0};
        portName_ = plat::UString::Lit("uploadtest." + std::to_string(getpid()) + "." + std::to_string(++counter));
        port_ = CPortComm::CreateCommPort(this, portName_, &UploadHarness::Receive);
        client = std::make_shared<StoppingClient>();
        client->SetPortName(portName_);
        client->SetSendToTranscript(kTraceAll);
        client->SetTimings(ftptest::FastTimings());
        client->SetResumeTable(std::make_unique<retrievetest::CMemoryResumeTable>(rows));
        client->fPretProbe = ZIziClient::kProbeUnsupported;
        client->fRestartProbe = ZIziClient::kProbeSupported;
        client->fUploadOpenRetryMicros = kShortRetryMicros;
        char folder[] = "/tmp/uploadtest.XXXXXX";
        if (mkdtemp(folder)) root = folder;
    }
    ~UploadHarness() {
        client.reset();
        plat::RunLoop::Current().ProcessPending();
        CPortComm::ReleaseCommPort(port_);
        std::error_code ignored;  // a leftover temporary folder harms no later test
        if (!root.empty()) std::filesystem::remove_all(root, ignored);
    }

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

    // Connects to 127.0.0.1:port and logs in.
    bool Open(std::uint16_t port, const std::string& user = "u", const std::string& password = "p") {
        bool ok = false;
        Run([&] {
            client->fParam1 = ("127.0.0.1:" + std::to_string(port)).c_str();
            client->fParam2 = "";
            ok = client->Connect(-1);
            if (!ok) return;
            client->fParam1 = user.c_str();
            client->fParam2 = password.c_str();
            client->fParam3 = "";
            ok = client->Login();
        });
        // Log-in forgets the probes; these tests script neither FEAT nor the REST probe.
        client->fPretProbe = ZIziClient::kProbeUnsupported;
        client->fRestartProbe = restartProbe;
        return ok;
    }

    // One list entry for a local file or folder as the window makes it.
    static FileInfoClass* Item(const std::string& path) {
        const plat::FSSpec spec{1, path};
        auto* entry = new FileInfoClass(&spec, "", 0, 0, static_cast<const plat::UTCDateTime*>(nullptr),
                                        nullptr, 0);
        XString name;
        if (!entry->ResolveFSSpec(&name, kSizeDataLogical)) ADD_FAILURE() << "cannot read " << path;
        entry->name = name;
        entry->displayName = CString(plat::UString::FromUTF8(name.str()).value_or(plat::UString()));
        return entry;
    }

    // PutFiles with the header and the local items; `all` for command 35.
    bool Put(const SHeader& header, const std::vector<std::string>& paths, bool rerun = false, bool all = false) {
        auto list = std::make_unique<CFileInfoList>();
        auto* head = new FileInfoClass();
        head->name = header.name.c_str();
        head->attributes = header.flags;
        head->size = header.selector;
        list->Add(head);
        for (const std::string& path : paths) list->Add(Item(path));
        bool ok = false;
        Run([&] {
            client->fParamList = std::move(list);
            client->fRerun = rerun;
            client->fError = FtpNoErr;
            client->fAnswers.fill(0);
            client->fErrorCodes.fill(0);
            client->ResumeThread();
            ok = client->PutFiles(all);
        });
        return ok;
    }

    std::string TranscriptText() {
        plat::RunLoop::Current().ProcessPending();
        std::string text;
        for (const std::string& message : transcript_) text += message.substr(1);
        return text;
    }

    std::shared_ptr<StoppingClient> client;
    int restartProbe = ZIziClient::kProbeSupported;  // taken after log-in
    std::shared_ptr<SResumeRows> rows = std::make_shared<SResumeRows>();
    std::deque<SAnswer> answers;  // taken in order; empty: yes
    std::vector<SAsked> asked;
    std::string root;

private:
    static constexpr int kWorkLimitSeconds = 120;
    static constexpr double kSliceSeconds = 0.01;
    static constexpr unsigned long kShortRetryMicros = 10000;

    static void Receive(plat::LocalPort&, std::int32_t id, const plat::Data* payload, void* info) {
        auto* self = static_cast<UploadHarness*>(CPortComm::GetDestObject(info));
        if (!self) return;
        if (id == kMsgTranscript && payload) self->transcript_.emplace_back(payload->begin(), payload->end());
        if (id == kMsgQuestion) self->Answer(payload);
    }
    void Answer(const plat::Data* payload) {
        CPortComm* sender = nullptr;
        void* request = nullptr;
        ASSERT_TRUE(PortPayload::ReadQuestion(payload, &sender, &request));
        asked.push_back({client->fError, client->fAnswerMask});
        SAnswer answer;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        sender->Signal(static_cast<unsigned>(answer.code), static_cast<unsigned>(answer.text.size()),
                       answer.text.empty() ? nullptr : answer.text.data());
    }

    plat::UString portName_;
    CPortComm::PortRef port_;
    std::vector<std::string> transcript_;
};

}  // namespace uploadtest
