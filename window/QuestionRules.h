// The one table of how a worker's question (message 1) is answered, by who
// asks (a pane's engine, its local copy, its archive job, a queue row) and
// the question's code: at once with a code, or through a question, a prompt,
// the log-in sheet or the item-exists sheet; the answers that a question's
// "apply to all" check box turns into; and which answers each asker can take.
#pragma once

#include <cstdint>

namespace window {

// Answer codes written back to a waiting worker.
enum EAnswer : unsigned {
    kAnswerOK = 1,
    kAnswerCancel = 2,
    kAnswerAskAgain = 3,
    kAnswerYesToAll = 4,
    kAnswerNo = 8,
    kAnswerNoToAll = 16,
    kAnswerResume = 64,
    kAnswerCancelAll = 79,
};

enum class EQuestionAction {
    kAnswer,        // answer `answer` at once
    kQuestion,      // a question with `messageKey` formatted with the payload text
    kPrompt,        // a one-line prompt with `messageKey` as its prompt
    kPassword,      // the same, hidden
    kLogin,         // the log-in sheet
    kItemExists,    // the item-exists sheet or question
    kSizes,         // folder sizes for this pane (41) or the other (42)
    kNotBuiltHere,  // asked of a part of the window that does not run here: answer 2
    // A queue row's own
    kReplyError,    // the server's reply is shown and the row marked as having errors
    kSetSize,       // the request's list: its first item's size becomes the row's (then OK)
    kItemName,      // the name the row is at (message 9 handed on)
};

struct SQuestionRule {
    EQuestionAction action = EQuestionAction::kAnswer;
    unsigned answer = kAnswerCancel;
    const char* messageKey = nullptr;
    int icon = -1;
    bool payloadIsText = true;  // the payload text fills the key's first placeholder
};

// Who asks: each reads the answers its own way.
enum class EAsker {
    kEngine,      // a pane's engine
    kLocalCopy,   // a pane's local copy or move
    kArchiveJob,  // an archive job on a pane's archive
    kQueueRow,    // a queued transfer's engine: the queue's window asks, anything else goes on
};

SQuestionRule QuestionRuleFor(EAsker asker, int code);
// A pane's asker.
inline SQuestionRule QuestionRuleFor(int code) { return QuestionRuleFor(EAsker::kEngine, code); }

// A question's check box ("apply to all") turns OK into Yes to all, No into
// No to all and Cancel into cancel-all; other codes stay.
unsigned CheckedAnswer(unsigned code, bool checked);

// Whether the asker takes a typed new name for an item that exists already
// (answer 47 with the name); an asker that does not is handed Cancel instead.
bool TakesNewName(EAsker asker);

// The answer handed to the asker for `answer`: the same when the asker takes
// it, else Cancel, so that no asker reads an answer meant for another as
// something else.
unsigned AnswerFor(EAsker asker, unsigned answer);

}  // namespace window
