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

class CArchiveLocation;
namespace locationcopy {
struct SCopied;
}

// The waits of the jobs, shortenable in tests.
struct SZipTimings {
    double nameInterval = 0.3;     // seconds between name messages from a program's output
    int pollMillis = 200;          // longest wait for a program between checks
    double measureInterval = 1.4;  // seconds between size measurements of an extraction
    int promptMillis = 10;         // between looks whether unzip reads its password yet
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

    // The listing of the last listing job, published before its end message,
    // handed over once: a large one is not copied on the main thread.
    CFileInfoList TakeListing();
    // True once a delete replaced the archive file (read at the end message).
    bool ArchiveReplaced();
    // True when the program failed and the job put nothing in place (read at the end message).
    bool Failed();
    // Why it failed, in the program's own words (or ours for a disk that filled); read at the end message.
    std::string FailureWords();
    // The text key the failure is worded with ("FtpZipFailed" for an extraction); read at the end message.
    const char* FailureKey();
    // The last job was stopped (read at the end message).
    bool Stopped() const { return fCancelled.load(); }

protected:
    int RunThreadFunc() override;

private:
    // unzip's code of a run that skipped members for want of their password.
    static constexpr int kUnzipNoPassword = 82;
    // unzip's code when no member matched.
    static constexpr int kUnzipNotFound = 11;
    // A member named in a list file: as the listing shows it, and its bytes.
    struct SMember {
        std::string listed;
        std::string bytes;   // as the program matches it
        std::string staged;  // where the program writes it, inside the job's folder (no leading "/")
        std::string target;  // the name in the destination; empty: the last component of `staged`, made safe
    };
    // The member's name in the destination.
    std::string TargetOf(const SMember& member) const;
    // A zip member whose listed name shows control bytes as "^X": a pattern with
    // "?" for each and the path unzip writes it to (without them); none without any.
    std::optional<SMember> WithControlBytes(const SMember& member) const;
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
    // The listed members, or the whole archive, extracted by the program itself.
    void RunExtraction();
    // The listed members copied out of the archive as a location into the job's folder, then
    // put in place as an extraction's (ZipCopyOutJob.cpp); the program's own extraction where
    // the copy cannot stream them (links, a password) or would run the program too often.
    void RunCopyOut();
    // The whole archive copied out as a location into a folder of the job's own beside the one
    // that shows the result, which it takes the place of once all arrived; the program's own
    // extraction where the copy cannot stream it (ZipCopyOutJob.cpp).
    void RunUnpackWhole();
    // The copy's rules besides what only the program reads (CArchiveLocation::ProgramOnly), one
    // for the copy out and the whole unpack: the program extracts a tar too large to read again
    // at once, and files whose streams would run it too often.
    bool LargeTar() const;
    bool TooManyRuns(unsigned files) const;
    // Before a copy out begins: a cancelled job removes its extraction folder, and one the program
    // must do runs its extraction. True when either ended the copy.
    bool CopyEndedBeforeStart(bool program);
    // A copy that did not arrive whole: the archive's words, or the destination's failure worded.
    void ReportCopyFailure(const locationcopy::SCopied& copied, const CArchiveLocation& archive);
    void RunListing(const SZipListing& listing);
    // The program's listing; `failed` (when given) tells whether the program could not read the archive,
    // `errors` what it said.
    CFileInfoList ReadListing(const SZipListing& listing, bool* failed = nullptr, std::string* errors = nullptr);
    // What the extraction will write, as the archive announces it, against the
    // destination's free space: true to go on (it fits, or the user says so).
    bool RoomFor(std::uint64_t announced);
    // The announced size of the listed members, or of the whole archive.
    std::uint64_t AnnouncedSize(const std::vector<SMember>& members) const;
    std::uint64_t AnnouncedSize(const CFileInfoList& topLevel) const;

    // Children: started only while the job is not cancelled, killed by Cancel.
    bool StartChild(CChildProcess& child, const std::vector<std::string>& argv, const std::string& folder,
                    CChildProcess::SPipes pipes);
    int EndChild(CChildProcess& child);
    bool Cancelled() const { return fCancelled.load(); }

    // Output: program lines whose last name goes out as message 9.
    childio::EIo ReadNames(int fd, std::size_t& carried);
    void SendNameOf(const std::string& line);
    void SendText(const std::string& text);
    // One read of a program's error output into the kept tail; true at its end.
    bool KeepErrors(int fd, std::string& errors);
    // The same in a buffer of its own, for a job whose worker buffer holds a line still to come.
    static bool KeepErrorTail(int fd, std::string& errors);
    // Reads what a program prints on `fd` until its end, keeping the last
    // kBufferBytes; measures the extraction (`measured`, none: no progress).
    // With `prompted`, unzip's password prompts on `fd` are answered on its terminal.
    std::string DrainErrors(int fd, const std::optional<std::string>& measured, std::uint64_t total,
                            CChildProcess* prompted = nullptr);
    // Types the line on the child's terminal once it reads it with echo off.
    void TypeOnTerminal(CChildProcess& child, const std::string& line);
    // One unzip run with a terminal for its password prompts; its exit code.
    int RunUnzip(const std::vector<std::string>& argv, const std::optional<std::string>& measured,
                 std::uint64_t total, std::string* errors);
    // True when unzip's exit code stands for what it was asked to extract.
    bool UnzipFailed(int exitCode) const;

    // Questions.
    int Ask(int code, std::uint32_t buttons, const void* request, std::string* answerText);
    // The line unzip's prompt gets: the archive's password, asked once a job
    // (again only after unzip found it wrong); none once the user refused.
    std::optional<std::string> PasswordReply(bool wrong);
    // A failed program: its own words are kept for the job's result; the job delivered nothing.
    void ReportFailure(const std::string& errors);
    // The words a failure without the program's own gets: a program that could not start says so.
    std::string WordsOr(const std::string& errors, const std::string& otherwise) const;
    // A program that did not change (or make) the archive as asked: the same, told with the
    // words of a change, not of an extraction.
    void ReportChangeFailure(const std::string& errors);
    // An archive whose top the program could not list: it cannot be read as it is.
    void ReportListingFailure(const std::string& errors);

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
    std::optional<std::string> fPassword;  // the archive's, for this job only
    bool fPasswordRefused = false;
    bool fStoppedAtPrompt = false;  // the last unzip run ended at a refused prompt

    std::atomic<int> fQuestionCode{0};
    std::atomic<std::uint32_t> fAnswerMask{0};

    std::mutex fResultMutex;
    CFileInfoList fListing;
    bool fArchiveReplaced = false;
    bool fFailed = false;
    std::string fFailureWords;
    const char* fFailureKey = nullptr;
    std::string fNotStarted;  // the job's program that could not be started, worded; read on the worker
};
