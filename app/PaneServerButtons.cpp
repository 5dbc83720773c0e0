/*
 * Puts two tool buttons beside a pane's back and forward buttons and refills their menus whenever
 * they open, so the entries follow what the pane shows at that moment. Most paths first ask
 * window::LocationOf(fPane) whether the pane shows local folders or a server, and branch on the
 * answer. Menu actions hold copies of their path or entry, because the lists they were built from
 * are gone by the time one is chosen. New favourites, from the menu or from a drop, pass through
 * AskName, which returns at once and stores the favourite from a callback when its sheet is
 * accepted.
 */
#include "app/PaneServerButtons.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QMimeData>
#include <QPixmap>
#include <QToolButton>

#include <filesystem>

#include "addressbook/ui/ABIconImages.h"
#include "addressbook/ui/NFavorEntry.h"
#include "addressbook/window/NFavorites.h"
#include "addressbook/window/NNewAddrBook.h"
#include "addressbook/window/ServerMenus.h"
#include "app/DocumentPanes.h"
#include "app/DocumentWindow.h"
#include "app/NDocument.h"
#include "app/PaneCommands.h"
#include "browser/NFileBrowser.h"
#include "browser/NSideBar.h"
#include "browser/PathFacts.h"
#include "core/MacFS.h"
#include "core/XFileInfo.h"
#include "browser/ui/BackFwdButtons.h"
#include "browser/NFileBrowserRow.h"
#include "browser/PasteboardFormats.h"
#include "core/XString.h"
#include "engine/FtpClient.h"
#include "seams/Strings.h"
#include "services/NPrefs.h"
#include "services/ui/NQuestion.h"
#include "window/ClientFacts.h"
#include "window/PaneDrops.h"
#include "window/PaneNavigation.h"
#include "window/PaneLocation.h"

namespace {

constexpr int kMenuIconSize = 16;
constexpr int kServerIconSize = 18;
// The favourites menu's two commands.
constexpr int kAddFavorTag = 1;
constexpr int kArrangeFavorsTag = 2;
// The mounted volumes and the places follow the favourites with tags from here.
constexpr int kVolumeTagBase = 900;
// Volume i carries 900 + i, so the two ranges stay apart for up to 100 volumes.
constexpr int kPlaceTagBase = 1000;
constexpr const char* kVolumeIcon = "drive-harddisk";
// How the address book's menu connects.
constexpr int kConnectFromAddressBook = 2;
constexpr unsigned kWarningButtons = 1;

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Gives the proposed name for a favourite: "/home/me/Music/" loses its trailing slash and yields
// "Music". The loop stops at one character, so "/" survives trimming.
std::string LastComponent(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const std::size_t slash = trimmed.find_last_of('/');
    const std::string last = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    // For "/" the part after the slash is empty, so the root is named "/" instead of getting no
    // name.
    return last.empty() ? trimmed : last;
}

// A place's own (or cached) icon, else its theme icon, else a folder.
QIcon PlaceIcon(const SSideBarEntry& place) {
    QPixmap own;
    // Bytes that cannot be decoded as an image fall through to the theme icon, just like missing
    // ones.
    if (!place.iconData.empty() &&
        own.loadFromData(reinterpret_cast<const uchar*>(place.iconData.data()), uint(place.iconData.size())))
        return QIcon(own);
    const QIcon themed = QIcon::fromTheme(Q(place.themeIcon));
    return themed.isNull() ? ABIcon(QStringLiteral("folder")) : themed;
}

}  // namespace

