// The store file: its tables and columns, private modes, defaults of new
// objects, saving through transactions, object URIs and copies.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <QProcess>
#include <QStandardPaths>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "TempHome.h"
#include "addressbook/AddressBookDB.h"
#include "addressbook/BookmarksStore.h"

namespace {

// Gives each test an open store with one group already committed. Tests either use store_ directly
// or open a CAddressBookDB on the same file, which is then a second connection.
class BookmarksStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = CBookmarksStore::DefaultPath();
        ASSERT_TRUE(store_.Open(path_));
        std::optional<ABObjectID> group = store_.InsertGroup(SGroupAttributes::Inserted(plat::Date{1}));
        ASSERT_TRUE(group.has_value());
        group_ = *group;
        // Saved, so that an address book opened on the same file sees it.
        ASSERT_TRUE(store_.Save());
    }

    // What another connection sees: the committed rows only.
    int CommittedServers() const {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* stmt = nullptr;
        // Stays -1 when the query fails, so that a failure cannot pass for an empty table.
        int count = -1;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM Server", -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            count = sqlite3_column_int(stmt, 0);
        // The statement has to go before the connection, since sqlite3_close() refuses to close
        // one that still has statements. Both calls accept null, so the failure paths need no
        // branches.
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return count;
    }

    // A server's address as another connection sees it; "-" without the server.
    std::string CommittedAddress(const ABObjectID& server) const {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* stmt = nullptr;
        std::string address = "-";
        if (sqlite3_prepare_v2(db, "SELECT address FROM Server WHERE id = ?", -1, &stmt, nullptr) == SQLITE_OK) {
            sqlite3_bind_int64(stmt, 1, server.row);
            if (sqlite3_step(stmt) == SQLITE_ROW) {
                const unsigned char* text = sqlite3_column_text(stmt, 0);
                // An unset address is NULL in the table and becomes "" here. A server that was
                // committed without an address can thus be told from one that is not there, which
                // gives "-".
                address = text != nullptr ? reinterpret_cast<const char*>(text) : "";
            }
        }
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return address;
    }

    // Commits as well as inserts, so the server is visible to other connections when this returns.
    ABObjectID SavedServer(const char* address) {
        SServerAttributes s = SServerAttributes::Inserted(plat::Date{1});
        s.address = address;
        const ABObjectID server = *store_.InsertServer(group_, s);
        EXPECT_TRUE(store_.QuickSave());
        return server;
    }

    // Reads the whole record and writes it back with one value changed, so the other attributes
    // keep theirs. Nothing is saved: the change stays pending, or part of an open edit session,
    // until the caller decides.
    void SetAddress(const ABObjectID& server, const char* address) {
        SServerAttributes s = *store_.ReadServer(server);
        s.address = address;
        ASSERT_TRUE(store_.WriteServer(server, s));
    }

    // Members are destroyed in reverse order, so the store closes its file before the temporary
    // home goes.
    TempHome home_;
    std::string path_;
    CBookmarksStore store_;
    ABObjectID group_;
};

// Lists the columns in the order of the table. A file that cannot be opened or a table that does
// not exist gives an empty list, which then fails the comparison.
std::vector<std::string> Columns(const std::string& path, const std::string& table) {
    sqlite3* db = nullptr;
    std::vector<std::string> columns;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return columns;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_info(?)", -1, &stmt, nullptr) == SQLITE_OK) {
        // SQLITE_TRANSIENT makes SQLite take its own copy of the name.
        sqlite3_bind_text(stmt, 1, table.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(stmt) == SQLITE_ROW)
            columns.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return columns;
}

