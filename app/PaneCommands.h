// What the user does in a window's two panes: Return, double clicks and
// Alt+Up move through folders, each pane's back and forward buttons replay
// its history, and F6 copies the selection to the other pane through the
// transfer queue, or out of an archive the pane shows; the compare command
// takes the current pane's selection.
#pragma once

#include <QObject>

#include <functional>
#include <memory>

#include "window/AddedItemNotice.h"

class PaneArchives;
class PaneNavigation;
class PaneTransfers;
class QWidget;
namespace browser {
class BackFwdButtons;
class BrowserPaneView;
class NFileBrowser;
class PaneGestures;
}
namespace seams {
class SettingsStore;
class Sound;
class TransferQueue;
}
namespace window {
class MainWndFtp;
}

class PaneCommands final : public QObject {
    Q_OBJECT
public:
    struct Services {
        seams::Scheduler& scheduler;
        seams::SettingsStore& settings;
        // None: copies are refused.
        seams::TransferQueue* queue;
        std::function<void()> showQueue;
    };

    PaneCommands(Services services, window::MainWndFtp& layer, browser::BrowserPaneView& left,
                 browser::BrowserPaneView& right, QObject* parent = nullptr);
    ~PaneCommands() override;

    // The back and forward buttons of a side, for its place.
    browser::BackFwdButtons* LeftButtons() const { return fLeftButtons; }
    browser::BackFwdButtons* RightButtons() const { return fRightButtons; }
    PaneTransfers& Transfers() { return *fTransfers; }
    // The toolbar's copy (F6): from the pane that had the focus last to the other.
    bool CopyFromCurrentPane();
    // The pane that had the focus last, which the window's menu items act on.
    browser::NFileBrowser* CurrentPane() const { return fCurrent; }
    PaneNavigation& Navigation() { return *fNavigation; }
    PaneArchives& Archives() { return *fArchives; }
    // The compare command: opens the compare window with the current pane's
    // one or two selected items; false when they cannot be compared.
    bool CompareFromCurrentPane();

private:
    browser::PaneGestures* Attach(browser::BrowserPaneView& view, browser::NFileBrowser& pane,
                                  browser::NFileBrowser& other);
    bool CopyToOther(browser::NFileBrowser& source, browser::NFileBrowser& destination);

    seams::Scheduler& fScheduler;
    seams::Scheduler::TimerId fSettle = seams::Scheduler::kNoTimer;
    std::unique_ptr<seams::TransferQueue> fNoQueue;
    std::unique_ptr<seams::Sound> fSound;
    AddedItemNotice fNotice;
    std::unique_ptr<PaneTransfers> fTransfers;
    std::unique_ptr<PaneNavigation> fNavigation;
    std::unique_ptr<PaneArchives> fArchives;
    browser::NFileBrowser& fLeft;
    browser::NFileBrowser& fRight;
    browser::NFileBrowser* fCurrent = nullptr;
    browser::BackFwdButtons* fLeftButtons = nullptr;
    browser::BackFwdButtons* fRightButtons = nullptr;
    browser::PaneGestures* fLeftGestures = nullptr;
    browser::PaneGestures* fRightGestures = nullptr;
};
