// The fixed groups, recent connections, look-ups and the computed groups.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "FakeServiceDiscovery.h"
#include "TempHome.h"
#include "addressbook/AddressBookDB.h"
#include "addressbook/RendezvousRecord.h"
#include "platform/StringTable.h"

namespace {

// Gives each test its own home folder and a clock it sets by hand. home_ is a fixture member, so
// it outlives the books a test body creates, and a second book in the same test finds what the
// first one saved.
class AddressBookDBTest : public ::testing::Test {
protected:
    SAddressBookServices Services() {
        SAddressBookServices services;
        // The clock is read through this at each call, so assigning clock_ in the middle of a test
        // moves the time for a book that is already running.
        services.now = [this] { return plat::Date{clock_}; };
        return services;
    }

    // The start of the program: opens the store and makes the groups.
    std::unique_ptr<CAddressBookDB> Start(int* madeGroups = nullptr) {
        // The store has to be open before PrepareDB can look for groups in it. Calling Start again
        // after the first book is gone plays a restart of the program.
        auto book = std::make_unique<CAddressBookDB>(Services());
        EXPECT_TRUE(book->OpenStore());
        const int made = book->PrepareDB();
        if (madeGroups != nullptr) *madeGroups = made;
        return book;
    }

    // Puts a server into My Servers. The inserted attributes are read back and three of them
    // replaced, so the other defaults stay as the insert made them. It calls no save itself; a
    // test that needs the server on disk has to save.
    ABObjectID AddServer(CAddressBookDB& book, const char* name, const char* address, const char* user) {
        const ABObjectID server = *book.InsertNewServer(*book.GetEntryFromTable(kGroupMyServers));
        SServerAttributes s = *book.Store().ReadServer(server);
        s.name = name;
        s.address = address;
        s.user = user;
        book.Store().WriteServer(server, s);
        return server;
    }

