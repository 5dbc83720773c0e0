// The program's stores as the application delegate keeps them at the quit:
// the address book and the history log. A save that fails asks the user
// whether to quit anyway.
#pragma once

#include "app/ShellStores.h"

class AddressBookProgram;
class NNewHistoryLog;

class ProgramStores final : public ShellStores {
public:
    ProgramStores(AddressBookProgram& addressBook, NNewHistoryLog& history);

    int AddressBookOpenState() const override;
    void ShowAddressBook() override;
    bool SaveAtQuit() override;
    void SaveAtEnd() override;
    void SaveWithoutAsking() override;
    bool LoadServer(CServerInfo* record, const std::string& name) const override;

private:
    AddressBookProgram& fAddressBook;
    NNewHistoryLog& fHistory;
};
