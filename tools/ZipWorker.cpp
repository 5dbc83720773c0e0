// The worker's frame: starting and cancelling jobs, running the programs,
// reading their output into name messages, and asking the window.
#include "tools/ZipWorker.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "core/CString.h"
#include "core/MacFS.h"
#include "core/OtherClasses.h"
#include "engine/FtpErrors.h"
#include "engine/Questions.h"
#include "tools/ZipNames.h"

namespace {

// How unzip's prompts on its error stream end while it reads the terminal:
// "[archive] member password: " and, after a wrong one, "password incorrect--reenter: ".
constexpr std::string_view kPromptEnd = " password: ";
constexpr std::string_view kWrongPromptEnd = "--reenter: ";
// unzip's codes of a run that extracted what it was asked for (1: with warnings).
constexpr int kUnzipDone = 0;
constexpr int kUnzipWarnings = 1;
// What of a failed program's words the user reads: its last lines, at most this long.
constexpr std::size_t kReportedLines = 4;
constexpr std::size_t kReportedBytes = 600;

// The template's "%@" replaced by `name`.
std::string Filled(const std::string& templ, const std::string& name) {
    std::string text = templ;
    if (const std::size_t at = text.find("%@"); at != std::string::npos) text.replace(at, 2, name);
    return text;
}

// The last non-empty lines of a program's error output.
std::string LastLines(const std::string& errors) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < errors.size()) {
        std::size_t end = errors.find('\n', start);
        if (end == std::string::npos) end = errors.size();
        std::string line = errors.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (!line.empty()) lines.push_back(std::move(line));
        start = end + 1;
    }
    std::string text;
    const std::size_t first = lines.size() > kReportedLines ? lines.size() - kReportedLines : 0;
    for (std::size_t i = first; i < lines.size(); ++i) text += (text.empty() ? "" : "\n") + lines[i];
    if (text.size() > kReportedBytes) text.erase(0, text.size() - kReportedBytes);
    return text;
}

}  // namespace

CZipWorker::CZipWorker(SToolEnvironment environment, SZipTimings timings)
    : fEnvironment(std::move(environment)), fTimings(timings), fBuffer(kBufferBytes) {}

CZipWorker::~CZipWorker() {
    Cancel();
    StopAndWaitForBody();
}

bool CZipWorker::Start(SZipJob job) {
    // A body that sent its end message may still be returning: its job stays its own until then.
    WaitForBodyEnd();
    fJob = std::move(job);
    fCancelled = false;
    fPassword.reset();
    fPasswordRefused = false;
    fNotStarted.clear();
    {
        std::lock_guard lock(fResultMutex);
        fArchiveReplaced = false;
        fFailed = false;
        fFailureWords.clear();
        fFailureKey = nullptr;
    }
    return CreateThread(true);
}

void CZipWorker::Cancel() {
    std::lock_guard lock(fChildMutex);
    fCancelled = true;
    if (fChild) fChild->Kill();
}

int CZipWorker::RunThreadFunc() {
    childio::BlockPipeSignal();
    bool listingFollows = false;
    switch (fJob.command.body) {
        case EZipBody::kAppend: listingFollows = RunAppend(); break;
        case EZipBody::kAppendZip: listingFollows = RunAppendZip(); break;
        case EZipBody::kDelete: listingFollows = RunDelete(); break;
        case EZipBody::kDeleteZip: listingFollows = RunDeleteZip(); break;
        case EZipBody::kUnpack:
        case EZipBody::kUnpackZip:
        case EZipBody::kUnpackAll:
            if (!fJob.index)
                RunExtraction();
            else if (fJob.listFile.empty())
                RunUnpackWhole();
            else
                RunCopyOut();
            break;
        case EZipBody::kListing: listingFollows = true; break;
        case EZipBody::kNothing: break;
    }
    if (listingFollows && fJob.listing) RunListing(*fJob.listing);
    fComm.ForwardEotMsg();
    return 0;
}

void CZipWorker::RunExtraction() {
    if (fJob.command.body == EZipBody::kUnpack)
        RunUnpack();
    else if (fJob.command.body == EZipBody::kUnpackAll)
        RunUnpackAll();
    else
        RunUnpackZip();
}

bool CZipWorker::StartChild(CChildProcess& child, const std::vector<std::string>& argv, const std::string& folder,
                            CChildProcess::SPipes pipes) {
    std::lock_guard lock(fChildMutex);
    if (fCancelled) return false;
    if (!child.Start(argv, fEnvironment, folder, pipes)) {
        if (!argv.empty()) fNotStarted = Filled(fJob.texts.noProgram, argv.front());
        return false;
    }
    fChild = &child;
    return true;
}

int CZipWorker::EndChild(CChildProcess& child) {
    const int exitCode = child.Wait();
    std::lock_guard lock(fChildMutex);
    if (fChild == &child) fChild = nullptr;
    return exitCode;
}

void CZipWorker::SendText(const std::string& text) { fComm.ForwardName(kMsgItemName, text.c_str()); }

