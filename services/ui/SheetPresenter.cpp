/*
 * Turns a sheet request into the dialog of its kind and turns the dialog's end into a SheetAnswer.
 * PresentSheet picks the runner and the presenter by kind; the presenter builds and fills its
 * dialog, then gives it to Begin with a handler that reads the results back. Once begun, the
 * dialog belongs to the runner, which calls the handler before it schedules the deletion, so the
 * fields can still be read there. Handlers hold the dialog through a QPointer and send empty
 * values if it is gone. SheetAnswer is filled by position, so its field order matters throughout.
 */
#include "services/ui/SheetPresenter.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QPointer>

#include <memory>

#include "seams/Strings.h"
#include "services/ui/NDownloadItem.h"
#include "services/ui/NGoToFolder.h"
#include "services/ui/NLoginFailed.h"
#include "services/ui/NNewEntry.h"
#include "services/ui/NQuestion.h"
#include "services/ui/NQuestionOW.h"
#include "services/ui/NSynchroSheet.h"
#include "services/ui/NUploadFiles.h"
#include "services/ui/SheetParts.h"
#include "services/ui/SheetRunner.h"
#include "services/ui/logic/QuestionLabels.h"

using namespace seams;

namespace {

// The window comes forward first, because a sheet on a minimized window would not be seen. One
// setting decides for every kind whether the sheet ends by itself, file panels included. The sheet
// must be completely filled before this call, as it may open at once.
void Begin(QDialog* sheet, QWidget* window, SheetRunner& runner, SheetRunner::DidEnd didEnd) {
    SheetParts::BringToFront(window);
    if (QuestionsUseTimedSheets())
        runner.beginTimedSheet(sheet, window, std::move(didEnd));
    else
        runner.beginSheet(sheet, window, std::move(didEnd));
}

// Serves both questions and alerts. The label keys are reset as soon as the sheet has been built
// and begun, without waiting for its answer, so a next question does not inherit them.
void PresentQuestion(QWidget* window, const SheetRequest& request, SheetContinuation then,
                     SheetRunner& runner, const Strings* strings) {
    auto* question = new NQuestion(request.kind == SheetKind::Alert ? NQuestion::Form::Error
                                                                    : NQuestion::Form::Question,
                                   window, strings);
    // A button mask of 0 means that the asker named no buttons; the alert then uses
    // kQuestionMaskNotice.
    if (request.kind == SheetKind::Alert) {
        // An alert offers what its asker decides by (the failed listing's OK goes back, Cancel stays).
        question->Create(request.buttons ? request.buttons : kQuestionMaskNotice, 0, false);
        question->SetError(request.message, request.title);
    } else {
        question->CreateWithString(request.message, request.buttons, request.icon, request.hasCheck);
        // A default answer of 0 means none was asked for, so the sheet keeps the one it has.
        if (request.defaultAnswer) question->SetDefaultAnswer(request.defaultAnswer);
        if (request.hasCheck) {
            if (!request.checkText.isEmpty()) question->SetCheckText(request.checkText);
            question->SetCheckState(request.checked);
        }
    }
    // The handler may run long after this function returned, so it keeps a weak pointer to the
    // sheet and its own copy of the continuation, and nothing of the request.
    QPointer<NQuestion> guard(question);
    Begin(question, window, runner, [guard, then](int code) {
        if (then) then(SheetAnswer{code, {}, {}, guard ? guard->CheckState() : false, {}});
    });
    // Temporary label keys last one sheet.
    QuestionLabels::SetButtonsTextDef();
}

// A prompt and a password use the same sheet, but only the prompt is prefilled with the request's
// text. A typed password comes back in the answer's second field, like a prompt's text, and not in
// the third field that the log-in sheet uses.
void PresentEntry(QWidget* window, const SheetRequest& request, SheetContinuation then, SheetRunner& runner,
                  const Strings* strings) {
    auto* entry = new NNewEntry(window, strings);
    entry->SetPrompt(request.message);
    if (request.kind == SheetKind::Password)
        entry->SetPasswordType();
    else
        entry->SetNewEntry(request.text);
    QPointer<NNewEntry> guard(entry);
    Begin(entry, window, runner, [guard, then](int code) {
        if (then) then(SheetAnswer{code, guard ? guard->NewEntry() : QString(), {}, false, {}});
    });
}

// The request's folder check is given to the sheet itself, so it can be asked while the sheet is
// still open; the name comes back in the answer's second field.
void PresentGoToFolder(QWidget* window, const SheetRequest& request, SheetContinuation then, SheetRunner& runner,
                       const Strings* strings) {
    auto* sheet = new NGoToFolder(window, strings, request.check);
    sheet->SetEdit(request.text, request.message);
    QPointer<NGoToFolder> guard(sheet);
    Begin(sheet, window, runner, [guard, then](int code) {
        if (then) then(SheetAnswer{code, guard ? guard->Name() : QString(), {}, false, {}});
    });
}

void PresentLoginFailed(QWidget* window, const SheetRequest& request, SheetContinuation then,
                        SheetRunner& runner, const Strings* strings) {
    auto* sheet = new NLoginFailed(window, strings);
    sheet->SetUser(request.user, request.password);
    sheet->SetMessage(request.server);
    if (!request.allowAddToAddressBook) sheet->DisableAddToAB();
    QPointer<NLoginFailed> guard(sheet);
    Begin(sheet, window, runner, [guard, then](int code) {
        if (!then) return;
        // Starts with the code alone, so the asker still gets an answer when the sheet no longer
        // exists.
        SheetAnswer answer{code, {}, {}, false, {}};
        if (guard) answer = {code, guard->User(), guard->Password(), guard->RememberUserPass(), {}};
        then(answer);
    });
}

// The sheet is held by a unique_ptr until its payload has been read, because a payload that fails
// ends the request before a runner owns the sheet.
void PresentOverwrite(QWidget* window, const SheetRequest& request, SheetContinuation then,
                      SheetRunner& runner, const Strings* strings) {
    auto sheet = std::make_unique<NQuestionOW>(window, strings);
    if (!sheet->SetMessage(request.message, request.overwriteFiles, request.folder)) {
        // An unreadable payload cannot be asked about: cancel.
        if (then) then(SheetAnswer{kSheetCancel, {}, {}, false, {}});
        // Here the unique_ptr deletes the sheet. The asker has already been answered, from inside
        // the PresentSheet call and without the window being raised.
        return;
    }
    sheet->SetButtons(request.buttons);
    sheet->SetAllowNewName(request.allowNewName);
    // The guard must be taken before release() below, which leaves the unique_ptr empty.
    QPointer<NQuestionOW> guard(sheet.get());
    Begin(sheet.release(), window, runner, [guard, then](int code) {
        if (!then) return;
        then(SheetAnswer{code, guard ? guard->Name() : QString(), {},
                         guard && guard->ApplyAllBox()->isChecked(), {}});
    });
}

// Uses Qt's own file dialog, which takes no strings from the caller.
void PresentPanel(QWidget* window, const SheetRequest& request, SheetContinuation then, SheetRunner& runner) {
    auto* panel = new QFileDialog(window, request.title, request.directory);
    panel->setNameFilters(request.nameFilters);
    if (request.kind == SheetKind::SavePanel) {
        panel->setAcceptMode(QFileDialog::AcceptSave);
        // A file to be saved need not exist yet, so any name is accepted.
        panel->setFileMode(QFileDialog::AnyFile);
        if (!request.text.isEmpty()) panel->selectFile(request.text);
    } else if (request.chooseFolders) {
        // Choosing folders takes precedence over multipleSelection, which is not looked at in this
        // case.
        panel->setFileMode(QFileDialog::Directory);
    } else {
        panel->setFileMode(request.multipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }
    QPointer<QFileDialog> guard(panel);
    Begin(panel, window, runner, [guard, then](int result) {
        if (!then) return;
        // A file dialog ends with QDialog's result and not with a sheet code, so it is translated:
        // Accepted with the panel still alive becomes kSheetOK, anything else kSheetCancel with no
        // files and no filter.
        const bool chosen = result == QDialog::Accepted && guard;
        then(SheetAnswer{chosen ? int(kSheetOK) : int(kSheetCancel), chosen ? guard->selectedNameFilter() : QString(),
                         {}, false, chosen ? guard->selectedFiles() : QStringList()});
    });
}

void PresentDownloadItem(QWidget* window, const SheetRequest& request, SheetContinuation then, SheetRunner& runner,
                         const Strings* strings) {
    NDownloadItem::FolderCheck look;
    // The request's check answers with a refusal text, while the sheet wants a yes or no. The
    // adapter copies the check, since the sheet outlives this call and the request is only a
    // reference. Without a check, the function stays empty.
    if (request.check)
        look = [check = request.check](const QString& folder, std::function<void(bool)> answer) {
            // An empty refusal means the folder is accepted: "" gives true, "Not found" gives
            // false. The text itself does not reach the sheet.
            check(folder, [answer = std::move(answer)](const QString& refused) { answer(refused.isEmpty()); });
        };
    auto* sheet = new NDownloadItem(window, strings, std::move(look));
    sheet->SetPrompt(request.message);
    sheet->SetSrcItem(request.text);
    sheet->SetDestFolder(request.folder);
    QPointer<NDownloadItem> guard(sheet);
    Begin(sheet, window, runner, [guard, then](int code) {
        if (!then) return;
        // The item's name is the answer's text, and the destination folder travels as a list of
        // one entry in the place of a panel's files.
        then(SheetAnswer{code, guard ? guard->Name() : QString(), {}, false,
                         guard ? QStringList{guard->DestFolder()} : QStringList()});
    });
}

void PresentVideoUpload(QWidget* window, const SheetRequest& request, SheetContinuation then, SheetRunner& runner,
                        const Strings* strings) {
    auto* sheet = new NUploadFiles(window, strings);
    sheet->SetCategories(request.videoCategories);
    sheet->SetFiles(request.videoFiles);
    QPointer<NUploadFiles> guard(sheet);
    Begin(sheet, window, runner, [guard, then](int code) {
        if (!then) return;
        // The edited files go in the sixth field, after the file list that a panel uses.
        SheetAnswer answer{code, {}, {}, false, {}, guard ? guard->Files() : QList<VideoUploadFile>()};
        then(answer);
    });
}

void PresentSynchro(QWidget* window, const SheetRequest& request, SheetContinuation then, SheetRunner& runner,
                    const Strings* strings) {
    auto* sheet = new NSynchroSheet(window, strings);
    // The request has no second folder field, so its text carries the other folder of the pair.
    sheet->SetFolders(request.folder, request.text);
    sheet->SetChoices(request.synchro);
    QPointer<NSynchroSheet> guard(sheet);
    Begin(sheet, window, runner, [guard, then](int code) {
        if (!then) return;
        // The choices are the seventh field; default choices stand in when the sheet is gone.
        SheetAnswer answer{code, {}, {}, false, {}, {}, guard ? guard->Choices() : SynchroChoices{}};
        then(answer);
    });
}

}  // namespace

// Without a runner the shared one is used. The switch has no default, so a compiler can warn when
// a new kind lacks its case; such a kind would leave without an answer.
void PresentSheet(QWidget* window, const SheetRequest& request, SheetContinuation then, SheetRunner* runner,
                  const Strings* strings) {
    SheetRunner& use = runner ? *runner : SheetRunner::Shared();
    switch (request.kind) {
        case SheetKind::Question:
        case SheetKind::Alert: PresentQuestion(window, request, std::move(then), use, strings); return;
        case SheetKind::Prompt:
        case SheetKind::Password: PresentEntry(window, request, std::move(then), use, strings); return;
        case SheetKind::GoToFolder: PresentGoToFolder(window, request, std::move(then), use, strings); return;
        case SheetKind::LoginFailed: PresentLoginFailed(window, request, std::move(then), use, strings); return;
        case SheetKind::Overwrite: PresentOverwrite(window, request, std::move(then), use, strings); return;
        case SheetKind::OpenPanel:
        case SheetKind::SavePanel: PresentPanel(window, request, std::move(then), use); return;
        case SheetKind::DownloadItem: PresentDownloadItem(window, request, std::move(then), use, strings); return;
        case SheetKind::VideoUpload: PresentVideoUpload(window, request, std::move(then), use, strings); return;
        case SheetKind::Synchronize: PresentSynchro(window, request, std::move(then), use, strings); return;
    }
}
