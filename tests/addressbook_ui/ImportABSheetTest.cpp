// The import sheet over the address-book window: another profile's export
// listed by group, and Import All twice adding its servers once.
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <fstream>

#include "BookFixture.h"
#include "addressbook/ui/AddressBookView.h"
#include "addressbook/ui/ImportABSheet.h"
#include "addressbook/window/ABExport.h"

namespace {

using abui::Screenshot;
using abui::Settle;

// Imports an exported address book through the sheet and checks that importing it again adds
// nothing. A second store under the same private home plays the other profile; it is filled, saved
// and exported to a file, which the sheet then opens. The checks look both at the book's store and
// at the group rows on show, since a duplicate could appear in either.
class ImportABSheetTest : public abui::BookFixture {
protected:
    std::string ExportOtherProfile() {
        CAddressBookDB other(SAddressBookServices{});
        EXPECT_TRUE(other.OpenStore(home.Root() + "/other/Bookmarks"));
        other.PrepareDB();
        const ABObjectID work = *other.NewGroupWithName("Work");
        for (const char* name : {"Build farm", "Release mirror", "Web site"}) {
            SServerAttributes server = SServerAttributes::Inserted(plat::Date{1});
            server.name = name;
            server.address = std::string(name == std::string("Web site") ? "www" : "ftp") + ".example.org";
            EXPECT_TRUE(other.Store().InsertServer(work, server));
        }
        // The export below works from the store's path, so the servers have to be saved to disk
        // first.
        EXPECT_TRUE(other.QuickSave());
        const std::string path = home.Root() + "/Exported Bookmarks";
        EXPECT_TRUE(ExportStore(other.Store().Path(), path).ok);
        return path;
    }

    int ServersNamed(const std::string& name) {
        int count = 0;
        // The comparison adds 1 or 0 for an id, so two servers with the same name give 2, which is
        // how a repeated import would show.
        for (const ABObjectID& id : db->AllServerIds()) count += db->Store().ReadServer(id)->name == name;
        return count;
    }
};

TEST_F(ImportABSheetTest, ListsTheGroupsAndServersAndImportAllTwiceAddsThemOnce) {
    const std::string exported = ExportOtherProfile();
    AddressBookWindow window(*book, seams::DefaultStrings());
    window.resize(900, 560);
    window.show();
    book->setPNABOpenState(kABInWindow);
    for (int round = 0; round < 2; ++round) {
        ImportABSheet* sheet = window.View()->OpenImportSheet(QString::fromStdString(exported));
        ASSERT_NE(sheet, nullptr);
        Settle();
        ASSERT_GE(sheet->GroupList()->count(), 1);
        QList<QListWidgetItem*> work = sheet->GroupList()->findItems("Work", Qt::MatchExactly);
        ASSERT_EQ(work.size(), 1);
        // A group may already be selected when the sheet opens; clearing leaves Work alone, so the
        // count of 3 below is its servers.
        sheet->GroupList()->clearSelection();
        work.front()->setSelected(true);
        Settle();
        EXPECT_EQ(sheet->ServerList()->count(), 3);
        if (round == 0) Screenshot(sheet, "import-sheet");
        QPushButton* all = sheet->findChild<QPushButton*>("importAll");
        ASSERT_NE(all, nullptr);
        QTest::mouseClick(all, Qt::LeftButton);
        Settle();
        // Round 0 shows that the import adds the servers, round 1 that it does not add them again.
        EXPECT_EQ(ServersNamed("Release mirror"), 1) << "round " << round;
        EXPECT_EQ(ServersNamed("Web site"), 1) << "round " << round;
    }
    int workRows = 0;
    for (const ABObjectID& id : book->Groups().Rows()) workRows += db->Store().ReadGroup(id)->name == "Work";
    EXPECT_EQ(workRows, 1) << "the imported group is shown once";
    Screenshot(&window, "import-done-window");
}

TEST_F(ImportABSheetTest, AFileThatIsNoAddressBookIsSaidAndOpensNoSheet) {
    const std::string junk = home.Root() + "/notes.txt";
    // The stream is a temporary, so the file is written and closed by the end of this statement,
    // before the sheet tries it.
    std::ofstream(junk) << "just some notes, not an address book";
    AddressBookWindow window(*book, seams::DefaultStrings());
    window.show();
    EXPECT_EQ(window.View()->OpenImportSheet(QString::fromStdString(junk)), nullptr);
}

}  // namespace
