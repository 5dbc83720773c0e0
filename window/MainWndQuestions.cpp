// The engine's questions, answered at once or through a sheet, and the
// ends of the reconnect and log-in sheets.
#include "window/MainWndFtp.h"

#include "seams/ClientFactory.h"
#include "seams/DesktopSignals.h"
#include "seams/SettingsStore.h"
#include "seams/Strings.h"
#include "seams/UStringQt.h"
#include "seams/WindowFace.h"
#include "browser/BrowserTypes.h"
#include "core/CmdParam.h"
#include "core/PortComm.h"
#include "engine/FtpClient.h"
#include "engine/FtpErrors.h"
#include "engine/Questions.h"
#include "services/ui/logic/OverwriteAnswers.h"
#include "services/ui/logic/QuestionLabels.h"
#include "services/ui/logic/QuestionText.h"
#include "services/ui/logic/WorkerQuestion.h"
#include "window/CommandStatus.h"
#include "window/ConnectRules.h"
#include "window/ErrorTriage.h"
#include "window/QuestionRules.h"

using browser::NFileBrowser;
using QuestionText::Fill;
using seams::ToQString;
using seams::ToUString;

namespace window {

namespace {
constexpr int kSenderEngine = 2;

// The cast is unchecked, so this may be called only for a question whose payload is a
// plat::UString; a null payload reads as an empty text.
QString FromUString(const void* request) {
    return request ? ToQString(*static_cast<const plat::UString*>(request)) : QString();
}

}  // namespace

// ---------------------------------------------------------------- sheet ends

void MainWndFtp::ReconnectAnswer(NFileBrowser* pane, int code, bool keepCommand) {
    if (!pane) return;
    // Anything but OK gives up the connection: the pane goes back to local and no reconnect is
    // tried.
    if (code != seams::kSheetOK) {
        SetDisconnectedState(pane);
        return;
    }
    ZIziClient* client = pane->Ftp().get();
    if (!client) return;
    // Everything from here to the connect call prepares the new log-in from the old client and
    // pane, so it has to run before ConnectFtpClientForBrowser.
    if (keepCommand) client->StoreCommandParams();
    pane->StoreSelectRemoteOn();
    CServerInfo& info = pane->ConnectInfo();
    // The log-in is copied from the client into the pane's record, so the reconnect uses what the
    // client holds even where the record says otherwise.
    info.user = client->UserName();
    // An empty password stays empty: the engine asks for one when the server wants it.
    info.pass = client->Password();
    // The folder shown now becomes the one to enter after the log-in, so the user returns to the
    // same place.
    pane->SetChangeDirAfterLogin(pane->RemotePath());
    ConnectFtpClientForBrowser(pane);
}

void MainWndFtp::UserPassRetype(NFileBrowser* pane, const seams::SheetAnswer& answer, bool afterFailedLogin,
                                seams::AnswerTokenPtr token) {
    // Two sheets end here. For a worker's question only the token matters and the pane is not
    // touched; after a refused log-in only the pane matters and the token is ignored.
    if (!afterFailedLogin) {
        if (!token) return;
        if (answer.code != seams::kSheetOK) {
            token->answer(kAnswerCancel);
            return;
        }
        QByteArray payload = LoginAnswerPayload(answer.text, answer.password);
        // The size is that of the whole payload in bytes, not of the typed characters: 1024 bytes
        // still pass, 1025 are answered with cancel.
        if (payload.size() > kLoginAnswerCapacity) {
            // Too long to be a log-in: nothing is cut, the worker is told to stop.
            token->answer(kAnswerCancel);
            return;
        }
        token->answer(kAnswerOK, payload);
        return;
    }
    if (!pane) return;
    if (answer.code != seams::kSheetOK) {
        SetDisconnectedState(pane);
        return;
    }
    // A log-in that could not begin ends like a cancelled sheet, so the pane is not left waiting
    // for a command that never started.
    if (!BeginLogin(pane, answer.text.toStdString(), answer.password.toStdString())) SetDisconnectedState(pane);
}

// ---------------------------------------------------------------- questions

void MainWndFtp::AskQuestion(NFileBrowser* pane, seams::SheetRequest request, seams::AnswerTokenPtr token) {
    // While cmdGetFiles2 runs, its questions are cancelled without a sheet. The pane is used
    // unchecked, so callers must have ruled out null.
    if (pane->AsyncCommand() == cmdGetFiles2) {
        token->answer(kAnswerCancel);
        return;
    }
    const bool checkable = request.hasCheck;
    // The callback holds copies of the token and the flag, not references, because the sheet can
    // end after this function has returned.
    fEnv.face.ask(request, [token, checkable](const seams::SheetAnswer& answer) {
        token->answer(checkable ? CheckedAnswer(unsigned(answer.code), answer.checked) : unsigned(answer.code));
    });
}

void MainWndFtp::ShowFtpClientMessage(NFileBrowser* pane, int senderKind, const void* request,
                                      seams::AnswerTokenPtr token) {
    if (!token) return;
    // This test comes before the others: with a sheet already up the worker is told to ask again,
    // which leaves the question open instead of refusing it. From here on each path must answer
    // the token or hand it on, since the worker waits for it.
    if (fEnv.face.hasAttachedSheet()) {
        token->answer(kAnswerAskAgain);
        return;
    }
    if (!pane || senderKind != kSenderEngine || !pane->Ftp()) {
        token->answer(kAnswerCancel);
        return;
    }
    ZIziClient& client = *pane->Ftp();
    // A client that is being stopped gets cancel at once, so no sheet opens for a command that is
    // already ending.
    if (client.Aborting()) {
        token->answer(kAnswerCancel);
        return;
    }
    ShowWorkerQuestion(pane, client.fError, client.AnswerMask(), request, std::move(token));
}

void MainWndFtp::ShowWorkerQuestion(NFileBrowser* pane, int code, std::uint32_t mask, const void* request,
                                    seams::AnswerTokenPtr token) {
    if (!token) return;
    // Tested here as well because workers other than the engine enter at this method directly.
    if (fEnv.face.hasAttachedSheet()) {
        token->answer(kAnswerAskAgain);
        return;
    }
    if (!pane) {
        token->answer(kAnswerCancel);
        return;
    }
    // Fills the last placeholder of the question texts below: the "ContOther" text when the mask
    // is anything other than OK alone, otherwise a single space.
    const QString extra = mask != question::kMaskOk ? Text("ContOther") : QStringLiteral(" ");
    const SQuestionRule rule = QuestionRuleFor(code);
    seams::SheetRequest sheet;
    sheet.buttons = mask;
    sheet.icon = rule.icon;

    switch (rule.action) {
        case EQuestionAction::kAnswer:
        case EQuestionAction::kNotBuiltHere:
        case EQuestionAction::kSizes:
            // These actions open no sheet; the rule's fixed answer goes back immediately.
            token->answer(rule.answer);
            return;
        case EQuestionAction::kPrompt:
        case EQuestionAction::kPassword:
            sheet.kind = rule.action == EQuestionAction::kPassword ? seams::SheetKind::Password : seams::SheetKind::Prompt;
            // Without a message key the payload itself is the prompt, so it must then be a text.
            sheet.message = rule.messageKey ? Text(rule.messageKey) : FromUString(request);
            AskForWorker(fEnv.face, sheet, token);
            return;
        case EQuestionAction::kLogin: {
            sheet.kind = seams::SheetKind::LoginFailed;
            sheet.server = QString::fromStdString(pane->ConnectInfo().addr.str());
            sheet.password = FromUString(request);
            sheet.allowAddToAddressBook = pane->ConnectInfo().abObject != nullptr;
            // Passing false takes the worker branch of UserPassRetype, which uses only the token;
            // the captured pane is therefore not dereferenced when the sheet ends.
            fEnv.face.ask(sheet, [this, pane, token](const seams::SheetAnswer& answer) {
                UserPassRetype(pane, answer, false, token);
            });
            return;
        }
        case EQuestionAction::kItemExists: {
            // With the warning switched off, or with no list to show, existing items are answered
            // yes to all. The null test also protects the dereference of the list below.
            if (!fEnv.settings.boolValue(kWarnExistingKey, true) || !request) {
                token->answer(kAnswerYesToAll);
                return;
            }
            // Here the payload is an array, not a text as in the other cases; entries that are not
            // strings are skipped.
            const auto* files = static_cast<const plat::Array*>(request);
            sheet.kind = seams::SheetKind::Overwrite;
            sheet.message = Text(rule.messageKey);
            for (const plat::Value& value : *files)
                if (const plat::UString* text = value.AsString()) sheet.overwriteFiles.append(ToQString(*text));
            AskForWorker(fEnv.face, sheet, token);
            return;
        }
        case EQuestionAction::kQuestion: {
            sheet.kind = seams::SheetKind::Question;
            const QString payload = rule.payloadIsText ? FromUString(request) : QString();
            if (!rule.messageKey) {
                sheet.message = payload;
            } else if (code == FtpReplyErr) {
                const QString reply = payload.isEmpty() ? QStringLiteral("Transfer error.") : payload;
                // The first placeholder is filled with nothing on purpose. An empty payload with a
                // mask of OK alone gives the values "", "Transfer error." and " ".
                sheet.message = Fill(Text(rule.messageKey), QStringList{QString(), reply, extra});
                sheet.buttons = mask | question::kMarkContinueWording;
            } else if (code == FtpFileIncompl) {
                // The mask carries marks besides its buttons: kMarkIncompleteOnServer selects the
                // other wording. Neither text receives the extra sentence.
                sheet.message = Fill(Text((mask & question::kMarkIncompleteOnServer) ? "FtpDiscFileIncompl" : "FtpFileIncompl"), payload);
            } else {
                sheet.message = Fill(Text(rule.messageKey), QStringList{payload, extra});
            }
            // Goes through AskQuestion, not AskForWorker, so that the cmdGetFiles2 rule applies to
            // these questions.
            AskQuestion(pane, sheet, token);
            return;
        }
    }
}

}  // namespace window
