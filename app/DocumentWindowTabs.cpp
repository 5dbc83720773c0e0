// The document window's tabs: each side's strip, the File menu's New Tab and
// Close Tab, and what follows a tab coming, going or coming in front.
#include "app/DocumentWindow.h"
#include "window/PaneLocation.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include <cstdlib>
#include <tuple>

#include "app/DocumentPanes.h"
#include "app/NDocument.h"
#include "app/PaneCommands.h"
#include "app/PathSelector.h"
#include "app/SideTabs.h"
#include "app/TabAddressBookSlots.h"
#include "app/WndController.h"
#include "browser/ui/BrowserPaneView.h"
#include "browser/ui/NBrowserOutline.h"
#include "browser/TabStripRules.h"
#include "browser/ui/NTabs.h"
#include "core/ServerInfo.h"
#include "seams/SheetRequest.h"
#include "seams/Strings.h"
#include "seams/WindowFace.h"
#include "services/ui/logic/QuestionLabels.h"
#include "services/ui/logic/QuestionText.h"

namespace {

// The busy tab's question: Yes and No, with the caution icon.
constexpr unsigned kYesNoButtons = 9;
constexpr int kCautionIcon = 2;

}  // namespace

// The hooks hold a bare pointer to this window, so the strip must not outlive it. Through them the
// strip asks the window for a pane's place and reports back what changed.
SideTabs* DocumentWindow::MakeSideTabs(bool left, QWidget* firstPlace) {
    SideTabs::Hooks hooks{[this](browser::NFileBrowser& pane) { return MakeTabPlace(pane); },
                          [this](browser::NFileBrowser& pane) {
                              // While fFollowing is false a new pane is announced by tabAdded but
                              // not followed, and SidesChanged returns at once on the same flag.
                              if (fFollowing) FollowPane(pane);
                              emit tabAdded(&pane);
                          },
                          [this] { SidesChanged(); },
                          [this](browser::NFileBrowser& pane, std::function<void()> close) {
                              // The strip hands over its closing step as a function. Nothing
                              // closes unless ConfirmTabClose calls it.
                              ConfirmTabClose(pane, std::move(close));
                          }};
    return new SideTabs(left, *fPanes, firstPlace, std::move(hooks), fDocument->Env().scheduler, this);
}

// Reads the whole state again from the panes and both strips instead of being told what changed,
// so one path serves a tab added, closed or selected. The order of the strips, the front panes and
// the current pane is passed on to the document from here.
void DocumentWindow::SidesChanged() {
    if (!fFollowing) return;
    for (const bool left : {true, false}) {
        browser::NFileBrowser& front = left ? fPanes->Left() : fPanes->Right();
        PathSelector* selector = fController->PathSelectorOf(left ? WndController::kLeftSide : WndController::kRightSide);
        // The selector gets the front pane's model first and is refilled after, so that its
        // entries come from the pane now in front.
        selector->SetModel(&front.PathSelector());
        selector->Refill();
        ShowDrive(left);
    }
    // Index 0 is the left strip and 1 the right: tabs A and B on the left with C on the right give
    // {A, B} and {C}.
    std::vector<DocumentPane*> strips[2];
    for (const bool left : {true, false})
        for (const TabSide::STab& tab : Side(left).Tabs()) strips[left ? 0 : 1].push_back(tab.pane);
    fDocument->SetPaneStrips(strips[0], strips[1]);
    fABSlots->TabsChanged();
    fDocument->SetRightFront(&fPanes->Right());
    // The left browser is set only when it differs, so a change on the right alone does not set it
    // again.
    if (fDocument->LeftBrowser() != &fPanes->Left()) fDocument->SetLeftBrowser(&fPanes->Left());
    fStatusPane = &fPanes->Commands().Current();
    fDocument->SetSelectedBrowser(fStatusPane);
    ShowStatus();
    ShowTitle();
    UpdateTabKeys();
    DistinguishServerTabs();
}

// Collects panes and titles in two parallel lists, the left side first, so that the naming rule
// sees both sides together. The result is read by the same index: with two server tabs on the left
// and one on the right, shown[2] goes to the right side's tab. DistinctServerTitles must therefore
// return one text per title, in the order given.
void DocumentWindow::DistinguishServerTabs() {
    // Both sides count: a namesake on the other side is as confusing as one beside.
    std::vector<std::pair<bool, browser::NFileBrowser*>> panes;
    std::vector<browser::tabrules::SServerTitle> titles;
    for (const bool left : {true, false})
        for (const auto& [pane, title] : Side(left).ServerTitles()) {
            panes.emplace_back(left, pane);
            titles.push_back(title);
        }
    const std::vector<QString> shown = browser::tabrules::DistinctServerTitles(titles);
    for (std::size_t i = 0; i < panes.size(); ++i) Side(panes[i].first).ShowServerTitle(panes[i].second, shown[i]);
}