    TempHome home_;
    double clock_ = 1000;
};

// One row of the expected group table; the rows stand in ascending sort index.
struct SExpectedGroup {
    std::int64_t sortIndex;
    const char* name;
    bool special;
    bool editable;
};

// The inner block destroys the first book before the second opens the same store. One commit for
// seven groups shows that they are saved together, and the second start's count of 0 shows that
// finding them complete writes nothing.
TEST_F(AddressBookDBTest, AFreshStoreGetsTheSevenGroupsSavedOnceAndASecondStartMakesNone) {
    int made = 0;
    {
        auto book = Start(&made);
        EXPECT_EQ(made, 7);
        EXPECT_EQ(book->Store().CommitCount(), 1);
        EXPECT_FALSE(book->Store().HasChanges());
        const SExpectedGroup expected[] = {
            {10, "Local Network", true, false}, {20, "Bonjour", true, false},
            {30, "Recent", false, false},       {33, "Quick Connect", false, false},
            {34, "Local Favorites", true, false}, {35, "-zova-sep-", true, false},
            {40, "My Servers", false, true},
        };
        // Rows are compared by position, so the order Groups() returns is checked along with the
        // contents. The size is asserted first because the loop indexes expected[] with it.
        const std::vector<ABObjectID> groups = book->Store().Groups();
        ASSERT_EQ(groups.size(), 7u);
        for (std::size_t i = 0; i < groups.size(); ++i) {
            const SGroupAttributes g = *book->Store().ReadGroup(groups[i]);
            EXPECT_EQ(g.sortIndex, expected[i].sortIndex);
            EXPECT_EQ(g.name, expected[i].name);
            EXPECT_EQ(g.isSpecialGroup, expected[i].special) << expected[i].name;
            EXPECT_EQ(g.isEditable, expected[i].editable) << expected[i].name;
        }
    }
    auto again = Start(&made);
    EXPECT_EQ(made, 0);
    EXPECT_EQ(again->Store().CommitCount(), 0);
    EXPECT_EQ(again->Store().Groups().size(), 7u);
}

// Deletes one group and saves, so the loss is on disk when the next book starts. That start makes
// 1 group, not 7, and the total is back at seven.
TEST_F(AddressBookDBTest, AMissingGroupIsMadeAgainAlone) {
    {
        auto book = Start();
        ASSERT_TRUE(book->Store().Delete(*book->GetEntryFromTable(kGroupMyServers)));
        ASSERT_TRUE(book->Save());
    }
    int made = 0;
    auto book = Start(&made);
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(book->GetEntryFromTable(kGroupMyServers).has_value());
    EXPECT_EQ(book->Store().Groups().size(), 7u);
}

// Two separate permissions are checked: removing the servers inside a group and deleting the group
// itself. Bonjour allows neither, the other fixed groups tried here allow the first, and a group
// made by the user allows both.
TEST_F(AddressBookDBTest, GroupFlagsFollowTheSortIndex) {
    auto book = Start();
    const ABObjectID user = *book->NewGroupWithName("Clients");
    struct {
        ABObjectID group;
        bool removable;
        bool deletable;
    } cases[] = {
        {*book->GetEntryFromTable(kGroupBonjour), false, false},
        {*book->GetEntryFromTable(kGroupLocalFavorites), true, false},
        {*book->GetEntryFromTable(kGroupRecent), true, false},
        {*book->GetEntryFromTable(kGroupMyServers), true, false},
        {user, true, true},
    };
    for (const auto& c : cases) {
        // The group's name is added to a failure, since the loop would otherwise not tell which
        // row broke.
        EXPECT_EQ(book->ChildrenRemovable(c.group), c.removable) << book->NameOf(c.group);
        EXPECT_EQ(book->CanDelete(c.group), c.deletable) << book->NameOf(c.group);
    }
}

// A second connection to the same server must replace or update its Recent entry, not add another.
// The returned id is compared with the one entry left, so the test holds whether the entry is
// reused or made anew.
TEST_F(AddressBookDBTest, TwoConnectionsLeaveOneRecentCopyWithTheLaterDate) {
    auto book = Start();
    const ABObjectID server = AddServer(*book, "Work", "ftp.example.org", "me");
    ASSERT_TRUE(book->StoreRecentConnection(server).has_value());
    // Moves the clock between the two uses; with equal times the date check below could not tell
    // the first from the second.
    clock_ = 2000;
    const std::optional<ABObjectID> copy = book->StoreRecentConnection(server);
    ASSERT_TRUE(copy.has_value());
    const std::vector<ABObjectID> recent = book->Store().ServersOf(*book->GetEntryFromTable(kGroupRecent));
    ASSERT_EQ(recent.size(), 1u);
    EXPECT_EQ(recent[0], *copy);
    EXPECT_EQ(book->Store().ReadServer(*copy)->date, plat::Date{2000});
    EXPECT_FALSE(book->Store().HasChanges());  // each use is saved
    EXPECT_EQ(book->Store().ReadServer(*copy)->address, "ftp.example.org");
    // Without a server there is nothing to copy, and the call reports that with an empty result.
    EXPECT_FALSE(book->StoreRecentConnection(std::nullopt).has_value());
}

// Both parts of the log-in are replaced on the stored server: the user goes from "me" to "you",
// and the password is read back through PlainPassword, not from the stored attribute. No server
// means false.
TEST_F(AddressBookDBTest, ARememberedLogInIsSavedOnTheServer) {
    auto book = Start();
    const ABObjectID server = AddServer(*book, "Work", "ftp.example.org", "me");
    ASSERT_TRUE(book->RememberLogin(server, "you", "s3cret"));
    const std::optional<SServerAttributes> stored = book->Store().ReadServer(server);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->user, "you");
    EXPECT_EQ(stored->PlainPassword(), "s3cret");
    EXPECT_FALSE(book->Store().HasChanges());  // saved at once
    EXPECT_FALSE(book->RememberLogin(std::nullopt, "you", "s3cret"));
}

// Follows a proxy method from discovery to its next use: it is converted, stored on the server and
// then expected in the fire field of the connection record built from that server.
TEST_F(AddressBookDBTest, AFoundProxyMethodIsSavedOnTheServerAndReadBackIntoItsRecord) {
    auto book = Start();
    const ABObjectID server = AddServer(*book, "Work", "ftp.example.org", "me");
    const std::uint16_t found = CServerInfo::ConvertPxMethod(kProxyTryAll, 3);
    ASSERT_TRUE(book->RememberProxyMethod(server, found));
    EXPECT_FALSE(book->Store().HasChanges());  // saved at once
    // The next connection's record carries the method, so its log-in tries it first.
    EXPECT_EQ(book->CServerInfoOfOryginal(server).record.fire, found);
    // The id is still a valid value after the delete, so the call has to notice that its server is
    // gone.
    ASSERT_TRUE(book->Store().Delete(server));
    EXPECT_FALSE(book->RememberProxyMethod(server, found)) << "a server deleted meanwhile is not brought back";
    EXPECT_FALSE(book->RememberProxyMethod(std::nullopt, found));
}