TEST_F(BookmarksStoreTest, TablesAreTheEntitiesWithExactlyTheirAttributes) {
    ASSERT_TRUE(store_.Save());
    // The comparison covers order as well as names, so adding, dropping or moving a column in the
    // schema means changing this table too.
    const std::map<std::string, std::vector<std::string>> expected{
        {"TreeNode", {"id", "entity", "name", "date", "parent"}},
        {"Group", {"id", "isSpecialGroup", "isEditable", "sortIndex"}},
        {"Server", {"id", "address", "user", "password", "rfolder", "lfolder", "protocol", "passive", "protC",
                    "proxy", "proxySet", "proxyVal", "keepAlive", "keepAliveVal", "convertNN", "chmod", "chmodVal",
                    "osType", "http", "encoding", "getFilePath"}},
        {"Path", {"id", "type", "path"}},
    };
    for (const auto& [table, columns] : expected) EXPECT_EQ(Columns(path_, table), columns) << table;

    // The command-line shell shows the same schema, when it is installed.
    const QString shell = QStandardPaths::findExecutable("sqlite3");
    if (shell.isEmpty()) GTEST_SKIP() << "sqlite3 is not installed; the columns were checked above";
    QProcess process;
    process.start(shell, {QString::fromStdString(path_), ".schema"});
    ASSERT_TRUE(process.waitForFinished());
    const std::string schema = process.readAllStandardOutput().toStdString();
    // "Group" is looked for without "CREATE TABLE" before it, in the quoted form that a keyword
    // needs as a table name.
    for (const char* table : {"CREATE TABLE TreeNode (", "\"Group\" (", "CREATE TABLE Server (",
                              "CREATE TABLE Path ("})
        EXPECT_NE(schema.find(table), std::string::npos) << table << " in\n" << schema;
}

TEST_F(BookmarksStoreTest, FileIsPrivateInAPrivateFolder) {
    struct stat file {}, folder {};
    ASSERT_EQ(stat(path_.c_str(), &file), 0);
    ASSERT_EQ(stat(std::filesystem::path(path_).parent_path().c_str(), &folder), 0);
    // The mask leaves out the file type bits that st_mode also carries.
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
}

TEST(BookmarksStoreModes, OpeningTightensAFolderAndFileThatOthersCouldRead) {
    TempHome home;
    const std::string path = CBookmarksStore::DefaultPath();
    const std::string folder = std::filesystem::path(path).parent_path();
    std::filesystem::create_directories(folder);
    // Set explicitly because the mode of a newly created folder depends on the umask of whoever
    // runs the test.
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    {
        // This first store only creates the file and closes it again at the end of the block. The
        // mode is then loosened, so the second Open() has to tighten a file that already exists.
        CBookmarksStore store;
        ASSERT_TRUE(store.Open(path));
    }
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    CBookmarksStore store;
    ASSERT_TRUE(store.Open(path));
    struct stat file {}, dir {};
    ASSERT_EQ(stat(path.c_str(), &file), 0);
    ASSERT_EQ(stat(folder.c_str(), &dir), 0);
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    EXPECT_EQ(dir.st_mode & 0777, 0700u);
}

TEST_F(BookmarksStoreTest, NewObjectsHaveTheirDefaults) {
    // A fixed clock makes the dates of new objects predictable: 4242 has to come back for the
    // server and for the path.
    CAddressBookDB book({.now = [] { return plat::Date{4242}; }});
    ASSERT_TRUE(book.OpenStore(path_));
    const ABObjectID server = *book.InsertNewServer(group_);
    const SServerAttributes s = *book.Store().ReadServer(server);
    EXPECT_EQ(s.protocol, 0);
    EXPECT_TRUE(s.passive);
    EXPECT_FALSE(s.protC);
    EXPECT_EQ(s.proxy, 0);
    EXPECT_FALSE(s.keepAlive);
    EXPECT_EQ(s.keepAliveVal, 90);
    EXPECT_FALSE(s.convertNN);
    // A mask names the bits to take away: 0777 without 022 leaves 0755.
    EXPECT_EQ(s.chmodVal, 022) << "the mask that sets 755 on uploads";
    EXPECT_EQ(s.osType, 1);
    EXPECT_EQ(s.encoding, 0x08000100);
    EXPECT_EQ(s.date, plat::Date{4242});
    // A new server's name is unset, which is not the same as empty.
    EXPECT_FALSE(s.name.has_value());

    const SPathAttributes p = *book.Store().ReadPath(*book.InsertNewPath(server));
    EXPECT_EQ(p.type, "D");
    EXPECT_EQ(p.name, "shortcut");
    EXPECT_EQ(p.path, "");
    EXPECT_EQ(p.date, plat::Date{4242});

    const SGroupAttributes g = *book.Store().ReadGroup(*book.NewGroupWithName("Clients"));
    EXPECT_TRUE(g.isEditable);
    EXPECT_FALSE(g.isSpecialGroup);
    EXPECT_EQ(g.sortIndex, 50);
}