// The window is the QObject parent and so deletes this object. The buttons start without a parent
// and get one from the layout at the end of the constructor.
PaneServerButtons::PaneServerButtons(DocumentWindow& window, browser::NFileBrowser& pane, bool left, Services services)
    : QObject(&window), fWindow(window), fPane(pane), fLeft(left), fServices(std::move(services)) {
    const QString side = left ? QStringLiteral("Left") : QStringLiteral("Right");
    auto makeButton = [&](const char* name, const char* icon, const char* tip) {
        auto* button = new QToolButton;
        // The side is part of the object name, as in "serverButtonLeft", so the buttons of the two
        // sides can be told apart by name.
        button->setObjectName(QString::fromLatin1(name) + side);
        button->setIcon(ABIcon(QString::fromLatin1(icon)));
        button->setToolTip(fServices.strings.Localized(tip));
        button->setPopupMode(QToolButton::InstantPopup);
        button->setAutoRaise(true);
        // setMenu does not take ownership, so the button is made the menu's parent and deletes it.
        auto* menu = new QMenu(button);
        button->setMenu(menu);
        return button;
    };
    fServerButton = makeButton("serverButton", "toolAB", "ServerButtonTip");
    fFavoritesButton = makeButton("favoritesButton", "favourites", "FavorButtonTip");
    // Passing this as the context object ends the connection when this object dies, so the lambda
    // cannot run on a dead one.
    connect(fServerButton->menu(), &QMenu::aboutToShow, this, [this] { FillServerMenu(*fServerButton->menu()); });
    connect(fFavoritesButton->menu(), &QMenu::aboutToShow, this, [this] {
        // What the menu shows is asked again behind it; it shows what was found last meanwhile.
        fServices.facts.Refresh();
        FillFavoritesMenu(*fFavoritesButton->menu());
    });
    // The menu, open or not, follows what the workers found since it was filled.
    connect(&fServices.facts, &browser::PathFacts::changed, this,
            [this] { FillFavoritesMenu(*fFavoritesButton->menu()); });
    // A right click gives the two commands alone, under the button.
    fFavoritesButton->setContextMenuPolicy(Qt::CustomContextMenu);
    // A menu of its own: the button's own menu is refilled whenever the facts change, which would
    // bring the favourites back into a menu meant for the commands alone.
    fFavorMenu = new QMenu(fFavoritesButton);
    fFavorMenu->setObjectName(QStringLiteral("favorCommandsMenu"));
    connect(fFavoritesButton, &QToolButton::customContextMenuRequested, this, [this] {
        const window::PaneLocation place = window::LocationOf(fPane);
        // A pane showing neither local folders nor a server has nothing to add or arrange, so no
        // menu opens.
        if (!place.showsLocalFolders && !place.onServer) return;
        fFavorMenu->clear();
        AddFavorCommands(*fFavorMenu);
        // popup returns at once, unlike exec. The actions live in the member menu until the next
        // right click clears it.
        fFavorMenu->popup(fFavoritesButton->mapToGlobal(QPoint(1, fFavoritesButton->height())));
    });
    fFavoritesButton->setAcceptDrops(true);
    // The drops are handled in eventFilter, which spares a QToolButton subclass. Both calls are
    // needed: without setAcceptDrops no drag events would reach the button or the filter.
    fFavoritesButton->installEventFilter(this);
    // Beside the pane's back and forward buttons.
    browser::BackFwdButtons* row = window.Panes().Commands().ButtonsOf(pane);
    // A pane without a button row of its own uses the row of its side.
    if (!row) row = left ? window.Panes().Commands().LeftButtons() : window.Panes().Commands().RightButtons();
    auto* layout = qobject_cast<QHBoxLayout*>(row->layout());
    if (!layout) layout = new QHBoxLayout(row);
    // Adding a button to the row's layout also makes the row its parent, so the buttons live as
    // long as the row.
    layout->addWidget(fServerButton);
    layout->addWidget(fFavoritesButton);
}

PaneServerButtons::~PaneServerButtons() = default;

// ---- The address book's menu

void PaneServerButtons::FillServerMenu(QMenu& menu) {
    menu.clear();
    CAddressBookDB& db = fServices.book.DB();
    const SServerMenu shape = AddressBookMenu(db, fLeft, fServices.strings.Localized("ABook").toStdString());
    menu.setTitle(Q(shape.title));
    // Shared by the top level and the group submenus. It captures nothing but this, so the submenu
    // lambdas can keep a copy after this method returns. The action likewise copies the entry,
    // since shape is a local.
    const auto addServer = [this](QMenu& into, const SServerMenuEntry& entry) {
        QAction* action = into.addAction(ABIcon(Q(entry.icon)).pixmap(kServerIconSize, kServerIconSize), Q(entry.title));
        connect(action, &QAction::triggered, this,
                [this, entry] { ChooseServer(*entry.server, entry.groupSortIndex); });
    };
    for (const SServerMenuEntry& entry : shape.entries) {
        switch (entry.kind) {
            case SServerMenuEntry::EKind::kFixed: {
                QAction* action = menu.addAction(ABIcon(Q(entry.icon)).pixmap(kMenuIconSize, kMenuIconSize), Q(entry.title));
                action->setData(entry.tag);
                connect(action, &QAction::triggered, this, [this] { fServices.showAddressBook(fPane); });
                break;
            }
            case SServerMenuEntry::EKind::kSeparator: menu.addSeparator(); break;
            case SServerMenuEntry::EKind::kGroup: {
                QMenu* group = menu.addMenu(ABIcon(Q(entry.icon)), Q(entry.title));
                group->setTitle(Q(entry.title));
                // Copied out of the entry, which is destroyed with shape long before the user
                // opens the group. The id is looked up again in the address book at that time.
                const ABObjectID id = *entry.group;
                // A group's servers are read when it opens.
                connect(group, &QMenu::aboutToShow, this, [this, group, id, addServer] {
                    group->clear();
                    for (const SServerMenuEntry& server : GroupServerEntries(fServices.book.DB(), id))
                        addServer(*group, server);
                });
                break;
            }
            case SServerMenuEntry::EKind::kServer: addServer(menu, entry); break;
        }
    }
}

