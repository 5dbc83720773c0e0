// The command dispatcher of ZIziClient: DoCommand on the caller's thread,
// RunThreadFunc on the command's worker thread.
#include <unistd.h>

#include <cstring>
#include <thread>
#include <utility>

#include "core/CmdParam.h"
#include "core/OtherClasses.h"
#include "engine/FtpClient.h"

namespace {

enum class EParamKind {
    kNone,         // nothing copied
    kOneString,    // const char*, null counts as ""
    kTwoStrings,   // CCmdParam*, the first two texts
    kThreeStrings, // CCmdParam*, all three texts
    kEmptyString,  // parameter 1 set to ""
    kList,         // CFileInfoList*, copied; refused when absent
    kReturnedList, // as kList, and the copy goes back through the out-pointer
};

EParamKind ParamKindOf(int command) {
    switch (command) {
        case cmdConnect: case cmdReconnect: case cmdCheckServer:
            return EParamKind::kTwoStrings;
        case cmdLogin: case cmdFindFile: case cmdChangePerm: case cmdChangeOwner:
            return EParamKind::kThreeStrings;
        case cmdList: case cmdList2: case cmdListAgain: case cmdCwd: case cmdMkd:
        case cmdFolderSize: case cmdDefPerm: case cmdCwd2: case cmdCwdPwd: case cmdFileSize:
        case cmdRawCommand: case cmdRawCommand2: case cmdRetrieveSegment: case cmdCopyIn:
            return EParamKind::kOneString;
        case cmdDefPerm2:
            return EParamKind::kEmptyString;
        case cmdGetFiles: case cmdPutFiles: case cmdGetFiles2: case cmdPutFilesDelayed:
        case cmdSyncList: case cmdPutFilesAll: case cmdSiteToSite: case cmdSiteToSiteGet:
            return EParamKind::kReturnedList;
        // These never test for an absent list in the operation, so they are
        // refused here like the others.
        case cmdRemoveFiles: case cmdRename: case cmdMoveFiles: case cmdMultiFolderSize:
        case cmdChangeMultiPerm: case cmdGetOneItem: case cmdPutOneItem:
            return EParamKind::kList;
        default:
            return EParamKind::kNone;
    }
}

bool NeedsList(int command) {
    const EParamKind kind = ParamKindOf(command);
    return kind == EParamKind::kList || kind == EParamKind::kReturnedList;
}

bool StartsWith(const XString& text, const char* marker, std::size_t length) {
    return text.Length() >= length && std::strncmp(text.c_str(), marker, length) == 0;
}

}  // namespace

// ---- DoCommand

bool ZIziClient::DoCommand(ECommands command, void* param, void** listOut) {
    if (!WaitWhileBusy()) return false;
    if (command == cmdRepeat) {
        // Refused while the keep-alive runs, the stored command keeps its
        // parameters for the next repeat.
        if (fCmd.current.Get() != cmdNone) return false;
        RestoreCommand();
    } else if (!CopyParams(command, param, listOut)) {
        return false;
    }
    if (command == cmdNone || command == cmdReserved32 || command == cmdReserved33) return true;

    if (fCmd.current.Get() != cmdNone) {
        // The keep-alive runs: refuse, and keep the command for 24.
        if (command != cmdRepeat) RememberAsStored(command);
        return false;
    }

    if (command == cmdRepeat) {
        fCmd.current.Set(static_cast<ECommands>(fCmd.storedCommand.load()));
    } else {
        fCmd.current.Set(command);
        RememberAsStored(command);
    }
    ClearAnswers();
    // Here and not before the keep-alive test: a refused command must not
    // change the copy the running keep-alive reads.
    TakePreferences();
    return CreateThread(false);
}

bool ZIziClient::DoCommand(ECommands command, const SCommandArgs& args) {
    auto text = [&](std::size_t i) { return i < args.texts.size() ? args.texts[i].c_str() : nullptr; };
    switch (ParamKindOf(command)) {
        case EParamKind::kNone:
        case EParamKind::kEmptyString:
            return DoCommand(command, nullptr);
        case EParamKind::kOneString:
            if (args.list) return false;
            return DoCommand(command, const_cast<char*>(text(0)));
        case EParamKind::kTwoStrings:
        case EParamKind::kThreeStrings: {
            if (args.list) return false;
            CCmdParam texts(text(0), text(1), text(2));
            return DoCommand(command, &texts);
        }
        case EParamKind::kList:
        case EParamKind::kReturnedList:
            // The client copies the list; a command of this family without one is refused.
            if (!args.list) return false;
            return DoCommand(command, const_cast<CFileInfoList*>(args.list));
    }
    return false;
}