void CZipWorker::SendNameOf(const std::string& line) {
    const double now = PreciseTime();
    if (!(now - fLastNameTime > fTimings.nameInterval)) return;
    fLastNameTime = now;
    const std::string bytes = zipnames::MemberBytes(fJob.type, line);
    SendText(zipnames::LastComponent(bytes));
}

// Lines of names in the buffer; an incomplete last one is carried to the next read.
childio::EIo CZipWorker::ReadNames(int fd, std::size_t& carried) {
    std::size_t got = 0;
    if (carried + 1 >= kBufferBytes) carried = 0;  // a line longer than the buffer names nothing
    const childio::EIo io = childio::ReadSome(fd, fBuffer.data() + carried, kBufferBytes - 1 - carried, &got);
    if (io != childio::EIo::kData) return io;
    const std::size_t length = carried + got;
    const char* text = fBuffer.data();
    const char* lastEnd = nullptr;
    const char* previousStart = text;
    const char* lastLine = nullptr;
    for (const char* p = text; p < text + length; ++p) {
        if (*p != '\n') continue;
        lastLine = previousStart;
        lastEnd = p;
        previousStart = p + 1;
    }
    if (lastLine) SendNameOf(std::string(lastLine, lastEnd));
    const std::size_t consumed = static_cast<std::size_t>(previousStart - text);
    carried = length - consumed;
    std::memmove(fBuffer.data(), fBuffer.data() + consumed, carried);
    return io;
}

bool CZipWorker::KeepErrors(int fd, std::string& errors) {
    std::size_t got = 0;
    const childio::EIo io = childio::ReadSome(fd, fBuffer.data(), kBufferBytes, &got);
    if (io == childio::EIo::kData) {
        errors.append(fBuffer.data(), got);
        if (errors.size() > kBufferBytes) errors.erase(0, errors.size() - kBufferBytes);
    }
    return io == childio::EIo::kEnd;
}

bool CZipWorker::KeepErrorTail(int fd, std::string& errors) {
    constexpr std::size_t kKept = 4096;
    char chunk[1024];
    std::size_t got = 0;
    const childio::EIo io = childio::ReadSome(fd, chunk, sizeof chunk, &got);
    if (io == childio::EIo::kData) {
        errors.append(chunk, got);
        if (errors.size() > kKept) errors.erase(0, errors.size() - kKept);
    }
    return io == childio::EIo::kEnd;
}

namespace {

// What an extraction wrote so far: a member file's size, or all a folder holds.
std::uint64_t MeasuredSize(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return static_cast<std::uint64_t>(st.st_size);
    return CMacFS::GetFtsSize(path.c_str(), false);
}

}  // namespace

std::string CZipWorker::DrainErrors(int fd, const std::optional<std::string>& measured, std::uint64_t total,
                                    CChildProcess* prompted) {
    std::string errors;
    std::string pending;  // what came since the last line end: a prompt when it ends as one
    double lastMeasure = PreciseTime();
    std::uint64_t lastSize = 0;
    for (;;) {
        childio::WaitFor(fd, -1, -1, fTimings.pollMillis);
        std::size_t got = 0;
        const childio::EIo io = childio::ReadSome(fd, fBuffer.data(), kBufferBytes, &got);
        if (io == childio::EIo::kEnd) break;
        if (io == childio::EIo::kData) {
            errors.append(fBuffer.data(), got);
            if (errors.size() > kBufferBytes) errors.erase(0, errors.size() - kBufferBytes);
            pending.append(fBuffer.data(), got);
            if (const std::size_t end = pending.rfind('\n'); end != std::string::npos) pending.erase(0, end + 1);
            if (pending.size() > kBufferBytes) pending.clear();
            const bool wrong = pending.ends_with(kWrongPromptEnd);
            if (prompted && (wrong || pending.ends_with(kPromptEnd))) {
                pending.clear();
                if (const std::optional<std::string> reply = PasswordReply(wrong)) {
                    TypeOnTerminal(*prompted, *reply + "\n");
                } else {
                    // unzip tries even an empty line as a password, and one try in 256
                    // passes its check and writes garbage: a refused prompt ends the run.
                    fStoppedAtPrompt = true;
                    prompted->Terminate();
                }
            }
        }
        const double now = PreciseTime();
        if (measured && total != 0 && now - lastMeasure >= fTimings.measureInterval) {
            lastMeasure = now;
            const std::uint64_t size = MeasuredSize(*measured);
            if (size > lastSize) {
                fComm.ForwardProgress(static_cast<int>(std::min<std::uint64_t>(size - lastSize, INT_MAX)), total, false);
                lastSize = size;
            }
        }
    }
    // What the program wrote since the last measurement counts too, so every
    // extraction shows its progress, however short.
    if (measured && total != 0) {
        const std::uint64_t size = MeasuredSize(*measured);
        if (size > lastSize) fComm.FinishItem(static_cast<int>(std::min<std::uint64_t>(size - lastSize, INT_MAX)), total);
    }
    return errors;
}

int CZipWorker::Ask(int code, std::uint32_t buttons, const void* request, std::string* answerText) {
    fQuestionCode = code;
    fAnswerMask = buttons;
    unsigned length = 0;
    CPortComm::AnswerBuffer data;
    const int answer = fComm.ForwardMsgAndWait(request, &length, &data);
    if (answerText) *answerText = data ? std::string(data.get(), length) : std::string();
    return answer;
}

