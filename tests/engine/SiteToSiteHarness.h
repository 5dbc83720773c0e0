// The two engine clients of a site-to-site transfer under test. Each runs its
// commands through DoCommand on worker threads of its own and reports to a
// port of its own on the test thread, as two panes of a window do; the
// destination's request for its source is answered the way the window
// answers it (sitetosite::HandOverSource).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/CmdParam.h"
#include "core/PortComm.h"
#include "engine/FtpClient.h"
#include "engine/FtpSession.h"
#include "engine/FtpTestHarness.h"
#include "engine/RetrieveHarness.h"
#include "engine/SitePeerRequest.h"
#include "engine/TransferLists.h"
#include "platform/RunLoop.h"
#include "support/TestServers.h"

namespace sitetest {

// A command that runs longer than this has hung.
constexpr double kEndLimitSeconds = 60;
constexpr double kSliceSeconds = 0.01;

struct SAsked {
    int code = 0;
    std::uint32_t mask = 0;
};

// Pumps the test thread's run loop until `done` holds or `seconds` passed.
inline bool PumpUntil(const std::function<bool()>& done, double seconds = kEndLimitSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        plat::RunLoop::Current().RunFor(kSliceSeconds);
    }
    return true;
}

class CSide {
public:
    // How a question with `code` is answered: the next queued answer, else yes.
    std::map<int, std::deque<unsigned>> answers;
    // Answers a question itself when set and returning true (the request for the source).
    std::function<bool(CPortComm& asker, std::uint32_t question, const void* request)> special;

    explicit CSide(const std::string& role) {
        static std::atomic<int> counter{0};
        portName_ = plat::UString::Lit("sitetest." + std::to_string(getpid()) + "." + role + "." +
                                       std::to_string(++counter));
        port_ = CPortComm::CreateCommPort(this, portName_, &CSide::Receive);
        client = std::make_shared<CFtpSession>();
        client->SetPortName(portName_);
        client->SetSendToTranscript(kTraceAll);
        client->SetTimings(ftptest::FastTimings());
        client->SetResumeTable(std::make_unique<retrievetest::CMemoryResumeTable>(rows));
        client->SetRestartProbe(ZIziClient::kProbeSupported);
        // Questions are answered through this pipe; a connection opens it again.
        EXPECT_EQ(client->OpenPipe(), 0);
    }
    ~CSide() {
        if (client && client->Connected().Get()) {
            (void)client->Disconnect();
        }
        (void)PumpUntil([&] { return client->CommandFinished(); }, 10);
        client.reset();
        plat::RunLoop::Current().ProcessPending();
        CPortComm::ReleaseCommPort(port_);
    }
    CSide(const CSide&) = delete;
    CSide& operator=(const CSide&) = delete;

    // The command is under way; Ended() says when its message 4 arrived.
    bool Start(ECommands command, void* param) {
        ended_ = false;
        return client->DoCommand(command, param);
    }
    // Marks a command started by someone else (the source's 38).
    void Expect() { ended_ = false; }
    bool Ended() const { return ended_; }
    bool AwaitEnd(double seconds = kEndLimitSeconds) { return PumpUntil([&] { return ended_; }, seconds); }
    // The command's error when it ended (-1 when it did not end in time).
    int Run(ECommands command, void* param) {
        if (!PumpUntil([&] { return client->CommandFinished(); })) return -1;
        if (!Start(command, param)) return -1;
        if (!AwaitEnd()) return -1;
        return Result().error;
    }
    const CommandResult& Result() const { return *result_; }

    // Connects and logs in to the server (with explicit TLS when asked), into `folder`.
    bool Open(const testsupport::TestServer& server, int port, bool tls, const std::string& folder) {
        CServerInfo record;
        record.addr = ("127.0.0.1:" + std::to_string(port)).c_str();
        record.user = server.user.c_str();
        record.pass = server.password.c_str();
        record.protocol = tls ? kProtocolFTPS : kProtocolFTP;
        client->SetServerInfo(&record);
        CCmdParam connect(record.addr.c_str(), tls ? "SSL" : "");
        if (Run(cmdConnect, &connect) != FtpNoErr) return false;
        CCmdParam login(server.user.c_str(), server.password.c_str(), "");
        if (Run(cmdLogin, &login) != FtpNoErr) return false;
        return folder.empty() || Run(cmdCwd, const_cast<char*>(folder.c_str())) == FtpNoErr;
    }
    // The entry the current folder's listing shows for `name`.
    std::unique_ptr<FileInfoClass> Listed(const std::string& name) {
        if (Run(cmdList, const_cast<char*>("")) != FtpNoErr) return nullptr;
        const FileInfoClass* found = Result().listing.FileExist(name.c_str());
        return found ? std::make_unique<FileInfoClass>(*found) : nullptr;
    }