// A Recent entry is a copy, so its original has to be found again by matching. The steps change
// the original's name and folder, then delete it, and watch what the copy leads to each time.
TEST_F(AddressBookDBTest, ARenamedServerIsStillFoundByItsRecentEntry) {
    auto book = Start();
    const ABObjectID server = AddServer(*book, "Work", "ftp.example.org", "me");
    // A decoy with the same address but another user: a match by address alone could pick the
    // wrong server.
    AddServer(*book, "Other", "ftp.example.org", "someone-else");
    const ABObjectID copy = *book->StoreRecentConnection(server);
    EXPECT_EQ(book->GetOryginalOf(copy), server);

    // The name and folder change here while address and user stay, so the entry must not depend on
    // the first two to find its server.
    SServerAttributes renamed = *book->Store().ReadServer(server);
    renamed.name = "Work (new)";
    renamed.rfolder = "/changed";
    book->Store().WriteServer(server, renamed);
    EXPECT_EQ(book->GetOryginalOf(copy), server);
    // Connecting from Recent uses the server as it is now.
    EXPECT_EQ(book->CServerInfoOfOryginal(copy).record.remote.ToUTF8(), "/changed");
    EXPECT_EQ(ABObjectOf(book->CServerInfoOfOryginal(copy).record), server);

    // With the original deleted the look-up gives nothing, and the connection record is built from
    // the Recent copy itself instead of failing.
    ASSERT_TRUE(book->Store().Delete(server));
    EXPECT_FALSE(book->GetOryginalOf(copy).has_value());
    EXPECT_EQ(ABObjectOf(book->CServerInfoOfOryginal(copy).record), copy);
}

// My Servers gets a server with the same address and user as the Quick Connect entry. The entry
// must still lead to itself, so the look-up stays within its own group for Quick Connect, unlike
// for Recent.
TEST_F(AddressBookDBTest, QuickConnectEntriesFindTheirServerInTheirOwnGroup) {
    auto book = Start();
    const ABObjectID quick = *book->GetEntryFromTable(kGroupQuickConnect);
    SServerAttributes s = SServerAttributes::Inserted(plat::Date{1});
    s.address = "192.0.2.5";
    s.user = "anonymous";
    const ABObjectID entry = *book->Store().InsertServer(quick, s);
    AddServer(*book, "", "192.0.2.5", "anonymous");
    EXPECT_EQ(book->GetOryginalOf(entry), entry);
}

// The lists of names and ids run in parallel: My Servers first, then the user's group, each server
// once. The second server is given an address but no name here, and its address stands in the
// name's place.
TEST_F(AddressBookDBTest, LookUpsByNameAndAllNamesOfTheUserGroups) {
    auto book = Start();
    const ABObjectID work = AddServer(*book, "Work", "ftp.example.org", "me");
    const ABObjectID clients = *book->NewGroupWithName("Clients");
    const ABObjectID client = *book->InsertNewServer(clients);
    SServerAttributes c = *book->Store().ReadServer(client);
    c.address = "192.0.2.8";
    book->Store().WriteServer(client, c);
    book->StoreRecentConnection(work);  // Recent is no user group

    EXPECT_EQ(book->AllServerNames(), (std::vector<std::string>{"Work", "192.0.2.8"}));
    EXPECT_EQ(book->AllServerIds(), (std::vector<ABObjectID>{work, client}));

    CServerInfo record;
    // A marker value: a look-up that fails must return false and leave the caller's record as it
    // was.
    record.addr = "untouched";
    EXPECT_FALSE(book->LoadServer(&record, "Nobody"));
    EXPECT_EQ(record.addr.str(), "untouched");
    ASSERT_TRUE(book->LoadServer(&record, "Work"));
    EXPECT_EQ(record.addr.str(), "ftp.example.org");
    EXPECT_EQ(record.user.str(), "me");
}

