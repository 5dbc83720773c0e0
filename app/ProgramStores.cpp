/*
 * Passes the shell's store requests to the address book and the history log, and supplies the
 * question for a failed save. At a normal quit the address book goes first, and a refusal there
 * stops the quit before the history is saved. When nobody can be asked, the question is answered
 * with yes in advance.
 */
#include "app/ProgramStores.h"

#include <QMessageBox>
#include <QPushButton>

#include "addressbook/ui/AddressBookProgram.h"
#include "addressbook/window/NNewAddrBook.h"
#include "queue/NNewHistoryLog.h"

namespace {

// Asked when changes could not be saved at quit; `detail` says which.
bool AskQuitAnyway(const QString& detail) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Ostrel"),
                    QStringLiteral("Could not save changes while quitting. Quit anyway?"));
    box.setInformativeText(detail);
    QPushButton* quitButton = box.addButton(QStringLiteral("Quit anyway"), QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Cancel);
    box.exec();
    // Cancelling or closing the box never makes the quit button the clicked one, so the program
    // quits only on an explicit press.
    return box.clickedButton() == quitButton;
}

}  // namespace

ProgramStores::ProgramStores(AddressBookProgram& addressBook, NNewHistoryLog& history)
    : fAddressBook(addressBook), fHistory(history) {}

int ProgramStores::AddressBookOpenState() const { return fAddressBook.Book().pNABOpenState(); }

void ProgramStores::ShowAddressBook() { fAddressBook.ShowAddrBook(); }

bool ProgramStores::SaveAtQuit() {
    if (!fAddressBook.SaveAtQuit(AskQuitAnyway)) return false;
    return fHistory.Save([] { return AskQuitAnyway(QString()); });
}

void ProgramStores::SaveAtEnd() { fAddressBook.Save(); }

void ProgramStores::SaveWithoutAsking() {
    fAddressBook.SaveAtQuit([](const QString&) { return true; });
    fHistory.Save([] { return true; });
}

bool ProgramStores::LoadServer(CServerInfo* record, const std::string& name) const {
    return fAddressBook.Book().DB().LoadServer(record, name);
}
