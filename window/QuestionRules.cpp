#include "window/QuestionRules.h"

#include "core/PortComm.h"
#include "engine/FtpErrors.h"

namespace window {

namespace {
SQuestionRule Answer(unsigned code) { return {EQuestionAction::kAnswer, code, nullptr, -1, false}; }
SQuestionRule Ask(const char* key, int icon = -1) { return {EQuestionAction::kQuestion, 0, key, icon, true}; }

// A queue row asks the user only whether an item may be replaced; it shows a
// server's refusal, takes a size and a name, and lets everything else go on.
SQuestionRule QueueRowRule(int code) {
    switch (code) {
        case FtpNoErr: case FtpFileFound: case FtpBBEReady: case FtpSetInfo: case FtpFileIncompl:
        case FtpSftpIntro: case FtpSavePxM:
            return Answer(kAnswerOK);
        case FtpReplyErr: return {EQuestionAction::kReplyError, 0, nullptr, -1, false};
        case FtpSetSize: case FtpSetSize2: return {EQuestionAction::kSetSize, kAnswerOK, nullptr, -1, false};
        case FtpGetCLT: return {EQuestionAction::kItemName, 0, nullptr, -1, false};
        case FtpDirExistErr: return {EQuestionAction::kItemExists, 0, "MsgDExistErr", -1, true};
        case FtpFileExistErr: return {EQuestionAction::kItemExists, 0, "MsgFExistErr", -1, true};
        // No other question: Cancel (a video upload sheet, FtpAborArr with its files, is shown
        // before this table; one without them is cancelled).
        default: return Answer(kAnswerCancel);
    }
}

SQuestionRule PaneRule(int code) {
    switch (code) {
        case FtpNoErr: return Answer(kAnswerOK);
        case FtpReplyErr: return Ask("MsgReplyErr");
        case FtpHostNameErr: return {EQuestionAction::kPrompt, 0, "MsgHost", -1, false};
        case FtpUserNameErr: return {EQuestionAction::kLogin, 0, nullptr, -1, false};
        case FtpUserPassErr: return {EQuestionAction::kPassword, 0, "MsgPass", -1, false};
        case FtpUserAcctErr: return {EQuestionAction::kPrompt, 0, "MsgAcct", -1, false};
        // The prompt is the payload itself.
        case FtpUserPassSshErr: return {EQuestionAction::kPassword, 0, nullptr, -1, true};
        // The archive's password, typed unseen; the prompt is the payload.
        case FtpZipPass: return {EQuestionAction::kPassword, 0, nullptr, -1, true};
        case FtpZipFailed: return Ask("FtpZipFailed");
        // The payload is the whole question.
        case FtpZipNoRoom: return {EQuestionAction::kQuestion, 0, nullptr, -1, true};
        case FtpFileCreateErr: return Ask("MsgCrErr");
        case FtpFileWriteErr: return Ask("MsgWrErr");
        case FtpDiskFullErr: return Ask("MsgDiskFull");
        case FtpResumeDiffErr: return {EQuestionAction::kQuestion, 0, "MsgResDiff", -1, false};
        case FtpFileReadErr: return Ask("MsgRdErr");
        case FtpDirCreateErr: return Ask("MsgLDCrErr");
        case FtpCdListErr: return Ask("MsgListErr");
        case FtpCdMakeErr: return {EQuestionAction::kQuestion, 0, nullptr, -1, true};
        case FtpDirExistErr: return {EQuestionAction::kItemExists, 0, "MsgDExistErr", -1, true};
        case FtpFileExistErr: return {EQuestionAction::kItemExists, 0, "MsgFExistErr", -1, true};
        case FtpDirOverErr: return Ask("MsgDOverErr");
        case FtpDirOpenErr: return Ask("MsgDOpenErr");
        case FtpSetSize: case FtpSetSize2: return {EQuestionAction::kSizes, kAnswerOK, nullptr, -1, false};
        case MsgFileOverDir: return Ask("MsgFileOverDir");
        case MsgDirOverFile: return Ask("MsgDirOverFile");
        case MsgDirSubDir: return Ask("MsgDirSubDir");
        case FtpSetInfo: return Ask("MsgSetInfo");
        case FtpDelErr: return Ask("MsgDelErr");
        case FtpFileIncompl: return Ask("FtpFileIncompl");
        case FtpSftpIntro: return {EQuestionAction::kQuestion, 0, nullptr, 1, true};
        // The untrusted certificate: the payload is the whole question.
        case FtpTlsQuestion: return {EQuestionAction::kQuestion, 0, nullptr, 2, true};
        // Find results, items for viewing, the found proxy method and the
        // upload-details sheet belong to parts of the window that answer them
        // before this table (EngineQuestions); one that gets here (no Find
        // window, a queue task) goes on with Cancel. The peer
        // client of a site-to-site copy is handed over before this table
        // (EngineQuestions); a request that gets here has no source. The removal notice (58) has no
        // answer of its own either: it gets Cancel too, so no worker waits.
        case FtpFileFound: case FtpBBEReady: case FtpGetCLT: case FtpSavePxM: case FtpRmvFiles:
        case FtpAborArr:
            return {EQuestionAction::kNotBuiltHere, kAnswerCancel, nullptr, -1, false};
        default:
            // 1 to 15, 17, 23 to 27, 43, 48, 49, 53, 54 and every code above
            // the table: nothing for the user; the worker goes on.
            return Answer(kAnswerCancel);
    }
}

}  // namespace

SQuestionRule QuestionRuleFor(EAsker asker, int code) {
    return asker == EAsker::kQueueRow ? QueueRowRule(code) : PaneRule(code);
}

unsigned CheckedAnswer(unsigned code, bool checked) {
    if (!checked) return code;
    switch (code) {
        case kAnswerOK: return kAnswerYesToAll;
        case kAnswerNo: return kAnswerNoToAll;
        case kAnswerCancel: return kAnswerCancelAll;
        default: return code;
    }
}

bool TakesNewName(EAsker asker) {
    switch (asker) {
        case EAsker::kEngine:
        case EAsker::kLocalCopy:
        case EAsker::kArchiveJob:  // an extraction puts the member under the typed name
        case EAsker::kQueueRow: return true;
    }
    return false;
}

unsigned AnswerFor(EAsker asker, unsigned answer) {
    if (answer == ::kAnswerNewName && !TakesNewName(asker)) return kAnswerCancel;
    return answer;
}

}  // namespace window
