// What a task's worker messages do to its row: progress, names, questions,
// the transcript and the end of the command.
#include <QPointer>

#include "seams/DesktopSignals.h"
#include "seams/SettingsStore.h"
#include "seams/Strings.h"
#include "seams/UStringQt.h"
#include "core/EngineEvents.h"
#include "core/OverwritePayload.h"
#include "core/PortComm.h"
#include "core/ProgressWord.h"
#include "core/XFileInfo.h"
#include "engine/FtpErrors.h"
#include "engine/FtpTypes.h"
#include "engine/VideoUploadSheet.h"
#include "queue/NMTM.h"
#include "queue/QueueFace.h"
#include "queue/RowStates.h"
#include "queue/NFTPProgressbarManager.h"
#include "queue/TextFileText.h"
#include "services/ui/logic/OverwriteAnswers.h"
#include "services/ui/logic/WorkerQuestion.h"
#include "window/QuestionRules.h"
#include "window/TransferTexts.h"

NMTMRow* NMTM::RowOf(QueueTask& task) const {
    NMTMRow* row = task.Row();
    return HasRow(row) ? row : nullptr;
}

// ---- End of a command

bool NMTM::FtpTask_CommandFinished(int code, QueueTask& sender) {
    NMTMRow* row = RowOf(sender);
    if (!row) return false;
    // The worker is gone: nothing waits for an answer any more.
    row->SetPortComm(nullptr);
    // The row set to follow on this engine runs already when this one ended cleanly.
    HandFollowerOn(*row, sender);
    // The dialogue is complete: a long one leaves memory for the trace file.
    if (NTrace* trace = row->iTrace()) trace->Settle();
    Refresh(*row);
    switch (code) {
        case FtpNoErr:
            // The existing file was left as it was: nothing was sent, though nothing failed.
            if (row->iSkipped()) {
                row->SetState(kRowAborted);
                break;
            }
            // A folder of which something was skipped did not arrive whole: it reads so, not done.
            if (row->iSkippedInside()) {
                row->SetState(kRowAborted);
                break;
            }
            // Whole: a later restart asks about the file like any other.
            row->SetHoldsSegments(false);
            row->SetResume({false, false, row->Resume().file});
            // A row still asking when its command ends counts as aborted, not
            // finished; showing full progress first would hide that.
            if (!HasPendingQuestion(row->State())) {
                row->SetProgress(100, 0, -1, QString());
                UpdateStatus();
            }
            row->SetState(kRowFinished);
            if (row->State() == kRowFinished) NotifyRowEnd(*row, false);
            break;
        case FtpUserErr: case FtpAbortErr:
            row->SetState(kRowAborted);
            break;
        case FtpDirExistErr: case FtpFileExistErr:
            // Left as it was at the destination: skipped, not stopped.
            row->SetSkipped(true);
            row->SetState(kRowAborted);
            break;
        default:
            row->SetState(kRowFailed);
            NotifyRowEnd(*row, true);
            break;
    }
    UpdateStatus();
    StartNextTask();
    return false;
}

void NMTM::NotifyRowEnd(const NMTMRow& row, bool failed) {
    const seams::SettingsStore& settings = fServices.settings;
    if (!settings.boolValue("notifTransfer2", false)) return;
    if (failed ? !settings.boolValue("notifTransferErr", false) : settings.boolValue("notifyOnce", false)) return;
    const bool upload = row.iKind() == kRowUpload;
    const char* titleKey = failed ? "GrowlTaskErr" : upload ? "GrowlUpload" : "GrowlDownload";
    fServices.notifications.notifyNamed(upload ? QStringLiteral("Upload finished") : QStringLiteral("Download finished"),
                                        fServices.strings.Localized(titleKey), row.pFileName());
}

void NMTM::FtpTask_CommandRefused(QueueTask& sender) {
    NMTMRow* row = RowOf(sender);
    if (!row) return;
    FailRefusedRow(*row);
    StartNextTask();
}

// ---- Progress

void NMTM::FtpTask_Progress(const plat::Data* payload, QueueTask& sender, unsigned messageId) {
    if (const auto progress = ReadProgressPayload(messageId, payload)) FtpTask_Progress(progress->reading, sender);
}

void NMTM::FtpTask_Progress(const SProgressReading& progress, QueueTask& sender) {
    NMTMRow* row = RowOf(sender);
    if (!row) return;
    if (progress.changesSomething()) {
        const QString timeText =
            progress.seconds >= 0 ? window::ConvertTimeLeft(std::uint16_t(progress.seconds)) : QString();
        // The row keeps the rate as an int.
        const int rowRate = !progress.rate ? kUnknown : *progress.rate > 0x7FFFFFFFu ? 0x7FFFFFFF : int(*progress.rate);
        row->SetProgress(progress.percent, progress.seconds, rowRate, timeText);
    }
    UpdateStatus();
}