TEST_F(BookmarksStoreTest, EveryServerAttributeRoundTripsThroughTheFile) {
    // The fraction .25 is exact in binary, so the date can be compared for equality after its trip
    // through the file.
    SServerAttributes s = SServerAttributes::Inserted(plat::Date{77.25});
    s.name = "Caf\xC3\xA9 'x\"; DROP TABLE Server; --";  // values are bound, never spliced into SQL
    s.address = "ftp.example.org";
    s.user = "j\xC3\xBCrgen";
    ASSERT_TRUE(s.SetPlainPassword(""));  // an empty password is stored, not unset
    s.rfolder = "/pub";
    s.lfolder = "/tmp";
    s.protocol = 12;
    s.proxy = 7;
    s.proxySet = true;
    ASSERT_TRUE(s.SetPlainProxyVal("h@u:p"));
    s.keepAlive = true;
    s.chmod = true;
    s.http = "http://example.org/";
    s.getFilePath = "/x";
    const ABObjectID id = *store_.InsertServer(group_, s);
    ASSERT_TRUE(store_.Save());
    // Reopening makes the read come from the file and not from anything the open store still held.
    store_.Close();
    ASSERT_TRUE(store_.Open(path_));
    // Compares the whole record, so attributes that were left at their defaults are checked along
    // with those set above.
    EXPECT_EQ(store_.ReadServer(id), s);
    // Passwords stay scrambled in the file.
    EXPECT_NE(store_.ReadServer(id)->proxyVal, (plat::Data{'h', '@', 'u', ':', 'p'}));
}

TEST_F(BookmarksStoreTest, EditsReachTheFileOnlyWhenSaved) {
    ASSERT_TRUE(store_.Save());
    // SetUp() has already committed, so the test counts from here and not from zero.
    const int commits = store_.CommitCount();
    const ABObjectID server = *store_.InsertServer(group_, SServerAttributes::Inserted(plat::Date{1}));
    EXPECT_TRUE(store_.HasChanges());
    EXPECT_TRUE(store_.Exists(server));  // this connection sees its own edits
    // The fixture has saved a group but no server, so the other connection must still count none.
    EXPECT_EQ(CommittedServers(), 0);
    ASSERT_TRUE(store_.QuickSave());
    EXPECT_FALSE(store_.HasChanges());
    EXPECT_EQ(CommittedServers(), 1);
    EXPECT_EQ(store_.CommitCount(), commits + 1);

    // The deletion is only pending, and DiscardChanges() therefore brings the server back.
    ASSERT_TRUE(store_.Delete(server));
    store_.DiscardChanges();
    EXPECT_TRUE(store_.Exists(server));
    EXPECT_TRUE(store_.Save());  // nothing pending: no commit
    EXPECT_EQ(store_.CommitCount(), commits + 1);
}

TEST_F(BookmarksStoreTest, URIsNameTheirObjectOnlyAndAreNeverReused) {
    CAddressBookDB book({});
    ASSERT_TRUE(book.OpenStore(path_));
    const ABObjectID first = *book.InsertNewServer(group_);
    const std::string uri = first.URI();
    // rfind() with position 0 can match only at the start, so this asks whether the URI begins
    // with the prefix.
    EXPECT_EQ(uri.rfind("x-ostrel://Bookmarks/Server/", 0), 0u) << uri;
    EXPECT_EQ(book.GetEntryForObjectURL(uri), first);
    ASSERT_TRUE(book.Store().Delete(first));
    // SQLite on its own may give the largest row id out again once that row is deleted. The old
    // URI would then quietly name the new server.
    const ABObjectID second = *book.InsertNewServer(group_);
    EXPECT_NE(second.row, first.row);
    EXPECT_FALSE(book.GetEntryForObjectURL(uri).has_value());
    // The texts fail in different places: nothing at all, no id, letters after the id, an unknown
    // entity, another store and a negative id.
    for (const char* bad : {"", "x-ostrel://Bookmarks/Server/", "x-ostrel://Bookmarks/Server/1x",
                            "x-ostrel://Bookmarks/Table/1", "x-ostrel://Other/Server/1", "x-ostrel://Bookmarks/Server/-1"})
        EXPECT_FALSE(book.GetEntryForObjectURL(bad).has_value()) << bad;
    // A group's URI does not name a server of the same row.
    EXPECT_FALSE(book.GetEntryForObjectURL(ABObjectID{EABEntity::Server, group_.row}.URI()).has_value());
}

