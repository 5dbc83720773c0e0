// The address book's controller over a real store in a private folder, with
// the fakes of the program's seams: entries, removal, drops, connecting,
// the open state and the server editor.
#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QMimeData>

#include <gtest/gtest.h>

#include <stdexcept>

#include "CoreApp.h"
#include "support/WaitFor.h"

#include "addressbook/TempHome.h"
#include "addressbook/window/NNewAddrBook.h"
#include "seams/FakeSettings.h"
#include "seams/FakeStrings.h"
#include "seams/ManualScheduler.h"

namespace {

using namespace std::chrono_literals;

// Runs NNewAddrBook on a CAddressBookDB whose store lies in a temporary home, and watches it
// through callbacks. The fixture's services either record what they are told in a member, or
// answer from a member that a test can change, such as confirm_, authorized_ or favorites_. A
// typical test adds servers straight through the store, selects a group and then a server, calls
// the controller, and compares the store, the table models and the recorded lists. Time is under
// control as well: a counter stamps the dates, and a manual scheduler holds delayed work until the
// test advances it.
struct Connection {
    std::optional<CServerInfo> record;
    std::string path;
    bool folder = false;
};

class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        SAddressBookServices dbServices;
        // Each reading is 10 later than the one before (1010, 1020 and so on), so no two dates are
        // equal and an order by date is definite.
        dbServices.now = [this] { return plat::Date{clock_ += 10}; };
        // Reads favorites_ at the time of the call, so a test fills the list first and selects the
        // group of local favourites afterwards.
        dbServices.favoritesMenu = [this] { return favorites_; };
        db_ = std::make_unique<CAddressBookDB>(dbServices);
        ASSERT_TRUE(db_->OpenStore());
        db_->PrepareDB();
        // The clock passed here is the manual scheduler for delayed work; clock_, with the
        // underscore, is the counter behind the dates.
        NNewAddrBook::Services services{*db_, settings_, clock, strings_};
        services.makeConnection = [this](const CServerInfo* record, const std::string& path, bool folder, DocumentPane*) {
            // A null record stands for a local path being opened. The record is copied, so a test
            // can look at it after the call has ended.
            connections_.push_back({record ? std::optional(*record) : std::nullopt, path, folder});
        };
        services.openQuickConnect = [this](const std::string& address) { quickConnects_.push_back(address); };
        services.serversMoved = [this](const std::vector<ABObjectID>& moved, const std::vector<std::string>& old) {
            // Adds up the servers moved over the whole test, while the two lists below keep only
            // the latest call.
            movedTold_ += old.size();
            oldURIs_ = old;
            movedIds_ = moved;
        };
        services.serverRemoving = [this](const ABObjectID& server) { removing_.push_back(server); };
        services.confirmRemove = [this](const SRemoveAlert& alert, std::function<void(bool)> then) {
            alerts_.push_back(alert);
            // Answers within the call, so a test can check the store as soon as RemoveServer
            // returns.
            then(confirm_);
        };
        services.alert = [this](const QString& text) { errors_.push_back(text); };
        // No file is looked at: a path exists when it begins with "/exists", so "/exists/docs"
        // does and "/gone" does not.
        services.pathExists = [](const std::string& path) { return path.rfind("/exists", 0) == 0; };
        services.isApplicationBundle = [](const std::string& path) { return path.ends_with(".app"); };
        services.isUserAuthorized = [this] { return authorized_; };
        services.anonymousPassword = [this] { return anonymous_; };
        services.setAnonymousPassword = [this](const QString& text) { anonymous_ = text; };
        services.reachability = [](const std::string& host, std::stop_token) { return host == "localhost"; };
        book_ = std::make_unique<NNewAddrBook>(services);
    }

    // Finds a group's row by its sort index, afresh on each call, since rows can shift when groups
    // are added. Both lookups are dereferenced unchecked, so the group must be in the store and in
    // the list.
    int GroupRow(std::int64_t sortIndex) { return *book_->Groups().RowOf(*db_->GetEntryFromTable(sortIndex)); }

    // Stores a server with user "me", password "secret" and one path, without going through the
    // controller. It saves at the end, so a later check of HasChanges tells only of what the
    // controller did.
    ABObjectID AddServer(const char* name, const char* address, std::int64_t group = kGroupMyServers) {
        const ABObjectID server = *db_->InsertNewServer(*db_->GetEntryFromTable(group));
        SServerAttributes s = *db_->Store().ReadServer(server);
        s.name = name;
        s.address = address;
        s.user = "me";
        s.SetPlainPassword("secret");
        // ReadServer gave a copy of the attributes, so the edits reach the store only through this
        // call.
        db_->Store().WriteServer(server, s);
        db_->InsertNewPath(server);
        db_->QuickSave();
        return server;
    }

    // The group has to come first: the servers table lists the selected group, and the server's
    // row can be looked up only once it is shown there.
    void SelectServer(const ABObjectID& server, std::int64_t group = kGroupMyServers) {
        book_->SelectGroups({GroupRow(group)});
        book_->SelectServers({*book_->Servers().RowOf(server)});
    }

    // The order of the members matters. home_ is made first and destroyed last, so the store stays
    // in the private folder all its life, and book_ comes after db_ and so is destroyed before the
    // database it works on.
    TempHome home_;
    double clock_ = 1000;
    seams::ManualScheduler clock;
    seams::FakeSettings settings_;
    seams::FakeStrings strings_;
    std::vector<SFavoriteMenuItem> favorites_;
    std::unique_ptr<CAddressBookDB> db_;
    std::unique_ptr<NNewAddrBook> book_;
    std::vector<Connection> connections_;
    std::vector<std::string> quickConnects_;
    std::size_t movedTold_ = 0;
    std::vector<std::string> oldURIs_;
    std::vector<ABObjectID> movedIds_;
    std::vector<ABObjectID> removing_;
    std::vector<SRemoveAlert> alerts_;
    std::vector<QString> errors_;
    bool confirm_ = true;
    bool authorized_ = false;
    QString anonymous_ = "guest@";
};

