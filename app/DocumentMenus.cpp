#include "app/DocumentMenus.h"
#include "window/PaneLocation.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QDesktopServices>
#include <QUrl>
#include <QSplitter>
#include <QStandardPaths>

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QIcon>

#include <ctime>

#include "addressbook/ServerConversion.h"
#include "app/DocumentPanes.h"
#include "app/DocumentSynchro.h"
#include "app/DropletSave.h"
#include "app/HelpViewer.h"
#include "app/LaunchedApps.h"
#include "app/NDocument.h"
#include "app/PaneCommands.h"
#include "app/ShellText.h"
#include "app/UpdateCheck.h"
#include "app/WndController.h"
#include "browser/NFileBrowser.h"
#include "browser/NFileBrowserRow.h"
#include "browser/ui/BrowserPaneView.h"
#include "browser/OutlineDrops.h"
#include "browser/ui/NBrowserOutline.h"
#include "platform/StringTable.h"
#include "transcript/NTrace.h"
#include "queue/ui/TextEditTraceView.h"
#include "seams/Strings.h"
#include "seams/WindowFace.h"
#include "services/ui/NAbout.h"
#include "services/ui/NMenu.h"
#include "services/ui/logic/PreferencesForm.h"
#include "platform/UserDefaults.h"
#include "services/ui/logic/QuestionText.h"
#include "window/MainWndFtp.h"
#include "window/PaneNavigation.h"
#include "window/StopChoice.h"

