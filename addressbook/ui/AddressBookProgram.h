// The address book as the program runs it: the store in the support folder
// with its groups, the controller with the program's services, and its own
// window, made once at start and saved at quit.
#pragma once

#include <functional>
#include <memory>
#include <string>

class AddressBookWindow;
class CAddressBookDB;
class CServerInfo;
class DocumentPane;
class NNewAddrBook;
namespace plat { class UserDefaults; }
namespace seams {
class Scheduler;
class SettingsStore;
}  // namespace seams

class AddressBookProgram {
public:
    using MakeConnection =
        std::function<void(const CServerInfo* record, const std::string& path, bool folder, DocumentPane* pane)>;
    AddressBookProgram(plat::UserDefaults& defaults, seams::Scheduler& scheduler, MakeConnection makeConnection);
    ~AddressBookProgram();

    // Shows the address book in its own window (a pane's tab is the
    // document window's to offer).
    void Show();
    // The save at quit.
    void Save();
    NNewAddrBook& Book() { return *fBook; }

private:
    std::unique_ptr<seams::SettingsStore> fSettings;
    std::unique_ptr<CAddressBookDB> fDB;
    std::unique_ptr<NNewAddrBook> fBook;
    std::unique_ptr<AddressBookWindow> fWindow;
};