// Having no entry is not an error here: the caller gets a record with empty text and zero numbers,
// which it can read without a check.
TEST_F(AddressBookDBTest, NoEntryGivesARecordOfZeros) {
    auto book = Start();
    const CServerInfo record = book->CServerInfoOfOryginal(std::nullopt).record;
    EXPECT_FALSE(record.passive);
    EXPECT_EQ(record.unicode, 0u);
    EXPECT_EQ(record.keepsec, 0);
    EXPECT_EQ(record.addr.str(), "");
    EXPECT_EQ(record.protocol, 0);
}

// The look-up goes through NAddressBook's static functions, not through the book, so a running
// book has to have registered itself there. ReleaseDB takes the registration back, which keeps
// later calls from reaching a released book.
TEST_F(AddressBookDBTest, DropletsFindServersThroughTheirURI) {
    auto book = Start();
    const ABObjectID server = AddServer(*book, "Work", "ftp.example.org", "me");
    CServerInfo record;
    ASSERT_TRUE(NAddressBook::LookUpServer(plat::UString::Lit(server.URI()), record));
    EXPECT_EQ(record.addr.str(), "ftp.example.org");
    EXPECT_FALSE(NAddressBook::LookUpServer(plat::UString::Lit("x-ostrel://Bookmarks/Server/999"), record));
    book->ReleaseDB();
    EXPECT_FALSE(NAddressBook::HasServerLookup());
}

// An archive decodes in one of three ways: to a stored server's id, to a free-standing record, or
// to neither. At most one of the two fields is set in each case tried here.
TEST_F(AddressBookDBTest, AnArchivedStoredServerDecodesToTheVeryObjectOfTheStore) {
    auto book = Start();
    const ABObjectID server = AddServer(*book, "Work", "ftp.example.org", "me");
    // A stored server is archived as its URI alone, so decoding gives the live object with its
    // present attributes, not a snapshot of them.
    const plat::Dictionary archive = CAddressBookDB::ArchiveOfServer(server);
    EXPECT_EQ(archive.size(), 1u);
    EXPECT_EQ(archive.at("URIRepresentation"), plat::Value(server.URI().c_str()));
    const CAddressBookDB::SArchivedEntry entry = book->EntryFromArchive(archive);
    EXPECT_EQ(entry.stored, server);
    EXPECT_FALSE(entry.record.has_value());

    // A node outside the store has no URI to refer to, so its own encoding is archived and comes
    // back as a record.
    NServerNode1 node;
    node.setName("bonjour host");
    const CAddressBookDB::SArchivedEntry record = book->EntryFromArchive(node.Encode());
    ASSERT_TRUE(record.record.has_value());
    EXPECT_EQ(record.record->name(), "bonjour host");
    EXPECT_FALSE(record.stored.has_value());

    // The URI now leads nowhere, and the archive holds no attributes to rebuild the server from,
    // so both fields stay empty.
    ASSERT_TRUE(book->Store().Delete(server));
    const CAddressBookDB::SArchivedEntry gone = book->EntryFromArchive(archive);
    EXPECT_FALSE(gone.stored.has_value());
    EXPECT_FALSE(gone.record.has_value());
}

// The display text has the name on its first line and the place on the second. For the folder
// "/pub/files/" the last component, "files", is shown; the slash at the end does not make it
// empty.
TEST_F(AddressBookDBTest, DisplayTextOfRecentEntriesShowsTheTimeOfUse) {
    auto book = Start();
    const ABObjectID server = AddServer(*book, "Work", "ftp.example.org", "me");
    SServerAttributes s = *book->Store().ReadServer(server);
    s.rfolder = "/pub/files/";
    book->Store().WriteServer(server, s);
    EXPECT_EQ(book->NameAddressOf(server), "Work\nftp.example.org -> files");
    const ABObjectID copy = *book->StoreRecentConnection(server);
    const std::string text = book->NameAddressOf(copy);
    // A result of 0 means the text starts with the name. The time's own format is not compared;
    // the test checks that the address has given way and the folder is still there.
    EXPECT_EQ(text.rfind("Work\n", 0), 0u);
    EXPECT_EQ(text.find("ftp.example.org"), std::string::npos) << text;
    EXPECT_NE(text.find(" -> files"), std::string::npos) << text;
}