namespace {

// The properties by which an item names the rule that decides it.
constexpr const char* kRuleProperty = "menuRule";
constexpr const char* kTagProperty = "menuTag";
// Items whose action the program does not carry out yet stay disabled.
constexpr const char* kNotBuiltProperty = "menuNotBuilt";
constexpr const char* kOwnTitleProperty = "menuOwnTitle";
// The notice of a new file that could not be made: OK alone, no icon.
constexpr unsigned kCantCreateButtons = 1;
constexpr int kCantCreateIcon = 0;

// The Go menu's tags, as the rules know them.
constexpr int kGoUp = 1;
constexpr int kGoBack = 100;
constexpr int kGoForward = 101;
// The copy items.
constexpr int kCopyPathTag = 0;
constexpr int kCopyWebLinkTag = 1;
// The toolbar's items that the menus share (their keys are the toolbar's).
constexpr int kStopItemTag = 1;
constexpr int kRefreshItemTag = 2;
constexpr int kDisconnectItemTag = 15;

// The rule of every item of the window's menus that does not name its own
// where it is made, by the item's objectName: the one table the menus ask.
struct SItemRule {
    const char* name;
    EMenuAction rule;
    int tag;
};
constexpr SItemRule kItemRules[] = {
    // File
    {"newWindowAction", EMenuAction::Other, 0},
    {"closeWindowAction", EMenuAction::Other, 0},
    {"newTabAction", EMenuAction::NewTab, 0},
    {"closeTabAction", EMenuAction::Other, 0},
    {"nextTabAction", EMenuAction::Other, 0},
    {"previousTabAction", EMenuAction::Other, 0},
    {"getInfoAction", EMenuAction::GetInfo, 0},
    {"findAction", EMenuAction::FindFile, 0},
    {"rawCommandAction", EMenuAction::RawCommand, 0},
    {"setDefUploadPermAction", EMenuAction::SetDefUploadPerm, 0},
    {"newFileAction", EMenuAction::NewFolder, 0},
    {"toolNewFolder", EMenuAction::NewFolder, kNewFolderItemTag},
    {"toolDelete", EMenuAction::DeleteItem, 0},
    {"toolCalcSize", EMenuAction::CalcDirSize, 0},
    {"toolView", EMenuAction::ViewFile, 0},
    {"toolCopy", EMenuAction::AddToTM, 0},
    {"toolMail", EMenuAction::SendMailWithLink, 0},
    {"openAction", EMenuAction::OpenFile, 0},
    {"openWithMenu", EMenuAction::OpenFile, 0},
    {"duplicateItemsAction", EMenuAction::MakeDuplicate, 0},
    {"makeAliasAction", EMenuAction::MakeAlias, 0},
    {"listingAsTextAction", EMenuAction::ShowFileListing, 0},
    {"burnAction", EMenuAction::BurnFiles, 0},
    // The erase sheet asks for its own recorder: no pane's state has a say.
    {"eraseAction", EMenuAction::Other, 0},
    // A droplet stands for an address-book server's folder.
    {"makeDropletAction", EMenuAction::MakeDroplet, 0},
    {"duplicateWindowAction", EMenuAction::DuplicateBrowser, 0},
    {"quitAction", EMenuAction::Other, 0},
    // Edit
    {"selectAllAction", EMenuAction::SelectItems, 3},
    {"selectNoneAction", EMenuAction::SelectItems, 4},
    {"selectPatternAction", EMenuAction::SelectItems, 1},
    {"deselectPatternAction", EMenuAction::SelectItems, 2},
    {"invertSelectionAction", EMenuAction::SelectItems, 5},
    {"collapseFoldersAction", EMenuAction::SelectItems, 10},
    {"cutAction", EMenuAction::Cut, 0},
    {"copyAction", EMenuAction::Copy, 0},
    {"pasteAction", EMenuAction::Paste, 0},
    // The preferences are the program's, not a pane's.
    {"preferencesAction", EMenuAction::Other, 0},
    // The update check is the program's; a build without a download location has none.
    {"checkUpdatesAction", EMenuAction::Other, 0},
    // View: a refresh lists the folder again, as going to it does.
    {"toolRefresh", EMenuAction::GoToFolder, 0},
    {"linkPanesAction", EMenuAction::Other, 0},
    {"showRightSideAction", EMenuAction::Other, 0},
    // Go: the tags are the places' codes.
    {"goRootAction", EMenuAction::GoToFolder, 2},
    {"goHomeAction", EMenuAction::GoToFolder, 3},
    {"goApplicationsAction", EMenuAction::GoToFolder, 4},
    {"goDocumentsAction", EMenuAction::GoToFolder, 6},
    {"goDesktopAction", EMenuAction::GoToFolder, 7},
    {"goFavoritesMenu", EMenuAction::GoToFolder, 0},
    {"defaultFolderAction", EMenuAction::DefaultFolder, 0},
    // The desktop's other programs, whatever the panes show.
    {"goToAppMenu", EMenuAction::Other, 0},
    // Window and Help
    {"transfersAction", EMenuAction::Other, 0},
    {"historyAction", EMenuAction::Other, 0},
    // The program's window of the local network, whatever the panes show.
    {"bonjourWindowAction", EMenuAction::Other, 0},
    {"burnWindowAction", EMenuAction::Other, 0},
    {"previewDrawerAction", EMenuAction::Other, 0},
    {"queueDrawerAction", EMenuAction::Other, 0},
    // The manual is the program's, whatever the panes show.
    {"manualAction", EMenuAction::Other, 0},
    {"connectingHelpAction", EMenuAction::Other, 0},
    {"aboutAction", EMenuAction::Other, 0},
    // The maker's pages open in the browser whatever the panes show.
    {"supportAction", EMenuAction::Other, 0},
    {"reportBugAction", EMenuAction::Other, 0},
    {"onlineAction", EMenuAction::Other, 0},
    // The transfer type is the program's: every window, whatever its panes, may change it.
    {"transferTypeMenu", EMenuAction::Other, 0},
};

const SItemRule* TableRuleNamed(const QString& name) {
    for (const SItemRule& rule : kItemRules)
        if (name == QLatin1String(rule.name)) return &rule;
    return nullptr;
}

// A submenu's item goes by the submenu's name.
const SItemRule* TableRuleOf(const QAction* action) {
    return TableRuleNamed(action->menu() ? action->menu()->objectName() : action->objectName());
}

// The items of a pane's menus, by name, from the menu bar's menus; in this order, 0 a separator.
// File > Copy (F6) stays out: beside Edit > Copy it would read "Copy" twice.
constexpr const char* kRowMenuItems[] = {
    "openAction", "openWithMenu", "toolView", nullptr, "getInfoAction", "renameAction",
    "duplicateItemsAction", "makeAliasAction", "toolDelete", nullptr, "cutAction", "copyAction", "pasteAction",
    nullptr, "copyPathAction", "copyWebLinkAction", nullptr, "packAction", "unpackAction", "toolCalcSize"};
constexpr const char* kFolderMenuItems[] = {
    "toolNewFolder", "newFileAction", nullptr, "pasteAction", nullptr, "toolRefresh", "selectAllAction",
    "goUpAction", "listingAsTextAction"};

}  // namespace