// A book made without a service it needs fails at once, not when the user
// first double-clicks a favourite or a save fails.
TEST_F(ControllerTest, ABookWithoutItsServicesIsRefusedAtOnce) {
    // Only the four leading members are given; the callbacks stay empty, which the constructor
    // must refuse.
    EXPECT_THROW(NNewAddrBook(NNewAddrBook::Services{*db_, settings_, clock, strings_}), std::invalid_argument);
}

TEST_F(ControllerTest, TheModelsPassTheModelTesterAndListGroupsInOrder) {
    // The testers are attached before anything is selected, so they also follow the changes made
    // by the selections below.
    QAbstractItemModelTester groups(&book_->Groups(), QAbstractItemModelTester::FailureReportingMode::Warning);
    QAbstractItemModelTester servers(&book_->Servers(), QAbstractItemModelTester::FailureReportingMode::Warning);
    QAbstractItemModelTester paths(&book_->Paths(), QAbstractItemModelTester::FailureReportingMode::Warning);
    std::vector<std::int64_t> order;
    for (int row = 0; row < book_->Groups().rowCount(); ++row) order.push_back(book_->Groups().SortIndexAt(row));
    // A store fresh from PrepareDB holds these seven groups, listed by rising sort index.
    EXPECT_EQ(order, (std::vector<std::int64_t>{10, 20, 30, 33, 34, 35, 40}));
    // The separator cannot be selected.
    book_->SelectGroups({GroupRow(kGroupSeparator)});
    EXPECT_TRUE(book_->SelectedGroups().empty());
    const ABObjectID server = AddServer("files", "files.example");
    SelectServer(server);
    EXPECT_EQ(book_->Paths().rowCount(), 1);
    // The display text of a server joins its name and its address with a line break.
    EXPECT_EQ(book_->Servers().data(book_->Servers().index(0, 0), Qt::DisplayRole).toString(),
              "files\nfiles.example");
}