bool ZIziClient::PrepareCommand(ECommands command, void* param, void** listOut) {
    if (command == cmdRepeat) {
        RestoreCommand();
    } else {
        if (!CopyParams(command, param, listOut)) return false;
        if (command != cmdNone && command != cmdReserved32 && command != cmdReserved33)
            RememberAsStored(command);
    }
    ClearAnswers();
    return true;
}

// What every command starts without: a result text, an error, remembered
// answers and codes; questions offer all five buttons.
void ZIziClient::ClearAnswers() {
    fCmd.resultText = "";
    fError = FtpNoErr;
    fLink.closeReason.clear();
    fLink.hostKeyRefused = false;
    fLink.hostKeyChangedIn.clear();
    fCmd.answers.fill(0);
    fCmd.answerMask = kDefaultAnswerMask;
    fCmd.errorCodes.fill(0);
}

std::uint32_t ZIziClient::RememberedAnswer(int code) const {
    return code >= 0 && code < kErrorKeyCount ? fCmd.answers[static_cast<std::size_t>(code)] : 0;
}

// ---- The command result

void ZIziClient::TakeResult(ECommands command) {
    auto result = std::make_shared<CommandResult>();
    result->command = command;
    result->error = fError;
    result->errorKey = ErrorKey(fError);
    result->reply = fReply;
    result->cancelledCode = WasAnyCancelRequest();
    CString errorText;
    ErrorName(errorText);
    result->errorText = errorText.ToUTF8();
    // A copy-in's source says in its own words why it could not be read.
    if (!fCopyIn.why.empty()) result->errorText += "\n" + std::exchange(fCopyIn.why, std::string());
    result->sourceDeclined = std::exchange(fCopyIn.declined, false);
    result->stopped = ThreadShouldStop();
    result->request = fCmd.param1;
    result->resultText = fCmd.resultText;
    // Handed over, not copied: a listing of a million entries would take as long to copy as to
    // read. Nothing reads the client's own listing between commands.
    result->listing = std::move(fListing);
    result->currentFolder = fServer.currentFolder;
    result->pathType = fServer.pathType;
    result->userName = fLink.userName;
    result->password = fLink.password;
    result->accountUsed = fServer.accountUsed;
    result->folderOptimization = fServer.folderOptimization;
    result->computerToComputer = ComputerToComputer();
    result->waitingCommand = fCmd.frozen;
    result->storedCommand = fCmd.storedCommand.load();
    result->umask = fServer.umask;
    result->jobBytes = fStats.jobBytes;
    result->fileCount = fCount.fileCounter;
    result->folderCount = fCount.folderCounter;
    result->uploadBytes = fCount.uploadBytes;
    result->uploadFiles = fCount.uploadFiles;
    result->uploadFolders = fCount.uploadFolders;
    std::lock_guard<std::mutex> lock(fResultMutex);
    fLastResult = std::move(result);
}

std::shared_ptr<const CommandResult> ZIziClient::LastResult() const {
    std::lock_guard<std::mutex> lock(fResultMutex);
    if (fLastResult) return fLastResult;
    static const auto kNoResult = std::make_shared<const CommandResult>();
    return kNoResult;
}

void ZIziClient::TakePreferences() {
    fPrefs = SEnginePrefs::Take();
    fParser.SetPreferences(fPrefs.Listing());
}

// True once no command other than the keep-alive runs; false after the
// last poll.
bool ZIziClient::WaitWhileBusy() {
    ECommands current = fCmd.current.Get();
    for (int polls = 0; current != cmdNone && current != cmdNoop; ++polls) {
        if (polls == fDispatchTimings.busyPolls) return false;
        if (fDispatchTimings.pollSleep)
            fDispatchTimings.pollSleep(fDispatchTimings.busyPollMicros);
        else
            ShortWait(fDispatchTimings.busyPollMicros);
        current = fCmd.current.Get();
    }
    return true;
}

