// How the queue meets an engine question of a queued task, by its error code.
#pragma once

enum class EQuestionHandling {
    kAnswerYes,        // answered 1 at once
    kAnswerNo,         // answered 2 at once
    kShowReplyError,   // the server's reply is shown; the row is marked as having errors
    kFileExists,       // the row's standing answer, else the user is asked
    kSetSize,          // the request holds a list whose first item's size becomes the row's
    kItemName,         // the current name (message 9)
    kVideoUpload,      // the video-upload sheet
};

EQuestionHandling QuestionHandlingFor(int errorCode);
