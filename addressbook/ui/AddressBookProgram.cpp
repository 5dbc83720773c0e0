#include "addressbook/ui/AddressBookProgram.h"

#include <QMessageBox>
#include <QPushButton>

#include <filesystem>

#include "addressbook/AddressBookDB.h"
#include "addressbook/AvahiServiceDiscovery.h"
#include "addressbook/ui/AddressBookView.h"
#include "addressbook/window/NNewAddrBook.h"
#include "app/seams/Strings.h"
#include "app/seams/UserDefaultsSettings.h"

namespace {

void Alert(QWidget* parent, const QString& text) {
    auto* box = new QMessageBox(QMessageBox::Warning, QString(), text, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

}  // namespace

AddressBookProgram::AddressBookProgram(plat::UserDefaults& defaults, seams::Scheduler& scheduler,
                                       MakeConnection makeConnection)
    : fSettings(std::make_unique<seams::UserDefaultsSettings>(&defaults)) {
    SAddressBookServices services;
    services.makeDiscovery = [] { return std::make_unique<AvahiServiceDiscovery>(); };
    fDB = std::make_unique<CAddressBookDB>(services);
    fDB->OpenStore();
    fDB->PrepareDB();

    const seams::Strings& strings = seams::DefaultStrings();
    NNewAddrBook::Services book{*fDB, *fSettings, scheduler, strings};
    book.makeConnection = std::move(makeConnection);
    book.confirmRemove = [this, &strings](const SRemoveAlert& alert, std::function<void(bool)> then) {
        auto* box = new QMessageBox(QMessageBox::Warning, QString(), alert.message, QMessageBox::NoButton, fWindow.get());
        box->setInformativeText(alert.informative);
        QPushButton* remove = box->addButton(alert.removeButton, QMessageBox::DestructiveRole);
        box->addButton(alert.cancelButton, QMessageBox::RejectRole);
        box->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(box, &QMessageBox::finished, box, [box, remove, then] { then(box->clickedButton() == remove); });
        box->open();
    };
    book.alert = [this](const QString& text) { Alert(fWindow.get(), text); };
    book.pathExists = [](const std::string& path) {
        std::error_code ignored;  // a path that cannot be checked counts as missing
        return std::filesystem::exists(path, ignored);
    };
    book.isApplicationBundle = [](const std::string& path) { return path.ends_with(".app"); };
    // No authority on this desktop is asked yet: the stored password stays hidden.
    book.isUserAuthorized = [] { return false; };
    fBook = std::make_unique<NNewAddrBook>(std::move(book));
    fWindow = std::make_unique<AddressBookWindow>(*fBook, strings);
}

AddressBookProgram::~AddressBookProgram() = default;

void AddressBookProgram::Show() {
    fBook->ShowForTab(true);
    fWindow->show();
    fWindow->raise();
    fWindow->activateWindow();
}

void AddressBookProgram::Save() {
    fBook->AcceptChanges();
    fDB->Save();
}
