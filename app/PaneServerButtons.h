// A pane's two menu buttons: the address book's servers (one group: its
// servers; more: the groups, each opening into its servers) and the
// favourites (a local pane: the local favourites, the mounted volumes and
// the user's places; a remote one: the server's favourite paths), each with
// "Add to Favourites" and "Arrange Favourites". Choosing a server connects this pane, choosing a
// favourite opens it here; a file dropped on the favourites button of a
// local pane becomes a favourite, and so does a row of a server's pane
// dragged onto its own pane's button.
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class DocumentWindow;
class NNewAddrBook;
class QDropEvent;
class QMenu;
class QToolButton;
namespace browser {
class NFileBrowser;
class PathFacts;
}  // namespace browser
namespace seams {
class SettingsStore;
class Strings;
}  // namespace seams
struct SFavorItem;
struct SSideBarEntry;
struct SServerRow;

class PaneServerButtons final : public QObject {
    Q_OBJECT
public:
    // All required.
    struct Services {
        NNewAddrBook& book;
        seams::SettingsStore& settings;
        const seams::Strings& strings;
        // The address book shows in this pane's tab.
        std::function<void(browser::NFileBrowser& pane)> showAddressBook;
        std::function<void(const QString& address)> quickConnect;
        // The user's places for a local pane's favourites.
        std::function<std::vector<SSideBarEntry>()> places;
        // What is known of the local favourites and the volumes, never asked of the disk here.
        browser::PathFacts& facts;
    };
    PaneServerButtons(DocumentWindow& window, browser::NFileBrowser& pane, bool left, Services services);
    ~PaneServerButtons() override;

    QToolButton* ServerButton() const { return fServerButton; }
    QToolButton* FavoritesButton() const { return fFavoritesButton; }
    // The menus as the buttons show them now (rebuilt on every call).
    void FillServerMenu(QMenu& menu);
    void FillFavoritesMenu(QMenu& menu);

    // A server of the address book chosen for this pane: connected; a local
    // favourite is shown, a Bonjour host opens quick connect.
    void ChooseServer(const SServerRow& row, std::int64_t groupSortIndex);

    // The favourites button's two commands.
    bool CanAddFavorFolder() const;
    void AddFavorFolder();
    bool CanArrangeFavors() const;
    void ArrangeFavors();
    // A local item becomes a favourite after the name sheet; a path already
    // there is refused with a warning. True when the sheet was shown.
    bool AddLocalFavor(const std::string& path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A server row dragged onto the favourites button: its full path and entry flags.
    struct SPromised {
        std::string path;
        unsigned flags = 0;
    };
    std::optional<SPromised> PromisedPath(const QDropEvent& event) const;
    void AddRemoteFavor(const std::string& path, unsigned flags);
    void AskName(const QString& name, const QString& shown, std::function<void(const std::string& name)> then);
    void OpenLocalFavorite(const std::string& path);
    void OpenRemoteFavorite(const std::string& represented);
    void AddFavorItems(QMenu& menu, const std::vector<SFavorItem>& items, bool remote);
    std::vector<SFavorItem> LocalFavorItems() const;
    void AddVolumes(QMenu& menu);
    void AddFavorCommands(QMenu& menu);

    DocumentWindow& fWindow;
    browser::NFileBrowser& fPane;
    bool fLeft;
    Services fServices;
    QToolButton* fServerButton = nullptr;
    QToolButton* fFavoritesButton = nullptr;
    QMenu* fFavorMenu = nullptr;
};