DocumentMenus::DocumentMenus(QMainWindow& window, NDocument& document, DocumentPanes& panes, WndController& controller)
    : QObject(&window), fWindow(window), fDocument(document), fPanes(panes), fController(controller) {
    AddFileItems();
    AddEditItems();
    BuildViewMenu();
    BuildGoMenu();
    BuildServerMenu();
    BuildHelpMenu();
    // An item the window made disabled is one the program does not carry out yet.
    for (QMenu* menu : fWindow.menuBar()->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly))
        for (QAction* action : menu->actions())
            if (!action->isSeparator() && !action->isEnabled() && TableRuleOf(action))
                action->setProperty(kNotBuiltProperty, true);
    for (QMenu* menu : fWindow.menuBar()->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly)) {
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { Validate(menu); });
        // Keys reach the actions while no menu is open; each handler refuses what it cannot do.
        connect(menu, &QMenu::aboutToHide, this, [this, menu] { Release(menu); });
    }
    connect(&fPanes.Layer(), &window::MainWndFtp::stopButtonChanged, this, &DocumentMenus::ShowStopButton);
    connect(&fPanes.Layer(), &window::MainWndFtp::toolbarChanged, this, &DocumentMenus::ShowStopButton);
    connect(&fPanes.Commands(), &PaneCommands::currentPaneChanged, this, &DocumentMenus::ShowStopButton);
    ShowStopButton();
    // The transcript drawer shows what the current pane's server said.
    fTranscript = std::make_unique<TextEditTraceView>(fController.TranscriptView());
    TextEditTraceView::SetEditAttributes(fController.TranscriptView());
    connect(&fPanes.Commands(), &PaneCommands::currentPaneChanged, this, &DocumentMenus::ShowTranscriptOf);
    ShowTranscriptOf(&Current());
    fDocument.SetPasteCheck([this](const DocumentPane& asked) { return CanPasteInto(asked); });
    BuildContextMenus();
    connect(&fPanes.Commands(), &PaneCommands::contextMenuWanted, this,
            [this](browser::NFileBrowser* pane, const QPoint& at, bool onRow) { ShowContextMenu(*pane, at, onRow); });
}

DocumentMenus::~DocumentMenus() {
    fDocument.SetPasteCheck({});
    // The panes outlive the view their transcripts write into.
    for (browser::NFileBrowser* each : fPanes.Layer().Panes()) each->Trace().SetTextField(nullptr);
}

void DocumentMenus::ShowTranscriptOf(browser::NFileBrowser* pane) {
    // Every tab's pane, those behind the shown ones too.
    for (browser::NFileBrowser* each : fPanes.Layer().Panes()) each->Trace().SetTextField(nullptr);
    if (pane) pane->Trace().SetTextField(fTranscript.get());
}

browser::NFileBrowser& DocumentMenus::Current() const { return fPanes.Commands().Current(); }

QMenu* DocumentMenus::MenuNamed(const char* name) const {
    return fWindow.menuBar()->findChild<QMenu*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
}

QMenu* DocumentMenus::InsertMenu(const char* textKey, const char* name, const char* before) {
    auto* menu = new QMenu(ShellText(textKey), fWindow.menuBar());
    menu->setObjectName(QLatin1String(name));
    const QMenu* next = MenuNamed(before);
    if (!next) next = MenuNamed("windowMenu");
    if (next) fWindow.menuBar()->insertMenu(next->menuAction(), menu);
    else fWindow.menuBar()->addMenu(menu);
    return menu;
}

void DocumentMenus::Rule(QAction* action, EMenuAction rule, int tag) {
    if (!action) return;
    action->setProperty(kRuleProperty, int(rule));
    action->setProperty(kTagProperty, tag);
}

QAction* DocumentMenus::AddItem(QMenu* menu, const char* textKey, const char* name, const QKeySequence& key,
                                EMenuAction rule, int tag, std::function<void()> handler) {
    QAction* action = menu->addAction(ShellText(textKey));
    action->setObjectName(QLatin1String(name));
    if (!key.isEmpty()) action->setShortcut(key);
    Rule(action, rule, tag);
    if (handler) connect(action, &QAction::triggered, this, std::move(handler));
    else action->setProperty(kNotBuiltProperty, true);
    return action;
}

QAction* DocumentMenus::AddPaneKeyItem(QMenu* menu, const char* textKey, const char* name, const QKeySequence& key,
                                       EMenuAction rule, int tag, std::function<void()> handler) {
    QAction* action = AddItem(menu, textKey, name, key, rule, tag, std::move(handler));
    // Shown in the menu, answered only there: in the window the focused pane's own action takes the key.
    action->setShortcutContext(Qt::WidgetShortcut);
    return action;
}

QAction* DocumentMenus::AddTableItem(QMenu* menu, const char* textKey, const char* name, const QKeySequence& key,
                                     std::function<void()> handler) {
    const SItemRule* rule = TableRuleNamed(QLatin1String(name));
    return AddPaneKeyItem(menu, textKey, name, key, rule ? rule->rule : EMenuAction::Other, rule ? rule->tag : 0,
                          std::move(handler));
}