// The editor's edits are a savepoint of their own: a save of others while it
// is open writes everything but them, Cancel undoes only them, OK keeps them.
TEST_F(BookmarksStoreTest, AnEditSessionIsUndoneByCancelAndKeptByOKWhateverOthersSavedMeanwhile) {
    const ABObjectID server = SavedServer("a.example");
    // Both endings go through the same steps. The address is set back and saved at the end of a
    // round, so the second starts from "a.example" like the first.
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "OK" : "Cancel");
        ASSERT_TRUE(store_.BeginEditSession());
        EXPECT_TRUE(store_.InEditSession());
        SetAddress(server, "b.example");
        const ABObjectID path = *store_.InsertPath(server, SPathAttributes::Inserted(plat::Date{2}));

        // Another part of the program files a server in another group and saves.
        std::optional<ABObjectID> other;
        {
            // While this object lives, the editor's changes are out of the store, and its
            // destructor brings them back. That is why the block ends before the edits are looked
            // at again.
            CBookmarksStore::OutsideEditSession outside(store_);
            EXPECT_EQ(store_.ReadServer(server)->address, "a.example") << "others see the store without the edits";
            other = store_.InsertServer(group_, SServerAttributes::Inserted(plat::Date{3}));
            ASSERT_TRUE(other);
            // Commits the other server although the edit session is still open.
            ASSERT_TRUE(store_.QuickSave());
        }
        EXPECT_EQ(store_.ReadServer(server)->address, "b.example") << "the editor's edits came back";
        EXPECT_TRUE(store_.Exists(path));
        EXPECT_EQ(CommittedAddress(server), "a.example");
        // The empty text shows that the server was committed without an address; "-" would mean
        // that it is not in the file.
        EXPECT_EQ(CommittedAddress(*other), "");

        // A save nobody marked as the others' leaves the edits out as well.
        ASSERT_TRUE(store_.QuickSave());
        EXPECT_EQ(CommittedAddress(server), "a.example");
        EXPECT_EQ(store_.ReadServer(server)->address, "b.example");

        // Keeping the session only turns its edits into ordinary pending changes. They reach the
        // file with the QuickSave() that follows.
        if (keep) store_.KeepEditSession();
        else store_.RollbackEditSession();
        EXPECT_FALSE(store_.InEditSession());
        ASSERT_TRUE(store_.QuickSave());
        EXPECT_EQ(store_.ReadServer(server)->address, keep ? "b.example" : "a.example");
        EXPECT_EQ(CommittedAddress(server), keep ? "b.example" : "a.example");
        // The path was added within the session, so it stays or goes with it.
        EXPECT_EQ(store_.Exists(path), keep);
        EXPECT_TRUE(store_.Exists(*other)) << "what others saved stays";
        SetAddress(server, "a.example");
        ASSERT_TRUE(store_.QuickSave());
    }
}

// An id handed out inside a transaction that is then rolled back (Cancel, a
// discarded edit) names nothing afterwards, also after the store reopens.
TEST_F(BookmarksStoreTest, IdsAreNeverHandedOutTwiceAfterARollback) {
    const ABObjectID kept = SavedServer("kept.example");
    // Collects ids from four situations in order: a committed server, an insert undone by a
    // session rollback, an insert that is discarded, and an insert after reopening.
    std::vector<std::int64_t> issued{kept.row};
    ASSERT_TRUE(store_.BeginEditSession());
    // SQLite's own AUTOINCREMENT counter is rolled back along with the transaction, so it alone
    // would hand this id out again.
    issued.push_back(store_.InsertServer(group_, SServerAttributes::Inserted(plat::Date{1}))->row);
    store_.RollbackEditSession();
    issued.push_back(store_.InsertServer(group_, SServerAttributes::Inserted(plat::Date{1}))->row);
    store_.DiscardChanges();
    store_.Close();
    ASSERT_TRUE(store_.Open(path_));
    issued.push_back(store_.InsertServer(group_, SServerAttributes::Inserted(plat::Date{1}))->row);
    // Comparing neighbours is enough, since a strictly rising row has no repeats: 2, 3, 4, 5
    // passes, while 2, 3, 3 fails at the last step.
    for (std::size_t i = 1; i < issued.size(); ++i) EXPECT_GT(issued[i], issued[i - 1]) << "id " << i;
    EXPECT_TRUE(store_.Exists(kept));
}

