#include "app/PaneCommands.h"

#include <QApplication>
#include <QFile>

#include "seams/Strings.h"
#include "seams/TransferQueue.h"
#include "seams/ui/QtSound.h"
#include "browser/NFileBrowser.h"
#include "browser/NFileBrowserRow.h"
#include "browser/ui/BackFwdButtons.h"
#include "browser/ui/BrowserPaneView.h"
#include "browser/ui/NBrowserOutline.h"
#include "browser/ui/PaneGestures.h"
#include "tools/ui/NDiff.h"
#include "window/CompareChoice.h"
#include "window/MainWndFtp.h"
#include "window/PaneArchives.h"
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
    fArchives = std::make_unique<PaneArchives>(layer, services.settings, fTransfers.get());
    fNavigation->SetArchives(fArchives.get());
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
    fNavigation->SetArchives(nullptr);
    fArchives.reset();
}

bool PaneCommands::CopyFromCurrentPane() {
    browser::NFileBrowser& source = fCurrent ? *fCurrent : fLeft;
    return CopyToOther(source, &source == &fLeft ? fRight : fLeft);
}

bool PaneCommands::CopyToOther(browser::NFileBrowser& source, browser::NFileBrowser& destination) {
    if (source.ShowsArchive()) return fArchives->CopyOut(source, destination);
    if (destination.ShowsArchive()) return fArchives->CopyIn(source, destination);
    return fTransfers->UpDownCopy(source, destination);
}

bool PaneCommands::CompareFromCurrentPane() {
    const browser::NFileBrowser& pane = fCurrent ? *fCurrent : fLeft;
    std::vector<window::SCompareItem> selected;
    for (const browser::NFileBrowserRow* row : pane.SelectedRows()) {
        window::SCompareItem item;
        if (row->iItemID) {
            item.attributes = row->iItemID->attributes;
            if (row->iItemID->spec) item.path = row->iItemID->spec->path;
        }
        selected.push_back(std::move(item));
    }
    const bool local = pane.Type() == browser::kPaneLocal && !pane.ShowsArchive();
    const std::optional<window::SComparePair> pair = window::CompareChoice(local, selected);
    if (!pair) return false;
    const QString left = QFile::decodeName(pair->left.c_str());
    const QString right = pair->right ? QFile::decodeName(pair->right->c_str()) : QString();
    NDiff::OpenForFileLeft(&left, pair->right ? &right : nullptr);
    return true;
}

browser::PaneGestures* PaneCommands::Attach(browser::BrowserPaneView& view, browser::NFileBrowser& pane,
                                            browser::NFileBrowser& other) {
    browser::PaneGestures::Handlers handlers;
    handlers.open = [this, &pane](browser::NFileBrowserRow* row) { fNavigation->OpenRow(&pane, row); };
    handlers.up = [this, &pane] { fNavigation->GoUp(&pane); };
    handlers.copyToOther = [this, &pane, &other] { CopyToOther(pane, other); };
    return new browser::PaneGestures(view.Outline(), std::move(handlers));
}
