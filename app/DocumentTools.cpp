#include "app/DocumentTools.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenu>

#include "app/DocumentPanes.h"
#include "app/PaneCommands.h"
#include "browser/NFileBrowser.h"
#include "browser/NFileBrowserRow.h"
#include "seams/Strings.h"
#include "tools/ui/NGetInfo.h"
#include "window/MainWndFtp.h"

namespace {

// Each further panel of one Get Info lands this far to the right of the last.
constexpr int kPanelStep = 40;

}  // namespace

DocumentTools::DocumentTools(QMainWindow& window, DocumentPanes& panes, seams::Scheduler& scheduler,
                             const seams::Strings& strings)
    : QObject(&window), fWindow(window), fPanes(panes), fScheduler(scheduler), fStrings(strings) {}

void DocumentTools::AddItems(QMenu& file) {
    QAction* info = file.addAction(fStrings.Localized("MenuGetInfo"), this, [this] {
        if (!GetInfo()) QApplication::beep();
    });
    // Ctrl+I is the toolbar item's, which reaches GetInfo through the window's tool actions.
    info->setObjectName(QStringLiteral("getInfoAction"));
}

bool DocumentTools::GetInfo() {
    browser::NFileBrowser& pane = fPanes.Commands().Current();
    std::vector<browser::NFileBrowserRow*> rows;
    for (browser::NFileBrowserRow* row : pane.SelectedRows())
        if (row && !row->IsUpRow() && row->ItemID()) rows.push_back(row);
    if (rows.empty()) return false;
    const NGetInfo::Services services{fScheduler, fStrings};
    if (rows.size() > 1) {
        NGetInfo::ForSelection(pane, fPanes.Layer(), services, &fWindow)->show();
        return true;
    }
    // One item: one panel, placed beside the window.
    browser::NFileBrowserRow* row = rows.front();
    NGetInfo* panel = nullptr;
    if (pane.Type() == browser::kPaneRemote) {
        panel = NGetInfo::ForRemote(*row->ItemID(), row->RelativePath(), pane, fPanes.Layer(), services, &fWindow);
    } else if (row->ItemID()->spec) {
        panel = NGetInfo::ForLocal(row->ItemID()->spec->path, services, &fWindow);
    }
    if (!panel) return false;
    panel->move(fWindow.geometry().topRight() + QPoint(-panel->width() - kPanelStep, kPanelStep));
    panel->show();
    panel->raise();
    panel->activateWindow();
    return true;
}