// False when a required list is absent (nothing is then started).
bool ZIziClient::CopyParams(ECommands command, void* param, void** listOut) {
    FreeParams();
    const EParamKind kind = ParamKindOf(command);
    switch (kind) {
        case EParamKind::kNone:
            break;
        case EParamKind::kOneString:
            fCmd.param1 = static_cast<const char*>(param);
            break;
        case EParamKind::kEmptyString:
            fCmd.param1 = "";
            break;
        case EParamKind::kTwoStrings:
        case EParamKind::kThreeStrings:
            if (const auto* texts = static_cast<const CCmdParam*>(param)) {
                fCmd.param1 = texts->First();
                fCmd.param2 = texts->Second();
                if (kind == EParamKind::kThreeStrings) fCmd.param3 = texts->Third();
            }
            break;
        case EParamKind::kList:
        case EParamKind::kReturnedList:
            if (!param) return false;
            fCmd.paramList = std::make_unique<CFileInfoList>(*static_cast<const CFileInfoList*>(param));
            if (kind == EParamKind::kReturnedList && listOut) *listOut = fCmd.paramList.get();
            break;
    }
    if (command == cmdConnect || command == cmdReconnect) fConnectionAttempts = 0;
    return true;
}

// The stored command always goes with its own parameters, so that 24 never
// runs one command with another's texts or without its list.
void ZIziClient::RememberAsStored(ECommands command) {
    if (fCmd.frozen) return;
    fCmd.storedCommand = command;
    fCmd.storedParam1 = fCmd.param1;
    fCmd.storedParam2 = fCmd.param2;
    fCmd.storedParam3 = fCmd.param3;
    fCmd.storedList = fCmd.paramList ? std::make_unique<CFileInfoList>(*fCmd.paramList) : nullptr;
}

void ZIziClient::FreeParams() {
    fCmd.rerun = false;
    fCmd.param1 = "";
    fCmd.param2 = "";
    fCmd.param3 = "";
    fCmd.paramList.reset();
}

void ZIziClient::StoreCommandParams() {
    fCmd.storedParam1 = fCmd.param1;
    fCmd.storedParam2 = fCmd.param2;
    fCmd.storedParam3 = fCmd.param3;
    fCmd.storedList = fCmd.paramList ? std::make_unique<CFileInfoList>(*fCmd.paramList) : nullptr;
    fCmd.frozen = true;
}

void ZIziClient::RestoreCommand() {
    fCmd.param1 = fCmd.storedParam1;
    fCmd.param2 = fCmd.storedParam2;
    fCmd.param3 = fCmd.storedParam3;
    fCmd.paramList = fCmd.storedList ? std::make_unique<CFileInfoList>(*fCmd.storedList) : nullptr;
    fCmd.storedParam1 = "";
    fCmd.storedParam2 = "";
    fCmd.storedParam3 = "";
    fCmd.storedList.reset();
    fCmd.frozen = false;
    fCmd.rerun = true;
}

// ---- The worker

int ZIziClient::RunThreadFunc() {
    fWorkerThread.store(std::this_thread::get_id());
    if (fFollowerSetup) {
        // A follower: the end before it has gone to the port of its own command.
        SetPortName(fFollowerSetup->portName);
        SetSendToTranscript(fFollowerSetup->trace);
        fRecordHistory = fFollowerSetup->recordHistory;
        fItemSizesKnown = fFollowerSetup->itemSizesKnown;
        fUploadNames = std::move(fFollowerSetup->uploadNames);
        fFollowerSetup.reset();
    }
    const ECommands command = fCmd.current.Get();
    fReply.Reset();
    // What was read ahead is for the command that read it, never a later command's.
    ForgetAnswersAhead();
    fStats.lastRate = 0.0;
    fError = FtpNoErr;
    fCmd.topLevel = true;
    const plat::Date start{PreciseTime()};

    const bool result = RunCommand(command);

    const plat::Date end{PreciseTime()};
    if (fRecordHistory) RecordHistory(command, start, end);
    if (result) {
        // Only this command is forgotten; one refused meanwhile stays stored.
        int ran = command;
        fCmd.storedCommand.compare_exchange_strong(ran, cmdNone);
    }
    if (command != cmdRename && (result || fError == FtpDiscErr)) fError = FtpNoErr;
    NameTemplates::RemoveFileNameTemplates(fTextTemplates);
    NameTemplates::RemoveFileNameTemplates(fActionTemplates);
    TakeResult(command);
    fWorkerThread.store(std::thread::id());
    fCmd.current.Set(cmdNone);
    return 0;
}

