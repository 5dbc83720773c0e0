#include "services/ui/logic/WorkerQuestion.h"

#include "seams/TransferQueue.h"
#include "seams/WindowFace.h"

using namespace seams;

WorkerAnswer WorkerAnswerFor(SheetKind kind, const SheetAnswer& answer) {
    const bool ok = answer.code == kSheetOK;
    switch (kind) {
        case SheetKind::Overwrite: return WorkerAnswerForSheet(answer.code, answer.text);
        case SheetKind::LoginFailed:
            if (ok) return {unsigned(kSheetOK), LoginAnswerPayload(answer.text, answer.password)};
            break;
        case SheetKind::Prompt:
        case SheetKind::Password:
        case SheetKind::GoToFolder:
            if (ok) return {unsigned(kSheetOK), answer.text.toUtf8()};
            break;
        case SheetKind::OpenPanel:
        case SheetKind::SavePanel:
            if (ok) return {unsigned(kSheetOK), answer.paths.value(0).toUtf8()};
            break;
        case SheetKind::Question:
        case SheetKind::Alert:
        case SheetKind::DownloadItem: break;
    }
    return WorkerAnswerForSheet(answer.code);
}

void AskForWorker(WindowFace& face, const SheetRequest& request, AnswerTokenPtr token) {
    const SheetKind kind = request.kind;
    face.ask(request, [token, kind](const SheetAnswer& answer) {
        const WorkerAnswer back = WorkerAnswerFor(kind, answer);
        token->answer(back.code, back.payload);
    });
}

void AskForQueuedWorker(WindowFace& face, const SheetRequest& request, AnswerTokenPtr token, TransferQueue& queue) {
    const SheetKind kind = request.kind;
    face.ask(request, [token, kind, &queue](const SheetAnswer& answer) {
        if (kind == SheetKind::Overwrite) {
            if (CancelsAllWaiting(answer.code)) queue.cancelWaiting();
            if (IsStandingOverwriteAnswer(answer.code)) queue.setStandingOverwriteAnswer(answer.code);
        }
        const WorkerAnswer back = WorkerAnswerFor(kind, answer);
        token->answer(back.code, back.payload);
    });
}
