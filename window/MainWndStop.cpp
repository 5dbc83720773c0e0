// The pane a control's tag names, and the window's stop and disconnect
// button: which pane it acts on, what it shows, and the press itself.
// Nothing here waits: a local copy, an archive job and the engine learn of
// the stop through their flags and end later through their own end
// messages, and a disconnect goes to a thread of its own.
#include "window/MainWndFtp.h"

#include "browser/BrowserTypes.h"
#include "engine/FtpClient.h"
#include "transcript/NTrace.h"
#include "transfer/local/LocalCopier.h"
#include "window/InfoCommands.h"
#include "window/PaneTags.h"
#include "window/StopChoice.h"

using browser::NFileBrowser;

namespace window {

namespace {

// The transcript's style of the window's own remarks.
constexpr int kRemarkStyle = 8;

SStopFacts StopFactsOf(const NFileBrowser& pane) {
    SStopFacts facts;
    facts.type = pane.Type();
    facts.localCopy = pane.LocalCopyInProgress();
    facts.localZip = pane.LocalZipInProgress();
    facts.command = pane.AsyncCommand();
    facts.aborting = pane.Ftp() && pane.Ftp()->Aborting();
    return facts;
}

}  // namespace

NFileBrowser* MainWndFtp::GetBrowserObjectForType(int tag) const {
    switch (SideForTag(tag)) {
        case EPaneSide::kLeft: return fLeft;
        case EPaneSide::kRight: return fRight;
        case EPaneSide::kNone: return nullptr;
    }
    return nullptr;
}

NFileBrowser* MainWndFtp::StopButtonPane(NFileBrowser* selected, bool* showsStop) const {
    if (showsStop) *showsStop = false;
    if (!selected) return nullptr;
    NFileBrowser* opposite = Opposite(selected);
    const SStopFacts mine = StopFactsOf(*selected);
    std::optional<SStopFacts> other;
    if (opposite) other = StopFactsOf(*opposite);
    const SStopButton button = StopButtonFor(&mine, other ? &*other : nullptr);
    if (showsStop) *showsStop = button.showsStop;
    return button.target == EStopTarget::kOpposite ? opposite : selected;
}

bool MainWndFtp::Stop(NFileBrowser* pane, bool disconnect) {
    if (!Alive(pane)) return false;
    pane->ClearWaitingForList();
    NFileBrowser* opposite = Opposite(pane);
    const SStopFacts mine = StopFactsOf(*pane);
    std::optional<SStopFacts> other;
    if (opposite) other = StopFactsOf(*opposite);
    const SStopChoice choice = ChooseStop(&mine, other ? &*other : nullptr, disconnect);
    NFileBrowser* target = choice.target == EStopTarget::kOpposite ? opposite : pane;
    switch (choice.action) {
        case EStopAction::kNothing: return false;
        case EStopAction::kStopLocalCopy:
            if (target->LocalCopier()) target->LocalCopier()->StopThread();
            return true;
        case EStopAction::kCancelArchive:
            if (fPlaceCommands) fPlaceCommands->StopPlaceWork(*target);
            return true;
        case EStopAction::kAbort:
            fInfo->EndRequestersAtStop(target);
            target->Trace().AppendText(Text("UserStop").toUtf8(), kRemarkStyle);
            if (target->Ftp()) target->Ftp()->AbortTransmission();
            SetStatus(target, "StatABOR");
            break;
        case EStopAction::kDisconnect:
            if (target->AsyncCommand() != 0) target->SetAsyncCommand(0);
            target->Trace().AppendText(Text("UserDisc").toUtf8(), kRemarkStyle);
            SetDisconnectedState(target);
            break;
    }
    if (target == pane && pane) State(pane).infoPerm = nullptr;
    emit stopButtonChanged();
    return true;
}

}  // namespace window