// Four menu items go in and two come out. "Documents" brings its own path and "Nothing" has no
// place at all. "Desktop" and "Gone" have empty paths and ids above 1000, so they are looked up in
// the side bar.
TEST_F(AddressBookDBTest, LocalFavouritesBecomeProtocol34Records) {
    SAddressBookServices services = Services();
    int refreshed = 0;
    services.favoritesMenu = [] {
        return std::vector<SFavoriteMenuItem>{
            {"Documents", 1, plat::FSSpec{1, "/home/me/Documents"}},
            {"Nothing", 2, std::nullopt},
            {"Desktop", 1003, plat::FSSpec{0, ""}},
            {"Gone", 1004, plat::FSSpec{0, ""}},
        };
    };
    // Id 1003 is asked for as place 3 and gets a path; id 1004 becomes place 4, finds nothing and
    // is dropped.
    services.sideBarPlace = [](int index) -> std::optional<plat::FSSpec> {
        if (index == 3) return plat::FSSpec{1, "/home/me/Desktop"};
        return std::nullopt;
    };
    services.refreshSideBar = [&refreshed] { ++refreshed; };
    CAddressBookDB book(services);
    ASSERT_TRUE(book.OpenStore());
    book.PrepareDB();
    const std::vector<NServerNode1> favorites = book.ChildrenForGroup(*book.GetEntryFromTable(kGroupLocalFavorites));
    ASSERT_EQ(favorites.size(), 2u);
    EXPECT_EQ(favorites[0].name(), "Documents");
    EXPECT_EQ(favorites[0].address(), "/home/me/Documents");
    EXPECT_EQ(favorites[0].Attributes().protocol, 34);
    EXPECT_EQ(favorites[0].Attributes().proxy, 1);
    EXPECT_EQ(favorites[0].Attributes().encoding, 0);
    EXPECT_EQ(favorites[1].address(), "/home/me/Desktop");
    // The encoding field carries the position among the favourites that were kept: "Desktop" is
    // third in the menu but second in the result, hence 1.
    EXPECT_EQ(favorites[1].Attributes().encoding, 1);
    EXPECT_FALSE(favorites[1].canRemove());
    // Two items needed the side bar, yet it is refreshed once for the whole list.
    EXPECT_EQ(refreshed, 1);
    // Recent keeps its servers in the store, so it has no computed children.
    EXPECT_TRUE(book.ChildrenForGroup(*book.GetEntryFromTable(kGroupRecent)).empty());
}

// --- The Bonjour groups, fed as the browser reports hosts ---

class BonjourGroupsTest : public AddressBookDBTest, public IAddressBookObserver {
protected:
    // The fixture passes itself as the observer, so the book's notices land in changed_ and
    // reloads_. The fixed own address lets a test play this computer's announcement. home_ sits in
    // the base class and therefore outlives book_.
    void SetUp() override {
        SAddressBookServices services = Services();
        services.myIPAddress = [] {
            in_addr mine{};
            inet_pton(AF_INET, "192.0.2.100", &mine);
            return std::optional<in_addr>(mine);
        };
        book_ = std::make_unique<CAddressBookDB>(services, this);
        ASSERT_TRUE(book_->OpenStore());
        book_->PrepareDB();
    }
    void GroupChildrenChanged(std::int64_t sortIndex) override { changed_.push_back(sortIndex); }
    void PublishedBooksChanged() override { ++reloads_; }

    // Builds a report as the browser would. A null address leaves the field unset, the way the
    // tests report a host that went away.
    static SFoundHost Host(const char* name, const char* addr, const char* spec) {
        SFoundHost host;
        host.name = name;
        host.doma = "local.";
        if (addr != nullptr) host.addr = addr;
        host.spec = spec;
        return host;
    }

    std::unique_ptr<CAddressBookDB> book_;
    std::vector<std::int64_t> changed_;
    int reloads_ = 0;
};