void NMTM::FtpTask_ProgressTO(QueueTask& sender) {
    NMTMRow* row = RowOf(sender);
    if (!row) return;
    row->SetState(kRowCounting);
    UpdateStatus();
}

// The segment messages move the row's bars through the segment-bar manager
// of the task's engine, which the task set up with the row's bar; a
// segment's bytes also move the row's own percentage, rate and time left.
void NMTM::FtpTask_SegmentHandler(unsigned messageId, QueueTask& sender, const plat::Data* payload) {
    if (!RowOf(sender)) return;
    NFTPProgressbarManager* bars = sender.ProgressBars();
    if (!bars) return;
    std::uint32_t segment = 0;
    double value = 0;
    if (messageId != kMsgSegmentProgress || !PortPayload::ReadSegmentProgress(payload, &segment, &value)) {
        // The ranges are laid out once the destination is settled: from here on a stop leaves them to go on from.
        if (messageId == kMsgSegmentsLayout) RowOf(sender)->SetHoldsSegments(true);
        bars->HandleMessage(messageId, payload);
        return;
    }
    const bool filled = bars->UpdateProgress(static_cast<int>(segment), value);
    const auto report = bars->RowReport(static_cast<int>(segment), value, filled);
    if (!report) return;
    const plat::Data words = report->id == kMsgJobProgressRate ? PortPayload::Words(report->word, report->rate)
                                                            : PortPayload::Words(report->word);
    FtpTask_Progress(&words, sender, report->id);
}

// ---- Transcript

void NMTM::FtpTask_Trace(const QByteArray& text, QueueTask& sender) {
    if (NMTMRow* row = RowOf(sender)) row->AppendText(text);
}

void NMTM::FtpTask_TraceCode(int code, const QString& errorText, QueueTask& sender) {
    NMTMRow* row = RowOf(sender);
    if (!row) return;
    QByteArray line(1, char(kRTFWarning));
    line += "Response: " + QByteArray::number(code);
    // A refusal's text is the server's own reply: the code gets its words beside it, so the
    // number is not read as the server's answer. With the server's text the words say it
    // refused; only a reply without one was merely not expected.
    if (code == FtpReplyErr) {
        const char* key = errorText.trimmed().isEmpty() ? ErrorKey(code) : "TraceRefused";
        line += " (" + fServices.strings.Localized(key).toUtf8() + ")";
    }
    line += "\n" + errorText.toUtf8() + "\n";
    // The style byte and a terminating zero share the limit with the text;
    // a cut keeps every whole character before it.
    if (line.size() > kEndCodeTextLimit - 1)
        line.truncate(qsizetype(WholeUtf8Prefix(line.constData(), std::size_t(kEndCodeTextLimit - 1))));
    row->AppendText(line);
}

// ---- Questions

void NMTM::FtpTask_WFRMessage(const SWorkerQuestion& question, QueueTask& sender) {
    NMTMRow* row = RowOf(sender);
    if (!row) return;
    const seams::AnswerTokenPtr& token = question.token;
    // A video account's upload asks for every file's title, description, keywords, category and privacy.
    if (question.error == FtpAborArr && question.request && token) {
        ShowQuestion(VideoUploadRequest(*static_cast<const yt::SUploadQuestion*>(question.request)), token, false,
                     row->Batch());
        return;
    }
    const window::SQuestionRule rule = window::QuestionRuleFor(window::EAsker::kQueueRow, question.error);
    switch (rule.action) {
        case window::EQuestionAction::kAnswer:
            if (token) token->answer(rule.answer);
            return;
        case window::EQuestionAction::kReplyError:
            if (token) ShowQuestion(RequestFor(question, *row), token, false, row->Batch());
            row->setIHaveErrors(true);
            return;
        case window::EQuestionAction::kItemExists:
            if (!token || row->State() == kRowStopped) return;  // the token answers 2 as it goes
            if (row->iAllowOverwrite() != 0) {
                NoteSkip(*row, unsigned(row->iAllowOverwrite()));
                token->answer(unsigned(row->iAllowOverwrite()));
                return;
            }
            if (row->Resume().existing && (question.buttons & kAnswerResume) != 0) {
                token->answer(kAnswerResume);
                return;
            }
            HandleFileExistence(question, *row);
            row->SetState(kRowQuestion);
            row->SetPortComm(token);
            UpdateStatus();
            return;
        case window::EQuestionAction::kSetSize: {
            // Item 0 is the list's folder header (its size field holds the transfer mode); the
            // first item after it carries the size.
            auto* list = static_cast<CFileInfoList*>(const_cast<void*>(question.request));
            FileInfoClass* first = nullptr;
            int index = list && list->GetCount() > 1 ? 1 : 0;
            if (list && list->Get(first, index) && first) row->SetSize(first->size);
            if (token) token->answer(rule.answer);
            return;
        }
        case window::EQuestionAction::kItemName:
            row->setPName(QString::fromUtf8(question.data));
            if (row->SetState(kRowTransferring)) UpdateStatus();
            return;
        default:
            // Nothing else is asked of a row: the worker goes on.
            if (token) token->answer(window::kAnswerCancel);
            return;
    }
}