void CZipWorker::TypeOnTerminal(CChildProcess& child, const std::string& line) {
    // unzip prints its prompt first and then turns echo off, discarding what was typed
    // before: the line goes only once echo is off (and never shows on the terminal).
    while (child.TerminalEchoes() && !child.HasEnded() && !Cancelled())
        childio::WaitFor(-1, -1, -1, fTimings.promptMillis);
    std::size_t sent = 0;
    while (sent < line.size() && !Cancelled()) {
        std::size_t put = 0;
        const childio::EIo wrote = childio::WriteSome(child.TerminalFd(), line.data() + sent, line.size() - sent, &put);
        if (wrote == childio::EIo::kEnd) break;
        sent += put;
        if (wrote == childio::EIo::kNothingYet) childio::WaitFor(-1, -1, child.TerminalFd(), fTimings.pollMillis);
    }
}

std::optional<std::string> CZipWorker::PasswordReply(bool wrong) {
    if (wrong) fPassword.reset();
    if (fPassword) return fPassword;
    if (fPasswordRefused || Cancelled()) return std::nullopt;
    const std::string name = zipnames::LastComponent(fJob.archivePath);
    const plat::UString question =
        plat::UString::FromUTF8(Filled(wrong ? fJob.texts.wrongPassword : fJob.texts.password, name))
            .value_or(plat::UString::Lit(Filled(wrong ? fJob.texts.wrongPassword : fJob.texts.password, name)));
    std::string password;
    if (Ask(FtpZipPass, question::kMaskOkCancel, &question, &password) != kAnswerYes) {
        fPasswordRefused = true;
        return std::nullopt;
    }
    // The answer may carry the terminating zero of the sheet's text; a line end would end the reply early.
    if (const std::size_t end = password.find_first_of(std::string_view("\0\n\r", 3)); end != std::string::npos)
        password.resize(end);
    fPassword = password;
    return password;
}

int CZipWorker::RunUnzip(const std::vector<std::string>& argv, const std::optional<std::string>& measured,
                         std::uint64_t total, std::string* errors) {
    CChildProcess child;
    if (!StartChild(child, argv, {}, {.error = true, .terminal = true})) return CChildProcess::kNoExitCode;
    fStoppedAtPrompt = false;
    *errors = DrainErrors(child.ErrorFd(), measured, total, &child);
    child.CloseError();
    child.CloseTerminal();
    const int exitCode = EndChild(child);
    // Stopped for want of a password: what it was extracting is left out, as the user chose.
    return fStoppedAtPrompt ? kUnzipNoPassword : exitCode;
}

bool CZipWorker::UnzipFailed(int exitCode) const {
    if (exitCode == kUnzipDone || exitCode == kUnzipWarnings) return false;
    // Members the user gave no password for are left out, as the user chose.
    return !(exitCode == kUnzipNoPassword && fPasswordRefused);
}

void CZipWorker::ReportFailure(const std::string& errors) {
    // Told at the job's end through its result, as other commands' failures are: the job
    // cleans up first and holds no question open meanwhile.
    std::lock_guard lock(fResultMutex);
    fFailed = true;
    if (fFailureKey) return;
    fFailureKey = "FtpZipFailed";
    fFailureWords = LastLines(WordsOr(errors, {}));
}

void CZipWorker::ReportListingFailure(const std::string& errors) {
    std::lock_guard lock(fResultMutex);
    fFailed = true;
    if (fFailureKey) return;
    fFailureKey = "ZipListFailed";
    fFailureWords = LastLines(WordsOr(errors, {}));
}

void CZipWorker::ReportChangeFailure(const std::string& errors) {
    std::lock_guard lock(fResultMutex);
    fFailed = true;
    if (fFailureKey) return;
    fFailureKey = "ZipChangeFailed";
    fFailureWords = LastLines(WordsOr(errors, fJob.texts.notWritten));
}

std::string CZipWorker::WordsOr(const std::string& errors, const std::string& otherwise) const {
    if (!errors.empty()) return errors;
    return fNotStarted.empty() ? otherwise : fNotStarted;
}

void CZipWorker::Publish(CFileInfoList listing) {
    std::lock_guard lock(fResultMutex);
    fListing = std::move(listing);
}

CFileInfoList CZipWorker::TakeListing() {
    std::lock_guard lock(fResultMutex);
    return std::exchange(fListing, CFileInfoList());
}

bool CZipWorker::Failed() {
    std::lock_guard lock(fResultMutex);
    return fFailed;
}

std::string CZipWorker::FailureWords() {
    std::lock_guard lock(fResultMutex);
    return fFailureWords;
}

const char* CZipWorker::FailureKey() {
    std::lock_guard lock(fResultMutex);
    return fFailureKey ? fFailureKey : "FtpZipFailed";
}

bool CZipWorker::ArchiveReplaced() {
    std::lock_guard lock(fResultMutex);
    return fArchiveReplaced;
}
