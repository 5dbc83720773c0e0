/*
 * Sorts engine error codes into the ways the queue can meet a question, without state or side
 * effects. A code with no case here falls to kAnswerNo, so a new question is declined until it is
 * listed.
 */
#include "queue/AutomaticAnswers.h"

#include "engine/FtpErrors.h"

EQuestionHandling QuestionHandlingFor(int errorCode) {
    switch (errorCode) {
        case FtpNoErr: case FtpFileFound: case FtpBBEReady: case FtpSetInfo: case FtpFileIncompl:
        case FtpSftpIntro: case FtpSavePxM:
            return EQuestionHandling::kAnswerYes;
        case FtpReplyErr: return EQuestionHandling::kShowReplyError;
        case FtpDirExistErr: case FtpFileExistErr: return EQuestionHandling::kFileExists;
        case FtpSetSize: case FtpSetSize2: return EQuestionHandling::kSetSize;
        case FtpGetCLT: return EQuestionHandling::kItemName;
        case FtpAborArr: return EQuestionHandling::kVideoUpload;
        default: return EQuestionHandling::kAnswerNo;
    }
}