TEST_F(ControllerTest, DuplicatesTakeSuffixesAndNewEntriesGetTheirNames) {
    const ABObjectID server = AddServer("srv", "a.example");
    AddServer("srv.1", "b.example");
    AddServer("srv.2", "c.example");
    SelectServer(server);
    const std::optional<ABObjectID> copy = book_->DuplicateServer();
    ASSERT_TRUE(copy);
    // srv.1 and srv.2 are taken, so the search for a free suffix must go on to srv.3.
    EXPECT_EQ(db_->Store().ReadServer(*copy)->name, "srv.3");
    EXPECT_EQ(db_->GetPathsOf(*copy).size(), 1u) << "the copy takes the paths along";
    EXPECT_FALSE(db_->Store().HasChanges()) << "the duplicate is saved";

    const std::optional<ABObjectID> fresh = book_->NewServer();
    ASSERT_TRUE(fresh);
    EXPECT_EQ(db_->Store().ReadServer(*fresh)->name, "NewServer");
    const std::optional<ABObjectID> path = book_->AddPath();
    ASSERT_TRUE(path);
    EXPECT_EQ(db_->Store().ReadPath(*path)->name, "Folder");
    EXPECT_EQ(db_->NameOf(*book_->NewGroup()), "NewGroup");
    // Rows outside the table give no value; the two tried are the one before the first and the one
    // after the last.
    EXPECT_FALSE(book_->GetPathsForRow(-1));
    EXPECT_FALSE(book_->GetPathsForRow(book_->Servers().rowCount()));
}

TEST_F(ControllerTest, RemovingAsksWithTheWordingOfTheSelectionAndTellsTheWindows) {
    const ABObjectID one = AddServer("one", "a.example");
    const ABObjectID two = AddServer("two", "b.example");
    book_->SelectGroups({GroupRow(kGroupMyServers)});
    book_->SelectServers({0, 1});
    confirm_ = false;
    book_->RemoveServer();
    ASSERT_EQ(alerts_.size(), 1u);
    // The expected texts are string keys, so the test pins which message is chosen for two
    // servers, not how it reads in a language.
    EXPECT_EQ(alerts_[0].message, "DelSrvs");
    EXPECT_EQ(alerts_[0].informative, "MsgRemove3");
    EXPECT_EQ(alerts_[0].removeButton, "MBtnDele");
    EXPECT_TRUE(db_->Store().Exists(one)) << "cancelled: nothing goes";
    confirm_ = true;
    // The rows are not selected again: the cancelled attempt must have left both selected for this
    // one to remove them.
    book_->RemoveServer();
    EXPECT_FALSE(db_->Store().Exists(one));
    EXPECT_FALSE(db_->Store().Exists(two));
    // One call for each server removed; a cancelled removal that told the windows as well would
    // raise this to four.
    EXPECT_EQ(removing_.size(), 2u);
    EXPECT_FALSE(db_->Store().HasChanges());

    // Local favourites come off the "LocalFavors" list; no stored object is touched.
    favorites_ = {{"Docs", 1, plat::FSSpec{1, "/exists/docs"}}, {"Music", 2, plat::FSSpec{1, "/exists/music"}}};
    // Builds an entry in the form the settings keep it in, a dictionary with Name and Path.
    const auto entry = [](const char* name, const char* path) {
        return plat::Value(plat::Dictionary{{"Name", plat::Value(plat::UString::FromUTF8(name).value())},
                                            {"Path", plat::Value(plat::UString::FromUTF8(path).value())}});
    };
    // Three entries are stored but the menu above offers two, so "Other" shows that removal takes
    // off just the selected ones and not the whole list.
    settings_.setValue(kLocalFavorsKey, plat::Value(plat::Array{entry("Docs", "/exists/docs"),
                                                                entry("Music", "/exists/music"),
                                                                entry("Other", "/exists/other")}));
    book_->SelectGroups({GroupRow(kGroupLocalFavorites)});
    ASSERT_EQ(book_->Servers().rowCount(), 2);
    book_->SelectServers({0, 1});
    // Taken just before the removal, so that the comparison at the end shows the store was not
    // even saved.
    const int commits = db_->Store().CommitCount();
    book_->RemoveServer();
    EXPECT_EQ(alerts_.back().message, "DelFavors");
    EXPECT_EQ(alerts_.back().informative, "MsgRemove4");
    const plat::Value left = settings_.value(kLocalFavorsKey);
    ASSERT_TRUE(left.AsArray());
    ASSERT_EQ(left.AsArray()->size(), 1u);
    EXPECT_EQ(*left.AsArray()->front().AsDictionary(), *entry("Other", "/exists/other").AsDictionary());
    EXPECT_EQ(db_->Store().CommitCount(), commits);
}