void NMTM::NoteSkip(NMTMRow& row, unsigned answer) {
    if (answer != kAnswerNo && answer != kAnswerNoToAll) return;
    if (row.iDir()) row.SetSkippedInside(true);
    else row.SetSkipped(true);
}

NMTMRow* NMTM::RowAsking(const seams::AnswerToken* token) const {
    if (!token) return nullptr;
    for (const auto& row : fRows)
        if (row->PortComm().get() == token) return row.get();
    return nullptr;
}

void NMTM::HandleFileExistence(const SWorkerQuestion& question, NMTMRow& row) {
    ShowQuestion(RequestFor(question, row), question.token, true, row.Batch());
}

seams::SheetRequest NMTM::RequestFor(const SWorkerQuestion& question, const NMTMRow& row) const {
    seams::SheetRequest request;
    request.buttons = question.buttons;
    request.message = question.errorText;
    if (window::QuestionRuleFor(window::EAsker::kQueueRow, question.error).action !=
        window::EQuestionAction::kItemExists)
        return request;
    request.allowNewName = window::TakesNewName(window::EAsker::kQueueRow);
    request.kind = seams::SheetKind::Overwrite;
    request.folder = row.Destination();
    // The item-exists request is a value: the details of the items, or a bare name.
    const auto* payload = static_cast<const plat::Value*>(question.request);
    if (const plat::Array* files = payload ? payload->AsArray() : nullptr) {
        plat::UString name, firstSize, firstDate, secondSize, secondDate;
        int direction = 0;
        if (ConvertOWFilesFromArray(*files, name, firstSize, firstDate, secondSize, secondDate, direction)) {
            const char letters[] = "?DULRA";
            request.overwriteFiles = {seams::ToQString(name), seams::ToQString(firstSize), seams::ToQString(secondSize),
                                      seams::ToQString(firstDate), seams::ToQString(secondDate),
                                      QString(QChar(letters[direction >= 1 && direction <= 5 ? direction : 5]))};
        }
    }
    return request;
}

// The window shows the question at once; otherwise the status panel comes
// up first and the question follows it. A file-exists question that finds
// a sheet up already is asked again later (answer 3): here the window is the
// panel, and one sheet at a time means that an answer for all (or a cancel
// of all that wait) settles the others instead of leaving sheets behind.
void NMTM::ShowQuestion(const seams::SheetRequest& request, seams::AnswerTokenPtr token, bool fileExists,
                        std::int64_t batch) {
    QPointer<NMTM> guard(this);
    auto ask = [guard, request, token, batch] {
        if (!guard) return;  // the token answers 2 as it goes
        const seams::SheetKind kind = request.kind;
        guard->fServices.face.ask(request, [guard, token, kind, batch](const seams::SheetAnswer& answer) {
            if (guard && kind == seams::SheetKind::Overwrite) {
                if (CancelsAllWaiting(answer.code)) guard->CancelWaitingTransfers(token.get());
                // An answer for all items is the batch's: rows that came with other batches still ask.
                if (IsStandingOverwriteAnswer(answer.code)) guard->AllowOverwrite(answer.code, batch);
            }
            const WorkerAnswer back = WorkerAnswerFor(kind, answer);
            const unsigned code = window::AnswerFor(window::EAsker::kQueueRow, back.code);
            if (guard && kind == seams::SheetKind::Overwrite) {
                if (NMTMRow* row = guard->RowAsking(token.get())) {
                    NoteSkip(*row, code);
                    // Answered: the row goes on (or ends) without waiting for its next report.
                    if (row->State() == kRowQuestion && row->SetState(kRowTransferring)) guard->UpdateStatus();
                }
            }
            if (code == back.code) token->answer(code, back.payload);
            else token->answer(code);
        });
    };
    if (fileExists && fServices.face.panelHasSheet()) {
        token->answer(kAnswerAskAgain);
    } else if (fServices.face.windowVisible()) {
        ask();
    } else {
        fServices.face.showPanel(true);
        fServices.scheduler.after(kQuestionDelay, ask);
    }
}