bool DocumentMenus::CanPasteInto(const DocumentPane& asked) const {
    browser::NFileBrowser* pane = fPanes.Known(const_cast<DocumentPane*>(&asked));
    browser::BrowserPaneView* view = pane ? fPanes.ViewOf(*pane) : nullptr;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return view && view->Outline()->Drops() && data && view->Outline()->Drops()->CanPaste(*pane, *data);
}

// ---- The panes' context menus

QAction* DocumentMenus::ItemNamed(const char* name) const {
    for (QMenu* menu : fWindow.menuBar()->findChildren<QMenu*>())
        for (QAction* action : menu->actions()) {
            const QString own = action->menu() ? action->menu()->objectName() : action->objectName();
            if (own == QLatin1String(name)) return action;
        }
    return nullptr;
}

void DocumentMenus::BuildContextMenus() {
    // The menu bar's own items: one action each, so one rule decides them wherever they show.
    auto build = [this](QMenu*& menu, const char* name, auto&& names) {
        menu = new QMenu(&fWindow);
        menu->setObjectName(QLatin1String(name));
        for (const char* item : names) {
            if (!item) {
                if (!menu->isEmpty() && !menu->actions().constLast()->isSeparator()) menu->addSeparator();
                continue;
            }
            if (QAction* action = ItemNamed(item)) menu->addAction(action);
        }
        connect(menu, &QMenu::aboutToHide, this, [this, menu] { Release(menu); });
    };
    build(fRowMenu, "paneRowMenu", kRowMenuItems);
    build(fFolderMenu, "paneFolderMenu", kFolderMenuItems);
}

void DocumentMenus::ShowContextMenu(browser::NFileBrowser& pane, const QPoint& at, bool onRow) {
    // The menu acts on the pane clicked, as the menu bar would once it has the focus.
    fPanes.Commands().MakeCurrent(pane);
    QMenu* menu = onRow ? fRowMenu : fFolderMenu;
    Validate(menu);
    menu->popup(at);
}

// ---- File

void DocumentMenus::AddFileItems() {
    QMenu* file = MenuNamed("fileMenu");
    if (!file) return;
    QAction* compare = file->findChild<QAction*>(QStringLiteral("compareAction"));
    Rule(compare, EMenuAction::CompareFiles, 0);
    Rule(file->findChild<QAction*>(QStringLiteral("packAction")), EMenuAction::Pack, 0);
    Rule(file->findChild<QAction*>(QStringLiteral("unpackAction")), EMenuAction::Unpack, 0);
    Rule(file->findChild<QAction*>(QStringLiteral("burnAction")), EMenuAction::BurnFiles, 0);
    if (QAction* droplet = file->findChild<QAction*>(QStringLiteral("makeDropletAction"))) {
        Rule(droplet, EMenuAction::MakeDroplet, 0);
        connect(droplet, &QAction::triggered, this, [this] { AskMakeDroplet(); });
    }
    auto* items = new QMenu(file);
    QAction* rename = AddItem(items, "ShellRename", "renameAction", QKeySequence(Qt::Key_F2),
                              EMenuAction::RenameItem, 0, [this] { RenameSelected(); });
    items->removeAction(rename);
    rename->setParent(file);
    file->insertAction(compare, rename);
    file->insertSeparator(compare);
    delete items;
    AddNewFileItem(*file);
}

void DocumentMenus::AddNewFileItem(QMenu& file) {
    // Before New Folder, where the tools' items put it.
    QAction* newFolder = nullptr;
    for (QAction* action : file.actions())
        if (action->objectName() == QLatin1String("toolNewFolder")) newFolder = action;
    QAction* item = new QAction(ShellText("ShellNewFile"), &file);
    item->setObjectName(QStringLiteral("newFileAction"));
    connect(item, &QAction::triggered, this, [this] { AskForNewFile(); });
    if (newFolder) file.insertAction(newFolder, item);
    else file.addAction(item);
}

void DocumentMenus::AskForNewFile() {
    browser::NFileBrowser* pane = &Current();
    seams::SheetRequest request;
    request.kind = seams::SheetKind::Prompt;
    request.message = seams::DefaultStrings().Localized("NewBBedit");
    fPanes.Face().ask(request, [this, pane](const seams::SheetAnswer& answer) {
        if (answer.code != seams::kSheetOK || answer.text.isEmpty()) return;
        // The pane asked for may have gone while the sheet was up.
        if (pane != &fPanes.Left() && pane != &fPanes.Right()) return;
        using ENewFile = window::PaneEditing::ENewFile;
        const ENewFile result = fPanes.Commands().NewFileInPane(*pane, answer.text);
        if (result == ENewFile::kNotHere) QApplication::beep();
        if (result != ENewFile::kCannotCreate) return;
        seams::SheetRequest notice;
        notice.kind = seams::SheetKind::Question;
        notice.message = QuestionText::Fill(seams::DefaultStrings().Localized("MsgCrErr"),
                                            QStringList{answer.text, QStringLiteral(" ")});
        notice.buttons = kCantCreateButtons;
        notice.icon = kCantCreateIcon;
        fPanes.Face().ask(notice, [](const seams::SheetAnswer&) {});
    });
}

