#include "app/DocumentWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QVBoxLayout>

#include "app/LocalPaneHost.h"
#include "app/NDocument.h"
#include "app/PaneCommands.h"
#include "app/PaneTabSlot.h"
#include "app/ShellText.h"
#include "app/PathSelector.h"
#include "app/RemotePaneHost.h"
#include "app/StandInPane.h"
#include "app/StandInTabs.h"
#include "app/WndController.h"
#include "browser/ui/BackFwdButtons.h"
#include "browser/ui/BrowserPaneView.h"
#include "core/ServerInfo.h"
#include "seams/ui/QtPasteboard.h"
#include "window/PaneLinks.h"
#include "window/ui/NExpire.h"
#include "seams/Strings.h"
#include "seams/UserDefaultsSettings.h"
#include "services/NAppHelp.h"
#include "services/NPrefs.h"

namespace {

// A first start looks right on a 1280 x 800 screen.
constexpr int kFirstWidth = 1100;
constexpr int kFirstHeight = 680;

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    return home ? home : "/";
}

}  // namespace

DocumentWindow::DocumentWindow(std::unique_ptr<NDocument> document, wndsettings::EOpening opening, QWidget* parent)
    : QMainWindow(parent),
      fDocument(std::move(document)),
      fLeftPane(std::make_unique<StandInPane>(HomeFolder())),
      fRightPane(std::make_unique<StandInPane>(HomeFolder())),
      fSettings(std::make_unique<seams::UserDefaultsSettings>(&fDocument->Env().defaults)),
      fLeftTabs(std::make_unique<StandInTabs>(*fLeftPane, *fSettings)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("documentWindow%1").arg(fDocument->Session()));
    resize(kFirstWidth, kFirstHeight);
    statusBar()->setObjectName(QStringLiteral("statusStrip"));

    // The window controller lays the window out around the two pane places.
    const NPrefs& prefs = gPrefs ? *gPrefs : NPrefs::Factory();
    WndController::Environment environment{*fSettings, fDocument->Env().scheduler, seams::DefaultStrings(),
                                           prefs.SplitLeftView(), prefs.V3Started(),
                                           QString::fromStdString(prefs.ABDefItem().ToUTF8())};
    WndController::Opening how{fDocument->WindowNumber(), opening, fDocument->Session(), fDocument->IsDroplet()};
    fController = new WndController(*this, std::move(environment), how, this);
    // The right pane is a file pane on the engine; the document's connections go to it.
    fRemote = std::make_unique<RemotePaneHost>(this, statusBar(), fDocument->Env().scheduler, fDocument->Env().factory,
                                               *fSettings, fRightPane->CurrentLocalFolder(),
                                               fDocument->Env().storeRecentConnection);
    // The left pane is a file pane on the local disk, driven by the same layer.
    fLocal = std::make_unique<LocalPaneHost>(this, fDocument->Env().scheduler, fLeftPane->CurrentLocalFolder());
    fRemote->SetLeftPane(&fLocal->Pane());
    fCommands = std::make_unique<PaneCommands>(
        PaneCommands::Services{fDocument->Env().scheduler, *fSettings, fDocument->Env().queue,
                               [this] { emit transfersRequested(); }},
        fRemote->Layer(), *fLocal->View(), *fRemote->PaneView());
    connect(fController, &WndController::toolAction, this, [this](EToolAction action, int, const QString&) {
        if (action == EToolAction::kUpDownCopy) fCommands->CopyFromCurrentPane();
    });
    fController->Install(MakeLocalPanePlace(ShellText("ShellLeftPane"), QStringLiteral("leftPane")),
                         MakeRemotePanePlace(ShellText("ShellRightPane"), QStringLiteral("rightPane")),
                         fLeftTabs.get());
    WndController::Hooks hooks;
    hooks.windowIsClosing = [this] { return fDocument && fDocument->WindowIsClosing(); };
    fController->SetHooks(std::move(hooks));
    for (auto side : {WndController::kLeftSide, WndController::kRightSide}) {
        const StandInPane& pane = side == WndController::kLeftSide ? *fLeftPane : *fRightPane;
        PathSelector* selector = fController->PathSelectorOf(side);
        selector->Model().SetLocalFolder(pane.CurrentLocalFolder());
        selector->Refill();
    }
    connect(fDocument.get(), &NDocument::windowSettingsSaving, fController, &WndController::SaveWindowSettings);
    MakeMenus();
    MakeEditMenu();

    fDocument->SetPaneStrips({fLeftPane.get()}, {fRightPane.get()});
    fDocument->SetLeftBrowser(fLeftPane.get());
    connect(fDocument.get(), &NDocument::connectionRequested, this, [this] {
        const auto& request = fDocument->LastConnectionRequest();
        if (!request) return;
        statusBar()->showMessage(ShellText("ShellConnectionAsked", QString::fromStdString(request->record.addr.str())));
        ShowRightSide();
        // What the shell asked of the pane (a URL's folder, a file to select) goes to the real pane.
        std::string folder, selectName;
        if (auto* asked = dynamic_cast<StandInPane*>(request->pane)) {
            folder = asked->ChangeDirAfterLogin();
            selectName = asked->SelectAfterLogin();
            asked->SetChangeDirAfterLogin({});
            asked->SetSelectRemoteOn({});
        }
        fRemote->Connect(request->record, request->type, folder, selectName);
    });
    connect(fDocument.get(), &NDocument::makeCurrentRequested, this, [this] {
        raise();
        activateWindow();
    });
}

