#include "app/DocumentTools.h"

#include <QApplication>
#include <QDockWidget>
#include <QMainWindow>
#include <QMenu>

#include "app/DocumentPanes.h"
#include "app/PaneCommands.h"
#include "browser/NFileBrowser.h"
#include "browser/NFileBrowserRow.h"
#include "core/ServerInfo.h"
#include "engine/Commands.h"
#include "seams/Strings.h"
#include "services/NAppHelp.h"
#include "tools/ui/NGetInfo.h"
#include "tools/ui/NRawTextView.h"
#include "window/MainWndFtp.h"

namespace {

// Each further panel of one Get Info lands this far to the right of the last.
constexpr int kPanelStep = 40;

}  // namespace

DocumentTools::DocumentTools(QMainWindow& window, DocumentPanes& panes, seams::Scheduler& scheduler,
                             const seams::Strings& strings)
    : QObject(&window), fWindow(window), fPanes(panes), fScheduler(scheduler), fStrings(strings) {
    MakeConsole();
}

void DocumentTools::MakeConsole() {
    const std::string work = NAppHelp::GetKWELWorkFolder();
    fConsole = new NRawTextView(work.empty() ? std::string() : work + "/RAWCMDS", &fWindow);
    fConsoleDrawer = new QDockWidget(fStrings.Localized("DrawerRaw"), &fWindow);
    fConsoleDrawer->setObjectName(QStringLiteral("rawConsoleDrawer"));
    fConsoleDrawer->setWidget(fConsole);
    fWindow.addDockWidget(Qt::BottomDockWidgetArea, fConsoleDrawer);
    fConsoleDrawer->hide();
    // The raw output of each pane's engine (a typed LIST's listing) goes to the console.
    for (browser::NFileBrowser* pane : {&fPanes.Left(), &fPanes.Right()}) {
        pane->Trace().SetRawCmdField([this, pane](const QByteArray& text) {
            if (pane == fConsolePane) fConsole->AppendString(QString::fromUtf8(text), -1);
        });
    }
    connect(&fPanes.Layer(), &window::MainWndFtp::rawCommandEnded, this,
            [this](browser::NFileBrowser* pane, int code, const QString& reply) {
                if (pane == fConsolePane) fConsole->AppendString(reply, code);
            });
    connect(&fPanes.Commands(), &PaneCommands::currentPaneChanged, this, [this](browser::NFileBrowser* pane) {
        if (fConsoleDrawer->isVisible()) AttachConsole(pane);
    });
    connect(fConsoleDrawer, &QDockWidget::visibilityChanged, this, [this](bool shown) {
        if (shown) {
            AttachConsole(&fPanes.Commands().Current());
            fConsole->setFocus();
        } else {
            // The text is saved, and the console shows nothing until it opens again.
            fConsolePane = nullptr;
            fConsole->SetBrowser(std::nullopt, true, {});
        }
    });
}

void DocumentTools::AttachConsole(browser::NFileBrowser* pane) {
    if (!pane) return;
    fConsolePane = pane;
    // An SFTP session has no command line of its own to type into.
    const bool readOnly = pane->Type() == browser::kPaneRemote && pane->ConnectInfo().protocol == kProtocolSFTP;
    window::MainWndFtp& layer = fPanes.Layer();
    fConsole->SetBrowser(pane->BrowserId(), readOnly, [&layer, pane](const std::string& command) {
        return layer.BeginAsyncCommand(cmdRawCommand2, browser::SCommandParam::Texts({command}), pane);
    });
}

void DocumentTools::AddItems(QMenu& file) {
    QAction* info = file.addAction(fStrings.Localized("MenuGetInfo"), this, [this] {
        if (!GetInfo()) QApplication::beep();
    });
    // Ctrl+I is the toolbar item's, which reaches GetInfo through the window's tool actions.
    info->setObjectName(QStringLiteral("getInfoAction"));
    QAction* raw = fConsoleDrawer->toggleViewAction();
    raw->setText(fStrings.Localized("MenuRawCommand"));
    raw->setObjectName(QStringLiteral("rawCommandAction"));
    raw->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
    file.addAction(raw);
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
