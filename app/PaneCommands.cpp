#include "app/PaneCommands.h"

#include <QApplication>

#include "seams/Strings.h"
#include "seams/TransferQueue.h"
#include "seams/ui/QtSound.h"
#include "browser/NFileBrowser.h"
#include "browser/ui/BackFwdButtons.h"
#include "browser/ui/BrowserPaneView.h"
#include "browser/ui/NBrowserOutline.h"
#include "browser/ui/PaneGestures.h"
#include "window/MainWndFtp.h"
#include "window/PaneNavigation.h"
#include "window/PaneTransfers.h"

namespace {

// The window's transfer type: automatic, by the file's kind.
constexpr int kAutomaticTransferType = 1;

// A window without a queue refuses every copy.
class NoTransferQueue final : public seams::TransferQueue {
public:
    bool handOver(const seams::TransferHandOver&) override { return false; }
    void cancelWaiting() override {}
    void setStandingOverwriteAnswer(int) override {}
};

}  // namespace

PaneCommands::PaneCommands(Services services, window::MainWndFtp& layer, browser::BrowserPaneView& left,
                           browser::BrowserPaneView& right, QObject* parent)
    : QObject(parent),
      fScheduler(services.scheduler),
      fNoQueue(services.queue ? nullptr : std::make_unique<NoTransferQueue>()),
      fSound(std::make_unique<seams::QtSound>()),
      fNotice({services.scheduler, services.settings, seams::DefaultStrings(), *fSound, services.showQueue}),
      fLeft(*left.Outline()->Pane()),
      fRight(*right.Outline()->Pane()) {
    seams::TransferQueue& queue = services.queue ? *services.queue : *fNoQueue;
    fTransfers = std::make_unique<PaneTransfers>(
        PaneTransfers::Services{queue, fNotice, {}, [] { return kAutomaticTransferType; }});
    fNavigation = std::make_unique<PaneNavigation>(layer, *fTransfers);
    fLeftGestures = Attach(left, fLeft, fRight);
    fRightGestures = Attach(right, fRight, fLeft);
    // The folder the local pane opened on is where its history starts.
    if (fLeft.Type() == browser::kPaneLocal && !fLeft.ShowsVolumeList())
        fNavigation->History(&fLeft).AddPath(QString::fromStdString(fLeft.CurrentDirSpec().path));
    const QString disks = seams::DefaultStrings().Localized("MsgDisksView");
    fLeftButtons = new browser::BackFwdButtons(fNavigation->History(&fLeft), true, disks, &left);
    fLeftButtons->setObjectName(QStringLiteral("leftBackFwd"));
    fRightButtons = new browser::BackFwdButtons(fNavigation->History(&fRight), false, disks, &right);
    fRightButtons->setObjectName(QStringLiteral("rightBackFwd"));
    // The window's toolbar carries F6 for the whole window; the panes' own
    // copy items stay for menus without a key of their own, or it would be ambiguous.
    fLeftGestures->CopyAction()->setShortcuts({});
    fRightGestures->CopyAction()->setShortcuts({});
    fCurrent = &fLeft;
    connect(qApp, &QApplication::focusChanged, this, [this, &left, &right](QWidget*, QWidget* now) {
        if (now && left.isAncestorOf(now)) fCurrent = &fLeft;
        else if (now && right.isAncestorOf(now)) fCurrent = &fRight;
    });
    // A finished command chain of a pane puts the folder it shows into its
    // history. The look comes a turn later: a command's end starts its
    // follow-up (the listing after a folder change) only after these signals.
    auto settleSoon = [this] {
        if (fScheduler.isPending(fSettle)) return;
        fSettle = fScheduler.after(seams::Scheduler::Duration{0}, [this] {
            fSettle = seams::Scheduler::kNoTimer;
            fNavigation->PaneSettled(&fRight);
        });
    };
    connect(&layer, &window::MainWndFtp::paneStatusChanged, this, settleSoon);
    connect(&layer, &window::MainWndFtp::stopButtonChanged, this, settleSoon);
    connect(&layer, &window::MainWndFtp::toolbarChanged, this, settleSoon);
}

PaneCommands::~PaneCommands() {
    fScheduler.cancel(fSettle);
    // The views outlive this: what points at the histories and handlers goes first.
    delete fLeftButtons;
    delete fRightButtons;
    delete fLeftGestures;
    delete fRightGestures;
    fNavigation->ForgetPane(&fLeft);
    fNavigation->ForgetPane(&fRight);
}

bool PaneCommands::CopyFromCurrentPane() {
    browser::NFileBrowser& source = fCurrent ? *fCurrent : fLeft;
    return fTransfers->UpDownCopy(source, &source == &fLeft ? fRight : fLeft);
}

browser::PaneGestures* PaneCommands::Attach(browser::BrowserPaneView& view, browser::NFileBrowser& pane,
                                            browser::NFileBrowser& other) {
    browser::PaneGestures::Handlers handlers;
    handlers.open = [this, &pane](browser::NFileBrowserRow* row) { fNavigation->OpenRow(&pane, row); };
    handlers.up = [this, &pane] { fNavigation->GoUp(&pane); };
    handlers.copyToOther = [this, &pane, &other] { fTransfers->UpDownCopy(pane, other); };
    return new browser::PaneGestures(view.Outline(), std::move(handlers));
}