IABTabSlot* DocumentWindow::AddressBookSlot() const { return fAddressBookSlot; }

DocumentWindow::~DocumentWindow() {
    // The gestures go first, then the panes after the document that points at them.
    fLinks.reset();
    fCommands.reset();
    fDocument.reset();
    fRemote.reset();
    fLocal.reset();
}

namespace {

// A pane's place: a framed column under a bold heading.
QVBoxLayout* HeadedPlace(QWidget* parent, const QString& title, const QString& name, QFrame** placeOut,
                         QLabel** headingOut = nullptr) {
    auto* place = new QFrame(parent);
    place->setObjectName(name);
    place->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(place);
    auto* heading = new QLabel(title, place);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    *placeOut = place;
    if (headingOut) *headingOut = heading;
    return layout;
}

}  // namespace

QWidget* DocumentWindow::MakeLocalPanePlace(const QString& title, const QString& name) {
    QFrame* place = nullptr;
    QLabel* heading = nullptr;
    QVBoxLayout* layout = HeadedPlace(this, title, name, &place, &heading);
    // The pane under its heading can give way to the address book, as in its tab.
    auto* content = new QWidget(place);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    fCommands->LeftButtons()->setParent(content);
    column->addWidget(fCommands->LeftButtons(), 0, Qt::AlignLeft);
    fLocal->View()->setParent(content);
    column->addWidget(fLocal->View(), 1);
    fAddressBookSlot = new PaneTabSlot(content, heading, fLeftPane.get(), place);
    layout->addWidget(fAddressBookSlot, 1);
    return place;
}

void DocumentWindow::ShowRightSide() {
    // A connection shows its pane: a collapsed right side opens to half the width.
    QSplitter* split = fController->Split();
    if (!split || split->sizes().value(1) > 0) return;
    const int half = (split->width() - split->handleWidth()) / 2;
    split->setSizes({half, half});
    fController->BrowserHasUncollapsed();
}

QWidget* DocumentWindow::MakeRemotePanePlace(const QString& title, const QString& name) {
    QFrame* place = nullptr;
    QVBoxLayout* layout = HeadedPlace(this, title, name, &place);
    fCommands->RightButtons()->setParent(place);
    layout->addWidget(fCommands->RightButtons(), 0, Qt::AlignLeft);
    fRemote->View()->setParent(place);
    layout->addWidget(fRemote->View(), 1);
    return place;
}

