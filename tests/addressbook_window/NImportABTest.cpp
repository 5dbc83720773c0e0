// The import of another profile's store: read only, its groups and servers
// listed, the selection or everything copied with paths, and nothing copied
// twice when the same file is imported again.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "addressbook/AddressBookDB.h"
#include "addressbook/TempHome.h"
#include "addressbook/window/ABExport.h"
#include "addressbook/window/NImportAB.h"

namespace {

// Imports an exported store into a second one and checks what arrives. SetUp builds and exports
// the other profile's store, then opens book_ as the receiving one in its own folder. Each test
// gives an NImportAB the receiving book, calls Open with a file, and then ImportDone, whose result
// is the number of servers added. ServersInGroup and GroupsNamed read the outcome back from book_,
// not from the importer.
class NImportABTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The other profile: a group "Work" of two servers (one with a path)
        // and one server in its fixed "My Servers", exported.
        CAddressBookDB other(SAddressBookServices{});
        // The two stores live in separate folders under one temporary home, so neither opens the
        // other's file.
        ASSERT_TRUE(other.OpenStore(home_.Root() + "/other/Bookmarks"));
        other.PrepareDB();
        const ABObjectID work = *other.NewGroupWithName("Work");
        Server(other, work, "alpha", "ftp.alpha.example");
        const ABObjectID beta = Server(other, work, "beta", "ftp.beta.example");
        SPathAttributes path = SPathAttributes::Inserted(plat::Date{5});
        path.name = "logs";
        path.type = kPathTypeFolder;
        path.path = "/var/log";
        ASSERT_TRUE(other.Store().InsertPath(beta, path));
        Server(other, *other.GetEntryFromTable(kGroupMyServers), "gamma", "ftp.gamma.example");
        // The save must precede the export, because ExportStore copies the saved state of the file
        // and would miss edits still pending in this connection.
        ASSERT_TRUE(other.QuickSave());
        exported_ = home_.Root() + "/Exported Bookmarks";
        ASSERT_TRUE(ExportStore(other.Store().Path(), exported_).ok);

        ASSERT_TRUE(book_.OpenStore(home_.Root() + "/mine/Bookmarks"));
        // Gives the receiving book its own fixed groups, including a "My Servers" that the import
        // must keep apart from the file's group of that name.
        book_.PrepareDB();
    }

    // Static, with the book as a parameter, because SetUp fills a local store and not book_. Each
    // password is derived from the name, "pw-beta" for beta, so a test can tell whose password
    // arrived.
    static ABObjectID Server(CAddressBookDB& book, const ABObjectID& group, const std::string& name,
                             const std::string& address) {
        SServerAttributes server = SServerAttributes::Inserted(plat::Date{1});
        server.name = name;
        server.address = address;
        server.user = "jo";
        EXPECT_TRUE(server.SetPlainPassword("pw-" + name));
        const std::optional<ABObjectID> id = book.Store().InsertServer(group, server);
        EXPECT_TRUE(id);
        return *id;
    }

    // Servers of the user groups of that name, by name.
    std::vector<std::string> ServersInGroup(const std::string& group) {
        std::vector<std::string> names;
        // Only user groups are searched, so servers in the fixed "My Servers" of book_ would not
        // be found here. User groups sharing a name are merged into one list.
        for (const ABObjectID& id : book_.Store().Groups(kGroupUser)) {
            const auto attributes = book_.Store().ReadGroup(id);
            if (!attributes || attributes->name != group) continue;
            for (const ABObjectID& server : book_.Store().ServersOf(id))
                names.push_back(book_.Store().ReadServer(server)->name.value_or(""));
        }
        // Sorted so that the expected lists don't depend on the order in which the store returns
        // servers.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Counts groups of every kind, fixed ones included, unlike ServersInGroup. Each comparison
    // adds 1 or 0.
    int GroupsNamed(const std::string& name) {
        int count = 0;
        for (const ABObjectID& id : book_.Store().Groups())
            count += book_.Store().ReadGroup(id)->name == name;
        return count;
    }

    // Declared first so that it is destroyed last, after book_ has been destroyed.
    TempHome home_;
    std::string exported_;
    CAddressBookDB book_{SAddressBookServices{}};
};