// Hosts are told apart by name: the second "nas" neither adds an entry nor replaces the first
// address. The farewell brings no address, so the name has to be enough to find the entry.
TEST_F(BonjourGroupsTest, AHostThatGoesAwayLeavesTheGroupByItsNameAlone) {
    book_->AddFoundHost(Host("nas", "192.0.2.4", ""), kBonjourHostsUserData);
    book_->AddFoundHost(Host("nas", "192.0.2.5", ""), kBonjourHostsUserData);  // seen twice
    book_->AddFoundHost(Host("printer", "192.0.2.6", ""), kBonjourHostsUserData);
    const ABObjectID bonjour = *book_->GetEntryFromTable(kGroupBonjour);
    ASSERT_EQ(book_->ChildrenForGroup(bonjour).size(), 2u);
    EXPECT_EQ(book_->ChildrenForGroup(bonjour)[0].address(), "192.0.2.4");
    book_->AddFoundHost(Host("nas", nullptr, kRemovedHostSpec), kBonjourHostsUserData);
    ASSERT_EQ(book_->ChildrenForGroup(bonjour).size(), 1u);
    EXPECT_EQ(book_->ChildrenForGroup(bonjour)[0].name(), "printer");
    // Four reports give four notices, the repeated "nas" included, each for the Bonjour group.
    EXPECT_EQ(changed_, (std::vector<std::int64_t>(4, kGroupBonjour)));
}

// An announcement lists a book when at least one of its two port fields is not zero, unless its
// address is this computer's own. The first port ends up in the proxy field, as 801 shows.
TEST_F(BonjourGroupsTest, PublishedBooksListOthersWithAPortAndNeverThisComputer) {
    book_->AddFoundHost(Host("me", "192.0.2.100", "----  801 2121-"), kPublishedBooksUserData);
    EXPECT_TRUE(book_->PABNodes().empty());
    book_->AddFoundHost(Host("peer", "192.0.2.7", "----  801    0-"), kPublishedBooksUserData);
    ASSERT_EQ(book_->PABNodes().size(), 1u);
    const NServerNode1& peer = book_->PABNodes()[0];
    EXPECT_EQ(peer.address(), "192.0.2.7");
    EXPECT_EQ(peer.Attributes().proxy, 801);
    EXPECT_EQ(peer.Attributes().protocol, 20);
    EXPECT_EQ(peer.parent, nullptr);
    // Announcing neither port takes it off the list; so does going away.
    book_->AddFoundHost(Host("peer", "192.0.2.7", "----    0    0-"), kPublishedBooksUserData);
    EXPECT_TRUE(book_->PABNodes().empty());
    book_->AddFoundHost(Host("other", "192.0.2.8", "----    0 2121-"), kPublishedBooksUserData);
    book_->AddFoundHost(Host("other", nullptr, kRemovedHostSpec), kPublishedBooksUserData);
    EXPECT_TRUE(book_->PABNodes().empty());
    // Five reports but four reloads: two books came and went, while this computer's own
    // announcement changed nothing and gave no notice.
    EXPECT_EQ(reloads_, 4);
}

