// One pass of the segments' state machine, on the parent's command thread:
// each segment whose command ended is moved on to its next step, a failed
// step waits for its retry, and an idle segment looks for work. The waits are
// deadlines checked by the passes, so the main thread never takes part.
#include <algorithm>

#include "core/CmdParam.h"
#include "core/OtherClasses.h"
#include "engine/EngineAccess.h"
#include "transfer/FTPSegments.h"

namespace {

constexpr const char* kTlsParameter = "SSL";
// The wait for the thread of a command that has ended: at most 0.1 s.
constexpr int kThreadEndPolls = 200;
constexpr unsigned long kThreadEndPollMicros = 500;
// An empty password is given as a line feed: the log-in then sends it empty
// instead of asking the window for it.
constexpr const char* kEmptyPassword = "\n";

bool LostWith(ZOvaError error) {
    return error == FtpClosedErr || error == FtpRecvErr || error == FtpSendErr || error == FtpDiscErr;
}

}  // namespace

double FTPSegments::NextRetry() const {
    double next = 0;
    for (const SSlot& slot : fSlots)
        if (slot.client && slot.state == kWaitingRetry && (next == 0 || slot.retryAt < next)) next = slot.retryAt;
    return next;
}

bool FTPSegments::ParentStopping() {
    return fParent && (fParent->Aborting() || fParent->UserStopRequest());
}

bool FTPSegments::checkIfAllFinished() {
    std::lock_guard<std::mutex> guard(fSlotMutex);
    for (SSlot& slot : fSlots)
        if (slot.client && !slot.client->CommandFinished()) return false;
    return true;
}

bool FTPSegments::checkIfAllBytesHasRead() {
    std::lock_guard<std::mutex> guard(fSlotMutex);
    bool all = true;
    for (SSlot& slot : fSlots)
        if (slot.client && !slot.client->RangeComplete()) all = false;
    fAllBytesRead = all;
    return all;
}

bool FTPSegments::segmentProc() {
    if (!fParent) return false;
    if (ParentStopping()) {
        fUserStopped = true;
        ForwardBarMessage(kMsgSegmentsIndeterminate);
        FinishSegmentProc();
        return true;
    }
    if (fPhase == kNotPrepared) {
        // A failure is recorded and the download finished by prepareAllSegments itself.
        (void)prepareAllSegments();
        return true;
    }
    if (fPhase != kRunning) return false;
    if (checkIfAllFinished() && checkIfAllBytesHasRead()) {
        FinishSegmentProc();
        return true;
    }
    bool anyClient = false;
    bool allFailed = true;
    for (const SSlot& slot : fSlots) {
        if (!slot.client) continue;
        anyClient = true;
        if (slot.state != kFailed) allFailed = false;
    }
    if (!anyClient) {
        FinishSegmentProc();
        return true;
    }
    if (allFailed) {
        fConnectionsFailed = true;
        Fail(kLocalStage, FtpClosedErr, 0);
        return true;
    }
    // The row follows what was written, so a download killed with the program goes on from there.
    if (!fRowStored || BytesReceived() - fReceivedAtRow >= kRowStep) StoreResumeRow();
    bool moved = false;
    for (int slot = segmentparts::kMaxSegments - 1; slot >= 0 && fPhase == kRunning; --slot) {
        if (!fSlots[static_cast<std::size_t>(slot)].client) continue;
        if (ActOn(slot)) moved = true;
    }
    return moved;
}

bool FTPSegments::IssueCommand(int slot, ECommands command, void* param) {
    SSlot& held = fSlots[static_cast<std::size_t>(slot)];
    // A command that has just ended tells so a moment before its thread returns.
    for (int poll = 0; poll < kThreadEndPolls && held.client->IsThreadRunning(); ++poll) ShortWait(kThreadEndPollMicros);
    held.finished = false;
    return held.client->DoCommand(command, param);
}

// The step that ended went through: no error and not left waiting.
bool FTPSegments::StepSucceeded(int slot, ECommands command) {
    const std::shared_ptr<const CommandResult> result = fSlots[static_cast<std::size_t>(slot)].client->LastResult();
    return result->command == command && result->error == FtpNoErr && result->storedCommand != command;
}