TEST_F(BookmarksStoreTest, DeletingAServerDeletesItsPaths) {
    CAddressBookDB book({});
    ASSERT_TRUE(book.OpenStore(path_));
    const ABObjectID server = *book.InsertNewServer(group_);
    const ABObjectID path = *book.InsertNewPath(server);
    // The path is not deleted by the test, so it can only go along with its server.
    ASSERT_TRUE(book.Store().Delete(server));
    EXPECT_FALSE(book.Store().Exists(path));
    EXPECT_FALSE(book.Store().ReadPath(path).has_value());
}

TEST_F(BookmarksStoreTest, CopiesTakeTheirPathsAndANamelessServerTakesItsAddress) {
    CAddressBookDB book({});
    ASSERT_TRUE(book.OpenStore(path_));
    const ABObjectID other = *book.NewGroupWithName("Other");
    SServerAttributes s = SServerAttributes::Inserted(plat::Date{5});
    // Empty and not unset: both count as nameless, and this is the case where a name is present
    // but has no text.
    s.name = "";
    s.address = "ftp.example.org";
    const ABObjectID server = *book.Store().InsertServer(group_, s);
    SPathAttributes p = SPathAttributes::Inserted(plat::Date{6});
    p.name = "logs";
    p.path = "/var/log";
    book.Store().InsertPath(server, p);
    // A second path with different values, so that the copy must bring both and keep them in
    // order.
    book.Store().InsertPath(server, SPathAttributes::Inserted(plat::Date{7}));

    const ABObjectID copy = *book.InsertCopyWithParent(server, other);
    EXPECT_EQ(book.Store().ParentOf(copy), other);
    // The copy may differ from the original in its name only, so the date and the other attributes
    // have to be carried over.
    SServerAttributes expected = s;
    expected.name = "ftp.example.org";
    EXPECT_EQ(book.Store().ReadServer(copy), expected);
    const std::vector<ABObjectID> paths = book.GetPathsOf(copy);
    ASSERT_EQ(paths.size(), 2u);
    // The path inserted first, which also has the earlier date, comes first in the copy.
    EXPECT_EQ(book.Store().ReadPath(paths[0]), p);
    EXPECT_EQ(book.GetPathsOf(server).size(), 2u);  // the original keeps its own

    // The name shown and converted for the nameless original is its address too.
    EXPECT_EQ(book.NameOf(server), "ftp.example.org");
    EXPECT_EQ(book.CServerInfoOf(server).record.name.ToUTF8(), "ftp.example.org");
}

TEST_F(BookmarksStoreTest, UnsetGroupAndPathNamesReadAsNoName) {
    CAddressBookDB book({});
    ASSERT_TRUE(book.OpenStore(path_));
    SGroupAttributes g = SGroupAttributes::Inserted(plat::Date{1});
    const ABObjectID group = *book.Store().InsertGroup(g);
    const ABObjectID server = *book.InsertNewServer(group);
    // Built directly and not through Inserted(), which would give it the name "shortcut" and leave
    // nothing unset to test.
    SPathAttributes p;
    const ABObjectID path = *book.Store().InsertPath(server, p);
    EXPECT_EQ(book.NameOf(group), "no name");
    EXPECT_EQ(book.NameOf(path), "no name");
}

TEST(BookmarksStoreOpening, AStoreThatCannotBeOpenedIsReportedAndFindsNothing) {
    TempHome home;
    struct Observer : IAddressBookObserver {
        std::vector<std::string> problems;
        void StoreProblem(const std::string& text) override { problems.push_back(text); }
    } observer;
    // An ordinary file where a folder is needed makes opening fail for root as well, whom missing
    // permissions would not stop.
    const std::string blocker = home.Root() + "/file";
    { std::ofstream(blocker) << "x"; }
    CAddressBookDB book({}, &observer);
    EXPECT_FALSE(book.OpenStore(blocker + "/Bookmarks"));
    // One failed opening gives one report, not one for each step that fails after it.
    EXPECT_EQ(observer.problems.size(), 1u);
    // The calls that follow a failed opening must still be allowed: they return 0, no entry and no
    // names.
    EXPECT_EQ(book.PrepareDB(), 0);
    EXPECT_FALSE(book.GetEntryFromTable(kGroupRecent).has_value());
    EXPECT_TRUE(book.AllServerNames().empty());
}

}  // namespace