// Idle before the end message goes out (BodyEnded): the window that reads it
// may start the next command at once, and DoCommand must not wait for us.
void ZIziClient::BodyEnded() {
    // Started before the end goes out: a stop the owner asks once it has heard that end is then
    // the follower's, never undone by the follower's start.
    (void)StartWaitingFollower();
    if (!(fLink.segmentConnection && fLink.segmentNumber > 0))
        // The result is not needed: the message is repeated until it goes
        // through or a stop is asked for, and then nobody waits for it.
        ForwardEotMsg();
}

bool ZIziClient::FollowWith(const plat::UString& after, SFollower next) {
    if (!KeepsThread() || fLink.segmentConnection || next.command == cmdNone) return false;
    std::lock_guard lock(fFollowerMutex);
    // Checked under the lock the worker takes followers with: a command that has not ended
    // yet either starts its follower or drops it as it ends, never leaves it waiting.
    if (fFollowers.size() >= kMostFollowers || fCmd.current.Get() == cmdNone) return false;
    next.after = after;
    fFollowers.push_back(std::move(next));
    return true;
}

ZIziClient::EFollower ZIziClient::WithdrawFollower(const plat::UString& portName) {
    std::lock_guard lock(fFollowerMutex);
    for (auto waiting = fFollowers.begin(); waiting != fFollowers.end(); ++waiting) {
        if (waiting->portName != portName) continue;
        fFollowers.erase(waiting);
        return EFollower::kWithdrawn;
    }
    for (const auto& [after, port] : fStarted)
        if (port == portName) return EFollower::kStarted;
    return EFollower::kNone;
}

plat::UString ZIziClient::FollowerOf(const plat::UString& portName) {
    std::lock_guard lock(fFollowerMutex);
    for (const auto& [after, port] : fStarted)
        if (after == portName) return port;
    return plat::UString();
}

void ZIziClient::FollowerTaken(const plat::UString& portName) {
    std::lock_guard lock(fFollowerMutex);
    std::erase_if(fStarted, [&](const auto& pair) { return pair.second == portName; });
}

bool ZIziClient::LookAtNextFollower(const std::function<void(const SFollower&)>& look) {
    std::lock_guard lock(fFollowerMutex);
    if (fFollowers.empty() || !(fFollowers.front().after == PortName())) return false;
    look(fFollowers.front());
    return true;
}

bool ZIziClient::StartWaitingFollower() {
    std::lock_guard lock(fFollowerMutex);
    if (fFollowers.empty()) return false;
    const std::shared_ptr<const CommandResult> result = LastResult();
    // Only the follower of the command that just ended, and only after a clean end; otherwise
    // every waiting follower goes (the later ones follow the first), and their rows start as any.
    const bool clean = result->error == FtpNoErr && result->cancelledCode == FtpNoErr && !result->stopped &&
                       !ThreadShouldStop() && !fLink.disconnectRequest.Get() && fLink.connected.Get() &&
                       fFollowers.front().after == PortName();
    if (!clean) {
        fFollowers.clear();
        return false;
    }
    SFollower next = std::move(fFollowers.front());
    fFollowers.pop_front();
    if (!CopyParams(next.command, next.list.get(), nullptr)) {
        fFollowers.clear();
        return false;
    }
    fCmd.current.Set(next.command);
    RememberAsStored(next.command);
    ClearAnswers();
    fPrefs = next.prefs;
    fParser.SetPreferences(fPrefs.Listing());
    fFollowerSetup =
        SFollowerSetup{next.portName, next.trace, next.recordHistory, next.itemSizesKnown, next.uploadNames};
    if (!CreateThread(false)) {
        fFollowerSetup.reset();
        fCmd.current.Set(cmdNone);
        fFollowers.clear();
        return false;
    }
    // Pairs nobody takes over (a row that went) are not kept for ever.
    if (fStarted.size() >= kMostFollowers) fStarted.pop_front();
    fStarted.emplace_back(next.after, next.portName);
    return true;
}

