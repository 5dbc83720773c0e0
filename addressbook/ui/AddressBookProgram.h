// The address book as the program runs it: the store in the support folder
// with its groups, the controller with the program's services, and its view,
// which shows in the front document window's left pane or in a window of its
// own as the open state says; made once at start and saved at quit. A store
// that cannot be opened or saved, or was found damaged, is told on screen.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QString>

class AddressBookView;
class AddressBookWindow;
class QWidget;
class CAddressBookDB;
struct SFavoriteMenuItem;
class IABTabSlot;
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
    // The pane place of the front document window, or none without one.
    using FrontSlot = std::function<IABTabSlot*()>;
    // Whether the logged-in user proves to be the desktop's owner (none:
    // the login-password dialog checked by PAM).
    using Authorizer = std::function<bool()>;
    // What every document window is told: a server of its toolbar moved
    // (its URI changed) or is about to be removed.
    struct WindowsTold {
        std::function<void(const std::string& formerURI, const std::string& newURI)> serverMoved;
        std::function<void(const std::string& uri)> serverRemoving;
    };
    AddressBookProgram(plat::UserDefaults& defaults, seams::Scheduler& scheduler, MakeConnection makeConnection,
                       FrontSlot frontSlot = {}, Authorizer authorizer = {}, WindowsTold windowsTold = {});
    ~AddressBookProgram();

    // The menu item and key: closes the address book where it shows, else
    // shows it in the front window's pane (its own window when the user chose
    // that, or when no document window is open).
    void ShowAddrBook();
    // A tab's address-book button: shows the book in that tab's place,
    // moving it there from another tab; in its own window it comes to the front.
    void ShowInSlot(IABTabSlot* slot);
    // Before the program quits: pending edits, an open editor's too, are
    // kept and saved. When that fails `quitAnyway` is asked, with words that
    // say so, and its answer returned: false keeps the program running with
    // the edits.
    bool SaveAtQuit(const std::function<bool(const QString& text)>& quitAnyway);
    // The save as the program ends.
    void Save();
    // The program's first windows show: a store problem found at start is
    // told now, over the front window.
    void ApplicationDidStart();
    NNewAddrBook& Book() { return *fBook; }
    // What "Local Favorites" lists: the local favourites and the user's places.
    void SetFavoritesMenu(std::function<std::vector<SFavoriteMenuItem>()> menu) { fFavoritesMenu = std::move(menu); }
    AddressBookWindow& Window() { return *fWindow; }
    // Runs each time the book comes to show in a tab, with the book's view (the tutorial's tip).
    void SetShownInTab(std::function<void(AddressBookView& view)> shown) { fShownInTab = std::move(shown); }

private:
    // The view goes where the open state says.
    void Follow(int state);
    // The window a message of the address book shows over, if any.
    QWidget* FrontWindow() const;
    void SlotLost();

    class ProblemReporter;
    std::unique_ptr<seams::SettingsStore> fSettings;
    std::unique_ptr<ProblemReporter> fReporter;
    std::unique_ptr<CAddressBookDB> fDB;
    std::unique_ptr<NNewAddrBook> fBook;
    std::unique_ptr<AddressBookWindow> fWindow;
    FrontSlot fFrontSlot;
    std::function<std::vector<SFavoriteMenuItem>()> fFavoritesMenu;
    std::function<void(AddressBookView& view)> fShownInTab;
    IABTabSlot* fSlot = nullptr;        // the place it shows in now
    IABTabSlot* fWantedSlot = nullptr;  // the place asked for while it opens
};
