#include "app/WindowAddressBook.h"

#include "addressbook/AvahiServiceDiscovery.h"
#include "addressbook/ui/QuickConnectSheet.h"
#include "addressbook/window/NNewAddrBook.h"
#include "app/DocumentPanes.h"
#include "app/DocumentWindow.h"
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
