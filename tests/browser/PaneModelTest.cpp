// The pane's row tree as an item model, its rows, selection walk,
// remembered selections and filter.
#include <gtest/gtest.h>

#include <memory>

#include <QAbstractItemModelTester>
#include <QCoreApplication>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "support/HeldListingWorker.h"
#include "support/PaneServices.h"
#include "support/WaitFor.h"
#include "PaneFixture.h"
#include "browser/BrowserFormat.h"
#include "seams/FakeSettings.h"
#include "core/MacFS.h"
#include "core/ServerInfo.h"

namespace {

using namespace browser;
using panetest::Entry;

class PaneModel : public testing::Test {
protected:
    void SetUp() override {
        pane = std::make_unique<NFileBrowser>(testsupport::PaneServices(owner, clock));
        SBrowserPrefs prefs;
        pane->SetPrefs(prefs);
        pane->SetType(kPaneRemote);
        pane->SortByColumnId(kColumnName, false);
    }
    // A remote listing: "..", folders a, Documents and Misc, files.
    void ShowFixture() {
        Entry(listing, "..", 0, kEntryFolder);
        Entry(listing, "a", 0, kEntryFolder);
        Entry(listing, "Documents", 0, kEntryFolder);
        Entry(listing, "Misc", 0, kEntryFolder);
        Entry(listing, "notes.doc", 120, 0);
        Entry(listing, "zeta.txt", 5, 0);
        pane->AddFileListToBrowser(&listing, QString());
    }
    NFileBrowserRow* Top(const char* name) const {
        return pane->GetRowNamed(QString::fromLatin1(name));
    }
    // Gives a folder row children, as a remote listing would.
    void Fill(NFileBrowserRow* row, std::initializer_list<const char*> names) {
        CFileInfoList children;
        for (const char* name : names) {
            const bool folder = strchr(name, '.') == nullptr;
            Entry(children, name, folder ? 0 : 10, folder ? std::uint32_t(kEntryFolder) : 0u);
        }
        row->UpdateChildren(&children);
    }

