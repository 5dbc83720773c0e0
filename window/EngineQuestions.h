// The engine's questions (message 1): answered at once by the rules of the
// question table, or shown as a sheet whose end answers the waiting worker
// through its token, once.
#pragma once

#include "window/CommandFamily.h"
#include "window/QuestionRules.h"

namespace plat {
class Value;
}

namespace window {

class EngineQuestions final : CommandFamily {
public:
    explicit EngineQuestions(MainWndFtp& layer) : CommandFamily(layer) {}

    // `senderKind` 2: the pane's engine, 1: the pane's local copier; others
    // (the archive tool asks through ShowWorkerQuestion) are answered 2. `request` is the
    // worker's payload, read before this returns.
    void ShowFtpClientMessage(browser::NFileBrowser* pane, int senderKind, const void* request,
                              seams::AnswerTokenPtr token);
    // A worker's question with its code and buttons, by the same rules as
    // the engine's (the archive tool asks for passwords and about existing items).
    void ShowWorkerQuestion(browser::NFileBrowser* pane, int code, std::uint32_t mask, const void* request,
                            seams::AnswerTokenPtr token);

private:
    // The destination of a site-to-site copy asks for its source (FtpGetCLT):
    // the opposite pane's client, handed over with the list.
    void HandOverSource(browser::NFileBrowser* pane, const void* request, seams::AnswerTokenPtr token);
    void AskQuestion(browser::NFileBrowser* pane, seams::SheetRequest request, seams::AnswerTokenPtr token);
    void AskItemExists(browser::NFileBrowser* pane, const SQuestionRule& rule, const plat::Value& payload,
                       seams::SheetRequest sheet, seams::AnswerTokenPtr token);
};

}  // namespace window