    std::vector<int> AskedCodes() const {
        std::vector<int> codes;
        for (const SAsked& a : asked) codes.push_back(a.code);
        return codes;
    }
    bool WasAsked(int code) const {
        for (const SAsked& a : asked)
            if (a.code == code) return true;
        return false;
    }

    std::shared_ptr<ZIziClient> client;
    std::shared_ptr<retrievetest::SResumeRows> rows = std::make_shared<retrievetest::SResumeRows>();
    std::vector<SAsked> asked;
    std::string transcript;

private:
    static void Receive(plat::LocalPort&, std::int32_t id, const plat::Data* payload, void* info) {
        auto* self = static_cast<CSide*>(CPortComm::GetDestObject(info));
        if (!self) return;
        switch (id) {
            case kMsgQuestion: self->Answer(payload); break;
            case kMsgEndOfJob:
                self->result_ = self->client->LastResult();
                self->ended_ = true;
                break;
            case kMsgTranscript:
                if (payload && payload->size() > 1) self->transcript.append(payload->begin() + 1, payload->end());
                break;
            default: break;
        }
    }
    void Answer(const plat::Data* payload) {
        CPortComm* sender = nullptr;
        void* request = nullptr;
        std::uint32_t question = CPortComm::kNoQuestion;
        ASSERT_TRUE(PortPayload::ReadQuestion(payload, &sender, &request, &question));
        // The worker waits for this answer: its error code is the question's key.
        const int code = client->fError;
        asked.push_back({code, client->AnswerMask()});
        if (special && special(*sender, question, request)) return;
        unsigned answer = kAnswerYes;
        auto queued = answers.find(code);
        if (queued != answers.end() && !queued->second.empty()) {
            answer = queued->second.front();
            queued->second.pop_front();
        }
        sender->Signal(answer, 0, nullptr, question);
    }

    plat::UString portName_;
    CPortComm::PortRef port_;
    bool ended_ = false;
    std::shared_ptr<const CommandResult> result_ = std::make_shared<const CommandResult>();
};

// A destination and a source whose request for the source is answered as the window does.
class CSitePairHarness {
public:
    CSitePairHarness() {
        destination.special = [this](CPortComm& asker, std::uint32_t question, const void* request) {
            if (destination.client->fError != FtpGetCLT) return false;
            source.Expect();
            sourceStarted = sitetosite::HandOverSource(asker, question, request, *source.client);
            return true;
        };
    }

    // Starts command 37 on the destination; the source's 38 follows through the request.
    bool Start(CFileInfoList& list) {
        sourceStarted = false;
        return destination.Start(cmdSiteToSite, &list);
    }
    // Both commands ended (the source's only when it was started).
    bool AwaitBoth(double seconds = kEndLimitSeconds) {
        return PumpUntil([&] { return destination.Ended() && (!sourceStarted || source.Ended()); }, seconds);
    }
    bool Copy(CFileInfoList& list) { return Start(list) && AwaitBoth(); }

    // A list for command 37: the header (destination folder, mode, bits) and copies of `items`.
    static std::unique_ptr<CFileInfoList> List(const std::string& destinationFolder,
                                               const std::vector<const FileInfoClass*>& items,
                                               std::uint64_t mode = transferlist::sitetosite::kModeBinary,
                                               std::uint32_t bits = 0) {
        auto list = std::make_unique<CFileInfoList>();
        auto* header = new FileInfoClass();
        header->name = (destinationFolder + "/").c_str();
        header->size = mode;
        header->attributes = bits;
        list->Add(header);
        for (const FileInfoClass* item : items) list->Add(new FileInfoClass(*item));
        return list;
    }

    CSide source{"source"};
    CSide destination{"destination"};
    bool sourceStarted = false;
};

// Every item below `root` by relative path: "<folder>" or the file's bytes.
inline std::map<std::string, std::string> Tree(const std::filesystem::path& root) {
    std::map<std::string, std::string> items;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root, error)) {
        const std::string relative = std::filesystem::relative(entry.path(), root).string();
        items[relative] = entry.is_directory() ? std::string("<folder>") : retrievetest::ReadFile(entry.path().string());
    }
    return items;
}

}  // namespace sitetest