void DocumentMenus::AskMakeDroplet() {
    browser::NFileBrowser* pane = &Current();
    const std::optional<ABObjectID> server = ABObjectOf(pane->ConnectInfo());
    if (!window::LocationOf(*pane).onServer || !server) {
        QApplication::beep();
        return;
    }
    const std::string folder = pane->RemotePath().toStdString();
    seams::SheetRequest request;
    request.kind = seams::SheetKind::SavePanel;
    request.title = ShellText("ShellDropletSaveTitle");
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    request.directory = QDir(desktop).exists() ? desktop : QDir::homePath();
    request.text = QString::fromStdString(pane->ConnectInfo().name.ToUTF8()) + QStringLiteral(".desktop");
    request.nameFilters = QStringList{ShellText("ShellDropletKinds")};
    const std::string uri = server->URI();
    fPanes.Face().ask(request, [this, uri, folder](const seams::SheetAnswer& answer) {
        if (answer.code != seams::kSheetOK || answer.paths.isEmpty()) return;
        dropletsave::SaveRequest save{dropletsave::TemplatePath(), dropletsave::ProgramPath(),
                                      QFile::encodeName(answer.paths.front()).toStdString(), uri, folder,
                                      std::time(nullptr)};
        std::string why;
        if (save.templatePath.empty()) why = "the droplet template is not installed beside the program";
        else if (dropletsave::SaveDroplet(save, &why)) return;
        seams::SheetRequest notice;
        notice.kind = seams::SheetKind::Question;
        notice.message = ShellText("ShellDropletNotSaved", QString::fromStdString(why));
        notice.buttons = kCantCreateButtons;
        notice.icon = kCantCreateIcon;
        fPanes.Face().ask(notice, [](const seams::SheetAnswer&) {});
    });
}

void DocumentMenus::RenameSelected() {
    browser::NFileBrowser& pane = Current();
    browser::NFileBrowserRow* row = pane.SelectedRow();
    const QModelIndex index = row ? pane.IndexOfRow(row) : QModelIndex();
    browser::BrowserPaneView& view = *fPanes.ViewOf(pane);
    view.Outline()->setFocus();
    if (!index.isValid() || !view.Outline()->StartRename(index)) QApplication::beep();
}

// ---- Edit

void DocumentMenus::AddEditItems() {
    QMenu* edit = MenuNamed("editMenu");
    if (!edit) return;
    // Cut, Copy and Paste of the current pane's rows, first in the menu; in a pane its
    // outline's own items take the keys, in a text field the field's.
    auto outline = [this] { return fPanes.ViewOf(Current())->Outline(); };
    QAction* first = edit->actions().value(0);
    const QList<QAction*> clipboard = {
        AddTableItem(edit, "ShellCut", "cutAction", QKeySequence::Cut,
                     [outline] { if (!outline()->CutOrCopy(true)) QApplication::beep(); }),
        AddTableItem(edit, "ShellCopy", "copyAction", QKeySequence::Copy,
                     [outline] { if (!outline()->CutOrCopy(false)) QApplication::beep(); }),
        AddTableItem(edit, "ShellPaste", "pasteAction", QKeySequence::Paste,
                     [outline] { if (!outline()->Paste()) QApplication::beep(); }),
    };
    if (first) {
        for (QAction* action : clipboard) {
            edit->removeAction(action);
            edit->insertAction(first, action);
        }
        edit->insertSeparator(first);
    }
    Rule(edit->findChild<QAction*>(QStringLiteral("copyPathAction")), EMenuAction::CopyPath, kCopyPathTag);
    Rule(edit->findChild<QAction*>(QStringLiteral("copyWebLinkAction")), EMenuAction::CopyPath, kCopyWebLinkTag);
}

// ---- View