// The special rows are sorted out first: a local favourite is a path and a Bonjour row an address,
// and neither goes through RecordOfEntry. What remains is turned into a connection record and
// connects in a new tab or in this pane.
void PaneServerButtons::ChooseServer(const SServerRow& row, std::int64_t groupSortIndex) {
    const SServerAttributes& server = row.node.Attributes();
    if (server.protocol == kProtocolLocalFavorite) {
        // In a pane that shows a server, a local favourite does nothing.
        if (window::LocationOf(fPane).showsLocalFolders) OpenLocalFavorite(server.address.value_or(""));
        return;
    }
    if (groupSortIndex == kGroupBonjour) {
        fServices.quickConnect(Q(server.address.value_or("")));
        return;
    }
    SServerConversion conversion = RecordOfEntry(fServices.book.DB(), row);
    // A pane busy with a local copy or zip is refused in the same way as a record that cannot
    // connect. This comes before the Ctrl test, so it holds for new tabs too.
    if (!conversion.CanConnect() || fPane.LocalCopyInProgress() || fPane.LocalZipInProgress()) {
        QApplication::beep();
        return;
    }
    // Ctrl held: the server opens in a new tab of this side.
    if (QGuiApplication::keyboardModifiers() & Qt::ControlModifier) {
        fWindow.ConnectInNewTab(conversion.record, kConnectFromAddressBook, fLeft);
        return;
    }
    // The answer may come after the user has closed the window or the pane. The callback therefore
    // holds guarded pointers, which turn null on deletion, and copies of the side and the record
    // instead of this.
    QPointer<DocumentWindow> window(&fWindow);
    QPointer<browser::NFileBrowser> pane(&fPane);
    const bool left = fLeft;
    fWindow.ConnectOrAskFirst(fPane, conversion.record, [window, pane, left, record = conversion.record](bool newTab) {
        if (!window || !pane) return;
        if (newTab) return window->ConnectInNewTab(record, kConnectFromAddressBook, left);
        // Set before connecting, so that the folder to open is known by the time the login is
        // done.
        pane->SetChangeDirAfterLogin(Q(record.remote.ToUTF8()));
        window->Document().ConnectFtpClient(pane, record, kConnectFromAddressBook);
    });
}

// ---- The favourites menu

void PaneServerButtons::AddFavorItems(QMenu& menu, const std::vector<SFavorItem>& items, bool remote) {
    for (const SFavorItem& item : items) {
        const QString icon = item.folder ? QStringLiteral("folder") : QStringLiteral("file");
        QAction* action = menu.addAction(ABIcon(icon).pixmap(kMenuIconSize, kMenuIconSize), Q(item.title));
        action->setToolTip(Q(item.toolTip));
        // The title is for display; this string is what the openers take.
        action->setData(Q(item.represented));
        connect(action, &QAction::triggered, this, [this, remote, represented = item.represented] {
            if (remote) OpenRemoteFavorite(represented);
            else OpenLocalFavorite(represented);
        });
    }
}

