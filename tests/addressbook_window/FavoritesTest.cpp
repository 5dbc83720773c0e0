// Favourites over a real store in a private folder: the local list's order
// and duplicate rule, the menus of local and remote favourites, the targets
// of remote items; and the pane's address-book menu for one and for several
// groups.
#include <gtest/gtest.h>

#include <set>

#include "support/QuietBookServices.h"
#include "CoreApp.h"

#include "addressbook/TempHome.h"
#include "addressbook/window/NFavorites.h"
#include "addressbook/window/NNewAddrBook.h"
#include "addressbook/window/ServerMenus.h"
#include "seams/FakeSettings.h"
#include "seams/FakeStrings.h"
#include "seams/ManualScheduler.h"

namespace {

using favorites::SRemoteTarget;

// Checks the favourites functions and the address-book menu against a store opened for each test,
// with the settings, strings and scheduler replaced by fakes. Local favourites go through
// settings_ alone, while remote ones are added through book_ and read back through db_, which
// book_ refers to. A test usually adds a server, turns its id into a CServerInfo record and hands
// that record to the remote calls. The members are destroyed in reverse order, so book_ goes
// before the db_, clock_, strings_ and settings_ it was built on, and home_ goes last.
class FavoritesTest : public ::testing::Test {
protected:
    // PrepareDB has to run before any test calls AddServer, because it supplies the fixed groups
    // that GetEntryFromTable looks up. App() may be called for every test, since it makes the
    // application object once and returns the same one afterwards.
    void SetUp() override {
        App();
        db_ = std::make_unique<CAddressBookDB>(SAddressBookServices{});
        ASSERT_TRUE(db_->OpenStore());
        db_->PrepareDB();
        book_ = std::make_unique<NNewAddrBook>(testsupport::QuietBookServices({*db_, settings_, clock_, strings_}));
    }

    // Inserts a server with its default attributes, then reads them, changes name and address and
    // writes them back, so the other fields stay as the insert left them. "box" gets the address
    // "box.example". The save leaves no pending change, which lets a later HasChanges check speak
    // for the favourites alone. The group must exist, as the lookups are dereferenced unchecked.
    ABObjectID AddServer(const char* name, std::int64_t group = kGroupMyServers) {
        const ABObjectID server = *db_->InsertNewServer(*db_->GetEntryFromTable(group));
        SServerAttributes s = *db_->Store().ReadServer(server);
        s.name = name;
        s.address = std::string(name) + ".example";
        db_->Store().WriteServer(server, s);
        db_->QuickSave();
        return server;
    }

    CServerInfo RecordOf(const ABObjectID& server) { return db_->CServerInfoOfOryginal(server).record; }

    TempHome home_;
    seams::FakeSettings settings_;
    seams::FakeStrings strings_;
    seams::ManualScheduler clock_;
    std::unique_ptr<CAddressBookDB> db_;
    std::unique_ptr<NNewAddrBook> book_;
};

// The returned predicate holds its own copy of the set, so it stays valid after the argument is
// gone. It answers both questions LocalFavorItems asks, whether a path exists and whether it is a
// folder, without touching the disk.
auto Exists(std::set<std::string> present) {
    return [present](const std::string& path) { return present.count(path) > 0; };
}

TEST_F(FavoritesTest, ALocalFavouriteGoesFirstAndADuplicateIsKnown) {
    EXPECT_FALSE(favorites::AddLocalFavor(settings_, "", "name"));
    EXPECT_FALSE(favorites::AddLocalFavor(settings_, "/srv/a", ""));
    // Bytes that are not UTF-8 would be kept as an empty path: refused, nothing written.
    EXPECT_FALSE(favorites::LocalFavorStorable("/srv/caf\xE9"));
    // 0xE9 opens a multi-byte UTF-8 sequence that nothing completes here, so path and name are
    // each refused for it. The bytes C3 A9 further down are the valid encoding of the same letter.
    EXPECT_FALSE(favorites::AddLocalFavor(settings_, "/srv/caf\xE9", "cafe"));
    EXPECT_FALSE(favorites::AddLocalFavor(settings_, "/srv/a", "caf\xE9"));
    EXPECT_TRUE(favorites::GetLocalFavorArray(settings_).empty());
    EXPECT_TRUE(favorites::LocalFavorStorable("/srv/caf\xC3\xA9"));
    ASSERT_TRUE(favorites::AddLocalFavor(settings_, "/srv/a", "A"));
    ASSERT_TRUE(favorites::AddLocalFavor(settings_, "/srv/b", "B"));
    // Two successful adds give two synchronizations, so the four refused ones before them caused
    // none.
    EXPECT_EQ(settings_.synchronizeCount, 2);
    EXPECT_TRUE(favorites::LocalFavorExists(settings_, "/srv/a"));
    EXPECT_FALSE(favorites::LocalFavorExists(settings_, "/srv/c"));
    const auto items = favorites::LocalFavorItems(settings_, Exists({"/srv/a", "/srv/b"}), Exists({"/srv/b"}));
    ASSERT_EQ(items.size(), 2u);
    // B was added last and therefore comes first with tag 0. The final flag comes from the second
    // predicate, which knows only /srv/b.
    EXPECT_EQ(items[0], (SFavorItem{"B", "/srv/b", "/srv/b", 0, true}));
    EXPECT_EQ(items[1], (SFavorItem{"A", "/srv/a", "/srv/a", 1, false}));
}

TEST_F(FavoritesTest, AFavouriteWhoseItemIsGoneLeavesTheMenuButStaysInTheList) {
    favorites::AddLocalFavor(settings_, "/gone", "Gone");
    favorites::AddLocalFavor(settings_, "/here", "Here");
    const auto items = favorites::LocalFavorItems(settings_, Exists({"/here"}), Exists({}));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].title, "Here");
    // Here was added last, so it heads the stored list, and its tag is 0 even though only one of
    // the two favourites is shown.
    EXPECT_EQ(items[0].tag, 0);
    EXPECT_EQ(favorites::GetLocalFavorArray(settings_).size(), 2u);
}