TEST_F(NImportABTest, EverythingImportedTwiceInARowAddsTheServersOnce) {
    struct stat before {};
    // Taken before the first Open, so that the comparison at the end covers both rounds of the
    // import.
    ASSERT_EQ(stat(exported_.c_str(), &before), 0);
    for (int round = 0; round < 2; ++round) {
        // A new importer for each round carries nothing over, so the second round can recognise
        // the servers only by what book_ already holds.
        NImportAB importer(book_);
        ASSERT_TRUE(importer.Open(exported_));
        // Code 2 takes everything and needs no selection. The first round adds alpha, beta and
        // gamma, which makes 3, and the second adds 0.
        EXPECT_EQ(importer.ImportDone(2, {}, {}), round == 0 ? 3u : 0u) << "round " << round;
        EXPECT_EQ(ServersInGroup("Work"), (std::vector<std::string>{"alpha", "beta"}));
        EXPECT_EQ(ServersInGroup("My Servers"), std::vector<std::string>{"gamma"})
            << "a fixed group of the file becomes a user group of its name";
        EXPECT_EQ(GroupsNamed("Work"), 1);
        EXPECT_EQ(GroupsNamed("My Servers"), 2) << "the fixed one and the imported user group";
        EXPECT_EQ(GroupsNamed("Bonjour"), 1) << "the file's empty computed groups are not imported";
        EXPECT_EQ(GroupsNamed("-zova-sep-"), 1);
    }
    // The copy keeps its attributes and paths.
    const std::optional<ABObjectID> beta = book_.Store().FindServerNamed("beta");
    ASSERT_TRUE(beta);
    // The password was set in the other store and must still be readable after the copy.
    EXPECT_EQ(book_.Store().ReadServer(*beta)->PlainPassword(), "pw-beta");
    ASSERT_EQ(book_.Store().PathsOf(*beta).size(), 1u);
    EXPECT_EQ(book_.Store().ReadPath(book_.Store().PathsOf(*beta).front())->path, "/var/log");
    ASSERT_TRUE(book_.QuickSave());

    struct stat after {};
    ASSERT_EQ(stat(exported_.c_str(), &after), 0);
    EXPECT_EQ(after.st_mtime, before.st_mtime) << "the chosen file is only read";
    // The modification time counts whole seconds, so the size serves as a second sign of a change.
    EXPECT_EQ(after.st_size, before.st_size);
}

TEST_F(NImportABTest, TheSelectionOfOneGroupAndOneServerCopiesThatServerOnly) {
    NImportAB importer(book_);
    ASSERT_TRUE(importer.Open(exported_));
    std::optional<ABObjectID> work;
    for (const NImportAB::SGroupRow& row : importer.Groups())
        if (row.name == "Work") work = row.id;
    ASSERT_TRUE(work);
    const std::vector<NImportAB::SServerRow> servers = importer.ServersOf(*work);
    ASSERT_EQ(servers.size(), 2u);
    // Picks beta by name, since the order of the listed servers is not assumed.
    const ABObjectID beta = servers[0].name == "beta" ? servers[0].id : servers[1].id;
    // Code 1 imports the selection. Naming a server narrows its group to that server, so alpha
    // stays out although Work is selected too.
    EXPECT_EQ(importer.ImportDone(1, {*work}, {beta}), 1u);
    EXPECT_EQ(ServersInGroup("Work"), std::vector<std::string>{"beta"});
    EXPECT_EQ(importer.ImportDone(0, {*work}, {}), 0u) << "cancelled";
    // With no server named, the selected group counts as a whole. Beta is already there from the
    // first call, so the result is 1 and not 2.
    EXPECT_EQ(importer.ImportDone(1, {*work}, {}), 1u) << "the whole group: only alpha is new";
    EXPECT_EQ(ServersInGroup("Work"), (std::vector<std::string>{"alpha", "beta"}));
}

TEST_F(NImportABTest, AFileThatIsNoStoreListsNothingAndIsLeftAsItWas) {
    const std::string junk = home_.Root() + "/junk";
    // The temporary stream closes at the end of this statement, so the text is on disk before Open
    // reads it.
    std::ofstream(junk) << "not a database at all, just some text that is long enough to be read";
    NImportAB importer(book_);
    EXPECT_FALSE(importer.Open(junk));
    EXPECT_TRUE(importer.Groups().empty());
    // After a failed Open the importer can still be asked: it lists no groups, and even code 2
    // adds nothing.
    EXPECT_EQ(importer.ImportDone(2, {}, {}), 0u);
    EXPECT_TRUE(std::filesystem::exists(junk)) << "never set aside";
    EXPECT_FALSE(std::filesystem::exists(junk + "-damaged"));
    // The same importer is used again with a path that doesn't exist. Opening must fail without
    // creating the file, which SQLite would do if opened with its default flags.
    EXPECT_FALSE(importer.Open(home_.Root() + "/missing"));
    EXPECT_FALSE(std::filesystem::exists(home_.Root() + "/missing")) << "never made";
}

}  // namespace
