// An upload client under test: the download harness's in-memory resume
// table and answer queue, a client that can stop itself after a number of
// data bytes, and helpers that build an upload list from local paths.
#pragma once

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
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
class StoppingClient : public CFtpSession {
public:
    int PutBinaryData(const char* buffer, int length) override {
        NoteUnsentLimit();
        return Count(ZIziClient::PutBinaryData(buffer, length));
    }
    int WriteBlock(const char* data, int length) override {
        NoteUnsentLimit();  // text goes this way, not through PutBinaryData
        return CFtpSession::WriteBlock(data, length);
    }
    int PutFileData(int file, int length) override {
        NoteUnsentLimit();
        return Count(ZIziClient::PutFileData(file, fStopAfter ? StopRoom(length) : length));
    }
    unsigned long long fStopAfter = 0;
    // The data connection's limit of unsent bytes at the last send (-1: none sent yet).
    int fUnsentLimit = -1;
    bool fDisconnectInstead = false;  // the user disconnects rather than stops
    unsigned long long fDataSent = 0;

private:
    void NoteUnsentLimit() {
        int limit = 0;
        socklen_t size = sizeof limit;
        if (getsockopt(fDataSocket, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &limit, &size) == 0) fUnsentLimit = limit;
    }
    // Straight from the file, a call would send the whole file at once: it stops at the mark.
    int StopRoom(int length) const {
        const unsigned long long room = fStopAfter > fDataSent ? fStopAfter - fDataSent : 1;
        return room < static_cast<unsigned long long>(length) ? static_cast<int>(room) : length;
    }
    int Count(int sent) {
        if (sent > 0) fDataSent += static_cast<unsigned long long>(sent);
        if (fStopAfter && fDataSent >= fStopAfter) {
            if (fDisconnectInstead) fLink.disconnectRequest.Set(true);
            else StopThread();
        }
        return sent;
    }
};

// Upload header: the destination text, its flags and the type selector.
struct SHeader {
    std::string name;
    std::uint32_t flags = 0;
    std::uint64_t selector = 2;  // binary
};

class UploadHarness {
public:
    UploadHarness()
        : channel_("uploadtest." + std::to_string(getpid()), kWorkLimitSeconds,
                   [this](const void* request) { return Answer(request); }) {
        client = std::make_shared<StoppingClient>();
        client->SetPortName(channel_.PortName());
        client->SetSendToTranscript(kTraceAll);
        client->SetTimings(ftptest::FastTimings());
        client->SetResumeTable(std::make_unique<retrievetest::CMemoryResumeTable>(rows));
        client->SetPretProbe(ZIziClient::kProbeUnsupported);
        client->SetRestartProbe(ZIziClient::kProbeSupported);
        client->fUploadOpenRetryMicros = kShortRetryMicros;
        char folder[] = "/tmp/uploadtest.XXXXXX";
        if (mkdtemp(folder)) root = folder;
    }
    ~UploadHarness() {
        client.reset();
        channel_.Close();
        std::error_code ignored;  // a leftover temporary folder harms no later test
        if (!root.empty()) std::filesystem::remove_all(root, ignored);
    }

    // As DoCommand does, the client takes the preferences here, on the test
    // thread, before the work starts.
    void Run(const std::function<void()>& work) {
        client->TakePreferences();
        channel_.Run(work);
    }

    // Connects to 127.0.0.1:port and logs in.
    bool Open(std::uint16_t port, const std::string& user = "u", const std::string& password = "p") {
        bool ok = false;
        Run([&] {
            ok = retrievetest::ConnectToLoopback(*client, port) && retrievetest::LogIn(*client, user, password);
        });
        // Log-in forgets the probes; these tests script neither FEAT nor the REST probe.
        client->SetPretProbe(ZIziClient::kProbeUnsupported);
        client->SetRestartProbe(restartProbe);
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
            testsupport::LoadList(*client, all ? cmdPutFilesAll : cmdPutFiles, *list, rerun);
            client->ResumeThread();
            ok = client->PutFiles(all);
        });
        return ok;
    }

    std::string TranscriptText() { return channel_.TranscriptText(); }

    std::shared_ptr<StoppingClient> client;
    int restartProbe = ZIziClient::kProbeSupported;  // taken after log-in
    std::shared_ptr<SResumeRows> rows = std::make_shared<SResumeRows>();
    std::deque<SAnswer> answers;  // taken in order; empty: yes
    std::vector<SAsked> asked;
    std::string root;

private:
    static constexpr double kWorkLimitSeconds = 120;
    static constexpr unsigned long kShortRetryMicros = 10000;

    SAnswer Answer(const void* request) {
        // A refusal's question shows a text: kept to check what it names.
        const auto* text = client->fError == FtpReplyErr ? static_cast<const plat::UString*>(request) : nullptr;
        asked.push_back({client->fError, client->AnswerMask(), text ? text->ToUTF8() : std::string()});
        return retrievetest::TakeAnswer(answers);
    }

    ftptest::ChannelReceiver channel_;
};

}  // namespace uploadtest