// Calls `close` either at once or when the question is answered with OK. On another answer the
// function is dropped and the tab stays.
void DocumentWindow::ConfirmTabClose(browser::NFileBrowser& pane, std::function<void()> close) {
    // A server tab that only keeps its connection alive closes without a question.
    if (!browser::tabrules::CloseAsksFirst(pane.Type() == browser::kPaneRemote, pane.AsyncCommand())) {
        close();
        return;
    }
    seams::SheetRequest question;
    question.kind = seams::SheetKind::Question;
    question.message = seams::DefaultStrings().Localized("MsgQuit");
    question.buttons = kYesNoButtons;
    question.icon = kCautionIcon;
    // The closing step moves into the callback, which keeps it alive until the answer comes.
    fPanes->Face().ask(question, [close = std::move(close)](const seams::SheetAnswer& answer) {
        if (answer.code == seams::kSheetOK) close();
    });
}

// Worked out from the current pane on each call, so there is no stored side to keep in step.
SideTabs& DocumentWindow::CurrentSide() const { return Side(fPanes->Commands().Current().IsLeftSide()); }

// Returns null for a droplet's window or when AddTab gives no pane; the menu action beeps on null.
browser::NFileBrowser* DocumentWindow::NewTab() {
    // A droplet's window keeps its one pane per side.
    if (fDocument->IsDroplet()) return nullptr;
    // The new tab shows the current local pane's folder, else the home folder.
    const browser::NFileBrowser& current = fPanes->Commands().Current();
    // Without HOME the fallback is the root folder. The variable is decoded as local 8-bit text,
    // while the pane's own path, which replaces it when the pane shows a disk folder, is read as
    // UTF-8.
    const char* home = std::getenv("HOME");
    QString folder = QString::fromLocal8Bit(home ? home : "/");
    if (window::LocationOf(current).diskFolder)
        folder = QString::fromStdString(current.CurrentDirSpec().path);
    SideTabs& side = CurrentSide();
    browser::NFileBrowser* pane = side.AddTab(seams::DefaultStrings().Localized("MyMac"), true, folder);
    if (browser::BrowserPaneView* view = pane ? fPanes->ViewOf(*pane) : nullptr) view->Outline()->setFocus();
    return pane;
}

// Settles where a connection goes and reports it through `then`: true for a new tab, false for
// this pane. A pane that is not remote or has no record has no connection to replace, so it gets
// false without a question. On Cancel `then` is not called, so callers must not count on it
// running.
void DocumentWindow::ConnectOrAskFirst(DocumentPane& pane, const CServerInfo& record,
                                       std::function<void(bool newTab)> then) {
    if (pane.Type() != browser::kPaneRemote || !pane.Record()) return then(false);
    const seams::Strings& strings = seams::DefaultStrings();
    // A record without a name is shown by its address, so neither blank in the message stays
    // empty.
    const auto named = [](const CServerInfo& server) {
        const std::string name = server.name.ToUTF8();
        return QString::fromStdString(name.empty() ? server.addr.str() : name);
    };
    seams::SheetRequest request;
    request.kind = seams::SheetKind::Question;
    request.message = QuestionText::Fill(strings.Localized("MsgNewTabOrReplace"),
                                         QStringList{named(*pane.Record()), named(record)});
    request.buttons = seams::kSheetOK | seams::kSheetNo | seams::kSheetCancel;
    request.defaultAnswer = seams::kSheetOK;
    // The labels must be in place before the question is asked. They give OK the meaning of a new
    // tab and No that of replacing, which is how the callback below reads the answer codes.
    QuestionLabels::SetButtonsTextTemp("BtnNewTab", "BtnReplaceConnection", nullptr, nullptr);
    // The window may be destroyed while the question is open. The guard then reads null and
    // `then`, which may refer to the window, is not run.
    QPointer<DocumentWindow> guard(this);
    fPanes->Face().ask(request, [guard, then = std::move(then)](const seams::SheetAnswer& answer) {
        if (!guard) return;
        if (answer.code == seams::kSheetOK) then(true);
        else if (answer.code == seams::kSheetNo) then(false);
    });
}

// Compares addresses, not contents: another pane on the same server or folder does not count.
bool DocumentWindow::Shows(const DocumentPane& pane) const {
    for (const bool left : {true, false})
        for (browser::NFileBrowser* each : fPanes->PanesOf(left))
            if (each == &pane) return true;
    return false;
}

// The tab comes first because the connection needs a pane to run in; if AddTab gives none, nothing
// is connected. Unlike NewTab, it passes false to AddTab and starts from the record's remote
// folder.
void DocumentWindow::ConnectInNewTab(const CServerInfo& record, int type, bool left) {
    SideTabs& side = Side(left);
    const QString name = QString::fromStdString(record.name.IsEmpty() ? record.addr.str() : record.name.ToUTF8());
    browser::NFileBrowser* pane = side.AddTab(name, false, QString::fromStdString(record.remote.ToUTF8()));
    if (!pane) return;
    if (browser::BrowserPaneView* view = fPanes->ViewOf(*pane)) view->Outline()->setFocus();
    fDocument->ConnectFtpClient(pane, record, type);
}

