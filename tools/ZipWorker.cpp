// The worker's frame: starting and cancelling jobs, running the programs,
// reading their output into name messages, and asking the window.
#include "tools/ZipWorker.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "core/CString.h"
#include "core/MacFS.h"
#include "core/OtherClasses.h"
#include "engine/FtpErrors.h"
#include "engine/Questions.h"
#include "tools/ZipNames.h"

namespace {

// What unzip prints when a member needs a password it was not given or was given wrongly.
constexpr const char* kNoPasswordText = "unable to get password";
constexpr const char* kWrongPasswordText = "incorrect password";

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
    {
        std::lock_guard lock(fResultMutex);
        fArchiveReplaced = false;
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
        case EZipBody::kUnpack: RunUnpack(); break;
        case EZipBody::kUnpackZip: RunUnpackZip(); break;
        case EZipBody::kUnpackAll: RunUnpackAll(); break;
        case EZipBody::kListing: listingFollows = true; break;
        case EZipBody::kNothing: break;
    }
    if (listingFollows && fJob.listing) RunListing(*fJob.listing);
    fComm.ForwardEotMsg();
    return 0;
}

bool CZipWorker::StartChild(CChildProcess& child, const std::vector<std::string>& argv, const std::string& folder,
                            CChildProcess::SPipes pipes) {
    std::lock_guard lock(fChildMutex);
    if (fCancelled) return false;
    if (!child.Start(argv, fEnvironment, folder, pipes)) return false;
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

std::string CZipWorker::DrainErrors(int fd, const std::optional<std::string>& measured, std::uint64_t total) {
    std::string errors;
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
        }
        const double now = PreciseTime();
        if (measured && total != 0 && now - lastMeasure >= fTimings.measureInterval) {
            lastMeasure = now;
            const std::uint64_t size = CMacFS::GetFtsSize(measured->c_str(), false);
            if (size > lastSize) {
                fComm.ForwardProgress(static_cast<int>(std::min<std::uint64_t>(size - lastSize, INT_MAX)), total, false);
                lastSize = size;
            }
        }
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

// After unzip ended: the password it lacked, asked of the user; none when it
// needed none or the user gave none.
std::optional<std::string> CZipWorker::NeedPassword(int exitCode, const std::string& errors) {
    if (exitCode == 0 || Cancelled()) return std::nullopt;
    if (errors.find(kNoPasswordText) == std::string::npos && errors.find(kWrongPasswordText) == std::string::npos)
        return std::nullopt;
    const plat::UString question = plat::UString::Lit(fJob.texts.password);
    std::string password;
    if (Ask(FtpZipPass, question::kMaskOkCancel, &question, &password) != kAnswerYes) return std::nullopt;
    // The answer may carry the terminating zero of the sheet's text.
    if (const std::size_t zero = password.find('\0'); zero != std::string::npos) password.resize(zero);
    return password;
}

void CZipWorker::Publish(CFileInfoList listing) {
    std::lock_guard lock(fResultMutex);
    fListing = std::move(listing);
}

CFileInfoList CZipWorker::Listing() {
    std::lock_guard lock(fResultMutex);
    return fListing;
}

bool CZipWorker::ArchiveReplaced() {
    std::lock_guard lock(fResultMutex);
    return fArchiveReplaced;
}
