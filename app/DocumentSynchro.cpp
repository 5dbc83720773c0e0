/*
 * Carries one synchronization through three steps that wait on each other. Ask puts up the sheet
 * of choices, and its answer starts a comparison once the local folder is found. The pane is then
 * kept in fComparing, so that the layer's commandFinished signal can be matched to it and passed
 * to ComparisonEnded. That method reads the counts out of the command's result text and runs the
 * plan only after a second OK.
 */
#include "app/DocumentSynchro.h"

#include <QFileInfo>
#include <QPointer>

#include "app/DocumentPanes.h"
#include "browser/BrowserTypes.h"
#include "browser/NFileBrowser.h"
#include "engine/Commands.h"
#include "engine/FtpClient.h"
#include "seams/Strings.h"
#include "seams/WindowFace.h"
#include "services/NPrefs.h"
#include "window/MainWndFtp.h"
#include "window/SynchroChoices.h"

namespace {

// The plan's question: Synchronize and Cancel, no icon.
constexpr unsigned kPlanButtons = 3;
constexpr unsigned kNoticeButtons = 1;
constexpr int kNoIcon = 3;

}  // namespace

DocumentSynchro::DocumentSynchro(DocumentPanes& panes, QObject* parent) : QObject(parent), fPanes(panes) {
    connect(&fPanes.Layer(), &window::MainWndFtp::commandFinished, this,
            [this](browser::NFileBrowser* pane, int command, int error) {
                if (command == cmdSyncList && pane == fComparing) ComparisonEnded(pane, error);
            });
}

bool DocumentSynchro::Ask(browser::NFileBrowser* pane) {
    // The order matters: the null test guards Facts(), and oppositeLocalIdle has to hold before
    // Opposite() is dereferenced below.
    if (!pane || !pane->Facts().oppositeLocalIdle || pane->Type() != browser::kPaneRemote) return false;
    const DocumentPane* local = pane->Opposite();
    seams::SheetRequest request;
    request.kind = seams::SheetKind::Synchronize;
    request.folder = QString::fromStdString(local->CurrentLocalFolder());
    request.text = QString::fromStdString(pane->RemoteToDisplay(pane->RemoteFolder().c_str()));
    request.synchro = window::SynchroChoicesOf(gPrefs ? *gPrefs : NPrefs::Factory());
    const QString localFolder = request.folder;
    fPanes.Face().ask(request, [this, pane, localFolder](const seams::SheetAnswer& answer) {
        if (answer.code != seams::kSheetOK) return;
        // The next sheet offers the same choices, and so does the next start.
        if (gPrefs) window::StoreSynchroChoices(answer.synchro, *gPrefs);
        const SSynchroOptions options = window::SynchroOptionsFor(answer.synchro);
        // Whether the folder is there is asked on the pane's worker: it may lie on a hung mount.
        pane->LookAtDisk([self = QPointer(this), pane, localFolder, options]() -> std::function<void()> {
            // Only the path is touched here; the returned function does the work on panes and
            // layer, after checking that this object still exists.
            const bool there = QFileInfo(localFolder).isDir();
            return [self, pane, localFolder, options, there] {
                if (!self) return;
                if (!there || !self->fPanes.Layer().CompareForSynchro(pane, localFolder, options)) {
                    self->fPanes.Layer().ShowNotice("MsgSynchroFailed", localFolder);
                    return;
                }
                self->fComparing = pane;
            };
        });
    });
    // True means the sheet was requested, not that anything was compared or synchronized.
    return true;
}

void DocumentSynchro::ComparisonEnded(browser::NFileBrowser* pane, int error) {
    // Cleared before any early return, so a later cmdSyncList ending in this pane is ignored until
    // Ask has started another comparison.
    fComparing = nullptr;
    const std::shared_ptr<const CommandResult> ended = pane->Ftp() ? pane->Ftp()->LastResult() : nullptr;
    // A failed comparison has had its alert; a stopped one was meant.
    if (error != FtpNoErr || !ended || ended->stopped) return;
    const std::optional<window::SSynchroPlan> plan = window::SynchroPlanOf(ended->resultText.str());
    if (!plan) return;
    const seams::Strings& strings = seams::DefaultStrings();
    seams::SheetRequest request;
    request.kind = seams::SheetKind::Question;
    request.icon = kNoIcon;
    if (plan->Empty()) {
        request.message = strings.Localized("SynchroPlanNothing");
        request.buttons = kNoticeButtons;
        fPanes.Face().ask(request, [](const seams::SheetAnswer&) {});
        return;
    }
    // QString::arg fills the lowest-numbered marker left, so the call order must match the text: 3
    // downloads, 1 upload and 2 deletions go in as 3, 1, 2.
    request.message = strings.Localized("SynchroPlan")
                          .arg(plan->downloads)
                          .arg(plan->uploads)
                          .arg(plan->deletions);
    request.buttons = kPlanButtons;
    fPanes.Face().ask(request, [this, pane](const seams::SheetAnswer& answer) {
        if (answer.code != seams::kSheetOK) return;
        if (!fPanes.Layer().RunSynchroPlan(pane)) fPanes.Layer().ShowNotice("MsgSynchroFailed", QString());
    });
}
