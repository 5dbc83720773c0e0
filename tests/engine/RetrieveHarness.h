// A download client under test: a receiving port on the test thread that
// answers the client's questions from a queue and records them, plus
// in-memory resume table and segment database.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/LocalName.h"
#include "core/PortComm.h"
#include "engine/FtpClient.h"
#include "engine/FtpSession.h"
#include "engine/FtpTestHarness.h"
#include "support/CommandParams.h"
#include "support/FileBytes.h"
#include "platform/RunLoop.h"

namespace retrievetest {

// The resume table as rows in memory; the test keeps a view of them.
struct SResumeRows {
    std::vector<std::pair<std::string, int>> rows;  // path, ok
    std::map<std::string, std::uint64_t> folderSizes;  // recorded byte totals below a folder
    int Find(const std::string& path) const {
        for (const auto& row : rows)
            if (row.first == path) return row.second;
        return -1;
    }
};

class CMemoryResumeTable : public ResumeTableService {
public:
    explicit CMemoryResumeTable(std::shared_ptr<SResumeRows> rows) : fRows(std::move(rows)) {}
    void ClearAll() override { fRows->rows.clear(); }
    void StoreFileName(const char* path, bool) override {
        std::erase_if(fRows->rows, [&](const auto& row) { return row.first == path; });
        fRows->rows.emplace_back(path, kPending);
    }
    void FileTransfered(int state, std::uint64_t) override {
        if (!fRows->rows.empty()) fRows->rows.back().second = state;
    }
    bool IsFileNameIn(const char* path, int* state) override {
        const int found = fRows->Find(path);
        if (found < 0) return false;
        if (state) *state = found;
        return true;
    }
    std::uint64_t GetSizeOfFolder(const char* path) override {
        const auto found = fRows->folderSizes.find(path);
        return found == fRows->folderSizes.end() ? 0 : found->second;
    }
    void DeleteDatabase() override { fRows->rows.clear(); }

private:
    std::shared_ptr<SResumeRows> fRows;
};

struct SSegments {
    std::map<std::string, std::uint64_t> saved;  // local path -> remote size
    int removed = 0;
};

class CMemorySegments : public SegmentDatabaseService {
public:
    explicit CMemorySegments(std::shared_ptr<SSegments> rows) : fRows(std::move(rows)) {}
    bool checkIfCanResume(const char* path, bool) override { return fRows->saved.count(path) > 0; }
    bool correctIfFileSegmented(const char* path) override { return fRows->saved.count(path) > 0; }
    void saveOneSegmentInfo(const CServerInfo* record, const char*, std::uint64_t size) override {
        fRows->saved[record->local.path] = size;
    }
    void removeResumeInformation(const plat::FSRef* file) override {
        fRows->removed += static_cast<int>(fRows->saved.erase(file->path));
    }

private:
    std::shared_ptr<SSegments> fRows;
};

struct SAsked {
    int code = 0;
    std::uint32_t mask = 0;
    std::string text;  // a refusal's question: what it shows
};

// An answer: the code and, for 47, the new name.
using SAnswer = ftptest::SReply;

// The next queued answer; yes once the queue is empty.
inline SAnswer TakeAnswer(std::deque<SAnswer>& answers) {
    SAnswer answer;
    if (!answers.empty()) {
        answer = answers.front();
        answers.pop_front();
    }
    return answer;
}

// Connects `client` to 127.0.0.1:port; call it on the worker thread.
// The scripted servers want no PRET: an FTP session then asks no FEAT for it.
inline void NeedsNoPret(ZIziClient& client) {
    if (auto* ftp = dynamic_cast<CFtpSession*>(&client)) ftp->SetPretProbe(ZIziClient::kProbeUnsupported);
}

inline bool ConnectToLoopback(ZIziClient& client, std::uint16_t port) {
    testsupport::LoadTexts(client, cmdConnect, "127.0.0.1:" + std::to_string(port), "");
    return client.Connect(-1);
}

// Logs the connected `client` in without an account; call it on the worker thread.
inline bool LogIn(ZIziClient& client, const std::string& user, const std::string& password) {
    testsupport::LoadTexts(client, cmdLogin, user, password);
    return client.Login();
}

class DownloadHarness {
public:
    // `own`: a client of a test's own kind (null: a plain one).
    explicit DownloadHarness(std::shared_ptr<ZIziClient> own = nullptr)
        : channel_("retrievetest." + std::to_string(getpid()), kWorkLimitSeconds,
                   [this](const void* request) { return Answer(request); }) {
        client = own ? std::move(own) : std::make_shared<CFtpSession>();
        client->SetPortName(channel_.PortName());
        client->SetSendToTranscript(kTraceAll);
        client->SetTimings(ftptest::FastTimings());
        client->SetResumeTable(std::make_unique<CMemoryResumeTable>(rows));
        client->SetSegmentDatabase(std::make_unique<CMemorySegments>(segments));
        CServerInfo record;
        record.addr = "127.0.0.1";
        client->SetServerInfo(&record);
        NeedsNoPret(*client);
        client->SetRestartProbe(ZIziClient::kProbeSupported);
        char folder[] = "/tmp/retrievetest.XXXXXX";
        if (mkdtemp(folder)) root = folder;
        local = root + "/local";
        std::filesystem::create_directory(local);
    }
    ~DownloadHarness() {
        client.reset();
        channel_.Close();
        std::error_code ignored;
        if (!root.empty()) std::filesystem::remove_all(root, ignored);
    }