TEST_F(FavoritesTest, RemoteFavouritesAreFiledUnderTheRecordsServerInOrder) {
    const ABObjectID server = AddServer("box");
    const CServerInfo record = RecordOf(server);
    ASSERT_TRUE(favorites::AddRemoteFavor(*book_, record, "/pub/docs", "docs", favorites::TypeForFlags(0x04)));
    ASSERT_TRUE(favorites::AddRemoteFavor(*book_, record, "/pub/readme.txt", "readme", favorites::TypeForFlags(0)));
    ASSERT_TRUE(favorites::AddRemoteFavor(*book_, record, "/pub/latest", "latest", favorites::TypeForFlags(0x20)));
    const auto all = favorites::RemoteFavorItems(*db_, record, false);
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 3u);
    // The represented string is the type letter followed directly by the path, the form
    // RemoteTarget takes apart. The letters follow from the flags passed above: 0x04 gives D, 0
    // gives F and 0x20 gives L.
    EXPECT_EQ((*all)[0].represented, "D/pub/docs");
    EXPECT_EQ((*all)[1].represented, "F/pub/readme.txt");
    EXPECT_EQ((*all)[2].represented, "L/pub/latest");
    EXPECT_EQ((*all)[1].toolTip, "/pub/readme.txt");
    // Asking for folders only drops the L item as well as the F item, leaving one of three.
    const auto folders = favorites::RemoteFavorItems(*db_, record, true);
    ASSERT_EQ(folders->size(), 1u);
    EXPECT_EQ(folders->front().title, "docs");
    // The favourites were saved with the store.
    EXPECT_FALSE(db_->Store().HasChanges());
}

TEST_F(FavoritesTest, ARecentCopyFilesItsFavouritesUnderTheStoredServer) {
    const ABObjectID server = AddServer("box");
    const auto recent = db_->StoreRecentConnection(server);
    ASSERT_TRUE(recent);
    // The record is that of the recent entry, yet the path must turn up under the id of the server
    // it was made from.
    ASSERT_TRUE(favorites::AddRemoteFavor(*book_, RecordOf(*recent), "/x", "x", "D"));
    EXPECT_EQ(db_->GetPathsOf(server).size(), 1u);
}

TEST_F(FavoritesTest, ARecordFromNoEntryHasNoRemoteFavourites) {
    CServerInfo typed;
    // Only the address is filled in, so nothing ties the record to a stored entry. The result is
    // then no list at all, which differs from an empty list.
    typed.addr = XString("typed.example");
    EXPECT_FALSE(favorites::RemoteFavorItems(*db_, typed, false));
    EXPECT_FALSE(favorites::AddRemoteFavor(*book_, typed, "/x", "x", "D"));
}