// Rebuilds the menu in sections: favourites, volumes and places for a local pane, each behind its
// own preference, or the server's favourites for a remote one. The two commands come last. It also
// runs when the facts change while the menu is open, so it must not rely on a fresh menu.
void PaneServerButtons::FillFavoritesMenu(QMenu& menu) {
    menu.clear();
    // Before any preferences are loaded, the factory ones decide which sections appear.
    const NPrefs& prefs = gPrefs ? *gPrefs : NPrefs::Factory();
    if (window::LocationOf(fPane).showsLocalFolders) {
        menu.setTitle(fLeft ? QStringLiteral("FVL") : QStringLiteral("FVR"));
        if (prefs.KwelFavor()) AddFavorItems(menu, LocalFavorItems(), false);
        if (prefs.SideBarDisc()) AddVolumes(menu);
        if (prefs.SideBarFavor()) {
            const auto places = fServices.places();
            // The line is drawn only between two filled sections. With favourites and volumes
            // switched off the places come first, without a line above them.
            if (!places.empty() && !menu.isEmpty()) menu.addSeparator();
            int tag = kPlaceTagBase;
            for (const SSideBarEntry& place : places) {
                QAction* action = menu.addAction(PlaceIcon(place), Q(place.name));
                action->setToolTip(Q(place.path));
                action->setData(tag++);
                connect(action, &QAction::triggered, this, [this, path = place.path] { OpenLocalFavorite(path); });
            }
        }
    } else if (window::LocationOf(fPane).onServer) {
        menu.setTitle(fLeft ? QStringLiteral("FVReL") : QStringLiteral("FVReR"));
        // Without a result the menu holds just the two commands. A server pane does not get the
        // volumes and places, which are local paths.
        if (const auto items = favorites::RemoteFavorItems(fServices.book.DB(), fPane.ConnectInfo(), false))
            AddFavorItems(menu, *items, true);
    } else {
        return;  // a pane that shows nothing has no favourites
    }
    if (!menu.isEmpty()) menu.addSeparator();
    AddFavorCommands(menu);
}

// Used by the button's menu and by the right-click menu. Whether a command is enabled is worked
// out here once, so a menu must be refilled before it is shown or it would reflect an earlier
// state of the pane.
void PaneServerButtons::AddFavorCommands(QMenu& menu) {
    QAction* add = menu.addAction(fServices.strings.Localized("FavorAdd"), this, [this] { AddFavorFolder(); });
    add->setObjectName(QStringLiteral("addFavorAction"));
    add->setData(kAddFavorTag);
    add->setEnabled(CanAddFavorFolder());
    QAction* arrange = menu.addAction(fServices.strings.Localized("FavorArrange"), this, [this] { ArrangeFavors(); });
    arrange->setObjectName(QStringLiteral("arrangeFavorsAction"));
    arrange->setData(kArrangeFavorsTag);
    arrange->setEnabled(CanArrangeFavors());
}

std::vector<SFavorItem> PaneServerButtons::LocalFavorItems() const {
    // A favourite no worker has answered for yet stands as a folder that is there.
    browser::PathFacts& facts = fServices.facts;
    return favorites::LocalFavorItems(
        fServices.settings,
        [&facts](const std::string& path) {
            const std::optional<browser::SPathFacts> known = facts.Known(path);
            return !known || known->exists;
        },
        [&facts](const std::string& path) {
            const std::optional<browser::SPathFacts> known = facts.Known(path);
            return !known || known->folder;
        });
}

// Reads the volumes already found and adds nothing, not even a separator, when there are none.
void PaneServerButtons::AddVolumes(QMenu& menu) {
    const std::vector<browser::SVolumeFacts>& volumes = fServices.facts.Volumes();
    if (volumes.empty()) return;
    if (!menu.isEmpty()) menu.addSeparator();
    for (std::size_t i = 0; i < volumes.size(); ++i) {
        QAction* action = menu.addAction(PlaceIcon({"", "", kVolumeIcon, ""}), Q(volumes[i].title));
        action->setToolTip(Q(volumes[i].path));
        // The third volume, for example, gets 902.
        action->setData(kVolumeTagBase + int(i));
        // The path is copied, as the action outlives the reference into the facts.
        connect(action, &QAction::triggered, this, [this, path = volumes[i].path] { OpenLocalFavorite(path); });
    }
}

// The list of volumes is shown by a local pane but is not itself a folder, so it cannot become a
// favourite. For a server the pane decides.
bool PaneServerButtons::CanAddFavorFolder() const {
    const window::PaneLocation place = window::LocationOf(fPane);
    if (place.onServer) return fPane.FavorEnabled();
    return place.showsLocalFolders && place.kind != window::ELocationKind::kVolumes;
}

bool PaneServerButtons::CanArrangeFavors() const {
    const window::PaneLocation place = window::LocationOf(fPane);
    if (place.onServer) return true;
    // Locally there must be at least one stored favourite to arrange.
    return place.showsLocalFolders && !favorites::GetLocalFavorArray(fServices.settings).empty();
}

