#include "app/WindowAddressBook.h"

#include <QDockWidget>
#include <QMainWindow>

#include "addressbook/AvahiServiceDiscovery.h"
#include "addressbook/ui/MiniAddressBookView.h"
#include "addressbook/ui/QuickConnectSheet.h"
#include "addressbook/window/NNewAddrBook.h"
#include "app/DocumentPanes.h"
#include "app/DocumentWindow.h"
#include "app/NDocument.h"
#include "app/PaneServerButtons.h"
#include "app/WndController.h"

WindowAddressBook::WindowAddressBook(DocumentWindow& window, Services services)
    : QObject(&window), fWindow(window), fServices(std::move(services)) {
    connect(&fWindow.Controller(), &WndController::toolAction, this, [this](EToolAction action, int, const QString&) {
        if (action == EToolAction::kQuickConnect) QuickConnect();
    });
    const PaneServerButtons::Services buttons{fServices.book, fServices.settings, fServices.strings,
                                              fServices.showAddressBook,
                                              [this](const QString& address) { QuickConnect(address); },
                                              fServices.places};
    fLeftButtons = new PaneServerButtons(fWindow, fWindow.Panes().Left(), true, buttons);
    fRightButtons = new PaneServerButtons(fWindow, fWindow.Panes().Right(), false, buttons);
    InstallMiniAB();
}

void WindowAddressBook::InstallMiniAB() {
    QDockWidget* drawer = fWindow.Controller().AddressBookDrawer();
    fMiniAB = new MiniAddressBookView(fServices.book.DB(), fServices.settings, fWindow.Document().WindowNumber(), drawer);
    if (QWidget* placeholder = drawer->widget()) placeholder->deleteLater();
    drawer->setWidget(fMiniAB);
    connect(drawer, &QDockWidget::visibilityChanged, fMiniAB, [this](bool shown) {
        if (shown) fMiniAB->RefreshMiniAB();
    });
    // What the address book changes shows here too while the drawer is open.
    for (QAbstractItemModel* model : {static_cast<QAbstractItemModel*>(&fServices.book.Groups()),
                                      static_cast<QAbstractItemModel*>(&fServices.book.Servers())})
        connect(model, &QAbstractItemModel::modelReset, fMiniAB, [this, drawer] {
            if (drawer->isVisible()) fMiniAB->RefreshMiniAB();
        });
    connect(fMiniAB, &MiniAddressBookView::serverDoubleClicked, this,
            [this, drawer](const SServerRow& row, std::int64_t groupSortIndex) {
                // The pane on the drawer's side connects.
                const bool right = fWindow.dockWidgetArea(drawer) == Qt::RightDockWidgetArea;
                // The address book gives that pane's place back first.
                if (!right && fServices.book.pNABOpenState() == kABInTab) fServices.book.Close();
                (right ? fRightButtons : fLeftButtons)->ChooseServer(row, groupSortIndex);
            });
}

WindowAddressBook::~WindowAddressBook() = default;

void WindowAddressBook::QuickConnect(const QString& address) {
    if (fSheet) {
        fSheet->raise();
        return;
    }
    // The address book gives up the pane it shows in.
    if (fServices.book.pNABOpenState() == kABInTab) fServices.book.Close();
    fSheet = new QuickConnectSheet(NQuickConn::Services{fServices.book.DB(), fServices.settings, fServices.makeDiscovery},
                                   fServices.strings, &fWindow);
    fSheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(fSheet, &QDialog::finished, this, [this](int result) {
        QuickConnectSheet* sheet = std::exchange(fSheet, nullptr);
        if (result == QDialog::Accepted) fWindow.QuickConnectTo(sheet->Controller().ServerInfo());
    });
    if (!address.isEmpty()) fSheet->SetAddr(address);
    fSheet->open();
}