TEST_F(ControllerTest, DroppingAServerOnQuickConnectMovesItAndTellsTheOldURI) {
    const ABObjectID server = AddServer("files", "files.example");
    SelectServer(server);
    // mimeData hands its result to the caller, who must delete it.
    std::unique_ptr<QMimeData> drag(book_->Servers().mimeData({book_->Servers().index(0, 0)}));
    ASSERT_TRUE(drag);
    const int quick = GroupRow(kGroupQuickConnect);
    // The refused drops come before the accepted one, because the accepted move deletes the server
    // that the drag refers to.
    EXPECT_FALSE(book_->HandleGroupDrop(drag.get(), Qt::MoveAction, GroupRow(kGroupMyServers), false, false))
        << "not on its own group";
    EXPECT_FALSE(book_->HandleGroupDrop(drag.get(), Qt::MoveAction, GroupRow(kGroupLocalFavorites), false, false));
    EXPECT_FALSE(book_->HandleGroupDrop(drag.get(), Qt::MoveAction, GroupRow(kGroupRecent), false, false));
    // The fourth argument marks a drop between two rows; a server has to be dropped on a group
    // itself, even where that group would take it.
    EXPECT_FALSE(book_->HandleGroupDrop(drag.get(), Qt::MoveAction, quick, true, false)) << "between rows";
    ASSERT_TRUE(book_->HandleGroupDrop(drag.get(), Qt::MoveAction, quick, false, true));
    // A move creates a new object in the target group and deletes the old one. The identifier
    // therefore changes, and whoever holds the old URI has to be told which object replaces it.
    EXPECT_FALSE(db_->Store().Exists(server));
    ASSERT_EQ(movedIds_.size(), 1u);
    EXPECT_EQ(oldURIs_, std::vector<std::string>{server.URI()});
    const SServerAttributes moved = *db_->Store().ReadServer(movedIds_[0]);
    EXPECT_EQ(moved.address, "files.example");
    // The password and the path must come along to the new object, not just the visible fields.
    EXPECT_EQ(moved.PlainPassword(), "secret");
    EXPECT_EQ(db_->GetPathsOf(movedIds_[0]).size(), 1u);
    // The selection follows the server to the group it was dropped on.
    EXPECT_EQ(book_->SelectedGroups(), std::vector<ABObjectID>{*db_->GetEntryFromTable(kGroupQuickConnect)});
    EXPECT_FALSE(db_->Store().HasChanges());

    // With the copy modifier the original stays.
    const ABObjectID kept = AddServer("kept", "kept.example");
    // The move left Quick Connect selected, so the server's own group has to be selected again
    // before a drag can be made from its row.
    SelectServer(kept);
    drag.reset(book_->Servers().mimeData({book_->Servers().index(*book_->Servers().RowOf(kept), 0)}));
    ASSERT_TRUE(book_->HandleGroupDrop(drag.get(), Qt::CopyAction, GroupRow(kGroupQuickConnect), false, true));
    EXPECT_TRUE(db_->Store().Exists(kept));
    // Still 1 from the move above, since the count runs through the whole test.
    EXPECT_EQ(movedTold_, 1u) << "a copy tells no window";

    // Local favourites and Bonjour entries cannot be dragged at all.
    favorites_ = {{"Docs", 1, plat::FSSpec{1, "/exists/docs"}}};
    book_->SelectGroups({GroupRow(kGroupLocalFavorites)});
    // Qt's item views start no drag when the model returns null here.
    EXPECT_EQ(book_->Servers().mimeData({book_->Servers().index(0, 0)}), nullptr);
}