void DocumentMenus::BuildViewMenu() {
    QMenu* view = InsertMenu("ShellViewMenu", "viewMenu", "goMenu");
    if (QAction* refresh = fController.ActionForTag(kRefreshItemTag)) {
        refresh->setText(ShellText("ShellRefresh"));
        view->addAction(refresh);
    }
    view->addSeparator();
    QAction* link = view->addAction(ShellText("ShellLinkPanes"));
    link->setObjectName(QStringLiteral("linkPanesAction"));
    link->setCheckable(true);
    link->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K));
    connect(link, &QAction::toggled, this, [this](bool on) { fPanes.Commands().Navigation().SetLinked(on); });
    QAction* right = view->addAction(ShellText("ShellShowRightSide"));
    right->setObjectName(QStringLiteral("showRightSideAction"));
    right->setCheckable(true);
    right->setChecked(fController.RightSideShown());
    right->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_R));
    connect(right, &QAction::triggered, this, [this, right](bool on) {
        const bool inRight = fController.Split()->widget(1)->isAncestorOf(QApplication::focusWidget());
        if (!fController.SetRightSideShown(on)) QApplication::beep();
        right->setChecked(fController.RightSideShown());
        // The keys go to the side that stays.
        if (!on && inRight) {
            fPanes.LeftView().Outline()->setFocus(Qt::OtherFocusReason);
            fPanes.Commands().MakeCurrent(fPanes.Left());
        }
    });
    connect(&fController, &WndController::collapsedChanged, right,
            [this, right] { right->setChecked(fController.RightSideShown()); });
}

// ---- Go

void DocumentMenus::BuildGoMenu() {
    // The Go menu's folders are the window's own; up, back, forward and a typed folder go first.
    QMenu* go = MenuNamed("goMenu");
    if (!go) go = InsertMenu("ShellGoMenu", "goMenu");
    auto* items = new QMenu(go);
    auto navigation = [this] { return &fPanes.Commands().Navigation(); };
    const QList<QAction*> added = {
        AddPaneKeyItem(items, "ShellGoUp", "goUpAction", QKeySequence(Qt::ALT | Qt::Key_Up), EMenuAction::GoToFolder,
                       kGoUp, [this, navigation] {
                           if (!navigation()->GoUp(&Current())) QApplication::beep();
                       }),
        AddPaneKeyItem(items, "ShellGoBack", "goBackAction", QKeySequence(Qt::ALT | Qt::Key_Left),
                       EMenuAction::GoToFolder, kGoBack, [this, navigation] { navigation()->GoBack(&Current()); }),
        AddPaneKeyItem(items, "ShellGoForward", "goForwardAction", QKeySequence(Qt::ALT | Qt::Key_Right),
                       EMenuAction::GoToFolder, kGoForward,
                       [this, navigation] { navigation()->GoForward(&Current()); }),
        AddItem(items, "ShellGoToFolder", "goToFolderAction", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G),
                EMenuAction::GoToFolder, 0,
                [this] { fPanes.Commands().AskGoToFolder(); }),
    };
    QAction* first = go->actions().value(0);
    for (QAction* action : added) {
        items->removeAction(action);
        action->setParent(go);
        go->insertAction(first, action);
    }
    if (first) go->insertSeparator(first);
    delete items;
    AddGoToAppMenu(*go);
}

void DocumentMenus::AddGoToAppMenu(QMenu& go) {
    // The desktop's other programs, read again each time the menu opens.
    go.addSeparator();
    auto* apps = go.addMenu(ShellText("ShellGoToApp"));
    apps->setObjectName(QStringLiteral("goToAppMenu"));
    apps->setToolTipsVisible(true);
    connect(apps, &QMenu::aboutToShow, this, [apps] { UpdateGoToApp(*apps); });
}

void DocumentMenus::UpdateGoToApp(QMenu& menu) {
    menu.clear();
    for (const launchedapps::SLaunchedApp& app : launchedapps::Launched(int(QCoreApplication::applicationPid()))) {
        const QString name = QString::fromStdString(app.name);
        QAction* item = menu.addAction(name);
        const QString path = QString::fromStdString(app.path);
        if (!path.isEmpty()) item->setToolTip(path);
        item->setIcon(QIcon::fromTheme(name.toLower()));
        // Once the menu has let go of the pointer, or the window manager keeps this window in front.
        connect(
            item, &QAction::triggered, &menu,
            [window = app.window] {
                if (!launchedapps::BringToFront(window)) QApplication::beep();
            },
            Qt::QueuedConnection);
    }
}

// ---- Server