    // As DoCommand does, the client takes the preferences here, on the test
    // thread, before the work starts.
    void Run(const std::function<void()>& work) {
        client->TakePreferences();
        channel_.Run(work);
    }
    // The transcript so far, style bytes dropped.
    std::string TranscriptText() { return channel_.TranscriptText(); }

    // Connects to the peer and logs in as "u" with "p" (the peer's script
    // must start with the matching lines), or as the given user.
    bool Open(std::uint16_t port, const std::string& user = "u", const std::string& password = "p") {
        return Open("127.0.0.1:" + std::to_string(port), user, password);
    }
    // The same for a server named by its whole address ("http://127.0.0.1:8080/dav/").
    bool Open(const std::string& address, const std::string& user = "u", const std::string& password = "p") {
        bool ok = false;
        Run([&] {
            client->Disconnect();
            testsupport::LoadTexts(*client, cmdConnect, address, "");
            ok = client->Connect(-1);
            if (!ok) return;
            ok = LogIn(*client, user, password);
            // Log-in forgets the probes; these servers resume and need no PRET.
            NeedsNoPret(*client);
            client->SetRestartProbe(ZIziClient::kProbeSupported);
        });
        return ok;
    }

    // Downloads the named remote entries (files unless listed as folders)
    // into `local` with the header's mode.
    bool Get(const std::vector<FileInfoClass>& entries, std::uint64_t mode = 2, bool rerun = false,
             std::uint32_t headerBits = 0) {
        auto list = std::make_unique<CFileInfoList>();
        auto* header = new FileInfoClass();
        const plat::FSSpec spec{1, local};
        header->SetInfo(&spec);
        header->attributes = 0x4 | headerBits;
        header->size = mode;
        list->Add(header);
        for (const FileInfoClass& entry : entries) list->Add(new FileInfoClass(entry));
        bool ok = false;
        Run([&] {
            testsupport::LoadList(*client, cmdGetFiles, *list, rerun);
            ok = client->GetFiles(false);
        });
        return ok;
    }

    static FileInfoClass File(const std::string& name, std::uint64_t size) {
        return FileInfoClass(name.c_str(), size, 0, static_cast<const plat::UTCDateTime*>(nullptr), nullptr,
                             nullptr, "-rw-r--r--");
    }
    static FileInfoClass Folder(const std::string& name) {
        return FileInfoClass(name.c_str(), 0, kFileAttrFolder, static_cast<const plat::UTCDateTime*>(nullptr),
                             nullptr, nullptr, "drwxr-xr-x");
    }

    std::shared_ptr<ZIziClient> client;
    std::shared_ptr<SResumeRows> rows = std::make_shared<SResumeRows>();
    std::shared_ptr<SSegments> segments = std::make_shared<SSegments>();
    std::deque<SAnswer> answers;  // taken in order; empty: yes
    std::map<int, SAnswer> answersFor;  // by the question's code, before the queue
    std::map<int, std::deque<SAnswer>> queuedFor;  // by the question's code, in turn; then as above
    std::vector<SAsked> asked;
    // The codes asked, in order.
    std::vector<int> AskedCodes() const {
        std::vector<int> codes;
        for (const SAsked& a : asked) codes.push_back(a.code);
        return codes;
    }
    std::string root;
    std::string local;

private:
    static constexpr double kWorkLimitSeconds = 60;

    SAnswer Answer(const void* request) {
        // A refusal's question shows a text: kept to check what it names.
        const auto* text = client->fError == FtpReplyErr ? static_cast<const plat::UString*>(request) : nullptr;
        asked.push_back({client->fError, client->AnswerMask(), text ? text->ToUTF8() : std::string()});
        if (auto queued = queuedFor.find(client->fError); queued != queuedFor.end() && !queued->second.empty())
            return TakeAnswer(queued->second);
        if (const auto found = answersFor.find(client->fError); found != answersFor.end()) return found->second;
        return TakeAnswer(answers);
    }

    ftptest::ChannelReceiver channel_;
};

inline std::string ReadFile(const std::string& path) { return testsupport::ReadFileBytes(path); }

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Bytes that differ from block to block.
inline std::string Pattern(std::size_t size, unsigned seed = 1) { return testsupport::PatternBytes(size, seed); }

// Where a download keeps the bytes of `path` until the file is whole.
inline std::string PartOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return path.substr(0, slash + 1) + PartName(path.substr(slash + 1));
}

}  // namespace retrievetest