// The engine action of one command; true on success.
bool ZIziClient::RunCommand(ECommands command) {
    // A re-run (24) may bring back a command whose list was never stored.
    if (NeedsList(command) && !fCmd.paramList) {
        fError = FtpInitErr;
        return false;
    }
    switch (command) {
        case cmdConnect: case cmdCheckServer:
            return command == cmdConnect ? Connect(-1) : CheckSrv();
        case cmdReconnect: return ReConnect();
        case cmdLogin: return Login();
        case cmdList: case cmdListAgain: return List(nullptr, nullptr, false);
        case cmdList2: return RunList2();
        case cmdCwd: case cmdCwd2: return Cwd(nullptr);
        case cmdCdup: return Cdup();
        case cmdPwd: return Pwd(nullptr);
        case cmdGetFiles: case cmdGetFiles2: return GetFiles(false);
        case cmdPutFiles: return PutFiles(false);
        case cmdPutFilesDelayed:
            ShortWait(fDispatchTimings.delayedPutMicros);
            return PutFiles(false);
        case cmdPutFilesAll: return PutFiles(true);
        case cmdMkd: return Mkd(nullptr);
        case cmdRemoveFiles: return RemoveFiles();
        case cmdRename: return RenameFile(nullptr, nullptr, false);
        case cmdMoveFiles: return MoveFiles();
        case cmdFolderSize: return GetLinkSize(fCmd.param1.c_str());
        case cmdFindFile: return FindFile();
        case cmdChangePerm: return ChangePerm(nullptr, nullptr);
        case cmdChangeOwner: return ChangeOG();
        case cmdDefPerm: case cmdDefPerm2: return DefPerm();
        case cmdCwdPwd: return CwdPwd();
        case cmdFileSize: return GetFileSize();
        case cmdNoop: return Noop();
        case cmdRawCommand: case cmdRawCommand2: return ExecRawCmd();
        case cmdRetrieveSegment: return RetriveSegment();
        case cmdSyncList: return GetSynchronizationList();
        case cmdSynchronize: return Synchronize();
        case cmdSiteToSite: return SiteToSite();
        case cmdSiteToSiteGet: return STSGetFiles(false);
        case cmdMultiFolderSize: return GetMultiLinkSize();
        case cmdChangeMultiPerm: return ChangeMultiPerm();
        case cmdGetOneItem: return GetOneItem();
        case cmdPutOneItem: return PutOneItem();
        case cmdCopyIn: return CopyIn();
        default:
            // 0, 24 (never current), 32, 33 and unknown numbers: nothing to run.
            return true;
    }
}

// Command 5: a leading marker asks for a fresh listing; it is removed for
// the call and put back afterwards.
bool ZIziClient::RunList2() {
    const XString original = fCmd.param1;
    bool useCache = true;
    if (StartsWith(original, kListMarker1, kListMarkerLength) ||
        StartsWith(original, kListMarker2, kListMarkerLength)) {
        fCmd.param1 = original.Mid(static_cast<int>(kListMarkerLength));
        useCache = false;
    }
    const bool result = List2(nullptr, useCache);
    fCmd.param1 = original;
    return result;
}

void ZIziClient::RecordHistory(ECommands command, plat::Date start, plat::Date end) {
    if (command == cmdLogin) {
        addHistoryEvent(fLink.address.c_str(), fLink.userName.c_str(), "-", kHistoryLogin, fReply.Code(),
                        fReply.Message(), &start, &end);
    } else if (command == cmdCwd) {
        // The folder the server is now in; the requested text when the
        // change did not record one.
        const XString& folder = fServer.currentFolder.IsEmpty() ? fCmd.param1 : fServer.currentFolder;
        addHistoryEvent(fLink.address.c_str(), fLink.userName.c_str(), folder.c_str(), kHistoryCwd,
                        fReply.Code(), fReply.Message(), &start, &end);
    }
}
