// The engine's questions (message 1): answered at once by the rules of the
// question table, or shown as a sheet whose end answers the waiting worker
// through its token, once.
#pragma once

#include <QPointer>

#include <deque>
#include <functional>

#include "seams/OwnedTimers.h"
#include "window/CommandFamily.h"
#include "window/QuestionRules.h"

namespace plat {
class Value;
}


namespace window {

class EngineQuestions final : CommandFamily {
public:
    // How often questions that wait for a window's sheet look again.
    static constexpr seams::Scheduler::Duration kSheetWaitRetry{250};

    explicit EngineQuestions(MainWndFtp& layer) : CommandFamily(layer), fTimers(fEnv.scheduler) {}

    // `senderKind` 2: the pane's engine, 1: the pane's local copier; others
    // (the archive tool asks through ShowWorkerQuestion) are answered 2. `request` is the
    // worker's payload, read before this returns.
    void ShowFtpClientMessage(browser::NFileBrowser* pane, int senderKind, const void* request,
                              seams::AnswerTokenPtr token);
    // A worker's question with its code and buttons, by the same rules as
    // the engine's (the archive tool asks for passwords and about existing
    // items); `asker` says which answers may go back to it. `reason`, when
    // the worker knows the system's, follows the question's sentence.
    void ShowWorkerQuestion(browser::NFileBrowser* pane, EAsker asker, int code, std::uint32_t mask,
                            const void* request, seams::AnswerTokenPtr token, const QString& reason = QString());

    // Questions waiting for the window's sheet to end.
    std::size_t WaitingCount() const { return fWaiting.size(); }

private:
    // A question that found a sheet up: its worker waits (unanswered) while
    // it waits here in turn, instead of being told to ask again at once.
    struct SWaiting {
        QPointer<browser::NFileBrowser> pane;
        std::function<void()> ask;
        seams::AnswerTokenPtr token;
    };
    // True when the question waits (a sheet is up or others wait before it).
    bool WaitForSheet(browser::NFileBrowser* pane, std::function<void()> ask, const seams::AnswerTokenPtr& token);
    void AskWaiting();

    // The destination of a site-to-site copy asks for its source (FtpGetCLT):
    // the opposite pane's client, handed over with the list.
    void HandOverSource(browser::NFileBrowser* pane, const void* request, seams::AnswerTokenPtr token);
    void KeepProxyMethod(browser::NFileBrowser& pane, const void* request);
    void AskQuestion(browser::NFileBrowser* pane, seams::SheetRequest request, seams::AnswerTokenPtr token);
    void AskItemExists(browser::NFileBrowser* pane, EAsker asker, const SQuestionRule& rule,
                       const plat::Value& payload, seams::SheetRequest sheet, seams::AnswerTokenPtr token);

    std::deque<SWaiting> fWaiting;
    bool fAskingWaiting = false;
    seams::OwnedTimers fTimers;
    seams::Scheduler::TimerId fRetry = seams::Scheduler::kNoTimer;
};

}  // namespace window
