// How the end of a failed command is handled: the four ways of failing
// (log-in refused, connection refused, connection lost, anything else), and
// when anything else gets an error alert.
#pragma once

#include <string>

namespace window {

enum class ETriage {
    kNone,           // no triage row: the alert rule and the command's own completion
    kLoginFailed,    // the failed-login sheet
    kAskReconnect,   // the Retry question
    kAutoReconnect,  // reconnect at once, without asking
};

struct STriage {
    ETriage way = ETriage::kNone;
    // An automatic reconnection keeps the failed command for a re-run.
    bool keepCommand = false;
};

STriage TriageError(int error, int command);

// An automatic reconnection is bounded: one per failed command; once it was
// spent, the next loss of the connection asks Retry instead.
STriage BoundedTriage(STriage triage, bool automaticReconnectSpent);

struct SAlertFacts {
    int command = 0;
    int error = 0;
    int replyClass = 0;
    int protocol = 0;
    std::string address;
};

// Whether the error of a finished command is shown in an alert.
bool ShouldAlert(const SAlertFacts& facts);

// The alert's title key: "MsgNoList" after a listing, else the plain "Error".
const char* AlertTitleFor(int command);
bool AlertIsForListing(int command);

}  // namespace window