void DocumentWindow::AddTabItems(QMenu* file) {
    if (!file) return;
    QAction* closeWindow = file->findChild<QAction*>(QStringLiteral("closeWindowAction"));
    if (!closeWindow) {
        // findChild finds only actions owned by the menu or its children. This loop also finds one
        // that is merely listed in the menu and owned elsewhere. If both fail, closeWindow stays
        // null and Qt appends the new items at the end.
        for (QAction* action : file->actions())
            if (action->objectName() == QLatin1String("closeWindowAction")) closeWindow = action;
    }
    auto* newTab = new QAction(seams::DefaultStrings().Localized("MenuNewTab"), file);
    // UpdateTabKeys finds the actions by these object names, so a name changed here must change
    // there too.
    newTab->setObjectName(QStringLiteral("newTabAction"));
    newTab->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    connect(newTab, &QAction::triggered, this, [this] {
        if (!NewTab()) QApplication::beep();
    });
    auto* closeTab = new QAction(seams::DefaultStrings().Localized("MenuCloseTab"), file);
    closeTab->setObjectName(QStringLiteral("closeTabAction"));
    closeTab->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    connect(closeTab, &QAction::triggered, this, [this] {
        if (!CurrentSide().CloseSelected()) QApplication::beep();
    });
    // Each insertion goes directly before Close Window, so the menu reads New Tab, Close Tab,
    // next, previous, Close Window.
    file->insertActions(closeWindow, {newTab, closeTab});
    // The next and the previous tab of the current side, wrapping at both ends.
    for (const auto& [name, forward, key] : {std::tuple{"nextTabAction", true, Qt::Key_PageDown},
                                             std::tuple{"previousTabAction", false, Qt::Key_PageUp}}) {
        auto* change = new QAction(seams::DefaultStrings().Localized(forward ? "MenuNextTab" : "MenuPreviousTab"), file);
        change->setObjectName(QString::fromLatin1(name));
        change->setShortcut(QKeySequence(Qt::CTRL | key));
        // The flag is copied into the lambda, because the loop's tuple is gone by the time the
        // action is triggered.
        connect(change, &QAction::triggered, this, [this, forward = forward] {
            SideTabs& side = CurrentSide();
            side.SelectNext(forward);
            if (browser::BrowserPaneView* view = fPanes->ViewOf(*side.PaneAt(side.Selected()))) view->Outline()->setFocus();
        });
        file->insertAction(closeWindow, change);
    }
    // The strips' own menu: the same two items, then the side's tabs to choose from.
    for (const bool left : {true, false}) {
        browser::NTabs& strip = Side(left).Strip();
        strip.setContextMenuPolicy(Qt::CustomContextMenu);
        // The menu is built anew on each request, so it lists the tabs of that moment. It shares
        // the File menu's two actions, so the enabled state set by UpdateTabKeys shows here as
        // well.
        connect(&strip, &QWidget::customContextMenuRequested, this, [this, left, newTab, closeTab](const QPoint& at) {
            auto* menu = new QMenu(QStringLiteral("TabListMenu"), this);
            menu->setObjectName(QStringLiteral("tabListMenu"));
            // popup() returns at once, so the menu cannot be a local object and deletes itself on
            // closing. The shared actions survive that, as they belong to the File menu.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->setToolTipsVisible(true);
            menu->addActions({newTab, closeTab});
            menu->addSeparator();
            SideTabs& side = Side(left);
            side.AddTabList(*menu);
            // The signal gives the point in the strip's coordinates, while popup() expects screen
            // coordinates.
            menu->popup(side.Strip().mapToGlobal(at));
        });
    }
    UpdateTabKeys();
}

// Ctrl+W, as the Linux desktops bind closing a window, whatever the platform's theme binds.
QList<QKeySequence> DocumentWindow::WindowCloseKeys() { return {QKeySequence(Qt::CTRL | Qt::Key_W)}; }

void DocumentWindow::UpdateTabKeys() {
    // A droplet's window keeps one pane per side.
    if (QAction* newTab = findChild<QAction*>(QStringLiteral("newTabAction"))) newTab->setEnabled(!fDocument->IsDroplet());
    QAction* closeTab = findChild<QAction*>(QStringLiteral("closeTabAction"));
    QAction* closeWindow = findChild<QAction*>(QStringLiteral("closeWindowAction"));
    // SidesChanged can call this before AddTabItems has made the items; the lookups then give null
    // and nothing is changed.
    if (!closeTab || !closeWindow) return;
    // Ctrl+W closes the current side's tab while it has more than one, else the window.
    const bool tabs = CurrentSide().Count() > 1;
    closeTab->setEnabled(tabs);
    // Qt treats a shortcut held by two enabled actions as ambiguous and triggers neither, so just
    // one may answer to Ctrl+W. With two tabs the key is taken from Close Window, which is left
    // with no shortcut; with one tab Close Tab is disabled and Close Window has the key.
    QList<QKeySequence> keys = WindowCloseKeys();
    if (tabs) keys.removeAll(closeTab->shortcut());
    else if (!keys.contains(closeTab->shortcut())) keys << closeTab->shortcut();
    closeWindow->setShortcuts(keys);
}
