// What the application delegate keeps at the quit besides the windows: the
// stores with changes still pending, and where the address book showed. The
// program implements it over the address book and the history log
// (ProgramStores); tests give fakes.
#pragma once

#include <string>

class CServerInfo;

class ShellStores {
public:
    virtual ~ShellStores() = default;

    // 0 closed, 1 in a window's pane, 2 in a window of its own.
    virtual int AddressBookOpenState() const = 0;
    virtual void ShowAddressBook() = 0;
    // Pending changes saved before the windows close. False when one could
    // not be and the user chose to keep the program running.
    virtual bool SaveAtQuit() = 0;
    // The last save, as the program ends.
    virtual void SaveAtEnd() = 0;
    // Pending changes saved when a signal ends the program: nobody can be
    // asked, so what cannot be saved is given up.
    virtual void SaveWithoutAsking() = 0;
    // The address book's first server of that name; false when none.
    virtual bool LoadServer(CServerInfo* record, const std::string& name) const { return false; }
};
