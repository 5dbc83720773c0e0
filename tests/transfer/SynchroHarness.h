// A client that synchronises against a real test server: a receiving port
// on the test thread that answers its questions and notes the totals it
// announces, a synchronisation database in a folder of the test's own, and
// the comparison (command 34) and the plan (command 36) run as the
// dispatcher runs them.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/ChannelReceiver.h"
#include "engine/FtpClient.h"
#include "engine/FtpSession.h"
#include "engine/FtpTestHarness.h"
#include "platform/Encoding.h"
#include "platform/TextConverter.h"
#include "support/CommandParams.h"
#include "support/TestServers.h"
#include "transfer/FolderSynchro.h"

namespace synchrotest {

// One question the client asked: its code, and for the size notice the total it carried.
struct SAsked {
    int code = 0;
    std::uint64_t total = 0;
};

// Stops itself once `fStopAfter` bytes have moved, as the user's Stop would (0: never).
class StoppingClient : public CFtpSession {
public:
    bool UserStopRequest() override {
        if (fStopAfter > 0 && JobBytes() >= fStopAfter) StopThread();
        return ZIziClient::UserStopRequest();
    }
    double fStopAfter = 0;
};

class SyncHarness {
public:
    static constexpr double kWorkLimitSeconds = 120;

    // `own`: a client of a test's own kind (null: a plain one).
    explicit SyncHarness(std::shared_ptr<ZIziClient> own = nullptr)
        : fChannel("synchrotest." + std::to_string(getpid()), kWorkLimitSeconds,
                   [this](const void* request) { return Answer(request); }) {
        char folder[] = "/tmp/synchrotest.XXXXXX";
        if (mkdtemp(folder)) root = folder;
        local = root + "/local";
        std::filesystem::create_directory(local);
        client = own ? std::move(own) : std::make_shared<CFtpSession>();
        client->SetPortName(fChannel.PortName());
        client->SetSendToTranscript(kTraceAll);
        client->SetTimings(ftptest::FastTimings());
        auto synchro = std::make_unique<CFolderSynchro>(root);
        fSynchro = synchro.get();
        client->SetSynchroDatabase(std::move(synchro));
        fRemoteConverter = plat::TextConverter::Make(plat::kEncodingUTF8, plat::kEncodingUTF16);
        fLocalConverter = plat::TextConverter::Make(plat::kEncodingUTF16, plat::kEncodingUTF8);
        client->SetRemoteConverter(fRemoteConverter);
        client->SetLocalConverter(fLocalConverter);
    }
    ~SyncHarness() {
        if (client) Run([&] { client->Disconnect(); });
        client.reset();
        fChannel.Close();
        std::error_code ignored;
        if (!root.empty()) std::filesystem::remove_all(root, ignored);
    }

    // Runs `work` on a worker thread while the test thread delivers messages.
    void Run(const std::function<void()>& work) {
        client->TakePreferences();
        fChannel.Run(work);
    }

    // Connects and logs in.
    bool Open(const testsupport::TestServer& server) {
        CServerInfo record;
        record.addr = ("127.0.0.1:" + std::to_string(server.port)).c_str();
        client->SetServerInfo(&record);
        bool ok = false;
        Run([&] {
            testsupport::LoadTexts(*client, cmdConnect, "127.0.0.1:" + std::to_string(server.port), "");
            ok = client->Connect(-1);
            if (!ok) return;
            testsupport::LoadTexts(*client, cmdLogin, server.user, server.password);
            ok = client->Login();
        });
        return ok;
    }

    // Command 34: `remote` on the server against `localFolder` (default: `local`).
    bool Compare(const std::string& remote, const SSynchroOptions& options, const std::string& localFolder = "") {
        client->SetSynchroOptions(options);
        CFileInfoList list;
        auto* carrier = new FileInfoClass();
        const plat::FSRef ref{localFolder.empty() ? local : localFolder};
        carrier->SetRef(&ref);
        list.Add(carrier);
        list.Add(new FileInfoClass(remote.c_str(), 0, kFileAttrFolder, static_cast<const FTIME_T*>(nullptr), nullptr,
                                   nullptr, nullptr));
        bool ok = false;
        Run([&] {
            testsupport::LoadList(*client, cmdSyncList, list);
            ok = client->GetSynchronizationList();
        });
        return ok;
    }
    // Command 36.
    bool Execute() {
        bool ok = false;
        Run([&] {
            client->PrepareCommand(cmdSynchronize, nullptr);
            ok = client->Synchronize();
        });
        return ok;
    }

    SynchroDatabase& Database() { return fSynchro->Database(); }
    // Every step of the plan, in the order the passes read them.
    std::vector<SynchroDatabase::SAction> Plan() {
        std::vector<SynchroDatabase::SAction> plan;
        for (const auto pass : {SynchroDatabase::EPass::kLocal, SynchroDatabase::EPass::kUploads,
                                SynchroDatabase::EPass::kRemoteDeletions}) {
            const auto rows = Database().Actions(pass);
            plan.insert(plan.end(), rows.begin(), rows.end());
        }
        return plan;
    }
    std::string TranscriptText() { return fChannel.TranscriptText(); }

    std::shared_ptr<ZIziClient> client;
    std::string root;
    std::string local;
    std::vector<SAsked> asked;

private:
    ftptest::SReply Answer(const void* request) {
        SAsked question;
        question.code = client->fError;
        FileInfoClass* carrier = nullptr;
        int index = 1;
        if (question.code == FtpSetSize && request &&
            const_cast<CFileInfoList*>(static_cast<const CFileInfoList*>(request))->Get(carrier, index))
            question.total = carrier->size;
        asked.push_back(question);
        // The size notice is noted and answered OK; any other question is refused.
        return ftptest::SReply{static_cast<int>(question.code == FtpSetSize ? kAnswerYes : kAnswerCancel)};
    }

    ftptest::ChannelReceiver fChannel;
    CFolderSynchro* fSynchro = nullptr;
    std::shared_ptr<plat::TextConverter> fRemoteConverter;
    std::shared_ptr<plat::TextConverter> fLocalConverter;
};

}  // namespace synchrotest