    panetest::FakeOwner owner;
    seams::ManualScheduler clock;
    CFileInfoList listing;
    std::unique_ptr<NFileBrowser> pane;
};

TEST_F(PaneModel, PassesTheModelTesterThroughListingsMergesSortsAndFilters) {
    QAbstractItemModelTester tester(pane.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    ShowFixture();
    Fill(Top("a"), {"b", "x.txt"});
    pane->Expand(Top("a"));
    Fill(pane->GetRowNamed(QStringLiteral("a/b")), {"c.txt", "d.txt"});
    pane->SortByColumnId(kColumnSize, true);
    pane->SortByColumnId(kColumnDate, false);
    pane->SetFilter(QStringLiteral("doc"));
    pane->SetFilter(QString());
    CFileInfoList again;
    Entry(again, "b", 10, kEntryFolder);
    Entry(again, "y.txt", 11, 0);
    pane->MergeRow(Top("a"), &again);
    pane->RemoveRow(Top("zeta.txt"));
    EXPECT_EQ(pane->rowCount(), 4);
    EXPECT_EQ(pane->rowCount(pane->IndexOfRow(Top("a"))), 2);
}

TEST_F(PaneModel, RowsKnowTheirRelativePathAndCopiesTakeIt) {
    ShowFixture();
    Fill(Top("a"), {"b"});
    pane->Expand(Top("a"));
    Fill(pane->GetRowNamed(QStringLiteral("a/b")), {"c.txt"});
    pane->Expand(pane->GetRowNamed(QStringLiteral("a/b")));
    NFileBrowserRow* leaf = pane->GetRowNamed(QStringLiteral("a/b/c.txt"));
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(leaf->RelativePath(), QStringLiteral("a/b/c.txt"));
    EXPECT_EQ(pane->data(pane->IndexOfRow(leaf), NBrowser::kRelativePathRole).toString(),
              QStringLiteral("a/b/c.txt"));
    EXPECT_EQ(NFileBrowserRow::CopyOf(*leaf)->iName, QStringLiteral("a/b/c.txt"));
    EXPECT_EQ(pane->GetRowIndexNamed(QStringLiteral("a/b/c.txt")), 2);
}

// Selections are ranges: Select All over a folder open in the middle keeps
// three (the rows above, the folder's children, the rows below), the walk
// and a sort keep every row in display order, and inverting keeps ranges too.
TEST_F(PaneModel, SelectionsAreRangesThatSortsAndInversionsKeep) {
    ShowFixture();
    Fill(Top("Documents"), {"b", "x.txt"});
    pane->Expand(Top("Documents"));
    pane->SelectAll();
    EXPECT_EQ(pane->selectionModel()->selection().size(), 3);
    EXPECT_TRUE(pane->AreAllSelected());
    const std::vector<NFileBrowserRow*> visible = pane->VisibleRows();
    EXPECT_EQ(pane->SelectedRows(), visible);
    ASSERT_EQ(pane->StartSelEnumerator(), int(visible.size()));
    for (NFileBrowserRow* row : visible) EXPECT_EQ(pane->GetNextSelRow().get(), row);
    EXPECT_EQ(pane->GetNextSelRow(), nullptr);
    pane->SortByColumnId(kColumnSize, true);
    EXPECT_TRUE(pane->AreAllSelected());
    EXPECT_LE(pane->selectionModel()->selection().size(), 3);
    // Inverting turns over as many rows as there are top-level rows, from the top.
    pane->SortByColumnId(kColumnName, false);
    pane->SelectItem(QStringLiteral("Misc"));
    pane->InvertSelection();
    std::vector<QString> names;
    for (NFileBrowserRow* row : pane->SelectedRows()) names.push_back(row->RelativePath());
    EXPECT_EQ(names, (std::vector<QString>{"a", "Documents", "Documents/b", "Documents/x.txt"}));
    EXPECT_EQ(pane->selectionModel()->selection().size(), 2);
}

// Select All makes the ranges the rows in display order make, whatever is
// open: nothing, a folder in the middle, a folder open inside it, and an open
// folder with no rows, which splits nothing.
struct SelectAllCase {
    const char* name;
    const char* opened;  // folders opened, in order, by relative path ("" for none)
    int ranges;
};

class PaneSelectAll : public PaneModel, public testing::WithParamInterface<SelectAllCase> {};

TEST_P(PaneSelectAll, MakesTheRangesOfTheShownRowsInDisplayOrder) {
    ShowFixture();
    Fill(Top("Documents"), {"b", "x.txt"});
    Fill(Top("Misc"), {});
    Fill(Top("Documents")->Shown().front().get(), {"c.txt"});  // Documents/b
    for (const QString& path : QString::fromLatin1(GetParam().opened).split(u' ', Qt::SkipEmptyParts))
        pane->Expand(pane->GetRowNamed(path));
    pane->SelectAll();
    const QModelIndexList made = pane->selectionModel()->selectedIndexes();
    EXPECT_EQ(pane->selectionModel()->selection().size(), GetParam().ranges);
    pane->UnselectAll();
    for (NFileBrowserRow* row : pane->VisibleRows())
        pane->selectionModel()->select(pane->IndexOfRow(row), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const QModelIndexList oneByOne = pane->selectionModel()->selectedIndexes();
    EXPECT_EQ(QSet<QModelIndex>(made.begin(), made.end()), QSet<QModelIndex>(oneByOne.begin(), oneByOne.end()));
    EXPECT_EQ(made.size(), int(pane->VisibleRows().size()) * kColumnCount);
}

INSTANTIATE_TEST_SUITE_P(Opened, PaneSelectAll,
                         testing::Values(SelectAllCase{"Nothing", "", 1},
                                         SelectAllCase{"AFolderInTheMiddle", "Documents", 3},
                                         SelectAllCase{"AFolderInsideIt", "Documents Documents/b", 5},
                                         SelectAllCase{"AFolderWithNoRows", "Misc", 1}),
                         [](const testing::TestParamInfo<SelectAllCase>& info) { return std::string(info.param.name); });

// The flags of every shown row are its own after each change of the rows:
// folders may open, files and an archive's members never do, an archive's
// members are not renamed, nothing is renamed while the pane is locked.
TEST_F(PaneModel, EveryShownRowsFlagsAreItsOwnAcrossSortsFiltersMergesAndRemovals) {
    ShowFixture();
    Fill(Top("a"), {"b", "x.txt"});
    pane->Expand(Top("a"));
    const auto check = [&](const char* step) {
        for (NFileBrowserRow* row : pane->VisibleRows()) {
            const bool member = row->iItemID && (row->iItemID->attributes & kEntryInArchive);
            const bool folder = row->iItemID && (row->iItemID->attributes & kEntryFolder) && !member;
            Qt::ItemFlags wanted = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
            if (!folder) wanted |= Qt::ItemNeverHasChildren;
            EXPECT_EQ(pane->flags(pane->IndexOfRow(row, 1)), wanted) << step << ": " << row->RelativePath().toStdString();
            if (!member && !pane->Locked()) wanted |= Qt::ItemIsEditable;
            EXPECT_EQ(pane->flags(pane->IndexOfRow(row, 0)), wanted) << step << ": " << row->RelativePath().toStdString();
        }
    };
    check("shown");
    pane->SortByColumnId(kColumnSize, true);
    check("sorted by size");
    pane->SetFilter(QStringLiteral("o"));
    check("filtered");
    pane->SetFilter(QString());
    check("unfiltered");
    CFileInfoList again;
    Entry(again, "b", 10, kEntryFolder);
    Entry(again, "packed.txt", 11, kEntryInArchive);
    pane->MergeRow(Top("a"), &again);
    check("merged");
    pane->RemoveRow(Top("Documents"));
    check("removed");
    pane->Lock();
    check("locked");
    pane->Unlock();
    // A new listing puts an archive's members where files stood.
    CFileInfoList members;
    Entry(members, "inner", 0, kEntryFolder | kEntryInArchive);
    Entry(members, "notes.doc", 120, kEntryInArchive);
    Entry(members, "zeta.txt", 5, 0);
    pane->AddFileListToBrowser(&members, QString());
    check("a new listing");
}

// A child row that a walk holds past its folder's row keeps no entry: the
// entries went with the folder row's listing.
TEST_F(PaneModel, AChildRowHeldPastItsFolderKeepsNoEntry) {
    ShowFixture();
    Fill(Top("a"), {"b", "x.txt"});
    pane->Expand(Top("a"));
    pane->SelectItem(QStringLiteral("a/x.txt"));
    ASSERT_EQ(pane->StartSelEnumerator(), 1);
    const NFileBrowserRow::Ptr held = pane->GetNextSelRow();
    ASSERT_NE(held, nullptr);
    ASSERT_NE(held->iItemID, nullptr);
    CFileInfoList other;
    Entry(other, "other.txt", 1, 0);
    pane->AddFileListToBrowser(&other, QString());
    EXPECT_EQ(held->iItemID, nullptr);
    EXPECT_EQ(held->pParent, nullptr);
}

// A reset asks the views to open again the rows that were open, the same
// folder opened by the view or by the pane, and no row of a new listing.
TEST_F(PaneModel, AResetOpensAgainTheRowsThatWereOpen) {
    ShowFixture();
    std::vector<QString> reopened;
    QObject::connect(pane.get(), &NBrowser::expandRequested, pane.get(), [&](const QModelIndex& index) {
        if (const NFileBrowserRow* row = pane->RowOf(index)) reopened.push_back(row->iName);
    });
    struct Case {
        const char* what;
        std::function<void()> open;
        std::vector<QString> wanted;
    };
    const Case cases[] = {
        {"none open", [] {}, {}},
        {"opened by the pane", [&] { pane->Expand(Top("a")); }, {"a"}},
        {"opened by the view", [&] { pane->SetExpanded(pane->IndexOfRow(Top("Misc")), true); }, {"Misc"}},
        {"opened and closed", [&] {
             pane->Expand(Top("a"));
             pane->SetExpanded(pane->IndexOfRow(Top("a")), false);
         }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new listing's rows start closed.
        CFileInfoList fresh;
        for (const char* name : {"a", "Documents", "Misc"}) Entry(fresh, name, 0, kEntryFolder);
        Entry(fresh, "notes.doc", 120, 0);
        pane->AddFileListToBrowser(&fresh, QString());
        Fill(Top("a"), {"b.txt"});
        Fill(Top("Misc"), {"c.txt"});
        c.open();
        reopened.clear();
        // Kept: what has a "t", and open folders with such a row below.
        pane->SetFilter(QStringLiteral("t"));
        EXPECT_EQ(reopened, c.wanted);
        pane->SetFilter(QString());
    }
}

// With a folder open above, a counted size reaches the top-level row of its
// name: the open folder's rows come between them in display order.
TEST_F(PaneModel, AFolderSizeReachesItsRowBelowAnOpenFolder) {
    ShowFixture();
    Fill(Top("a"), {"b", "x.txt"});
    pane->Expand(Top("a"));
    ASSERT_EQ(pane->NumberOfRows(), 7);
    for (const char* name : {"Misc", "zeta.txt"}) {
        pane->ChangeSizeItem(QString::fromLatin1(name), QStringLiteral("2048 3 1"), true);
        EXPECT_EQ(Top(name)->iSize, ConvertSize(2048)) << name;
        EXPECT_EQ(Top(name)->iItemID->size, 2048u) << name;
    }
    EXPECT_EQ(Top("notes.doc")->iItemID->size, 120u);
    pane->ChangeSizeItem(QStringLiteral("Documents"), QStringLiteral("--"));
    EXPECT_EQ(Top("Documents")->iSize, QStringLiteral("--"));
    EXPECT_NE(Top("Misc")->iSize, QStringLiteral("--"));
}

TEST_F(PaneModel, TheUpEntryMakesNoRowAndSizesOfFoldersAndLinksShowADash) {
    Entry(listing, "..", 0, kEntryFolder);
    Entry(listing, "empty", 0, kEntryFolder);
    Entry(listing, "linked", 4096, kEntryFolder | kEntryLink);
    Entry(listing, "packed", 0, kEntryFolder | kEntryInArchive);
    Entry(listing, "file", 1572864, 0);
    pane->AddFileListToBrowser(&listing, QString());
    EXPECT_EQ(panetest::TopNames(*pane), (std::vector<QString>{"empty", "linked", "packed", "file"}));
    EXPECT_EQ(Top("empty")->iSize, QStringLiteral("-"));
    EXPECT_EQ(Top("linked")->iSize, QStringLiteral("-"));
    EXPECT_EQ(Top("file")->iSize, QStringLiteral("1.5 MB"));
    EXPECT_TRUE(Top("empty")->iExpandable);
    EXPECT_FALSE(Top("packed")->iExpandable);  // a folder inside an archive never opens
}

TEST_F(PaneModel, AVideoAccountsSizesAreDurations) {
    pane->ConnectInfo().protocol = kProtocolYouTube;
    Entry(listing, "clip", 3725, 0);
    pane->AddFileListToBrowser(&listing, QString());
    EXPECT_EQ(Top("clip")->iSize, QStringLiteral("01:02:05"));
}

TEST_F(PaneModel, RefreshAndSelectTakesRowZeroForAnUnknownNameAndNothingWhenEmpty) {
    EXPECT_EQ(pane->RefreshAndSelect(QStringLiteral("nothing")), -1);
    EXPECT_EQ(pane->SelectedRow(), nullptr);
    ShowFixture();
    EXPECT_EQ(pane->RefreshAndSelect(QStringLiteral("zeta.txt")), 4);
    EXPECT_EQ(pane->RefreshAndSelect(QStringLiteral("unknown")), 0);
    EXPECT_EQ(pane->SelectedRows().size(), 1u);
    EXPECT_EQ(pane->SelectedRow()->iName, QStringLiteral("a"));
}

TEST_F(PaneModel, TheSelectionWalkEndsAtARowThatLeftTheTree) {
    ShowFixture();
    EXPECT_EQ(pane->StartSelEnumerator(), 0);
    pane->SelectAll();
    ASSERT_EQ(pane->StartSelEnumerator(), 5);
    QString name;
    ASSERT_TRUE(pane->GetNextSel(&name));
    EXPECT_EQ(name, QStringLiteral("a"));
    pane->RemoveRow(Top("Documents"));
    EXPECT_FALSE(pane->GetNextSel(&name));
    EXPECT_TRUE(name.isNull());
    // The rest of the walk is still there for a caller that goes on.
    ASSERT_TRUE(pane->GetNextSel(&name));
    EXPECT_EQ(name, QStringLiteral("Misc"));
}

TEST_F(PaneModel, SelectionsAreRememberedByRelativePathAcrossSortsAndMerges) {
    ShowFixture();
    pane->SelectItem(QStringLiteral("notes.doc"));
    pane->SortByColumnId(kColumnSize, true);
    ASSERT_NE(pane->SelectedRow(), nullptr);
    EXPECT_EQ(pane->SelectedRow()->iName, QStringLiteral("notes.doc"));
    pane->SaveSelectionInternally();
    EXPECT_TRUE(pane->IsStoredSelectionInternally());
    pane->UnselectAll();
    pane->RestoreSelectionInternally();
    EXPECT_EQ(pane->SelectedRow()->iName, QStringLiteral("notes.doc"));
    EXPECT_FALSE(pane->IsStoredSelectionInternally());

    pane->SelectAll();
    EXPECT_GE(pane->RefreshMergeFiles(true), 0);
    EXPECT_EQ(pane->SelectedRows().size(), 1u);  // each found row replaces the last
}

TEST_F(PaneModel, TheScrollPointIsRememberedWithTheSelection) {
    ShowFixture();
    QPoint shown(0, 0);
    pane->SetScrollAccess([&] { return shown; }, [&](QPoint point) { shown = point; });
    pane->SelectItem(QStringLiteral("zeta.txt"));
    shown = QPoint(3, 40);
    pane->SaveSelectionInternally();
    shown = QPoint(0, 0);
    pane->UnselectAll();
    pane->RestoreSelectionInternally();
    EXPECT_EQ(shown, QPoint(3, 40));
    EXPECT_EQ(pane->SelectedRow()->iName, QStringLiteral("zeta.txt"));
    // Without a view the point is the origin and setting it does nothing.
    NFileBrowser alone(testsupport::PaneServices(owner, clock));
    EXPECT_EQ(alone.ScrollPosition(), QPoint());
    alone.SetScrollPosition(QPoint(5, 5));
}

TEST_F(PaneModel, TheFilterKeepsMatchesAndOpenFoldersWithMatchesBelow) {
    ShowFixture();
    Fill(Top("Misc"), {"doc1.txt", "other.txt"});
    pane->SetFilter(QStringLiteral("doc"));
    // Misc is closed and does not match.
    EXPECT_EQ(panetest::TopNames(*pane), (std::vector<QString>{"Documents", "notes.doc"}));
    pane->SetFilter(QString());
    pane->Expand(Top("Misc"));
    pane->SetFilter(QStringLiteral("DOC"));
    EXPECT_EQ(panetest::TopNames(*pane), (std::vector<QString>{"Documents", "Misc", "notes.doc"}));
    EXPECT_EQ(panetest::Names(Top("Misc")->Shown()), (std::vector<QString>{"doc1.txt"}));
    pane->SetFilter(QString());
    EXPECT_EQ(pane->rowCount(), 5);
}

TEST_F(PaneModel, InvertingTheSelectionReachesOnlyAsManyRowsAsTheTopLevelHas) {
    Entry(listing, "f1", 0, kEntryFolder);
    Entry(listing, "f2", 1, 0);
    pane->AddFileListToBrowser(&listing, QString());
    Fill(Top("f1"), {"x.txt", "y.txt"});
    pane->Expand(Top("f1"));
    pane->InvertSelection();
    const auto selected = pane->SelectedRows();
    ASSERT_EQ(selected.size(), 2u);
    EXPECT_EQ(selected[0]->iName, QStringLiteral("f1"));
    EXPECT_EQ(selected[1]->iName, QStringLiteral("x.txt"));
}

TEST_F(PaneModel, ThePlacardCountsTheSelectionWithoutTheUpRow) {
    Entry(listing, "..", 0, kEntryFolder);
    pane->AddFileListToBrowser(&listing, QString());  // ".." never becomes a row
    EXPECT_TRUE(pane->PlacardText().isEmpty());
    CFileInfoList more;
    Entry(more, "a.txt", 1000, 0);
    Entry(more, "b.txt", 500, 0);
    pane->AddFileListToBrowser(&more, QString());
    pane->SelectAll();
    EXPECT_EQ(pane->PlacardText(), QStringLiteral("2 of 2 (1 kB)"));
}

TEST_F(PaneModel, TypeAheadSelectsTheFirstRowStartingWithTheTextInAnyCase) {
    ShowFixture();
    pane->TypeAheadString(QStringLiteral("NO"));
    ASSERT_NE(pane->SelectedRow(), nullptr);
    EXPECT_EQ(pane->SelectedRow()->iName, QStringLiteral("notes.doc"));
    pane->TypeAheadString(QStringLiteral("q"));  // no match: the selection stays
    EXPECT_EQ(pane->SelectedRow()->iName, QStringLiteral("notes.doc"));
}

TEST_F(PaneModel, AListingOfOnlyTheUpEntryGivesNoRows) {
    Entry(listing, "..", 0, kEntryFolder);
    pane->AddFileListToBrowser(&listing, QString());
    EXPECT_TRUE(pane->Empty());
    EXPECT_EQ(pane->rowCount(), 0);
}

TEST_F(PaneModel, AFolderShowsTheSumOfItsChildrenUnlessOneSizeIsUnknown) {
    ShowFixture();
    Fill(Top("a"), {"x.txt", "y.txt"});
    EXPECT_EQ(Top("a")->iSize, ConvertSize(20));
    Fill(Top("Misc"), {"z.txt"});
    EXPECT_EQ(Top("Misc")->iSize, ConvertSize(10));
    // A new folder of unknown size leaves the total as it was.
    Fill(Top("Misc"), {"z.txt", "sub"});
    EXPECT_EQ(Top("Misc")->iChildren->size(), 2u);
    EXPECT_EQ(Top("Misc")->iSize, ConvertSize(10));
}

TEST_F(PaneModel, KindsComeFromTheTypeDatabaseOnceAndFoldersAreFolders) {
    ShowFixture();
    NFileBrowserRow* notes = Top("notes.doc");
    EXPECT_FALSE(notes->iKind.has_value());
    const QString kind = pane->data(pane->index(3, kColumnKind - 1)).toString();
    ASSERT_TRUE(notes->iKind.has_value());
    EXPECT_EQ(kind, *notes->iKind);
    EXPECT_FALSE(kind.isEmpty());
    notes->iKind = QStringLiteral("kept");
    EXPECT_EQ(pane->data(pane->index(3, kColumnKind - 1)).toString(), QStringLiteral("kept"));
    EXPECT_EQ(pane->data(pane->index(0, kColumnKind - 1)).toString(), QStringLiteral("Folder"));
}

TEST_F(PaneModel, ALayoutRoundTripThroughTheSettingsRestoresTheSort) {
    seams::FakeSettings settings;
    pane->SortByColumnId(kColumnDate, true);
    ASSERT_TRUE(pane->SaveLayoutWithPrefix(settings, QStringLiteral("B7")));
    NFileBrowser other(testsupport::PaneServices(owner, clock));
    other.RestoreLayoutWithPrefix(settings, QStringLiteral("B7"));
    EXPECT_EQ(other.SortColumn(), kColumnDate);
    EXPECT_TRUE(other.SortDescending());
}

// A listed date is formatted when its row is shown, in the pane's format then:
// a change of the format reaches rows already shown and rows not yet shown,
// a merged row shows its new time, and a text given as such stays.
TEST_F(PaneModel, DatesShowInThePreferencesFormatWhenTheRowsAreShown) {
    ShowFixture();
    auto shown = [&](const char* name) {
        return pane->data(pane->IndexOfRow(Top(name), kColumnDate - 1), Qt::DisplayRole).toString();
    };
    auto expected = [](std::int64_t unixTime, const SBrowserPrefs& prefs) {
        const plat::UTCDateTime time = plat::UnixToUTCDateTime(unixTime);
        SDateTextOptions options;
        options.column = prefs.col3;
        options.date = prefs.col3Date;
        options.time = prefs.col3Time;
        options.seconds = prefs.seconds;
        return ConvertDateTime(&time, options);
    };
    SBrowserPrefs prefs;
    ASSERT_FALSE(expected(1600000000, prefs).isEmpty());
    EXPECT_EQ(shown("notes.doc"), expected(1600000000, prefs));

    struct Format {
        bool date, time, seconds;
    };
    for (const Format& format : {Format{true, true, true}, Format{false, true, true}, Format{true, false, false}}) {
        prefs.col3Date = format.date;
        prefs.col3Time = format.time;
        prefs.seconds = format.seconds;
        pane->ApplyPreferences(prefs);
        EXPECT_EQ(shown("notes.doc"), expected(1600000000, prefs));
        EXPECT_EQ(Top("zeta.txt")->Date(), expected(1600000000, prefs));
    }

    CFileInfoList fresh;
    for (const char* name : {"a", "Documents", "Misc", "notes.doc"}) Entry(fresh, name, 0, 0);
    Entry(fresh, "zeta.txt", 5, 0, 1700000000);
    pane->MergeRow(pane->TopRow(), &fresh);
    EXPECT_EQ(shown("zeta.txt"), expected(1700000000, prefs));

    NFileBrowserRow* given = Top("notes.doc");
    given->SetDate(QStringLiteral("0.25"));
    pane->ApplyPreferences(prefs);
    EXPECT_EQ(shown("notes.doc"), QStringLiteral("0.25"));
}

// A large listing is made into sorted rows on a worker: the call returns with
// no rows shown, and the rows come in one reset in the order and with the
// selection asked; a later listing, or a change of order meanwhile, wins.
class PreparedListing : public PaneModel {
protected:
    void SetUp() override {
        PaneModel::SetUp();
        pane->SetPreparedListingSize(1);
    }
    CFileInfoList Listing(std::initializer_list<const char*> names) {
        CFileInfoList made;
        std::uint64_t size = 1;
        for (const char* name : names) Entry(made, name, size++, std::strchr(name, '.') ? 0u : std::uint32_t(kEntryFolder));
        return made;
    }
    bool Arrived() {
        return testsupport::WaitFor([&] {
            QCoreApplication::processEvents();
            return !pane->ListingPending();
        });
    }
};

TEST_F(PreparedListing, RowsComeSortedWithTheAskedRowSelected) {
    QAbstractItemModelTester tester(pane.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    ShowFixture();
    pane->SelectItem(QStringLiteral("Misc"));
    pane->ReplaceListing(Listing({"..", "zeta.txt", "b.txt", "Alpha", "c.txt"}), QStringLiteral("c.txt"));
    EXPECT_TRUE(pane->ListingPending());
    EXPECT_EQ(pane->rowCount(), 0) << "the rows of the folder left go at once";
    ASSERT_TRUE(Arrived());
    EXPECT_EQ(panetest::TopNames(*pane), (std::vector<QString>{"Alpha", "b.txt", "c.txt", "zeta.txt"}));
    ASSERT_NE(pane->SelectedRow(), nullptr);
    EXPECT_EQ(pane->SelectedRow()->iName, QStringLiteral("c.txt"));
    EXPECT_EQ(pane->SelectedRows().size(), 1u);
    EXPECT_EQ(Top("b.txt")->iSize, ConvertSize(3));
    EXPECT_TRUE(Top("b.txt")->ItemID() && Top("b.txt")->ItemID()->name == "b.txt");
    // Each row knows its place, and the view's flags are its own.
    const auto& shown = pane->TopRow()->Shown();
    for (std::size_t at = 0; at < shown.size(); ++at) {
        const QModelIndex index = pane->IndexOfRow(shown[at].get());
        EXPECT_EQ(index.row(), int(at));
        EXPECT_EQ(pane->RowOf(pane->index(int(at), 0)), shown[at].get());
        EXPECT_EQ(bool(pane->flags(index) & Qt::ItemNeverHasChildren), shown[at]->iName != QStringLiteral("Alpha"));
    }
}

TEST_F(PreparedListing, ALaterListingOrOrderOrFilterMeanwhileWins) {
    pane->ReplaceListing(Listing({"first.txt"}), QString());
    pane->ReplaceListing(Listing({"b.txt", "a.txt", "c.txt", "d.doc"}), QString());
    pane->SortByColumnId(kColumnSize, true);
    pane->SetFilter(QStringLiteral(".txt"));
    ASSERT_TRUE(Arrived());
    EXPECT_EQ(panetest::TopNames(*pane), (std::vector<QString>{"c.txt", "a.txt", "b.txt"}));

    // A merge of the folder's fresh listing takes the place of one still being made.
    pane->SetFilter(QString());
    pane->ReplaceListing(Listing({"old.txt"}), QString());
    CFileInfoList fresh = Listing({"new.txt"});
    pane->MergeRow(pane->TopRow(), &fresh);
    EXPECT_FALSE(pane->ListingPending());
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(panetest::TopNames(*pane), (std::vector<QString>{"new.txt"}));
}

// A listing shared with a command's result is copied, on the worker when it is
// large and at once when not; the result keeps its own entries.
TEST_F(PreparedListing, ASharedListingIsCopiedAndLeftWhole) {
    for (int preparedFrom : {1, 100}) {
        pane->SetPreparedListingSize(preparedFrom);
        const auto shared = std::make_shared<const CFileInfoList>(Listing({"b.txt", "a.txt"}));
        pane->ReplaceListing(shared, QStringLiteral("b.txt"));
        EXPECT_EQ(pane->ListingPending(), preparedFrom == 1);
        ASSERT_TRUE(Arrived());
        EXPECT_EQ(panetest::TopNames(*pane), (std::vector<QString>{"a.txt", "b.txt"}));
        ASSERT_NE(pane->SelectedRow(), nullptr);
        EXPECT_EQ(pane->SelectedRow()->iName, QStringLiteral("b.txt"));
        ASSERT_EQ(shared->GetCount(), 2);
        EXPECT_EQ(shared->At(0)->name, "b.txt");
        EXPECT_NE(Top("b.txt")->ItemID(), shared->At(0)) << "the rows use copies";
    }
}

// An archive's level is shared with the archive, which reads its sizes when
// it extracts: it is copied like a command's result, a large one on the worker.
TEST_F(PreparedListing, AnArchiveLevelIsCopiedOnTheWorkerWhenLarge) {
    for (int preparedFrom : {1, 100}) {
        SCOPED_TRACE(preparedFrom);
        pane->SetPreparedListingSize(preparedFrom);
        const auto level = std::make_shared<const CFileInfoList>(Listing({"..", "b.txt", "inner", "a.txt"}));
        pane->ShowArchiveListing(level, "/tmp/some.zip", "", QStringLiteral("b.txt"), 3);
        EXPECT_EQ(pane->ListingPending(), preparedFrom == 1);
        EXPECT_TRUE(pane->ShowsArchive());
        EXPECT_EQ(pane->ShownArchiveType(), 3);
        ASSERT_TRUE(Arrived());
        EXPECT_EQ(panetest::TopNames(*pane), (std::vector<QString>{"inner", "a.txt", "b.txt"}));
        ASSERT_NE(pane->SelectedRow(), nullptr);
        EXPECT_EQ(pane->SelectedRow()->iName, QStringLiteral("b.txt"));
        ASSERT_EQ(level->GetCount(), 4);
        EXPECT_EQ(level->At(1)->name, "b.txt");
        EXPECT_NE(Top("b.txt")->ItemID(), level->At(1)) << "the rows use copies";
    }
}

// F5's listing is compared with the shown rows on the worker while they stay
// shown: an unchanged one leaves the very rows in place; a changed one comes
// as new rows in order, the selection and the current row kept by name.
TEST_F(PreparedListing, AMergeKeepsTheSelectionAndTheCurrentRow) {
    QAbstractItemModelTester tester(pane.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    struct Case {
        const char* what;
        std::initializer_list<const char*> fresh;
        bool sameRows;
        std::vector<QString> names;
        std::vector<QString> selected;
        QString current;
        // The rows merged here first, so they are no longer just as they were made.
        bool mergedBefore = false;
    };
    const Case cases[] = {
        {"unchanged", {"..", "d.txt", "b.txt", "Alpha", "c.txt"}, true, {"Alpha", "b.txt", "c.txt", "d.txt"},
         {"b.txt", "d.txt"}, "d.txt"},
        {"unchanged after a merge here", {"..", "d.txt", "b.txt", "Alpha", "c.txt"}, true,
         {"Alpha", "b.txt", "c.txt", "d.txt"}, {"b.txt", "d.txt"}, "d.txt", true},
        {"changed after a merge here", {"c.txt", "b.txt", "Alpha", "d.txt"}, false,
         {"Alpha", "b.txt", "c.txt", "d.txt"}, {"b.txt", "d.txt"}, "d.txt", true},
        {"one gone, one new", {"..", "d.txt", "b.txt", "Alpha", "a.txt"}, false, {"Alpha", "a.txt", "b.txt", "d.txt"},
         {"b.txt", "d.txt"}, "d.txt"},
        {"the current row gone", {"b.txt", "Alpha", "c.txt"}, false, {"Alpha", "b.txt", "c.txt"}, {"b.txt"}, QString()},
        {"other sizes", {"b.txt", "d.txt", "Alpha", "c.txt"}, false, {"Alpha", "b.txt", "c.txt", "d.txt"},
         {"b.txt", "d.txt"}, "d.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pane->ReplaceListing(Listing({"..", "d.txt", "b.txt", "Alpha", "c.txt"}), QString());
        ASSERT_TRUE(Arrived());
        if (c.mergedBefore) {
            CFileInfoList same = Listing({"..", "d.txt", "b.txt", "Alpha", "c.txt"});
            pane->MergeRow(pane->TopRow(), &same);
        }
        QItemSelectionModel& selection = *pane->selectionModel();
        selection.select(pane->IndexOfRow(Top("b.txt")), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        selection.select(pane->IndexOfRow(Top("d.txt")), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        selection.setCurrentIndex(pane->IndexOfRow(Top("d.txt")), QItemSelectionModel::NoUpdate);
        const NFileBrowserRow* before = Top("b.txt");

        pane->MergeListing(std::make_shared<const CFileInfoList>(Listing(c.fresh)));
        EXPECT_TRUE(pane->ListingPending());
        EXPECT_EQ(panetest::TopNames(*pane), (std::vector<QString>{"Alpha", "b.txt", "c.txt", "d.txt"}))
            << "the rows stay shown meanwhile";
        ASSERT_TRUE(Arrived());
        EXPECT_EQ(panetest::TopNames(*pane), c.names);
        std::vector<QString> selected;
        for (NFileBrowserRow* row : pane->SelectedRows()) selected.push_back(row->iName);
        EXPECT_EQ(selected, c.selected);
        const NFileBrowserRow* current = pane->RowOf(selection.currentIndex());
        EXPECT_EQ(current ? current->iName : QString(), c.current);
        EXPECT_EQ(Top("b.txt") == before, c.sameRows);
        // Each row shows its own entry, knows its place and its flags.
        const auto& shown = pane->TopRow()->Shown();
        for (std::size_t at = 0; at < shown.size(); ++at) {
            ASSERT_TRUE(shown[at]->ItemID());
            EXPECT_EQ(QString::fromUtf8(shown[at]->ItemID()->name.c_str()), shown[at]->iName);
            EXPECT_EQ(shown[at]->iSize, ConvertSize(shown[at]->ItemID()->size));
            const QModelIndex index = pane->IndexOfRow(shown[at].get());
            EXPECT_EQ(index.row(), int(at));
            EXPECT_EQ(bool(pane->flags(index) & Qt::ItemNeverHasChildren), shown[at]->iName != QStringLiteral("Alpha"));
        }
    }
    EXPECT_EQ(Top("b.txt")->iSize, ConvertSize(1)) << "a changed size shows";
}

// What happens to the pane while a merge is made wins: a newer listing or
// merge, an order or a filter; rows changed meanwhile merge as they are then.
TEST_F(PreparedListing, WhatComesDuringAMergeWins) {
    QAbstractItemModelTester tester(pane.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    struct Case {
        const char* what;
        std::function<void()> meanwhile;
        std::vector<QString> names;
        bool sameRows;
    };
    const Case cases[] = {
        {"a newer listing", [&] { pane->ReplaceListing(Listing({"z.txt", "y.txt"}), QString()); }, {"y.txt", "z.txt"},
         false},
        {"a newer merge",
         [&] { pane->MergeListing(std::make_shared<const CFileInfoList>(Listing({"x.txt", "b.txt"}))); },
         {"b.txt", "x.txt"}, false},
        {"an order", [&] { pane->SortByColumnId(kColumnSize, true); }, {"c.txt", "new.txt", "b.txt", "a.txt"}, false},
        {"a filter", [&] { pane->SetFilter(QStringLiteral("e")); }, {"new.txt"}, false},
        {"a row removed", [&] { pane->RemoveRow(Top("c.txt")); }, {"a.txt", "b.txt", "c.txt", "new.txt"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pane->SetFilter(QString());
        pane->SortByColumnId(kColumnName, false);
        pane->ReplaceListing(Listing({"a.txt", "b.txt", "c.txt"}), QString());
        ASSERT_TRUE(Arrived());
        const NFileBrowserRow* before = Top("b.txt");
        pane->MergeListing(std::make_shared<const CFileInfoList>(Listing({"a.txt", "b.txt", "new.txt", "c.txt"})));
        c.meanwhile();
        ASSERT_TRUE(Arrived());
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
        EXPECT_EQ(panetest::TopNames(*pane), c.names);
        EXPECT_EQ(Top("b.txt") == before, c.sameRows);
        const auto& shown = pane->TopRow()->Shown();
        for (std::size_t at = 0; at < shown.size(); ++at) EXPECT_EQ(pane->IndexOfRow(shown[at].get()).row(), int(at));
    }
}

TEST_F(PreparedListing, APaneGoneMeanwhileIsHandedNothing) {
    pane->ReplaceListing(Listing({"a.txt", "b.txt"}), QString());
    pane.reset();
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The rows a pane lets go of, when many, are freed on the worker whatever
// takes their place: a small listing, a Find's clear, no rows at all.
TEST_F(PreparedListing, ManyRowsLetGoOfAreFreedOnTheWorker) {
    QAbstractItemModelTester tester(pane.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    struct Case {
        const char* what;
        std::function<void()> replace;
        std::vector<QString> names;
    };
    const Case cases[] = {
        {"a small listing", [&] { pane->ReplaceListing(Listing({"x.txt"}), QString()); }, {"x.txt"}},
        {"a small shared listing",
         [&] { pane->ReplaceListing(std::make_shared<const CFileInfoList>(Listing({"y.txt"})), QString()); },
         {"y.txt"}},
        {"a cleared list of results", [&] { pane->ReplaceListing(CFileInfoList(), QString()); }, {}},
        {"no rows", [&] { pane->RemoveAllRows(); }, {}},
        {"rows made at once", [&] {
             CFileInfoList small = Listing({"z.txt"});
             pane->AddFileListToBrowser(&small, QString());
         }, {"z.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pane->SetPreparedListingSize(4);
        pane->ReplaceListing(Listing({"e.txt", "d.txt", "c.txt", "b.txt", "a.txt"}), QString());
        ASSERT_TRUE(Arrived());
        const std::weak_ptr<NFileBrowserRow> first = pane->TopRow()->Shown().front();
        const std::weak_ptr<NFileBrowserRow> last = pane->TopRow()->Shown().back();
        {
            testsupport::HeldListingWorker held;
            c.replace();
            EXPECT_EQ(panetest::TopNames(*pane), c.names);
            EXPECT_FALSE(first.expired() || last.expired()) << "freed on the main thread";
            held.Release();
        }
        EXPECT_TRUE(testsupport::WaitFor([&] { return first.expired() && last.expired(); }));
    }
}

// A folder row shows an arrow until it is listed and found empty, whether its
// rows were made here or on the worker, and after each later change of them.
TEST_F(PreparedListing, AFolderHasChildrenUntilItIsListedEmpty) {
    QAbstractItemModelTester tester(pane.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    const auto hasChildren = [&](const char* name) { return pane->hasChildren(pane->IndexOfRow(Top(name))); };
    struct Case {
        const char* what;
        std::function<void()> show;
    };
    // Rows made at once point into the listing they were made of: it lives as long as they do.
    std::unique_ptr<CFileInfoList> madeAtOnce;
    const Case cases[] = {
        {"made on the worker", [&] {
             pane->ReplaceListing(Listing({"empty", "full", "more", "a.txt"}), QString());
             ASSERT_TRUE(Arrived());
         }},
        {"made at once", [&] {
             madeAtOnce = std::make_unique<CFileInfoList>(Listing({"empty", "full", "more", "a.txt"}));
             pane->AddFileListToBrowser(madeAtOnce.get(), QString());
         }},
        {"merged on the worker", [&] {
             pane->ReplaceListing(Listing({"empty", "full", "a.txt"}), QString());
             ASSERT_TRUE(Arrived());
             pane->MergeListing(std::make_shared<const CFileInfoList>(Listing({"empty", "full", "more", "a.txt"})));
             ASSERT_TRUE(Arrived());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pane->SortByColumnId(kColumnName, false);
        c.show();
        ASSERT_EQ(panetest::TopNames(*pane), (std::vector<QString>{"empty", "full", "more", "a.txt"}));
        EXPECT_TRUE(hasChildren("empty"));
        EXPECT_TRUE(hasChildren("full"));
        EXPECT_FALSE(hasChildren("a.txt"));
        Fill(Top("empty"), {});
        Fill(Top("full"), {"inner.txt"});
        EXPECT_FALSE(hasChildren("empty"));
        EXPECT_TRUE(hasChildren("full"));
        EXPECT_TRUE(hasChildren("more")) << "still not listed";
        pane->SortByColumnId(kColumnSize, true);
        EXPECT_FALSE(hasChildren("empty"));
        EXPECT_TRUE(hasChildren("more"));
    }
}

// A large set of rows is let go of on the worker, but an open folder's rows
// go at once, on this thread, as a walk holding one would see them go.
TEST_F(PreparedListing, AnOpenFoldersRowsGoHereAndTheRestOnTheWorker) {
    QAbstractItemModelTester tester(pane.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    pane->ReplaceListing(Listing({"open", "b.txt", "c.txt", "d.txt"}), QString());
    ASSERT_TRUE(Arrived());
    Fill(Top("open"), {"inner.txt"});
    pane->Expand(Top("open"));
    const std::weak_ptr<NFileBrowserRow> inner = Top("open")->Shown().front();
    const std::weak_ptr<NFileBrowserRow> file = pane->TopRow()->Shown().back();
    ASSERT_FALSE(inner.expired());
    testsupport::HeldListingWorker held;
    pane->ReplaceListing(Listing({"x.txt", "y.txt"}), QString());
    EXPECT_TRUE(inner.expired()) << "the open folder's rows go here";
    EXPECT_FALSE(file.expired()) << "freed on the main thread";
    held.Release();
    EXPECT_TRUE(testsupport::WaitFor([&] { return file.expired(); }));
    ASSERT_TRUE(Arrived());
    EXPECT_EQ(panetest::TopNames(*pane), (std::vector<QString>{"x.txt", "y.txt"}));
}

}  // namespace