// A failed step is tried again after the retry wait while its count lasts.
void FTPSegments::StepFailed(int slot, int* tries, int nextState) {
    SSlot& held = fSlots[static_cast<std::size_t>(slot)];
    if (*tries > 0) {
        --*tries;
        held.retryAt = PreciseTime() + fOptions.timings.retryDelay;
        held.retryState = nextState;
        held.state = kWaitingRetry;
    } else {
        held.state = kFailed;
    }
}

bool FTPSegments::ActOn(int slot) {
    SSlot& held = fSlots[static_cast<std::size_t>(slot)];
    ZIziSegmentClient& client = *held.client;
    const bool running = !client.CommandFinished();
    switch (held.state) {
        case kToConnect: {
            CCmdParam connect(fHost.c_str(), fTls ? kTlsParameter : "");
            if (!IssueCommand(slot, cmdConnect, &connect)) return false;
            held.state = kConnecting;
            return true;
        }
        case kConnecting:
            if (running) return false;
            held.connectionLost = false;
            if (!client.Connected().Get()) {
                StepFailed(slot, &held.connectTries, kToConnect);
                return true;
            }
            {
                CCmdParam login(fUser.c_str(), fPassword.IsEmpty() ? kEmptyPassword : fPassword.c_str(), fAccount.c_str());
                if (!IssueCommand(slot, cmdLogin, &login)) return false;
            }
            held.state = kLoggingIn;
            return true;
        case kLoggingIn:
            if (running) return false;
            // Ranges are bytes as the server keeps them: a connection that takes no binary type fetches none.
            if (!StepSucceeded(slot, cmdLogin) || !client.setBinary()) {
                StepFailed(slot, &held.loginTries, kConnecting);
                return true;
            }
            if (fRemoteFolder.IsEmpty()) {
                held.state = kChangingFolder;
                return true;
            }
            if (!IssueCommand(slot, cmdCwd, const_cast<char*>(fRemoteFolder.c_str()))) return false;
            held.state = kChangingFolder;
            return true;
        case kChangingFolder:
            if (running) return false;
            if (!fRemoteFolder.IsEmpty() && !StepSucceeded(slot, cmdCwd)) {
                StepFailed(slot, &held.folderTries, kLoggingIn);
                return true;
            }
            held.transferActive = true;
            held.state = kToRetrieve;
            return true;
        case kToRetrieve: {
            client.ClearFailed();
            client.ClearRangeComplete();
            const ZIziSegmentClient::SRange range = client.Range();
            held.retrieveStart = PreciseTime();
            held.retrieveFirstDone = range.done;
            if (!IssueCommand(slot, cmdRetrieveSegment, const_cast<char*>(fRemoteName.c_str()))) return false;
            ++fRunningRetrievals;
            held.state = kRetrieving;
            return true;
        }
        case kRetrieving:
            if (running) return false;
            RetrieveEnded(slot);
            return true;
        case kRangeDone:
            checkIfCanHelp(slot);
            return held.state != kRangeDone;
        case kWaitingRetry:
            if (PreciseTime() < held.retryAt) return false;
            held.connectionLost = false;
            held.state = held.retryState;
            return true;
        default:  // failed: waits to be taken over
            return false;
    }
}

void FTPSegments::RetrieveEnded(int slot) {
    SSlot& held = fSlots[static_cast<std::size_t>(slot)];
    ZIziSegmentClient& client = *held.client;
    fRunningRetrievals = std::max(0, fRunningRetrievals - 1);
    held.finished = true;
    const ZOvaError error = client.RunError();
    held.connectionLost = LostWith(error) || !client.Connected().Get();
    if (client.RangeComplete()) {
        held.state = kRangeDone;
        return;
    }
    if (error == FtpFileWriteErr && fFileManager->State() != CSegmentFileManager::kWriting) {
        if (fFileManager->State() == CSegmentFileManager::kDiskFull)
            Fail(kLocalStage, FtpDiskFullErr, question::kMaskOk);
        else
            Fail(kLocalStage, FtpFileWriteErr, question::kMaskOkCancelYesToAll);
        return;
    }
    if (ParentStopping()) {
        // The stop is taken up by the next pass.
        held.state = kRangeDone;
        return;
    }
    // Anything else, a range cut short included, is fetched again on a new connection.
    held.transferActive = false;
    int* tries = held.connectionLost ? &held.connectTries : &held.retrieveTries;
    if (!held.connectionLost) (void)client.DisconnectNoDelay();  // always true
    StepFailed(slot, tries, kToConnect);
}
