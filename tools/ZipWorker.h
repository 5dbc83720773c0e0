// The worker thread of an archive object: runs one job at a time, reports
// through its channel and ends every job with exactly one end message.
//
// The job bodies live in files named after them (ZipAppendJob, ZipDeleteJob,
// ZipUnpackJob, ZipListJob); the rules for existing items and for moving
// extracted members into place in ZipExtractedItems.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/XThread.h"
#include "tools/ChildProcess.h"
#include "tools/ToolEnvironment.h"
#include "tools/ZipComm.h"
#include "tools/ZipJob.h"

// The waits of the jobs, shortenable in tests.
struct SZipTimings {
    double nameInterval = 0.3;     // seconds between name messages from a program's output
    int pollMillis = 200;          // longest wait for a program between checks
    double measureInterval = 1.4;  // seconds between size measurements of an extraction
};

class CZipWorker final : public CThread {
public:
    // The buffer of program output and archive data.
    static constexpr std::size_t kBufferBytes = 16384;

    CZipWorker(SToolEnvironment environment, SZipTimings timings);
    ~CZipWorker() override;

    CZipComm& Comm() { return fComm; }
    // Starts the job (waits while a previous body is still finishing).
    bool Start(SZipJob job);
    // Kills the running program; the job ends as after a failure, with its
    // end message. Any thread.
    void Cancel();
    bool Running() { return IsThreadRunning(); }

    // What the window reads when a question arrives.
    int QuestionCode() const { return fQuestionCode.load(); }
    std::uint32_t AnswerMask() const { return fAnswerMask.load(); }

    // The listing of the last listing job, published before its end message.
    CFileInfoList Listing();
    // True once a delete replaced the archive file (read at the end message).
    bool ArchiveReplaced();

protected:
    int RunThreadFunc() override;

private:
    // A member named in a list file: as the listing shows it, and its bytes.
    struct SMember {
        std::string listed;
        std::string bytes;
    };
    // What the question about existing items left to extract and replace.
    struct SExisting {
        bool go = true;
        std::vector<SMember> kept;
        std::set<std::string> replace;  // bytes of members whose existing target may go
    };

    // Bodies; true when the listing follows.
    bool RunAppend();
    bool RunAppendZip();
    bool RunDelete();
    bool RunDeleteZip();
    void RunUnpack();
    void RunUnpackZip();
    void RunUnpackAll();
    void RunListing(const SZipListing& listing);

    // Children: started only while the job is not cancelled, killed by Cancel.
    bool StartChild(CChildProcess& child, const std::vector<std::string>& argv, const std::string& folder,
                    CChildProcess::SPipes pipes);
    int EndChild(CChildProcess& child);
    bool Cancelled() const { return fCancelled.load(); }

    // Output: program lines whose last name goes out as message 9.
    childio::EIo ReadNames(int fd, std::size_t& carried);
    void SendNameOf(const std::string& line);
    void SendText(const std::string& text);
    // Reads what a program prints on `fd` until its end, keeping the last
    // kBufferBytes; measures the extraction (`measured`, none: no progress).
    std::string DrainErrors(int fd, const std::optional<std::string>& measured, std::uint64_t total);

    // Questions.
    int Ask(int code, std::uint32_t buttons, const void* request, std::string* answerText);
    std::optional<std::string> NeedPassword(int exitCode, const std::string& errors);

    // List files and extracted items (ZipExtractedItems.cpp).
    // The members of a list file; for an extraction only those that stay inside its folder.
    std::optional<std::vector<SMember>> ReadMembers(const std::string& listFile, bool forExtraction) const;
    std::optional<std::string> WriteVerbatimList(const std::vector<SMember>& members) const;
    SExisting CheckExisting(const std::vector<SMember>& members);
    void MoveUnpacked(const std::vector<SMember>& members, const std::set<std::string>& replace);
    std::uint64_t MemberSize(const std::string& listed) const;
    // Members extracted one run at a time: no link an earlier run made lies on the member's way.
    bool ExtractsInside(const std::string& relative) const;

    void Publish(CFileInfoList listing);

    SToolEnvironment fEnvironment;
    SZipTimings fTimings;
    CZipComm fComm;
    SZipJob fJob;  // set by Start, read by the body
    std::vector<char> fBuffer;
    double fLastNameTime = 0;

    std::mutex fChildMutex;
    CChildProcess* fChild = nullptr;  // the running program, under fChildMutex
    std::atomic<bool> fCancelled{false};

    std::atomic<int> fQuestionCode{0};
    std::atomic<std::uint32_t> fAnswerMask{0};

    std::mutex fResultMutex;
    CFileInfoList fListing;
    bool fArchiveReplaced = false;
};