TEST_F(ControllerTest, ADoubleClickConnectsTheRecordAndTheConnectionJoinsRecent) {
    const ABObjectID server = AddServer("files", "127.0.0.1:2121");
    SelectServer(server);
    book_->DoubleClick();
    ASSERT_EQ(connections_.size(), 1u);
    ASSERT_TRUE(connections_[0].record);
    // The port stays part of the address text; it is not split off into the record.
    EXPECT_EQ(connections_[0].record->addr.str(), "127.0.0.1:2121");
    EXPECT_EQ(connections_[0].record->user.str(), "me");
    EXPECT_EQ(connections_[0].record->pass.str(), "secret");
    // The record carries the identity of its entry. That is what lets ServerConnected tell a
    // stored server from a typed address below.
    EXPECT_EQ(ABObjectOf(*connections_[0].record), server);

    // A typed address (no entry) stays out of "Recent"; the stored server joins it once.
    CServerInfo typed;
    typed.addr = "typed.example:21";
    book_->ServerConnected(typed);
    book_->ServerConnected(*connections_[0].record);
    book_->ServerConnected(*connections_[0].record);
    book_->SelectGroups({GroupRow(kGroupRecent)});
    ASSERT_EQ(book_->Servers().rowCount(), 1);
    EXPECT_EQ(book_->Servers().Rows()[0].node.Attributes().address, "127.0.0.1:2121");

    // Local favourites open the path; a missing one does nothing; a bundle opens as a file.
    favorites_ = {{"Docs", 1, plat::FSSpec{1, "/exists/docs"}},
                  {"Gone", 2, plat::FSSpec{1, "/gone"}},
                  {"Tool", 3, plat::FSSpec{1, "/exists/Tool.app"}}};
    book_->SelectGroups({GroupRow(kGroupLocalFavorites)});
    for (int row = 0; row < 3; ++row) {
        book_->SelectServers({row});
        book_->DoubleClick();
    }
    // One connection came from the server and two from the favourites: Docs and Tool open, while
    // Gone is listed but fails pathExists.
    ASSERT_EQ(connections_.size(), 3u);
    EXPECT_FALSE(connections_[1].record);
    EXPECT_EQ(connections_[1].path, "/exists/docs");
    EXPECT_TRUE(connections_[1].folder);
    EXPECT_EQ(connections_[2].path, "/exists/Tool.app");
    // The path passes isApplicationBundle, so it is handed over as a file even though such a
    // bundle is a folder on disk.
    EXPECT_FALSE(connections_[2].folder);
}

TEST_F(ControllerTest, ABonjourHostOpensQuickConnectAfterAFifthOfASecond) {
    // The host goes straight into the database, so the test depends on no discovery service.
    db_->AddFoundHost({"printer", "local.", "", "192.0.2.7", 21}, kBonjourHostsUserData);
    book_->SelectGroups({GroupRow(kGroupBonjour)});
    ASSERT_EQ(book_->Servers().rowCount(), 1);
    book_->SelectServers({0});
    book_->DoubleClick();
    EXPECT_TRUE(quickConnects_.empty());
    // 199 ms must do nothing and one more must fire, which pins the delay at exactly 200 ms.
    clock.advance(199ms);
    EXPECT_TRUE(quickConnects_.empty());
    clock.advance(1ms);
    EXPECT_EQ(quickConnects_, std::vector<std::string>{"192.0.2.7"});
    EXPECT_TRUE(connections_.empty());
    EXPECT_EQ(book_->Servers().mimeData({book_->Servers().index(0, 0)}), nullptr) << "Bonjour entries stay";
}

