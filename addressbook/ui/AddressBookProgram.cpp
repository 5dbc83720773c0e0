/*
 * Builds the address book's store, controller and window, and moves the one view between a
 * document pane and that window. The controller's open state decides the place: a show call notes
 * the wanted slot and asks the controller to open, and the state signal reaches Follow, which puts
 * the view there. Store problems wait in a reporter until ApplicationDidStart. At quit, pending
 * edits go to the book before the store is written.
 */
#include "addressbook/ui/AddressBookProgram.h"

#include <QMessageBox>
#include <QPushButton>

#include <cstdio>
#include <filesystem>
#include <utility>
#include <vector>

#include "addressbook/AddressBookDB.h"
#include "addressbook/AvahiServiceDiscovery.h"
#include "addressbook/ui/ABTabSlot.h"
#include "addressbook/ui/AddressBookView.h"
#include "addressbook/window/NNewAddrBook.h"
#include "addressbook/window/OlderBookmarks.h"
#include "seams/Strings.h"
#include "seams/UStringQt.h"
#include "seams/UserDefaultsSettings.h"
#include "services/NPrefs.h"
#include "services/ui/DesktopOwnerDialog.h"

namespace {

constexpr const char* kQuitUnsavedKey = "MsgABQuitUnsaved";

// The bookmarks and favourites of earlier versions join the address book
// once; what could not be taken is told in the log and the files stay as they are.
void ConvertOlderBookmarks(CAddressBookDB& db, seams::SettingsStore& settings, const std::string& storePath) {
    const std::string folder = std::filesystem::path(storePath).parent_path().string();
    // The user's preferences folder: the desktop's configuration folder.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // A variable that is set but empty counts as unset. With only HOME=/home/u the result is
    // /home/u/.config; with neither variable an empty path is passed on.
    const std::string preferences = config && *config ? std::string(config)
                                    : home && *home   ? std::string(home) + "/.config"
                                                      : std::string();
    const olderbookmarks::SConversion done = olderbookmarks::ConvertFrom650(db, settings, folder, preferences);
    for (const std::string& problem : done.problems) std::fprintf(stderr, "Ostrel: %s\n", problem.c_str());
    if (done.servers > 0)
        std::fprintf(stderr, "Ostrel: %d older bookmarks with %d favourites joined \"My Servers\".\n", done.servers,
                     done.paths);
}

// open() returns at once, so the caller goes on before the user answers; the box lives on the heap
// and deletes itself when closed.
void Alert(QWidget* parent, const QString& text) {
    auto* box = new QMessageBox(QMessageBox::Warning, QString(), text, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

}  // namespace

// Problems of the store, on screen: those found at start wait until the
// program's first windows show, so that they come up over them.
class AddressBookProgram::ProblemReporter final : public IAddressBookObserver {
public:
    explicit ProblemReporter(std::function<QWidget*()> over) : fOver(std::move(over)) {}

    // The text is queued even after the start, so early and late problems take the same path to
    // the screen.
    void StoreProblem(const std::string& text) override {
        fWaiting.push_back(QString::fromStdString(text));
        if (fStarted) ShowWaiting();
    }
    void Started() {
        fStarted = true;
        ShowWaiting();
    }

private:
    void ShowWaiting() {
        // The exchange empties the list before the first box opens, so no text shows twice and one
        // reported meanwhile lands in the fresh list.
        for (const QString& text : std::exchange(fWaiting, {})) {
            auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Ostrel"), text, QMessageBox::Ok, fOver());
            box->setObjectName(QStringLiteral("addressBookProblem"));
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->open();
        }
    }

    // Asked anew for each box, because the front window is not known when the reporter is made.
    std::function<QWidget*()> fOver;
    std::vector<QString> fWaiting;
    bool fStarted = false;
};

AddressBookProgram::AddressBookProgram(plat::UserDefaults& defaults, seams::Scheduler& scheduler,
                                       MakeConnection makeConnection, FrontSlot frontSlot, Authorizer authorizer,
                                       WindowsTold windowsTold)
    : fSettings(std::make_unique<seams::UserDefaultsSettings>(&defaults)),
      fReporter(std::make_unique<ProblemReporter>([this] { return FrontWindow(); })),
      fFrontSlot(std::move(frontSlot)) {
    SAddressBookServices services;
    services.makeDiscovery = [] { return std::make_unique<AvahiServiceDiscovery>(); };
    // Reads fFavoritesMenu at each call, so a menu set after construction is still found; until
    // then the list is empty.
    services.favoritesMenu = [this] { return fFavoritesMenu ? fFavoritesMenu() : std::vector<SFavoriteMenuItem>{}; };
    // The store keeps reporting through this plain pointer; fReporter is declared before fDB and
    // so is destroyed after it.
    fDB = std::make_unique<CAddressBookDB>(services, fReporter.get());
    const std::string storePath = CBookmarksStore::DefaultPath();
    std::error_code ignored;  // a store that cannot be checked counts as new
    // Asked before OpenStore, so that the answer tells what was on disk before this start touched
    // the store.
    const bool storeExisted = std::filesystem::exists(storePath, ignored);
    fDB->OpenStore(storePath);
    fDB->PrepareDB();
    if (olderbookmarks::ShouldConvert(*fSettings, storeExisted)) ConvertOlderBookmarks(*fDB, *fSettings, storePath);

    const seams::Strings& strings = seams::DefaultStrings();
    NNewAddrBook::Services book{*fDB, *fSettings, scheduler, strings};
    book.makeConnection = std::move(makeConnection);
    // The answer comes later, through `then`: true only when the remove button was clicked, false
    // for the cancel button or a box dismissed another way.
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
    // The anonymous-login sheet starts with the preference and keeps what was typed.
    book.anonymousPassword = [] { return seams::ToQString((gPrefs ? *gPrefs : NPrefs::Factory()).AnonPass()); };
    // Text that does not convert is stored as an empty password; without gPrefs nothing is stored.
    book.setAnonymousPassword = [](const QString& text) {
        if (gPrefs) (void)gPrefs->SetAnonPass(plat::UString::FromUTF8(text.toStdString()).value_or(plat::UString()));
    };
    book.serversMoved = [told = windowsTold.serverMoved](const std::vector<ABObjectID>& moved,
                                                         const std::vector<std::string>& formerURIs) {
        if (!told) return;
        // The two lists are paired by index and the loop stops at the shorter: three moved servers
        // with two former URIs give two calls.
        for (std::size_t i = 0; i < moved.size() && i < formerURIs.size(); ++i) told(formerURIs[i], moved[i].URI());
    };
    book.serverRemoving = [told = windowsTold.serverRemoving](const ABObjectID& server) {
        if (told) told(server.URI());
    };
    // The stored password shows in words only to the desktop's owner: by
    // default the logged-in user types their login password, which PAM checks.
    book.isUserAuthorized = authorizer ? std::move(authorizer)
                                       : Authorizer([this] { return IsUserAuthorized(fWindow->View()->window()); });
    fBook = std::make_unique<NNewAddrBook>(std::move(book));
    // The callbacks above read fWindow when they run, not when they are made, which lets the
    // window be built after the book it needs.
    fWindow = std::make_unique<AddressBookWindow>(*fBook, strings);
    fWindow->SetMainWindowExists([this] { return fFrontSlot && fFrontSlot(); });
    // With fWindow as the context object, the connection ends with the window, so Follow is not
    // called on a window already destroyed.
    QObject::connect(fBook.get(), &NNewAddrBook::openStateChanged, fWindow.get(), [this](int state) { Follow(state); });
}

// The slot gives its pane back first, then the window takes the view in again. The view is thus
// destroyed with fWindow, ahead of the book it refers to, and does not stay behind in a document
// window.
AddressBookProgram::~AddressBookProgram() {
    if (fSlot) std::exchange(fSlot, nullptr)->CloseAddressBook();
    if (fWindow) fWindow->AdoptView();
}

void AddressBookProgram::ShowAddrBook() {
    if (fBook->pNABOpenState() == kABInWindow) {
        // close() runs the window's closeEvent, which accepts pending edits and sets the closed
        // state.
        fWindow->close();
        return;
    }
    if (fBook->pNABOpenState() == kABInTab) {
        fBook->Close();
        return;
    }
    // Set only while ShowForTab runs, for Follow to pick up; cleared afterwards so that no pointer
    // to a slot outlives the request.
    fWantedSlot = fFrontSlot ? fFrontSlot() : nullptr;
    fBook->ShowForTab(fWantedSlot == nullptr);
    fWantedSlot = nullptr;
}

void AddressBookProgram::ShowInSlot(IABTabSlot* slot) {
    if (fBook->pNABOpenState() == kABInWindow) {
        fWindow->raise();
        fWindow->activateWindow();
        return;
    }
    if (fBook->pNABOpenState() == kABInTab && fSlot == slot) return;
    fWantedSlot = slot;
    fBook->ShowForTab(slot == nullptr);  // closes it in the tab it shows in first
    fWantedSlot = nullptr;
}

void AddressBookProgram::Follow(int state) {
    // The pane comes back before the view is placed elsewhere. fSlot is cleared before the call,
    // so the slot is told once.
    if (state != kABInTab && fSlot) std::exchange(fSlot, nullptr)->CloseAddressBook();
    switch (state) {
        case kABInTab: {
            IABTabSlot* slot = std::exchange(fWantedSlot, nullptr);
            // No slot was asked for when the state changed by another way, such as the view's
            // switch button; the front window's slot serves then.
            if (!slot && fFrontSlot) slot = fFrontSlot();
            if (!slot) {  // no pane to take it after all
                // Returns without placing the view: the changed state is expected to bring Follow
                // back with kABInWindow.
                fBook->setPNABOpenState(kABInWindow);
                return;
            }
            // hide() sends no close event, so moving to a tab neither accepts the edits nor marks
            // the book closed.
            fWindow->hide();
            fSlot = slot;
            fBook->SetTabPane(slot->Pane());
            slot->ShowAddressBook(fWindow->View(), [this] { SlotLost(); });
            if (fShownInTab) fShownInTab(*fWindow->View());
            break;
        }
        case kABInWindow:
            fWindow->AdoptView();
            fWindow->show();
            fWindow->raise();
            fWindow->activateWindow();
            break;
        default:
            fWindow->AdoptView();
            if (fWindow->isVisible()) fWindow->hide();
            break;
    }
}

void AddressBookProgram::SlotLost() {
    // Its window closed under it: the edits are kept and the book closes.
    fSlot = nullptr;
    // fSlot is already null, so a Follow run from Close cannot call into the slot that went away.
    fWindow->AdoptView();
    fBook->Close();
}

QWidget* AddressBookProgram::FrontWindow() const {
    // The cast finds a widget only if the slot's object is one itself. Otherwise the book's own
    // window serves when visible, or else null, and the message has no parent.
    if (auto* slot = dynamic_cast<QWidget*>(fFrontSlot ? fFrontSlot() : nullptr)) return slot->window();
    return fWindow && fWindow->isVisible() ? fWindow.get() : nullptr;
}

void AddressBookProgram::ApplicationDidStart() { fReporter->Started(); }

bool AddressBookProgram::SaveAtQuit(const std::function<bool(const QString& text)>& quitAnyway) {
    // The open editor's edits are kept before the editor is put away and the store written.
    // `quitAnyway` is asked only when QuickSave fails.
    fBook->Editor().Keep();
    fBook->AnimateDown(false);
    if (fDB->QuickSave()) return true;
    return quitAnyway(seams::DefaultStrings().Localized(kQuitUnsavedKey));
}

void AddressBookProgram::Save() {
    fBook->AcceptChanges();
    fDB->Save();
}