TEST(FavoriteTargets, FoldersOpenAndFilesOpenTheirFolderChosen) {
    // The first letter is cut off and the rest is the path. A folder is opened itself with ".."
    // chosen, while a file is split at its last slash into the folder to open and the name to
    // choose.
    EXPECT_EQ(favorites::RemoteTarget("D/pub/docs"), (SRemoteTarget{"/pub/docs", ".."}));
    EXPECT_EQ(favorites::RemoteTarget("F/pub/readme.txt"), (SRemoteTarget{"/pub", "readme.txt"}));
    // For a file at the top the part before the last slash is empty, so the folder has to become
    // "/".
    EXPECT_EQ(favorites::RemoteTarget("F/top.txt"), (SRemoteTarget{"/", "top.txt"}));
    // A letter without a path gives no target, just like an empty string.
    EXPECT_EQ(favorites::RemoteTarget("D"), std::nullopt);
    EXPECT_EQ(favorites::RemoteTarget(""), std::nullopt);
}

// Separators are written as "-", so one comparison of string lists checks the titles, their order
// and where the separators stand.
std::vector<std::string> Titles(const std::vector<SServerMenuEntry>& entries) {
    std::vector<std::string> titles;
    for (const SServerMenuEntry& entry : entries)
        titles.push_back(entry.kind == SServerMenuEntry::EKind::kSeparator ? "-" : entry.title);
    return titles;
}

TEST_F(FavoritesTest, WithManyGroupsTheMenuListsGroupsThatOpenIntoTheirServers) {
    AddServer("beta");
    AddServer("alpha");
    const SServerMenu menu = AddressBookMenu(*db_, true, "Address Book");
    EXPECT_EQ(menu.title, "ABLG");
    // Also guards the accesses to entries[0] and back() below, which need a menu that is not
    // empty.
    ASSERT_GT(menu.entries.size(), kServerMenuFixedEntries);
    EXPECT_EQ(menu.entries[0].tag, kServerMenuAddressBookTag);
    EXPECT_EQ(Titles(menu.entries),
              (std::vector<std::string>{"Address Book", "-", "Local Network", "Bonjour", "Recent", "Quick Connect",
                                        "Local Favorites", "-", "My Servers"}));
    const SServerMenuEntry& myServers = menu.entries.back();
    ASSERT_EQ(myServers.kind, SServerMenuEntry::EKind::kGroup);
    // The servers were added as beta, then alpha, so the expected order is not the order of
    // insertion.
    EXPECT_EQ(Titles(GroupServerEntries(*db_, *myServers.group)), (std::vector<std::string>{"alpha", "beta"}));
    EXPECT_EQ(AddressBookMenu(*db_, false, "Address Book").title, "ABRG");
}

// Works without the fixture because PrepareDB must not run: it would add the fixed groups, and the
// cases of no group and of exactly one could not be set up.
TEST(ServerMenuShapes, OneGroupListsItsServersAndNoGroupOnlyTheFixedItems) {
    TempHome home;
    App();
    CAddressBookDB db{SAddressBookServices{}};
    ASSERT_TRUE(db.OpenStore());
    // No groups at all.
    SServerMenu none = AddressBookMenu(db, false, "Address Book");
    EXPECT_EQ(none.title, "ABRG");
    EXPECT_EQ(none.entries.size(), kServerMenuFixedEntries);
    // One group of two servers.
    SGroupAttributes group = SGroupAttributes::Inserted(DateNow());
    group.name = "Work";
    // Files the group as a user group, the kind a person makes, instead of one of the fixed ones.
    group.sortIndex = kGroupUser;
    const ABObjectID work = *db.Store().InsertGroup(group);
    for (const char* name : {"zeta", "eta"}) {
        SServerAttributes server = SServerAttributes::Inserted(DateNow());
        server.name = name;
        db.Store().InsertServer(work, server);
    }
    const SServerMenu one = AddressBookMenu(db, true, "Address Book");
    // With a single group the title ends in S and the servers stand directly in the menu, with no
    // group entry between. With no group, as with many, it ends in G. The third letter is L for
    // true and R for false.
    EXPECT_EQ(one.title, "ABLS");
    EXPECT_EQ(Titles(one.entries), (std::vector<std::string>{"Address Book", "-", "eta", "zeta"}));
    // Index 2 is the first entry after the title and separator. Its server id must lead back to
    // the record of the server it names.
    EXPECT_EQ(RecordOfEntry(db, *one.entries[2].server).record.name.ToUTF8(), "eta");
}

}  // namespace