TEST_F(ControllerTest, FavouritePathsAreAddedAndShownForTheirServer) {
    const ABObjectID server = AddServer("files", "files.example");
    // No group or server is selected yet, so the path must go to the server named in the call and
    // not depend on the selection.
    EXPECT_TRUE(book_->AddPath("/pub/docs", "Docs", "D", server));
    EXPECT_FALSE(db_->Store().HasChanges());
    // Recent is empty here, so no server is selected and the favourites tab has nothing to show.
    // ShowRemoteFavoritesFor must then find the server's own group by itself.
    book_->SelectGroups({GroupRow(kGroupRecent)});
    EXPECT_FALSE(book_->FavoritesTabSelectable());
    ASSERT_TRUE(book_->ShowRemoteFavoritesFor(server));
    EXPECT_TRUE(book_->FavoritesTabSelectable());
    EXPECT_EQ(book_->SelectedServer(), server);
    // One path came from AddServer and one from the call above, which is listed second.
    EXPECT_EQ(book_->Paths().rowCount(), 2);
    EXPECT_EQ(book_->Paths().data(book_->Paths().index(1, ABPathsModel::kPathColumn), Qt::DisplayRole).toString(),
              "/pub/docs");
}

TEST_F(ControllerTest, OpenStatesFollowTheWindowSetting) {
    // True means the book is shown in a tab; when the setting asks for a window, the same call
    // returns false and opens that instead.
    EXPECT_TRUE(book_->ShowForTab(false));
    EXPECT_EQ(book_->pNABOpenState(), kABInTab);
    // The argument tells whether there is a main window that can hold a tab. Going from tab to
    // window works either way, but going back needs one: with false the book stays in its window,
    // with true it returns to the tab and the setting is cleared.
    book_->SwitchWindow(true);
    EXPECT_EQ(book_->pNABOpenState(), kABInWindow);
    EXPECT_TRUE(settings_.boolValue(kABinWindowKey, false));
    EXPECT_FALSE(book_->ShowForTab(false)) << "the window is shown instead";
    book_->SwitchWindow(false);
    EXPECT_EQ(book_->pNABOpenState(), kABInWindow) << "no main window: it stays";
    book_->SwitchWindow(true);
    EXPECT_EQ(book_->pNABOpenState(), kABInTab);
    EXPECT_FALSE(settings_.boolValue(kABinWindowKey, true));
    book_->Close();
    EXPECT_EQ(book_->pNABOpenState(), kABClosed);
    // Written straight to the settings while the book is closed, so the next opening has to follow
    // the stored value and not the last state, which was a tab.
    settings_.setValue(kABinWindowKey, plat::Value(true));
    EXPECT_FALSE(book_->ShowForTab(false));
    EXPECT_EQ(book_->pNABOpenState(), kABInWindow);
}

