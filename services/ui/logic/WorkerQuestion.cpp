/*
 * Carries a worker's question to the window and the sheet's answer back to the worker. The request
 * goes to the face with a callback that turns the answer into a code and bytes and hands both to
 * the token. The callback keeps its own copies of the token pointer and the sheet's kind, so it
 * does not depend on the request once the sheet is up.
 */
#include "services/ui/logic/WorkerQuestion.h"

#include "engine/VideoUploadSheet.h"
#include "seams/TransferQueue.h"
#include "seams/WindowFace.h"

using namespace seams;

// Kinds with data to send return early on OK; any other code for them falls through to the
// conversion of the bare code at the end.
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
            // The first path alone goes back; value(0) turns an empty list into an empty payload
            // where indexing would be out of range.
            if (ok) return {unsigned(kSheetOK), answer.paths.value(0).toUtf8()};
            break;
        case SheetKind::Question:
        case SheetKind::Alert:
        case SheetKind::VideoUpload:
            if (ok) {
                std::vector<yt::SUploadRecord> records;
                // Records are filled by position, so this field order has to match SUploadRecord
                // and its info.
                for (const VideoUploadFile& file : answer.videoFiles)
                    records.push_back({file.path.toStdString(),
                                       {file.title.toStdString(), file.description.toStdString(),
                                        file.keywords.toStdString(), file.category.toStdString(), file.isPrivate}});
                return {unsigned(kSheetOK), QByteArray::fromStdString(yt::JoinUploadRecords(records))};
            }
            break;
        case SheetKind::DownloadItem:
        case SheetKind::Synchronize: break;
    }
    return WorkerAnswerForSheet(answer.code);
}

SheetRequest VideoUploadRequest(const yt::SUploadQuestion& question) {
    SheetRequest sheet;
    sheet.kind = SheetKind::VideoUpload;
    for (const yt::SCategory& category : question.categories)
        sheet.videoCategories.append({QString::fromStdString(category.term), QString::fromStdString(category.label)});
    // The same fields travel the other way in WorkerAnswerFor; a field added here needs its
    // counterpart there.
    for (const yt::SUploadRecord& record : question.records) {
        const yt::SUploadInfo& info = record.info;
        sheet.videoFiles.append({QString::fromStdString(record.path), QString::fromStdString(info.title),
                                 QString::fromStdString(info.description), QString::fromStdString(info.keywords),
                                 QString::fromStdString(info.category), info.isPrivate});
    }
    return sheet;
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
        // Both tests need the sheet's own code, because WorkerAnswerFor turns 79 into 2. The queue
        // is changed before the token answers, so a worker that goes on after its answer meets the
        // new queue state.
        if (kind == SheetKind::Overwrite) {
            if (CancelsAllWaiting(answer.code)) queue.cancelWaiting();
            if (IsStandingOverwriteAnswer(answer.code)) queue.setStandingOverwriteAnswer(answer.code);
        }
        const WorkerAnswer back = WorkerAnswerFor(kind, answer);
        token->answer(back.code, back.payload);
    });
}