void DocumentMenus::BuildServerMenu() {
    QMenu* server = InsertMenu("ShellServerMenu", "serverMenu");
    // The toolbar's button reads stop or disconnect as the panes stand; the
    // menu names both. Its key is the button's.
    QAction* stop = AddPaneKeyItem(server, "ShellStop", "stopAction", QKeySequence(Qt::CTRL | Qt::Key_Period),
                                   EMenuAction::Other, 0, [this] {
                                       if (!fPanes.Commands().StopCurrentPane(false)) QApplication::beep();
                                   });
    stop->setProperty(kRuleProperty, QVariant());
    if (QAction* disconnect = fController.ActionForTag(kDisconnectItemTag)) {
        Rule(disconnect, EMenuAction::DisconnectFtp, 0);
        server->addAction(disconnect);
    }
    server->addSeparator();
    AddItem(server, "ShellDownloadItem", "downloadItemAction", QKeySequence(), EMenuAction::DownloadFileOrFolder, 0,
            [this] { AskForDownload(); });
    auto* synchro = new DocumentSynchro(fPanes, this);
    AddItem(server, "ShellSynchronize", "synchronizeAction", QKeySequence(), EMenuAction::Synchronize, 0,
            [this, synchro] {
                if (!synchro->Ask(&Current())) QApplication::beep();
            });
    AddTransferTypeMenu(*server);
}

void DocumentMenus::AddTransferTypeMenu(QMenu& server) {
    // The window checks the type in force as the menu opens (it is the program's, any window may change it).
    auto* types = new NMenu(ShellText("ShellTransferType"), &server);
    types->setObjectName(QStringLiteral("transferTypeMenu"));
    types->SetTag(NMenu::kTransferTypeTag);
    auto* group = new QActionGroup(types);
    for (auto [tag, key] : {std::pair{prefsform::kTransferTypeAutomatic, "PrefTypeAuto"},
                            std::pair{prefsform::kTransferTypeBinary, "PrefTypeBinary"},
                            std::pair{prefsform::kTransferTypeText, "PrefTypeText"}}) {
        QAction* item = types->addAction(seams::DefaultStrings().Localized(key));
        item->setObjectName(QStringLiteral("transferType%1").arg(tag));
        item->setData(tag);
        item->setCheckable(true);
        group->addAction(item);
        connect(item, &QAction::triggered, this,
                [this, tag] { fDocument.Env().defaults.Set(prefsform::kTransferTypeKey, plat::Value(tag)); });
    }
    server.addMenu(types);
}

void DocumentMenus::AskForDownload() {
    browser::NFileBrowser* pane = &Current();
    seams::SheetRequest request;
    request.kind = seams::SheetKind::DownloadItem;
    request.message = ShellText("ShellDownloadItemPrompt");
    request.text = QString::fromStdString(pane->ConnectInfo().getfile.ToUTF8());
    // Into the folder the other (local) pane shows, else the downloads folder.
    browser::NFileBrowser* other = fPanes.Layer().Opposite(pane);
    request.folder = other && window::LocationOf(*other).diskFolder
                         ? QString::fromStdString(other->CurrentDirSpec().path)
                         : QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // The sheet's folder is looked for on the pane's worker too, as it shows and as Browse changes it.
    request.check = [guard = QPointer(pane)](const QString& folder, const seams::SheetRequest::CheckAnswer& answer) {
        if (!guard) return answer(QStringLiteral(" "));
        guard->LookAtDisk([folder, answer]() -> std::function<void()> {
            const bool there = !folder.isEmpty() && QFileInfo(folder).isDir();
            return [answer, there] { answer(there ? QString() : QStringLiteral(" ")); };
        });
    };
    fPanes.Face().ask(request, [this, pane](const seams::SheetAnswer& answer) {
        if (answer.code != seams::kSheetOK) return;
        const QString folder = answer.paths.value(0);
        const QString name = answer.text;
        // Whether the folder is there is asked on the pane's worker: it may lie on a hung mount.
        pane->LookAtDisk([self = QPointer(this), pane, folder, name]() -> std::function<void()> {
            const bool there = !folder.isEmpty() && QFileInfo(folder).isDir();
            return [self, pane, folder, name, there] {
                if (!self) return;
                window::MainWndFtp& layer = self->fPanes.Layer();
                if (!there || !layer.DownloadItem(pane, name, folder, self->fDocument.TransferType()))
                    layer.ShowNotice("MsgDownloadItemFailed", name.trimmed());
            };
        });
    });
}

void DocumentMenus::ShowStopButton() {
    bool showsStop = false;
    browser::NFileBrowser* target = fPanes.Commands().StopButtonPane(&showsStop);
    QAction* stop = fController.ActionForTag(kStopItemTag);
    if (!stop) return;
    // The one button stops what a pane does, or else disconnects it.
    const bool connected = target && window::LocationOf(*target).onServer;
    const bool busy = target && (target->AsyncCommand() != 0 || target->LocalCopyInProgress() ||
                                 target->LocalZipInProgress());
    stop->setEnabled(connected || busy);
    stop->setText(seams::DefaultStrings().Localized(showsStop ? "AStop" : "ADisc"));
    stop->setToolTip(stop->text());
    if (QAction* item = fWindow.menuBar()->findChild<QAction*>(QStringLiteral("stopAction"))) item->setEnabled(busy);
}