void DocumentWindow::MakeMenus() {
    QMenu* file = menuBar()->addMenu(ShellText("ShellFileMenu"));
    file->setObjectName(QStringLiteral("fileMenu"));
    QAction* newWindow = file->addAction(ShellText("ShellNewWindow"), this, [this] { emit newWindowRequested(); });
    newWindow->setObjectName(QStringLiteral("newWindowAction"));
    newWindow->setShortcut(QKeySequence::New);
    QAction* closeWindow = file->addAction(ShellText("ShellCloseWindow"), this, [this] { close(); });
    closeWindow->setObjectName(QStringLiteral("closeWindowAction"));
    closeWindow->setShortcut(QKeySequence::Close);
    file->addSeparator();
    QAction* compare = file->addAction(ShellText("ShellCompare"), this, [this] {
        if (!fCommands->CompareFromCurrentPane()) QApplication::beep();
    });
    compare->setObjectName(QStringLiteral("compareAction"));
    compare->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Equal));
    file->addSeparator();
    QAction* quit = file->addAction(ShellText("ShellQuit"), this, [this] { emit quitRequested(); });
    quit->setObjectName(QStringLiteral("quitAction"));
    quit->setShortcut(QKeySequence::Quit);

    QMenu* windows = menuBar()->addMenu(ShellText("ShellWindowMenu"));
    windows->setObjectName(QStringLiteral("windowMenu"));
    QAction* transfers = windows->addAction(ShellText("ShellTransfers"), this, [this] { emit transfersRequested(); });
    transfers->setObjectName(QStringLiteral("transfersAction"));
    transfers->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T));
    QAction* history = windows->addAction(ShellText("ShellHistory"), this, [this] { emit historyRequested(); });
    history->setObjectName(QStringLiteral("historyAction"));
    history->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H));
}

void DocumentWindow::MakeEditMenu() {
    fPasteboard = std::make_unique<seams::QtPasteboard>();
    fLinks = std::make_unique<window::PaneLinks>(*fPasteboard, [this](bool withMessage) {
        return NExpire::GetExpirationTime(seams::DefaultStrings(), withMessage, this);
    });
    // After the File menu, before the Window menu.
    auto* edit = new QMenu(ShellText("ShellEditMenu"), menuBar());
    edit->setObjectName(QStringLiteral("editMenu"));
    const auto* windows = menuBar()->findChild<QMenu*>(QStringLiteral("windowMenu"));
    if (windows) menuBar()->insertMenu(windows->menuAction(), edit);
    else menuBar()->addMenu(edit);
    // Alt held asks for the user and password in the links.
    auto copy = [this](bool asHttp) {
        const bool userPass = QApplication::queryKeyboardModifiers() & Qt::AltModifier;
        if (!fLinks->CopyPath(fCommands->CurrentPane(), asHttp, userPass)) QApplication::beep();
    };
    QAction* path = edit->addAction(seams::DefaultStrings().Localized("MenuCopyPath"), this, [copy] { copy(false); });
    path->setObjectName(QStringLiteral("copyPathAction"));
    path->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    QAction* web = edit->addAction(seams::DefaultStrings().Localized("HttpUrl"), this, [copy] { copy(true); });
    web->setObjectName(QStringLiteral("copyWebLinkAction"));
    web->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
    // An S3 pane's web links are signed links that expire.
    connect(edit, &QMenu::aboutToShow, this, [this, web] {
        browser::NFileBrowser* pane = fCommands->CurrentPane();
        const bool s3 = pane && pane->Type() == browser::kPaneRemote && pane->ConnectInfo().protocol == kProtocolS3;
        web->setText(seams::DefaultStrings().Localized(s3 ? "HttpAuthUrl" : "HttpUrl"));
    });
}

void DocumentWindow::closeEvent(QCloseEvent* event) {
    if (!fDocument->WindowIsClosing() && !fDocument->WindowShouldClose()) {
        event->ignore();
        return;
    }
    fController->WindowWillClose();
    fRemote->WindowWillClose();
    emit closed(this);
    event->accept();
}

void DocumentWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) emit activated(this);
    QMainWindow::changeEvent(event);
}