void PaneServerButtons::AddFavorFolder() {
    const window::PaneLocation place = window::LocationOf(fPane);
    if (place.showsLocalFolders) AddLocalFavor(fPane.CurrentLocalFolder());
    else if (place.onServer) AddRemoteFavor(fPane.RemotePath().toStdString(), favorites::kFolderFlag);
}

// Looks up what to select before showing the address book, so a failed lookup leaves the pane as
// it was instead of covering it for nothing.
void PaneServerButtons::ArrangeFavors() {
    NNewAddrBook& book = fServices.book;
    if (window::LocationOf(fPane).onServer) {
        // A server connected without an entry in the address book has no place for favourites, so
        // the command ends here.
        const auto server = favorites::ServerOfRecord(book.DB(), fPane.ConnectInfo());
        if (!server) return;
        fServices.showAddressBook(fPane);
        book.ShowRemoteFavoritesFor(*server);
        return;
    }
    const auto group = book.DB().GetEntryFromTable(kGroupLocalFavorites);
    // Two steps can fail: the group may be missing from the table, or have no row in the group
    // list.
    const auto row = group ? book.Groups().RowOf(*group) : std::nullopt;
    if (!row) return;
    fServices.showAddressBook(fPane);
    book.SelectGroups({*row});
}

// Checks everything that can be told without a name first, so the user is not asked to name
// something that would be refused. The favourite is stored later, in the callback, so true does
// not mean it was kept.
bool PaneServerButtons::AddLocalFavor(const std::string& path) {
    if (path.empty()) return false;
    if (favorites::LocalFavorExists(fServices.settings, path)) {
        NQuestion::ShowSheetFromRes("DblFavor", nullptr, kWarningButtons, 0, &fWindow);
        return false;
    }
    // Decoded for display in the sheets. What is compared and stored is the path as it came in.
    const QString shown = QFile::decodeName(path.c_str());
    if (!favorites::LocalFavorStorable(path)) {
        NQuestion::ShowSheetFromRes("FavorNotText", &shown, kWarningButtons, 0, &fWindow);
        return false;
    }
    AskName(Q(LastComponent(path)), shown, [this, path, shown](const std::string& name) {
        // Storing can still fail after the name was accepted, and then the user is told which path
        // was lost.
        if (!favorites::AddLocalFavor(fServices.settings, path, name))
            NQuestion::ShowSheetFromRes("FavorNotKept", &shown, kWarningButtons, 0, &fWindow);
    });
    return true;
}

// The flags are turned into a type before the sheet opens. Unlike the local case there is no
// warning sheet: a favourite that cannot be stored just beeps.
void PaneServerButtons::AddRemoteFavor(const std::string& path, unsigned flags) {
    if (path.empty()) return;
    const std::string type = favorites::TypeForFlags(flags);
    AskName(Q(LastComponent(path)), Q(path), [this, path, type](const std::string& name) {
        if (!favorites::AddRemoteFavor(fServices.book, fPane.ConnectInfo(), path, name, type)) QApplication::beep();
    });
}

// Opens the name sheet and returns without waiting. The callback runs once, and only when the
// sheet was accepted with a name that is not empty; cancelling drops it silently.
void PaneServerButtons::AskName(const QString& name, const QString& shown,
                                std::function<void(const std::string& name)> then) {
    auto* sheet = new NFavorEntry(fServices.strings, &fWindow);
    // The sheet deletes itself after closing. Qt defers that deletion, so the finished handler can
    // still read the name from it.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->SetEdit(name, shown);
    connect(sheet, &QDialog::finished, this, [sheet, then = std::move(then)](int result) {
        if (result == QDialog::Accepted && !sheet->Name().isEmpty()) then(sheet->Name().toStdString());
    });
    sheet->open();
}

// ---- Opening a favourite

void PaneServerButtons::OpenLocalFavorite(const std::string& path) {
    // The pane may have gone to a server since the menu was filled.
    if (!window::LocationOf(fPane).showsLocalFolders) return;
    // Asked when the menu opened; a path still unanswered opens as a folder, on a worker like any other.
    const std::optional<browser::SPathFacts> known = fServices.facts.Known(path);
    // Known to be gone: nothing happens, rather than an attempt to open a missing folder.
    if (known && !known->exists) return;
    if (!known || known->folder) {
        fWindow.Panes().Commands().Navigation().OpenFolder(&fPane, Q(path));
        return;
    }
    // A file: its folder, with the file chosen.
    const std::filesystem::path file(path);
    // "/home/me/notes.txt" opens "/home/me" and selects "notes.txt".
    fPane.ShowLocalFolderAsync(plat::FSSpec{1, file.parent_path().string()}, Q(file.filename().string()));
}