// The controls depend on which groups are selected and how many servers. Adding and editing need a
// single group, and editing also needs a selected server, as the row with 0 servers shows. Recent
// allows editing but not adding.
TEST_F(AddressBookDBTest, ControlsFollowTheSelectedGroups) {
    auto book = Start();
    const ABObjectID network = *book->GetEntryFromTable(kGroupLocalNetwork);
    const ABObjectID bonjour = *book->GetEntryFromTable(kGroupBonjour);
    const ABObjectID recent = *book->GetEntryFromTable(kGroupRecent);
    const ABObjectID mine = *book->GetEntryFromTable(kGroupMyServers);
    const ABObjectID user = *book->NewGroupWithName("Clients");
    struct {
        std::vector<ABObjectID> groups;
        std::size_t servers;
        bool add, edit, bonjourFirst;
    } cases[] = {
        {{mine}, 1, true, true, false},
        {{user}, 0, true, false, false},
        {{recent}, 1, false, true, false},
        {{bonjour}, 1, false, false, true},
        {{bonjour, mine}, 1, false, false, true},
        {{mine, user}, 1, false, false, false},
        {{}, 0, false, false, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(book->CanAddServer(cases[i].groups), cases[i].add) << "case " << i;
        EXPECT_EQ(book->CanEditServer(cases[i].groups, cases[i].servers), cases[i].edit) << "case " << i;
        EXPECT_EQ(book->IsBonjourGroup(cases[i].groups), cases[i].bonjourFirst) << "case " << i;
    }
    // Local Network starts a search when it is the sole selection; together with another group it
    // does not.
    EXPECT_FALSE(book->GroupSelectionChanged({network, mine}));
}

// Follows the search browser's life: selecting the group makes one, selecting another group drops
// it, and coming back makes a second one instead of reviving the first.
TEST_F(AddressBookDBTest, SelectingLocalNetworkAloneSearchesForPublishedBooks) {
    // Sized in advance so that the references handed to the fakes stay valid; at() throws if a
    // fourth browser is made. The logs are declared before the book, so they outlive its browsers.
    std::vector<FakeServiceDiscovery::SLog> logs(3);
    std::size_t made = 0;
    SAddressBookServices services = Services();
    services.makeDiscovery = [&]() -> std::unique_ptr<IServiceDiscovery> {
        return std::make_unique<FakeServiceDiscovery>(logs.at(made++));
    };
    CAddressBookDB book(services);
    ASSERT_TRUE(book.OpenStore());
    book.PrepareDB();
    const ABObjectID network = *book.GetEntryFromTable(kGroupLocalNetwork);
    EXPECT_TRUE(book.GroupSelectionChanged({network}));
    ASSERT_EQ(made, 1u);
    EXPECT_EQ(logs[0].searches, (std::vector<std::string>{"_ostrel._tcp."}));
    EXPECT_FALSE(book.GroupSelectionChanged({*book.GetEntryFromTable(kGroupMyServers)}));
    EXPECT_EQ(logs[0].listener, nullptr);  // the search went with its browser
    EXPECT_TRUE(book.GroupSelectionChanged({network}));
    EXPECT_EQ(made, 2u);
}

// The announcement holds two numbers in columns of four and a flag character at the end.
// Parameters 1 and 2 are the numbers, 3 is 1 for 'A' and 0 for '-', and an unknown parameter, a
// short record or none at all gives 0.
TEST(RendezvousRecord, FieldsOfTheAnnouncement) {
    const std::optional<std::string> record = std::string("---- 8012 2121A");
    EXPECT_EQ(GetRdvParam(record, 1), 8012);
    EXPECT_EQ(GetRdvParam(record, 2), 2121);
    EXPECT_EQ(GetRdvParam(record, 3), 1);
    EXPECT_EQ(GetRdvParam(record, 4), 0);
    EXPECT_EQ(GetRdvParam(std::string("---- 8012 2121-"), 3), 0);
    EXPECT_EQ(GetRdvParam(std::string("---- 8012 212"), 1), 0);  // shorter than 14
    EXPECT_EQ(GetRdvParam(std::nullopt, 1), 0);
}

// A Recent entry that cannot be saved is told, once, in words; the entry
// stays pending for the next save.
TEST_F(AddressBookDBTest, ARecentEntryThatCannotBeSavedIsTold) {
    // Declared before the book, which keeps a pointer to it, and so destroyed after it.
    struct Observer : IAddressBookObserver {
        std::vector<std::string> problems;
        void StoreProblem(const std::string& text) override { problems.push_back(text); }
    } observer;
    CAddressBookDB book(Services(), &observer);
    ASSERT_TRUE(book.OpenStore());
    book.PrepareDB();
    const ABObjectID server = AddServer(book, "Files", "files.example", "me");
    // Saves the server first, so the Recent entry is the one change left to fail below.
    ASSERT_TRUE(book.QuickSave());
    // Another program reading the file holds its read lock: no commit can end.
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open_v2(book.Store().Path().c_str(), &reader, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    // In SQLite a plain BEGIN takes no lock yet; the SELECT takes the read lock, and the open
    // transaction keeps it after the query has finished.
    ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM Server;", nullptr, nullptr, nullptr), SQLITE_OK);
    // The entry is still made and returned although its save fails; the failure reaches the user
    // through the observer, not through this result.
    ASSERT_TRUE(book.StoreRecentConnection(server));
    ASSERT_EQ(observer.problems.size(), 1u);
    EXPECT_EQ(observer.problems[0], plat::LocalizedString(kMsgSaveFailed).ToUTF8());
    EXPECT_TRUE(book.Store().HasChanges());
    // Ending the reader's transaction frees its lock, so the pending entry can be written by the
    // next save.
    sqlite3_exec(reader, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(reader);
    EXPECT_TRUE(book.QuickSave());
}

}  // namespace

