#include "app/DocumentWindow.h"

#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QVBoxLayout>

#include "app/NDocument.h"
#include "app/ShellText.h"
#include "app/StandInPane.h"
#include "services/NAppHelp.h"

namespace {

// A first start looks right on a 1280 x 800 screen.
constexpr int kFirstWidth = 1100;
constexpr int kFirstHeight = 680;

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    return home ? home : "/";
}

}  // namespace

DocumentWindow::DocumentWindow(std::unique_ptr<NDocument> document, QWidget* parent)
    : QMainWindow(parent),
      fDocument(std::move(document)),
      fLeftPane(std::make_unique<StandInPane>(HomeFolder())),
      fRightPane(std::make_unique<StandInPane>(HomeFolder())) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("documentWindow%1").arg(fDocument->Session()));
    setWindowTitle(ShellText("ShellWindowTitle", QString::number(fDocument->Session())));
    resize(kFirstWidth, kFirstHeight);

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("paneSplit"));
    split->setHandleWidth(4);
    split->addWidget(MakePanePlace(ShellText("ShellLeftPane"), *fLeftPane, QStringLiteral("leftPane")));
    split->addWidget(MakePanePlace(ShellText("ShellRightPane"), *fRightPane, QStringLiteral("rightPane")));
    setCentralWidget(split);
    statusBar()->setObjectName(QStringLiteral("statusStrip"));
    MakeMenus();

    fDocument->SetPaneStrips({fLeftPane.get()}, {fRightPane.get()});
    fDocument->SetLeftBrowser(fLeftPane.get());
    connect(fDocument.get(), &NDocument::connectionRequested, this, [this] {
        const auto& request = fDocument->LastConnectionRequest();
        if (request) statusBar()->showMessage(ShellText("ShellConnectionAsked", QString::fromStdString(request->record.addr.str())));
    });
    connect(fDocument.get(), &NDocument::makeCurrentRequested, this, [this] {
        raise();
        activateWindow();
    });
}

DocumentWindow::~DocumentWindow() {
    // The panes go after the document that points at them.
    fDocument.reset();
}

QWidget* DocumentWindow::MakePanePlace(const QString& title, const StandInPane& pane, const QString& name) {
    auto* place = new QFrame(this);
    place->setObjectName(name);
    place->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(place);
    auto* heading = new QLabel(title, place);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    layout->addWidget(new QLabel(ShellText("ShellPaneFolder", QString::fromStdString(pane.CurrentLocalFolder())), place));
    layout->addStretch(1);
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
    QAction* quit = file->addAction(ShellText("ShellQuit"), this, [this] { emit quitRequested(); });
    quit->setObjectName(QStringLiteral("quitAction"));
    quit->setShortcut(QKeySequence::Quit);
}

void DocumentWindow::closeEvent(QCloseEvent* event) {
    if (!fDocument->WindowIsClosing() && !fDocument->WindowShouldClose()) {
        event->ignore();
        return;
    }
    emit closed(this);
    event->accept();
}

void DocumentWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) emit activated(this);
    QMainWindow::changeEvent(event);
}