// Splits the stored string into a folder and the name to select there. A string that cannot be
// split, or a pane no longer on a server, is ignored.
void PaneServerButtons::OpenRemoteFavorite(const std::string& represented) {
    const auto target = favorites::RemoteTarget(represented);
    if (!target || !window::LocationOf(fPane).onServer) return;
    // The listing chooses ".." in a folder, a file in its folder.
    fPane.SetSelectRemoteOn(Q(target->select));
    fWindow.Panes().Commands().Navigation().OpenFolder(&fPane, Q(target->folder));
}

// ---- Drops on the favourites button

std::optional<PaneServerButtons::SPromised> PaneServerButtons::PromisedPath(const QDropEvent& event) const {
    // Only one row dragged out of this very pane while it shows a server of the address book.
    const QMimeData* data = event.mimeData();
    // The drag data only marks the drag as a row promise. The row itself is read from the pane's
    // selection below, which is why the drag must come from this pane.
    if (!data || !data->hasFormat(QLatin1String(browser::pasteboard::kPromiseDraggingType))) return std::nullopt;
    if (fWindow.Panes().Commands().Drops().DragSource() != &fPane || !window::LocationOf(fPane).onServer ||
        !fPane.Ftp())
        return std::nullopt;
    // Only a server with an entry in the address book can hold favourites.
    if (!favorites::ServerOfRecord(fServices.book.DB(), fPane.ConnectInfo())) return std::nullopt;
    std::vector<const browser::NFileBrowserRow*> rows;
    for (const browser::NFileBrowserRow* row : fPane.SelectedRows())
        if (row && !row->IsUpRow() && row->iItemID) rows.push_back(row);
    // Up rows and rows without an item were left out above, so ".." selected together with one
    // file still counts as one row.
    if (rows.size() != 1) return std::nullopt;
    const unsigned flags = rows.front()->iItemID->attributes;
    XString path(fPane.RemotePath().toStdString().c_str());
    // The last argument is true for a file, that is, for a row whose folder flag is not set.
    path.AppendRemotePathComponent(rows.front()->RelativePath().toStdString().c_str(), window::ClientFactsOf(fPane).pathType,
                                   !(flags & favorites::kFolderFlag));
    return SPromised{path.str(), flags};
}

// Takes over drag enter and drop on the favourites button by returning true, even when refusing
// them, so the button does not see them. Other events pass through untouched.
bool PaneServerButtons::eventFilter(QObject* watched, QEvent* event) {
    if (watched != fFavoritesButton) return false;
    // Gives a path for exactly one local file. Two files, or a web address, give an empty path,
    // which the callers treat as a refusal.
    const auto droppedPath = [](const QMimeData* data) -> std::string {
        if (!data || !data->hasUrls() || data->urls().size() != 1 || !data->urls().front().isLocalFile()) return {};
        return data->urls().front().toLocalFile().toStdString();
    };
    if (event->type() == QEvent::DragEnter) {
        auto* enter = static_cast<QDragEnterEvent*>(event);
        // A file name is taken by a local pane, a row of its own server by a remote one.
        if ((window::LocationOf(fPane).showsLocalFolders && !droppedPath(enter->mimeData()).empty()) || PromisedPath(*enter)) {
            // Copy is forced so that the drag's source does not take the drop for a move and
            // remove its item.
            enter->setDropAction(Qt::CopyAction);
            enter->accept();
        } else {
            enter->ignore();
        }
        return true;
    }
    if (event->type() == QEvent::Drop) {
        auto* drop = static_cast<QDropEvent*>(event);
        // Worked out anew, as nothing is kept from the drag enter and the pane may have changed
        // since.
        if (const std::optional<SPromised> promised = PromisedPath(*drop)) {
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            AddRemoteFavor(promised->path, promised->flags);
            return true;
        }
        const std::string path = droppedPath(drop->mimeData());
        if (!window::LocationOf(fPane).showsLocalFolders || path.empty()) {
            drop->ignore();
            return true;
        }
        drop->setDropAction(Qt::CopyAction);
        // Accepted before the path is checked: a duplicate ends the drag normally and then shows
        // its warning.
        drop->accept();
        AddLocalFavor(path);
        return true;
    }
    return false;
}