// ---- Help

void DocumentMenus::BuildHelpMenu() {
    auto* help = fWindow.menuBar()->addMenu(ShellText("ShellHelpMenu"));
    help->setObjectName(QStringLiteral("helpMenu"));
    // The manual is the program's own; it opens whatever the panes show.
    QAction* manual = help->addAction(ShellText("ShellManual"));
    manual->setObjectName(QStringLiteral("manualAction"));
    manual->setShortcut(QKeySequence(Qt::Key_F1));
    connect(manual, &QAction::triggered, this, [this] { emit helpRequested(QString()); });
    QAction* connecting = help->addAction(ShellText("ShellConnectingHelp"));
    connecting->setObjectName(QStringLiteral("connectingHelpAction"));
    connect(connecting, &QAction::triggered, this,
            [this] { emit helpRequested(QLatin1String(HelpViewer::kQuickConnectAnchor)); });
    help->addSeparator();
    QAction* about = help->addAction(ShellText("ShellAbout"));
    about->setObjectName(QStringLiteral("aboutAction"));
    about->setMenuRole(QAction::AboutRole);
    connect(about, &QAction::triggered, this, &DocumentMenus::aboutRequested);
    QAction* updates = help->addAction(seams::DefaultStrings().Localized("MenuCheckUpdates"));
    updates->setObjectName(QStringLiteral("checkUpdatesAction"));
    // A build that names no download location has nowhere to check.
    updates->setEnabled(!upgrade::BuildLocation().empty());
    connect(updates, &QAction::triggered, this, [this] { emit checkForUpdatesRequested(); });
    help->addSeparator();
    const auto page = [help, this](const char* textKey, const char* name, QString address) {
        QAction* item = help->addAction(ShellText(textKey));
        item->setObjectName(QLatin1String(name));
        connect(item, &QAction::triggered, this, [address] {
            if (!QDesktopServices::openUrl(QUrl(address))) QApplication::beep();
        });
    };
    // Asking for help and reporting a bug both lead to the support page.
    page("ShellSupport", "supportAction", NAbout::SupportPage());
    page("ShellReportBug", "reportBugAction", NAbout::SupportPage());
    page("ShellOnline", "onlineAction", NAbout::ProductPage());
}

// ---- Availability

void DocumentMenus::ShowTitle(QAction* action, const MenuDecision& decision) {
    // The item's own title comes back when the rules name none (or one without a text).
    QVariant own = action->property(kOwnTitleProperty);
    if (!own.isValid()) {
        own = action->text();
        action->setProperty(kOwnTitleProperty, own);
    }
    if (decision.titleKey && plat::HasLocalizedString(*decision.titleKey)) {
        const QString title = seams::DefaultStrings().Localized(*decision.titleKey);
        action->setText(decision.titleParameter.empty()
                            ? title
                            : QString(title).replace(QLatin1String("%@"),
                                                     QString::fromStdString(decision.titleParameter)));
    } else {
        action->setText(own.toString());
    }
}

void DocumentMenus::Release(QMenu* menu) {
    for (QAction* action : menu->actions()) {
        if (action->property(kRuleProperty).isValid() && !action->property(kNotBuiltProperty).toBool())
            action->setEnabled(true);
        // The toolbar shows some of these actions: it keeps their own titles (Delete, not Eject)
        // for whatever the panes show later.
        const QVariant own = action->property(kOwnTitleProperty);
        if (own.isValid()) action->setText(own.toString());
    }
    ShowStopButton();
    emit itemsDecided();
}

void DocumentMenus::Validate(QMenu* menu) {
    if (!menu) return;
    const browser::NFileBrowser& pane = Current();
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) continue;
        if (action->property(kNotBuiltProperty).toBool()) {
            action->setEnabled(false);
            continue;
        }
        // Items made later (the tab items) find their rule when first shown.
        if (!action->property(kRuleProperty).isValid() && action->objectName() != QLatin1String("stopAction"))
            if (const SItemRule* own = TableRuleOf(action)) Rule(action, own->rule, own->tag);
        const QVariant rule = action->property(kRuleProperty);
        if (!rule.isValid()) continue;
        const MenuItemRef item{EMenuAction(rule.toInt()), action->property(kTagProperty).toInt()};
        const MenuDecision decision = fDocument.validateMenuItem(item, &pane);
        action->setEnabled(decision.enabled);
        ShowTitle(action, decision);
    }
    if (menu == MenuNamed("serverMenu")) ShowStopButton();
    emit itemsDecided();
}
