// The engine's questions, answered at once or through a sheet.
#include "window/EngineQuestions.h"

#include <cstring>

#include "seams/SettingsStore.h"
#include "seams/UStringQt.h"
#include "seams/WindowFace.h"
#include "core/OverwritePayload.h"
#include "core/PortComm.h"
#include "engine/FtpClient.h"
#include "engine/FtpErrors.h"
#include "engine/Questions.h"
#include "engine/SitePeerRequest.h"
#include "engine/VideoUploadSheet.h"
#include "platform/Value.h"
#include "services/ui/logic/QuestionLabels.h"
#include "services/ui/logic/QuestionText.h"
#include "services/ui/logic/WorkerQuestion.h"
#include "transfer/local/LocalCopier.h"
#include "window/ConnectionCommands.h"
#include "window/PaneTransfers.h"
#include "window/QuestionRules.h"
#include "window/TransferList.h"

using browser::NFileBrowser;

namespace window {

namespace {

constexpr int kSenderLocalCopier = 1;
constexpr int kSenderEngine = 2;

QString FromUString(const void* request) {
    return request ? seams::ToQString(*static_cast<const plat::UString*>(request)) : QString();
}

}  // namespace

void EngineQuestions::AskQuestion(NFileBrowser* pane, seams::SheetRequest request, seams::AnswerTokenPtr token) {
    if (pane->AsyncCommand() == cmdGetFiles2) {
        token->answer(kAnswerCancel);
        return;
    }
    const bool checkable = request.hasCheck;
    fEnv.face.ask(request, [token, checkable](const seams::SheetAnswer& answer) {
        token->answer(checkable ? CheckedAnswer(unsigned(answer.code), answer.checked) : unsigned(answer.code));
    });
}

// One queue per window, in the order asked: the worker stays blocked on its
// question (no answer 3 and a new round trip every millisecond) until the
// sheet in front ends and its turn comes.
bool EngineQuestions::WaitForSheet(NFileBrowser* pane, std::function<void()> ask, const seams::AnswerTokenPtr& token) {
    const bool othersFirst = !fAskingWaiting && !fWaiting.empty();
    if (!fEnv.face.hasAttachedSheet() && !othersFirst) return false;
    fWaiting.push_back(SWaiting{pane, std::move(ask), token});
    if (!fTimers.isPending(fRetry)) fRetry = fTimers.after(kSheetWaitRetry, [this] { AskWaiting(); });
    return true;
}

void EngineQuestions::AskWaiting() {
    fRetry = seams::Scheduler::kNoTimer;
    while (!fWaiting.empty() && !fEnv.face.hasAttachedSheet()) {
        SWaiting next = std::move(fWaiting.front());
        fWaiting.pop_front();
        // A pane gone meanwhile: its token, let go of here, answers Cancel.
        // So is a worker that gave up waiting (a stop): its request is gone.
        if (!next.pane || !next.token->stillAsked()) continue;
        fAskingWaiting = true;
        next.ask();
        fAskingWaiting = false;
    }
    if (!fWaiting.empty()) fRetry = fTimers.after(kSheetWaitRetry, [this] { AskWaiting(); });
}

void EngineQuestions::ShowFtpClientMessage(NFileBrowser* pane, int senderKind, const void* request,
                                      seams::AnswerTokenPtr token) {
    if (!token) return;
    if (pane && WaitForSheet(pane, [this, pane, senderKind, request, token] {
            ShowFtpClientMessage(pane, senderKind, request, token);
        }, token))
        return;
    if (pane && senderKind == kSenderLocalCopier && pane->LocalCopier()) {
        // The copy object sets its code and buttons before it asks.
        const CFSCopyObject& copy = *pane->LocalCopier()->CopyObject();
        const int err = copy.QuestionErrno();
        const QString reason = err != 0 ? QString::fromLocal8Bit(std::strerror(err)) : QString();
        ShowWorkerQuestion(pane, EAsker::kLocalCopy, copy.QuestionCode(), copy.AnswerMask(), request,
                           std::move(token), reason);
        return;
    }
    if (!pane || senderKind != kSenderEngine || !pane->Ftp()) {
        token->answer(kAnswerCancel);
        return;
    }
    ZIziClient& client = *pane->Ftp();
    // A search's hits belong to the pane's Find window, which copies them
    // before the answer lets the engine go on; those found before a stop too.
    if (client.fError == FtpFileFound && pane->CommandState().findHits) {
        const bool taken = request && pane->CommandState().findHits(*static_cast<const CFileInfoList*>(request));
        token->answer(taken ? kAnswerOK : kAnswerCancel);
        return;
    }
    if (client.Aborting()) {
        token->answer(kAnswerCancel);
        return;
    }
    if (client.fError == FtpGetCLT) {
        HandOverSource(pane, request, std::move(token));
        return;
    }
    if (client.fError == FtpSavePxM) {
        KeepProxyMethod(*pane, request);
        token->answer(kAnswerOK);
        return;
    }
    if (client.fError == FtpBBEReady) {
        // An editor download's copy is whole: it opens while the rest arrive.
        if (request && fLayer.EditorDownloadsOf())
            fLayer.EditorDownloadsOf()->CopyReady(*pane, *static_cast<const FileInfoClass*>(request));
        token->answer(kAnswerOK);
        return;
    }
    // A video account's upload asks for every file's title, description, keywords, category and privacy.
    if (client.fError == FtpAborArr && request) {
        AskForWorker(fEnv.face, VideoUploadRequest(*static_cast<const yt::SUploadQuestion*>(request)), std::move(token));
        return;
    }
    ShowWorkerQuestion(pane, EAsker::kEngine, client.fError, client.AnswerMask(), request, std::move(token));
}

void EngineQuestions::HandOverSource(NFileBrowser* pane, const void* request, seams::AnswerTokenPtr token) {
    // The pane the items came from, as the copy named it.
    NFileBrowser* source = pane->CommandState().siteToSiteSource;
    if (!source || !PaneTransfers::PairsSiteToSite(*source) || source->Ftp() == pane->Ftp()) {
        token->answer(kAnswerCancel);
        return;
    }
    // The source's keep-alive ends in a moment: the destination asks again then.
    if (source->AsyncCommand() == cmdNoop) {
        token->answer(kAnswerAskAgain);
        return;
    }
    if (source->AsyncCommand() != 0) {
        token->answer(kAnswerCancel);
        return;
    }
    const bool started = sitetosite::HandOverSource(
        [token](unsigned code, unsigned length, const void* payload) {
            token->answer(code, QByteArray(static_cast<const char*>(payload), payload ? int(length) : 0));
        },
        request, *source->Ftp());
    // The source's end message comes to its own pane, which lists its folder
    // then; its own window (perhaps another) waits for that end.
    if (started) source->Delegate().AdoptCommand(cmdSiteToSiteGet, source);
}

// The proxy method the log-in found: the pane's record takes it, so the
// queue and later reconnections log in with it, and so does the record's
// address-book entry, so the next connection tries it first.
void EngineQuestions::KeepProxyMethod(NFileBrowser& pane, const void* request) {
    if (!request) return;
    CServerInfo& record = pane.ConnectInfo();
    record.SetPxMethod(*static_cast<const std::uint16_t*>(request));
    if (record.abObject) fEnv.rememberProxyMethod(record);
}

// The item-exists payload is a value: the items' details show the overwrite
// sheet; a bare name (a rename onto a taken name) a question whose buttons
// read Replace and Skip.
void EngineQuestions::AskItemExists(NFileBrowser* pane, EAsker asker, const SQuestionRule& rule,
                                    const plat::Value& payload, seams::SheetRequest sheet, seams::AnswerTokenPtr token) {
    if (const plat::Array* files = payload.AsArray()) {
        sheet.kind = seams::SheetKind::Overwrite;
        for (const plat::Value& value : *files)
            if (const plat::UString* text = value.AsString()) sheet.overwriteFiles.append(seams::ToQString(*text));
        // With its folder known the question names both; else the item on a line of its own.
        sheet.folder = seams::ToQString(OverwriteFolder(*files));
        if (!sheet.folder.isEmpty()) {
            sheet.message = Text("OWMessage");
        } else {
            sheet.message = Text(rule.messageKey);
            if (!sheet.overwriteFiles.isEmpty()) sheet.message += QLatin1Char('\n') + sheet.overwriteFiles.front();
        }
        // A new name is offered only to an asker that can use one.
        sheet.allowNewName = TakesNewName(asker);
        fEnv.face.ask(sheet, [token, asker](const seams::SheetAnswer& answer) {
            const WorkerAnswer back = WorkerAnswerFor(seams::SheetKind::Overwrite, answer);
            const unsigned code = AnswerFor(asker, back.code);
            if (code == back.code) token->answer(code, back.payload);
            else token->answer(code);
        });
        return;
    }
    const plat::UString* name = payload.AsString();
    if (!name) {
        token->answer(kAnswerYesToAll);
        return;
    }
    sheet.kind = seams::SheetKind::Question;
    const QString templ = Text(rule.messageKey);
    sheet.message = QuestionText::Fill(templ, seams::ToQString(*name));
    // A text without a placeholder names the item on a line of its own.
    if (sheet.message == templ) sheet.message += QLatin1Char('\n') + seams::ToQString(*name);
    QuestionLabels::SetButtonsTextTemp("BtnOver", "BtnSkip", "BtnOverAll", "BtnSkipAll");
    AskQuestion(pane, sheet, token);
}

void EngineQuestions::ShowWorkerQuestion(NFileBrowser* pane, EAsker asker, int code, std::uint32_t mask,
                                         const void* request, seams::AnswerTokenPtr token, const QString& reason) {
    if (!token) return;
    if (pane && WaitForSheet(pane, [this, pane, asker, code, mask, request, token, reason] {
            ShowWorkerQuestion(pane, asker, code, mask, request, token, reason);
        }, token))
        return;
    if (!pane) {
        token->answer(kAnswerCancel);
        return;
    }
    const QString extra = mask != question::kMaskOk ? Text("ContOther") : QStringLiteral(" ");
    const SQuestionRule rule = QuestionRuleFor(asker, code);
    seams::SheetRequest sheet;
    sheet.buttons = mask;
    sheet.icon = rule.icon;

    switch (rule.action) {
        case EQuestionAction::kAnswer:
        case EQuestionAction::kNotBuiltHere:
        case EQuestionAction::kSizes:
            token->answer(rule.answer);
            return;
        // A queue row's own: never a pane's.
        case EQuestionAction::kReplyError:
        case EQuestionAction::kSetSize:
        case EQuestionAction::kItemName:
            token->answer(kAnswerCancel);
            return;
        case EQuestionAction::kPrompt:
        case EQuestionAction::kPassword:
            sheet.kind = rule.action == EQuestionAction::kPassword ? seams::SheetKind::Password : seams::SheetKind::Prompt;
            sheet.message = rule.messageKey ? Text(rule.messageKey) : FromUString(request);
            AskForWorker(fEnv.face, sheet, token);
            return;
        case EQuestionAction::kLogin: {
            sheet.kind = seams::SheetKind::LoginFailed;
            sheet.server = QString::fromStdString(pane->ConnectInfo().addr.str());
            sheet.password = FromUString(request);
            sheet.allowAddToAddressBook = pane->ConnectInfo().abObject != nullptr;
            fEnv.face.ask(sheet, [this, pane, token](const seams::SheetAnswer& answer) {
                Connection().UserPassRetype(pane, answer, false, token);
            });
            return;
        }
        case EQuestionAction::kItemExists: {
            if (!fEnv.settings.boolValue(MainWndFtp::kWarnExistingKey, true) || !request) {
                token->answer(kAnswerYesToAll);
                return;
            }
            AskItemExists(pane, asker, rule, *static_cast<const plat::Value*>(request), std::move(sheet), token);
            return;
        }
        case EQuestionAction::kQuestion: {
            sheet.kind = seams::SheetKind::Question;
            const QString payload = rule.payloadIsText ? FromUString(request) : QString();
            if (!rule.messageKey) {
                sheet.message = payload;
            } else if (code == FtpReplyErr) {
                const QString reply = payload.isEmpty() ? QStringLiteral("Transfer error.") : payload;
                sheet.message = QuestionText::Fill(Text(rule.messageKey), QStringList{QString(), reply, extra});
                sheet.buttons = mask | question::kMarkContinueWording;
            } else if (code == FtpFileIncompl) {
                sheet.message = QuestionText::Fill(Text((mask & question::kMarkIncompleteOnServer) ? "FtpDiscFileIncompl" : "FtpFileIncompl"), payload);
            } else {
                const QString why = reason.isEmpty() ? QString() : QLatin1Char(' ') + reason + QLatin1Char('.');
                sheet.message = QuestionText::Fill(Text(rule.messageKey), QStringList{payload, why + extra});
            }
            AskQuestion(pane, sheet, token);
            return;
        }
    }
}

}  // namespace window