TEST_F(ControllerTest, TheEditorSwitchesPresetsTestsTheAddressAndShowsThePasswordOnlyWhenAuthorised) {
    const ABObjectID server = AddServer("files", "files.example");
    SelectServer(server);
    std::vector<QString> lights;
    QObject::connect(&book_->Editor(), &NServerEditor::lightChanged,
                     [&](const QString& image, const QString&) { lights.push_back(image); });
    // No value stands for the editor being opened on a server, as opposed to the user choosing a
    // preset, so the address must stay as stored.
    book_->Editor().SetProtocol(std::nullopt);
    EXPECT_EQ(book_->Editor().Attributes()->address, "files.example") << "opening rewrites nothing";
    // Preset 11 puts its own host in place of the address. Going back to 0 must bring
    // "files.example" back, so the editor has to remember what it replaced.
    book_->Editor().SetProtocol(11);
    EXPECT_EQ(book_->Editor().Attributes()->address, kS3ServiceHost);
    EXPECT_EQ(book_->Editor().Attributes()->protocol, 11);
    book_->Editor().SetProtocol(0);
    EXPECT_EQ(book_->Editor().Attributes()->address, "files.example");
    book_->Editor().SetProtocol(4);
    EXPECT_FALSE(book_->Editor().Attributes()->proxySet);

    // The fake answers true only for the exact text "localhost", so the editor must strip the
    // scheme and the port before it asks.
    book_->Editor().TestReachability(QString("ftp://localhost:21"));
    // The result arrives later, through Qt's events, so these have to be served while waiting.
    // Other lights may be signalled first, which is why the last one is checked.
    ASSERT_TRUE(testsupport::WaitFor([&] {
        QCoreApplication::processEvents();
        return !lights.empty() && lights.back() == "greendot";
    }));

    EXPECT_FALSE(book_->Editor().ShowPassword()) << "not authorised";
    authorized_ = true;
    // The text comes back to the caller to be shown; without authorisation there is no value at
    // all, so the password never leaves the editor.
    const std::optional<SRemoveAlert> shown = book_->Editor().ShowPassword();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->message.contains("secret"));
    EXPECT_EQ(shown->informative, "me@files.example");

    // The three texts are stored as one, in the form address@user:password, and the last argument
    // goes into the proxy field.
    EXPECT_TRUE(book_->Editor().ApplyProxy("proxy.example", "pu", "pp", 3));
    const SServerAttributes proxied = *book_->Editor().Attributes();
    EXPECT_EQ(proxied.PlainProxyVal(), "proxy.example@pu:pp");
    EXPECT_EQ(proxied.proxy, 3);
    // An empty text is still kept as the anonymous password, but the selected server is left
    // alone. A filled one also makes the server's user "anonymous" and gives it that password.
    book_->Editor().ApplyAnonymous("");
    EXPECT_EQ(anonymous_, "");
    EXPECT_EQ(book_->Editor().Attributes()->user, "me") << "an empty password changes no server";
    book_->Editor().ApplyAnonymous("guest@example");
    EXPECT_EQ(book_->Editor().Attributes()->user, "anonymous");
    EXPECT_EQ(book_->Editor().Attributes()->PlainPassword(), "guest@example");
}

TEST_F(ControllerTest, TheRecentGroupTogglesItsDateOrderOnEachHeaderClick) {
    const ABObjectID first = AddServer("first", "1.example");
    const ABObjectID second = AddServer("second", "2.example");
    // The dates rise with each reading of the clock, so "second" is stamped later than "first" and
    // must lead while the newest comes first.
    for (const ABObjectID& server : {first, second}) {
        CServerInfo record = db_->CServerInfoOf(server).record;
        book_->ServerConnected(record);
    }
    book_->SelectGroups({GroupRow(kGroupRecent)});
    ASSERT_EQ(book_->Servers().rowCount(), 2);
    EXPECT_EQ(book_->Servers().Rows()[0].node.Attributes().name, "second") << "newest first";
    // Each click turns the order round, so the second one brings back the order at the start.
    book_->ServerHeaderClicked();
    EXPECT_EQ(book_->Servers().Rows()[0].node.Attributes().name, "first");
    book_->ServerHeaderClicked();
    EXPECT_EQ(book_->Servers().Rows()[0].node.Attributes().name, "second");
}

}  // namespace

namespace {

// "beta" stands below "alpha" until its new name "aardvark" lifts it to row 0. The selection must
// follow the server and not the row, or "alpha" would end up selected.
TEST_F(ControllerTest, SavedEditsShowInTheServersTableWithTheServerStillSelected) {
    AddServer("alpha", "1.example");
    const ABObjectID edited = AddServer("beta", "2.example");
    SelectServer(edited);
    SServerAttributes attributes = *book_->Editor().Attributes();
    attributes.name = "aardvark";
    attributes.address = "3.example";
    // The edit is made in two steps: SetAttributes hands the changed copy to the editor, and
    // AcceptChanges completes it, after which the table must show the new values.
    ASSERT_TRUE(book_->Editor().SetAttributes(attributes));
    ASSERT_TRUE(book_->AcceptChanges());
    ASSERT_EQ(book_->Servers().rowCount(), 2);
    EXPECT_EQ(book_->Servers().Rows()[0].node.Attributes().name, "aardvark") << "sorted by the new name";
    EXPECT_EQ(book_->Servers().Rows()[0].node.Attributes().address, "3.example");
    EXPECT_EQ(book_->SelectedServer(), edited);
}

}  // namespace
