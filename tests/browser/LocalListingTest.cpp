// Local folders: the bits of their entries, unreadable folders, merging a
// fresh listing, renames on disk and the folder watcher.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <cstring>

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QMimeDatabase>
#include <QTimer>


#include "browser/SCEvents.h"
#include "browser/ui/BrowserPaneView.h"
#include "browser/ui/NBrowserOutline.h"

#include <filesystem>
#include <optional>

#include "support/PaneServices.h"
#include "PaneFixture.h"
#include "support/HeldFolderReads.h"
#include "support/HeldListingWorker.h"
#include "support/WaitFor.h"
#include "browser/LocalFolderReads.h"
#include "browser/LocalListing.h"
#include "support/LocalFolders.h"

namespace {

using namespace browser;

FileInfoClass* Find(CFileInfoList& list, const char* name) { return list.FileExist(name); }

TEST(LocalListing, EntriesCarryTheirBitsInodesAndPermissions) {
    panetest::TempFolder folder;
    mkdir((folder / "sub").c_str(), 0755);
    panetest::WriteFile(folder / "plain.txt", "12345");
    panetest::WriteFile(folder / "bundle.zip");
    panetest::WriteFile(folder / ".secret");
    ASSERT_EQ(symlink("sub", (folder / "to-sub").c_str()), 0);
    ASSERT_EQ(symlink("missing", (folder / "broken").c_str()), 0);

    CFileInfoList list;
    SLocalListingOptions options;
    options.permissions = true;
    ASSERT_TRUE(GetListing(list, folder.path(), options).ok);
    EXPECT_EQ(list.GetCount(), 5);  // the hidden file is left out
    EXPECT_EQ(Find(list, ".secret"), nullptr);
    EXPECT_EQ(Find(list, "sub")->attributes, kEntryFolder);
    EXPECT_EQ(Find(list, "to-sub")->attributes, kEntryFolder | kEntryLink);
    EXPECT_EQ(Find(list, "broken")->attributes, kEntryLink | kEntryBrokenLink);
    EXPECT_EQ(Find(list, "bundle.zip")->attributes, kEntryArchive);
    FileInfoClass* plain = Find(list, "plain.txt");
    EXPECT_EQ(plain->attributes, 0u);
    EXPECT_EQ(plain->size, 5u);
    struct stat st;
    ASSERT_EQ(stat((folder / "plain.txt").c_str(), &st), 0);
    EXPECT_EQ(plain->fileNumber, std::uint64_t(st.st_ino));
    EXPECT_EQ(std::string(plain->permissions.c_str()).substr(0, 1), "-");
    EXPECT_EQ(plat::UTCDateTimeToUnix(plain->modTime), st.st_mtim.tv_sec);

    options.showHidden = true;
    ASSERT_TRUE(GetListing(list, folder.path(), options).ok);
    ASSERT_NE(Find(list, ".secret"), nullptr);
    EXPECT_EQ(Find(list, ".secret")->attributes, kEntryHidden);
}

TEST(LocalListing, AFolderThatCannotBeReadFailsWithAMessageAndThePaneKeepsItsRows) {
    if (geteuid() == 0) GTEST_SKIP() << "the superuser reads every folder";
    panetest::TempFolder folder;
    panetest::WriteFile(folder / "kept.txt");
    const std::string locked = folder / "locked";
    mkdir(locked.c_str(), 0755);
    panetest::WriteFile(locked + "/inside.txt");
    chmod(locked.c_str(), 0);
    CFileInfoList list;
    const SListingResult result = GetListing(list, locked, {});
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, EACCES);

    panetest::FakeOwner owner;
    seams::ManualScheduler clock;
    auto pane = panetest::LocalPane(owner, clock, folder.path());
    plat::FSSpec spec;
    spec.path = locked;
    EXPECT_FALSE(pane->ShowLocalFolder(spec));
    ASSERT_EQ(owner.failures.size(), 1u);
    EXPECT_TRUE(owner.failures[0].contains(QString::fromStdString(locked)));
    EXPECT_EQ(panetest::TopNames(*pane), (std::vector<QString>{"locked", "kept.txt"}));
    chmod(locked.c_str(), 0755);
}

// Also as the superuser, who reads every folder: a folder that went away or
// a path that is no folder fails the same way.
TEST(LocalListing, AFolderThatIsGoneOrNoFolderFailsAndThePaneKeepsItsRows) {
    panetest::TempFolder folder;
    panetest::WriteFile(folder / "kept.txt");
    CFileInfoList list;
    const SListingResult notFolder = GetListing(list, folder / "kept.txt", {});
    EXPECT_FALSE(notFolder.ok);
    EXPECT_EQ(notFolder.error, ENOTDIR);
    EXPECT_FALSE(notFolder.message.isEmpty());

    panetest::FakeOwner owner;
    seams::ManualScheduler clock;
    auto pane = panetest::LocalPane(owner, clock, folder.path());
    plat::FSSpec gone;
    gone.path = folder / "gone";
    EXPECT_FALSE(pane->ShowLocalFolder(gone));
    ASSERT_EQ(owner.failures.size(), 1u);
    EXPECT_TRUE(owner.failures[0].contains(QString::fromStdString(gone.path)));
    EXPECT_EQ(panetest::TopNames(*pane), (std::vector<QString>{"kept.txt"}));
    EXPECT_EQ(pane->CurrentPathString(), QString::fromStdString(folder.path()));
}

// A folder whose reading fails after it was opened: a handle that names the
// folder but may not read it, which the kernel refuses at the first read.
TEST(LocalListing, AReadThatFailsAfterTheOpenIsAFailureWithNoEntries) {
    panetest::TempFolder folder;
    panetest::WriteFile(folder / "inside.txt");
    const int handle = open(folder.path().c_str(), O_PATH | O_DIRECTORY);
    ASSERT_GE(handle, 0) << std::strerror(errno);
    DIR* opened = fdopendir(handle);
    ASSERT_NE(opened, nullptr) << std::strerror(errno);
    CFileInfoList list;
    panetest::Entry(list, "stale", 1, 0);
    const SListingResult result = ReadFolderEntries(list, opened, folder.path(), {});
    closedir(opened);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, EBADF);
    EXPECT_FALSE(result.message.isEmpty());
    EXPECT_EQ(list.GetCount(), 0);
}

// A sub-folder that went away after its parent was listed: opening its row
// names it and why, and shows nothing inside.
TEST(LocalListing, AnOpenedSubfolderThatCannotBeReadIsNamedInAnAlert) {
    panetest::TempFolder folder;
    mkdir((folder / "docs").c_str(), 0755);
    panetest::WriteFile(folder / "kept.txt");
    panetest::FakeOwner owner;
    seams::ManualScheduler clock;
    auto pane = panetest::LocalPane(owner, clock, folder.path());
    NFileBrowserRow* docs = pane->GetRowNamed(QStringLiteral("docs"));
    ASSERT_NE(docs, nullptr);
    const QString sizeBefore = docs->iSize;
    ASSERT_EQ(rmdir((folder / "docs").c_str()), 0);
    ASSERT_TRUE(pane->canFetchMore(pane->IndexOfRow(docs)));
    pane->fetchMore(pane->IndexOfRow(docs));
    // Read on a worker: the failure comes with its result.
    ASSERT_TRUE(testsupport::WaitFor([&] {
        QCoreApplication::processEvents();
        return !owner.failures.empty();
    }));
    EXPECT_EQ(pane->rowCount(pane->IndexOfRow(docs)), 0);
    ASSERT_EQ(owner.failures.size(), 1u);
    EXPECT_TRUE(owner.failures[0].contains(QString::fromStdString(folder / "docs"))) << owner.failures[0].toStdString();
    EXPECT_TRUE(owner.failures[0].contains(QString::fromLocal8Bit(std::strerror(ENOENT))))
        << owner.failures[0].toStdString();
    EXPECT_EQ(docs->iSize, sizeBefore) << "no size for a folder that could not be read";
    // The view asks no more: it is not read nor reported again at each paint.
    EXPECT_FALSE(pane->canFetchMore(pane->IndexOfRow(docs)));
    EXPECT_FALSE(pane->hasChildren(pane->IndexOfRow(docs)));
    EXPECT_EQ(owner.failures.size(), 1u);
}

class LocalPane : public testing::Test {
protected:
    void SetUp() override {
        mkdir((folder / "docs").c_str(), 0755);
        panetest::WriteFile(folder / "docs/one.txt", "1");
        panetest::WriteFile(folder / "b.txt", "22");
        panetest::WriteFile(folder / "a.txt", "333");
        pane = panetest::LocalPane(owner, clock, folder.path());
    }
    // The folder watch reports its changes a latency after the first one:
    // the manual clock moves past it on every round.
    bool Pump(const std::function<bool()>& done) {
        return testsupport::WaitFor([&] {
            QCoreApplication::processEvents();
            clock.advance(browser::SCEvents::kNotificationLatency);
            return done();
        });
    }

    // Asks for the folder, read through `held`; how each request ends goes to `ends`.
    void AskHeld(testsupport::HeldFolderReads& held, const std::string& path) {
        pane->SetLocalFolderReader(held.Reader());
        pane->ShowLocalFolderAsync(plat::FSSpec{1, path}, QString(),
                                   [this](NFileBrowser::ELocalShow shown) { ends.push_back(shown); });
    }

    panetest::TempFolder folder;
    panetest::FakeOwner owner;
    seams::ManualScheduler clock;
    std::unique_ptr<NFileBrowser> pane;
    std::vector<NFileBrowser::ELocalShow> ends;
};

TEST_F(LocalPane, ShowsTheFolderWithTitleAndWatch) {
    EXPECT_EQ(panetest::TopNames(*pane), (std::vector<QString>{"docs", "a.txt", "b.txt"}));
    EXPECT_EQ(pane->CurrentPathString(), QString::fromStdString(folder.path()));
    EXPECT_EQ(owner.titles.back(), QString::fromStdString(folder.path()));
    EXPECT_EQ(pane->WatchedPaths(), (QStringList{QString::fromStdString(folder.path())}));
    EXPECT_TRUE(pane->UpEnabled());
    std::optional<bool> readAgain;
    pane->RefreshIfChanged([&](bool read) { readAgain = read; });
    ASSERT_TRUE(Pump([&] { return readAgain.has_value(); }));
    EXPECT_FALSE(*readAgain);
}

TEST_F(LocalPane, MergingAnIdenticalListingKeepsEveryRowAChangedSizeResorts) {
    NFileBrowserRow* top = pane->TopRow();
    const NFileBrowserRow::List before = *top->iChildren;
    CFileInfoList same;
    ASSERT_TRUE(GetListing(same, folder.path(), {}).ok);
    EXPECT_FALSE(pane->MergeRow(top, &same));
    EXPECT_EQ(*top->iChildren, before);

    pane->SortByColumnId(kColumnSize, false);
    panetest::WriteFile(folder / "b.txt", "4444");
    CFileInfoList changed;
    ASSERT_TRUE(GetListing(changed, folder.path(), {}).ok);
    EXPECT_TRUE(pane->MergeRow(top, &changed));
    EXPECT_EQ(panetest::TopNames(*pane), (std::vector<QString>{"docs", "a.txt", "b.txt"}));
    EXPECT_EQ(pane->GetRowNamed(QStringLiteral("b.txt")), before[2].get());
    EXPECT_EQ(pane->GetRowNamed(QStringLiteral("b.txt"))->iItemID->size, 4u);
}

TEST_F(LocalPane, ARenamedFileKeepsItsRowAndTakesTheNewName) {
    NFileBrowserRow* row = pane->GetRowNamed(QStringLiteral("a.txt"));
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(std::rename((folder / "a.txt").c_str(), (folder / "c.txt").c_str()), 0);
    ASSERT_TRUE(Pump([&] { return row->iName == QStringLiteral("c.txt"); }));
    EXPECT_EQ(pane->GetRowNamed(QStringLiteral("c.txt")), row);
    EXPECT_EQ(pane->GetRowNamed(QStringLiteral("a.txt")), nullptr);
    EXPECT_EQ(std::string(row->iItemID->spec->path), folder / "c.txt");
}

TEST_F(LocalPane, TheWatcherReportsNewFilesInTheShownAndInOpenFolders) {
    panetest::WriteFile(folder / "new.txt");
    ASSERT_TRUE(Pump([&] { return pane->GetRowNamed(QStringLiteral("new.txt")) != nullptr; }));

    NFileBrowserRow* docs = pane->GetRowNamed(QStringLiteral("docs"));
    docs->Children();
    pane->Expand(docs);
    EXPECT_EQ(pane->WatchedPaths().size(), 2);
    panetest::WriteFile(folder / "docs/two.txt");
    ASSERT_TRUE(Pump([&] { return pane->GetRowNamed(QStringLiteral("docs/two.txt")) != nullptr; }));
    EXPECT_EQ(docs->iSize, ConvertSize(2));  // the folder's size is the sum of its files
}

// A local file's kind comes from its name: the file is never opened while
// the column paints, so bytes that look like a picture do not make one.
// The watcher's change is read on a worker: the call returns before the
// folder is read, the rows merge when its listing comes, and a pane gone
// meanwhile is handed nothing.
TEST_F(LocalPane, AWatchedChangeIsReadOnAWorkerAndMergedWhenItsListingComes) {
    panetest::WriteFile(folder / "arrived.txt");
    pane->FolderChanged(QString::fromStdString(folder.path()));
    EXPECT_EQ(pane->GetRowNamed(QStringLiteral("arrived.txt")), nullptr) << "merged only once read";
    ASSERT_TRUE(Pump([&] { return pane->GetRowNamed(QStringLiteral("arrived.txt")) != nullptr; }));
    EXPECT_EQ(panetest::TopNames(*pane), (std::vector<QString>{"docs", "a.txt", "arrived.txt", "b.txt"}));

    panetest::WriteFile(folder / "late.txt");
    pane->FolderChanged(QString::fromStdString(folder.path()));
    pane.reset();
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        usleep(5000);
    }
}

// Opening a folder returns before it is read: the window's events keep being
// served while the read waits, the pane shows what it showed, and the rows,
// title, path and watch change together when the listing comes.
TEST_F(LocalPane, AFolderOpensOnAWorkerWhileTheWindowKeepsServingEvents) {
    testsupport::HeldFolderReads held;
    const std::string docs = folder / "docs";
    AskHeld(held, docs);
    EXPECT_TRUE(pane->LocalShowPending());
    ASSERT_TRUE(testsupport::WaitFor([&] { return held.Waiting() == 1; }));

    // A timer posted now fires while the read still waits on its worker.
    int served = 0;
    QTimer::singleShot(0, [&] { ++served; });
    ASSERT_TRUE(Pump([&] { return served == 1; }));
    EXPECT_EQ(held.Waiting(), 1);
    EXPECT_EQ(panetest::TopNames(*pane), (std::vector<QString>{"docs", "a.txt", "b.txt"}));
    EXPECT_EQ(pane->CurrentPathString(), QString::fromStdString(folder.path()));
    EXPECT_TRUE(ends.empty());

    held.Release(docs);
    ASSERT_TRUE(Pump([&] { return !ends.empty(); }));
    EXPECT_EQ(ends, (std::vector<NFileBrowser::ELocalShow>{NFileBrowser::ELocalShow::kShown}));
    EXPECT_FALSE(pane->LocalShowPending());
    EXPECT_EQ(panetest::TopNames(*pane), (std::vector<QString>{"one.txt"}));
    EXPECT_EQ(pane->CurrentPathString(), QString::fromStdString(docs));
    EXPECT_EQ(owner.titles.back(), QString::fromStdString(docs));
    EXPECT_EQ(pane->WatchedPaths(), (QStringList{QString::fromStdString(docs)}));

    // A folder that cannot be read ends as a failure, named, the rows kept.
    const std::string gone = folder / "gone";
    held.Release(gone);
    AskHeld(held, gone);
    ASSERT_TRUE(Pump([&] { return ends.size() == 2; }));
    EXPECT_EQ(ends.back(), NFileBrowser::ELocalShow::kFailed);
    ASSERT_FALSE(owner.failures.empty());
    EXPECT_TRUE(owner.failures.back().contains(QString::fromStdString(gone))) << owner.failures.back().toStdString();
    EXPECT_EQ(panetest::TopNames(*pane), (std::vector<QString>{"one.txt"}));
}

// The volume list is read on a worker too (the mount table and a capacity
// call per volume, which a hung network mount holds up): the window serves
// events meanwhile, and the volumes come with the one asked for selected.
TEST_F(LocalPane, TheVolumeListIsReadOnAWorkerWhileTheWindowKeepsServingEvents) {
    ASSERT_TRUE(pane->ShowLocalFolder(plat::FSSpec{0, {}}));
    const std::vector<QString> volumes = panetest::TopNames(*pane);
    ASSERT_FALSE(volumes.empty());
    ASSERT_TRUE(pane->ShowLocalFolder(plat::FSSpec{1, folder.path()}));

    testsupport::HeldFolderReads held;
    pane->SetLocalFolderReader(held.Reader());
    pane->ShowLocalFolderAsync(plat::FSSpec{0, {}}, volumes.back(),
                               [this](NFileBrowser::ELocalShow shown) { ends.push_back(shown); });
    ASSERT_TRUE(testsupport::WaitFor([&] { return held.Waiting() == 1; }));
    int served = 0;
    QTimer::singleShot(0, [&] { ++served; });
    ASSERT_TRUE(Pump([&] { return served == 1; }));
    EXPECT_EQ(held.Waiting(), 1);
    EXPECT_FALSE(pane->ShowsVolumeList());
    EXPECT_EQ(panetest::TopNames(*pane), (std::vector<QString>{"docs", "a.txt", "b.txt"}));
    EXPECT_TRUE(ends.empty());

    held.Release(browser::kVolumeListPath);
    ASSERT_TRUE(Pump([&] { return !ends.empty(); }));
    EXPECT_EQ(ends, (std::vector<NFileBrowser::ELocalShow>{NFileBrowser::ELocalShow::kShown}));
    EXPECT_TRUE(pane->ShowsVolumeList());
    EXPECT_EQ(panetest::TopNames(*pane), volumes);
    ASSERT_NE(pane->SelectedRow(), nullptr);
    EXPECT_EQ(pane->SelectedRow()->iName, volumes.back());
}

// Unfolding a folder row in the view reads it on a worker: the view keeps
// serving events with the row open and empty, no second read starts on this
// thread while the first runs, and the children appear when they come.
TEST_F(LocalPane, AFolderRowUnfoldedInTheViewIsReadOnAWorker) {
    testsupport::HeldFolderReads held;
    pane->SetLocalFolderReader(held.Reader());
    BrowserPaneView view(pane.get());
    view.resize(500, 300);
    view.show();
    QCoreApplication::processEvents();
    NFileBrowserRow* docs = pane->GetRowNamed(QStringLiteral("docs"));
    ASSERT_NE(docs, nullptr);
    ASSERT_FALSE(docs->Listed());
    const QModelIndex index = pane->IndexOfRow(docs);
    view.Outline()->expand(index);
    ASSERT_TRUE(testsupport::WaitFor([&] { return held.Waiting() == 1; }));
    int served = 0;
    QTimer::singleShot(0, [&] { ++served; });
    ASSERT_TRUE(Pump([&] { return served == 1; }));
    EXPECT_TRUE(view.Outline()->isExpanded(index));
    EXPECT_TRUE(pane->LocalChildrenPending(docs));
    EXPECT_FALSE(docs->Listed()) << "read on this thread meanwhile";
    EXPECT_EQ(pane->rowCount(index), 0);

    held.Release(folder / "docs");
    ASSERT_TRUE(Pump([&] { return docs->Listed(); }));
    EXPECT_FALSE(pane->LocalChildrenPending(docs));
    EXPECT_EQ(pane->rowCount(index), 1);
    EXPECT_NE(pane->GetRowNamed(QStringLiteral("docs/one.txt")), nullptr);
    EXPECT_EQ(held.Finished(), 1);
    EXPECT_EQ(docs->iSize, ConvertSize(1));
}

// Two folders asked one after the other: whichever read ends last, the pane
// shows the later folder, the earlier request is told at once that it was
// superseded, and its listing never appears. Each pane's results land in
// that pane alone.
TEST_F(LocalPane, ALaterFolderRequestSupersedesAnEarlierOneWhicheverReadEndsLast) {
    struct Case {
        const char* name;
        bool earlierEndsFirst;
    };
    for (const Case& c : {Case{"earlier read ends first", true}, Case{"earlier read ends last", false}}) {
        SCOPED_TRACE(c.name);
        testsupport::HeldFolderReads held;
        pane->SetLocalFolderReader(held.Reader());
        const std::string docs = folder / "docs";
        const std::string other = folder / "other";
        std::filesystem::create_directories(other);
        panetest::WriteFile(other + "/two.txt");
        std::unique_ptr<NFileBrowser> second = panetest::LocalPane(owner, clock, folder.path());
        second->SetLocalFolderReader(held.Reader());

        std::vector<NFileBrowser::ELocalShow> earlier, later;
        pane->ShowLocalFolderAsync(plat::FSSpec{1, docs}, QString(),
                                   [&](NFileBrowser::ELocalShow shown) { earlier.push_back(shown); });
        second->ShowLocalFolderAsync(plat::FSSpec{1, docs});
        ASSERT_TRUE(testsupport::WaitFor([&] { return held.Waiting() == 2; }));
        pane->ShowLocalFolderAsync(plat::FSSpec{1, other}, QString(),
                                   [&](NFileBrowser::ELocalShow shown) { later.push_back(shown); });
        EXPECT_EQ(earlier, (std::vector<NFileBrowser::ELocalShow>{NFileBrowser::ELocalShow::kSuperseded}));

        if (c.earlierEndsFirst) {
            held.Release(docs);
            ASSERT_TRUE(Pump([&] { return second->CurrentPathString() == QString::fromStdString(docs); }));
            EXPECT_EQ(pane->CurrentPathString(), QString::fromStdString(folder.path()));
            held.Release(other);
            ASSERT_TRUE(Pump([&] { return !later.empty(); }));
        } else {
            held.Release(other);
            ASSERT_TRUE(Pump([&] { return !later.empty(); }));
            held.Release(docs);
            ASSERT_TRUE(Pump([&] { return second->CurrentPathString() == QString::fromStdString(docs); }));
            // The earlier read of this pane has ended too; its result is handed over and dropped.
            ASSERT_TRUE(testsupport::WaitFor([&] { return held.Finished() == 3; }));
            for (int i = 0; i < 20; ++i) {
                QCoreApplication::processEvents();
                usleep(2000);
            }
        }
        EXPECT_EQ(later, (std::vector<NFileBrowser::ELocalShow>{NFileBrowser::ELocalShow::kShown}));
        EXPECT_EQ(earlier.size(), 1u);
        EXPECT_EQ(pane->CurrentPathString(), QString::fromStdString(other));
        EXPECT_EQ(panetest::TopNames(*pane), (std::vector<QString>{"two.txt"}));
        EXPECT_EQ(panetest::TopNames(*second), (std::vector<QString>{"one.txt"}));
        ASSERT_TRUE(pane->ShowLocalFolder(plat::FSSpec{1, folder.path()}));
        std::filesystem::remove_all(other);
    }
}

// A large folder is made into rows on the worker, as a server's listing is:
// the folder shows once its rows come, and the rows it replaces are freed
// there. Read again, it is compared there too, the selection kept by inode
// across a rename and what waits for the merge run once the rows show it.
// Going back to a small folder frees the large one's rows on the worker.
TEST_F(LocalPane, ALargeFolderIsMadeIntoRowsAndFreedOnTheWorker) {
    QAbstractItemModelTester tester(pane.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    const std::string many = folder / "many";
    mkdir(many.c_str(), 0755);
    for (const char* name : {"f5.txt", "f2.txt", "f4.txt", "f1.txt", "f3.txt", "f6.txt"})
        panetest::WriteFile(many + "/" + name);
    // The shown folder has four entries now, the new one six: both count as large.
    ASSERT_TRUE(pane->ShowLocalFolder(plat::FSSpec{1, folder.path()}));
    pane->SetPreparedListingSize(3);
    // A file's row: an open folder's row goes with its children where it is.
    std::weak_ptr<NFileBrowserRow> old = pane->TopRow()->Shown().back();
    {
        testsupport::HeldListingWorker held;
        pane->ShowLocalFolderAsync(plat::FSSpec{1, many}, QStringLiteral("f3.txt"),
                                   [this](NFileBrowser::ELocalShow shown) { ends.push_back(shown); });
        ASSERT_TRUE(Pump([&] { return owner.titles.back() == QString::fromStdString(many); }));
        EXPECT_TRUE(pane->ListingPending()) << "the rows are made on the worker";
        EXPECT_EQ(pane->rowCount(), 0);
        EXPECT_TRUE(pane->LocalShowPending());
        EXPECT_TRUE(ends.empty()) << "shown once its rows come";
        EXPECT_FALSE(old.expired()) << "the rows left are freed on the worker";
        held.Release();
    }
    ASSERT_TRUE(Pump([&] { return !ends.empty(); }));
    EXPECT_EQ(ends, (std::vector<NFileBrowser::ELocalShow>{NFileBrowser::ELocalShow::kShown}));
    EXPECT_FALSE(pane->LocalShowPending());
    EXPECT_EQ(panetest::TopNames(*pane),
              (std::vector<QString>{"f1.txt", "f2.txt", "f3.txt", "f4.txt", "f5.txt", "f6.txt"}));
    ASSERT_NE(pane->SelectedRow(), nullptr);
    EXPECT_EQ(pane->SelectedRow()->iName, QStringLiteral("f3.txt"));
    EXPECT_EQ(pane->WatchedPaths(), (QStringList{QString::fromStdString(many)}));

    // Read again with the selected file renamed and another one new.
    ASSERT_EQ(std::rename((many + "/f3.txt").c_str(), (many + "/g3.txt").c_str()), 0);
    panetest::WriteFile(many + "/f7.txt");
    bool merged = false;
    {
        testsupport::HeldListingWorker held;
        pane->FolderChanged(QString::fromStdString(many), [&] { merged = true; });
        ASSERT_TRUE(Pump([&] { return pane->ListingPending(); })) << "compared on the worker";
        EXPECT_FALSE(merged);
        EXPECT_EQ(pane->rowCount(), 6) << "the rows stay shown meanwhile";
        held.Release();
    }
    ASSERT_TRUE(Pump([&] { return merged; }));
    EXPECT_EQ(panetest::TopNames(*pane),
              (std::vector<QString>{"f1.txt", "f2.txt", "f4.txt", "f5.txt", "f6.txt", "f7.txt", "g3.txt"}));
    ASSERT_EQ(pane->SelectedRows().size(), 1u);
    EXPECT_EQ(pane->SelectedRow()->iName, QStringLiteral("g3.txt"));

    // Now the folder of four is small, the one of seven still large.
    pane->SetPreparedListingSize(5);
    old = pane->TopRow()->Shown().front();
    {
        testsupport::HeldListingWorker held;
        ASSERT_TRUE(pane->ShowLocalFolder(plat::FSSpec{1, folder.path()}));
        EXPECT_EQ(panetest::TopNames(*pane), (std::vector<QString>{"docs", "many", "a.txt", "b.txt"}));
        EXPECT_FALSE(old.expired()) << "the large folder's rows are freed on the worker";
        held.Release();
    }
    EXPECT_TRUE(testsupport::WaitFor([&] { return old.expired(); }));
}

// A pane that goes to a server while its local folder is read never shows
// that folder.
TEST_F(LocalPane, AFolderReadWhenThePaneWentToAServerIsNotShown) {
    testsupport::HeldFolderReads held;
    const std::string docs = folder / "docs";
    AskHeld(held, docs);
    ASSERT_TRUE(testsupport::WaitFor([&] { return held.Waiting() == 1; }));
    pane->SetType(kPaneRemote);
    EXPECT_EQ(ends, (std::vector<NFileBrowser::ELocalShow>{NFileBrowser::ELocalShow::kSuperseded}));
    held.Release(docs);
    ASSERT_TRUE(testsupport::WaitFor([&] { return held.Finished() == 1; }));
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        usleep(2000);
    }
    EXPECT_NE(pane->CurrentPathString(), QString::fromStdString(docs));
    EXPECT_EQ(pane->GetRowNamed(QStringLiteral("one.txt")), nullptr);
}

TEST_F(LocalPane, KindsOfLocalFilesComeFromTheirNamesAlone) {
    const char png[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR";
    panetest::WriteFile(folder / "picture", std::string(png, sizeof png - 1));
    pane->ShowLocalFolder(pane->CurrentDirSpec());
    NFileBrowserRow* picture = pane->GetRowNamed(QStringLiteral("picture"));
    ASSERT_NE(picture, nullptr);
    pane->PrepareItemKind(picture, kPaneLocal);
    const QMimeDatabase types;
    EXPECT_NE(*picture->iKind, types.mimeTypeForName(QStringLiteral("image/png")).comment());
    NFileBrowserRow* docs = pane->GetRowNamed(QStringLiteral("docs"));
    // A folder is "Folder" here as in a server pane.
    pane->PrepareItemKind(docs, kPaneLocal);
    EXPECT_EQ(*docs->iKind, QStringLiteral("Folder"));
    pane->PrepareItemKind(docs, kPaneRemote);
    EXPECT_EQ(*docs->iKind, QStringLiteral("Folder"));
}

// The volume list replaces a folder with an open row: the rows go before the
// entries they point at, and a row a walk still holds keeps no entry.
TEST_F(LocalPane, TheVolumeListReplacesAFolderWithAnOpenRow) {
    NFileBrowserRow* docs = pane->GetRowNamed(QStringLiteral("docs"));
    docs->Children();
    pane->Expand(docs);
    pane->SelectItem(QStringLiteral("docs/one.txt"));
    ASSERT_EQ(pane->StartSelEnumerator(), 1);
    const NFileBrowserRow::Ptr held = pane->GetNextSelRow();
    ASSERT_NE(held, nullptr);
    ASSERT_TRUE(pane->ShowLocalFolder(plat::FSSpec{0, {}}));
    EXPECT_TRUE(pane->ShowsVolumeList());
    ASSERT_GT(pane->rowCount(), 0);
    for (const auto& row : pane->Nodes()) EXPECT_NE(row->iItemID->attributes & kEntryVolume, 0u) << row->iName.toStdString();
    EXPECT_EQ(held->iItemID, nullptr);
    EXPECT_FALSE(held->fInTree);
}

// The shown folder removed on disk, with its parent: the pane goes to the
// nearest folder above it that still exists, and the gone folder leaves the
// history.
TEST_F(LocalPane, AShownFolderGoneFromDiskLeavesForItsNearestExistingParent) {
    const std::string deep = folder / "docs/deep/er";
    std::filesystem::create_directories(deep);
    ASSERT_TRUE(pane->ShowLocalFolder(plat::FSSpec{1, deep}));
    pane->History().AddPath(QString::fromStdString(deep));
    ASSERT_EQ(pane->WatchedPaths(), (QStringList{QString::fromStdString(deep)}));
    std::filesystem::remove_all(folder / "docs/deep");
    ASSERT_TRUE(Pump([&] { return pane->CurrentDirSpec().path == folder / "docs"; })) << pane->CurrentDirSpec().path;
    EXPECT_NE(pane->GetRowNamed(QStringLiteral("one.txt")), nullptr);
    EXPECT_EQ(pane->CurrentPathString(), QString::fromStdString(folder / "docs"));
    EXPECT_EQ(pane->WatchedPaths(), (QStringList{QString::fromStdString(folder / "docs")}));
    for (const auto& entry : pane->History().BackStack()) EXPECT_NE(entry.pPath(), QString::fromStdString(deep));
    ASSERT_FALSE(pane->History().BackStack().empty());
    EXPECT_EQ(pane->History().BackStack().back().pPath(), QString::fromStdString(folder / "docs"));
}

// Rows merged in while a filter is on take their place in the order, as they
// do without a filter.
TEST_F(LocalPane, RowsMergedWhileFilteredAreSorted) {
    pane->SetFilter(QStringLiteral("txt"));
    ASSERT_EQ(panetest::TopNames(*pane), (std::vector<QString>{"a.txt", "b.txt"}));
    panetest::WriteFile(folder / "aa.txt", "4444");
    CFileInfoList fresh;
    ASSERT_TRUE(GetListing(fresh, folder.path(), {}).ok);
    pane->MergeRow(pane->TopRow(), &fresh);
    EXPECT_EQ(panetest::TopNames(*pane), (std::vector<QString>{"a.txt", "aa.txt", "b.txt"}));
}

TEST_F(LocalPane, AFolderIsFoundByItsReferenceOnlyWhenShownOrOpen) {
    EXPECT_EQ(pane->GetRowWithSpec(pane->CurrentDirSpec()), pane->TopRow());
    NFileBrowserRow* docs = pane->GetRowNamed(QStringLiteral("docs"));
    const plat::FSSpec spec = *docs->iItemID->spec;
    EXPECT_EQ(pane->GetRowWithSpec(spec), nullptr);
    docs->Children();
    pane->Expand(docs);
    EXPECT_EQ(pane->GetRowWithSpec(spec), docs);
    panetest::WriteFile(folder / "docs/three.txt");
    CFileInfoList fresh;
    ASSERT_TRUE(GetListing(fresh, spec.path, {}).ok);
    EXPECT_TRUE(pane->MergeRowWithSpec(spec, &fresh));
    EXPECT_EQ(docs->iChildren->size(), 2u);
}

TEST_F(LocalPane, ChangesWaitWhileANameIsEdited) {
    pane->SetEditing(true);
    panetest::WriteFile(folder / "later.txt");
    Pump([&] { return pane->NeedsRefreshAfterEdit(); });
    EXPECT_EQ(pane->GetRowNamed(QStringLiteral("later.txt")), nullptr);
    pane->SetEditing(false);
    ASSERT_TRUE(testsupport::WaitForLocalFolders({pane.get()}));
    EXPECT_NE(pane->GetRowNamed(QStringLiteral("later.txt")), nullptr);
}

TEST_F(LocalPane, ALocalFolderListsItsChildrenWhenFirstAskedAndTheModelTesterAgrees) {
    NFileBrowserRow* docs = pane->GetRowNamed(QStringLiteral("docs"));
    EXPECT_FALSE(docs->Listed());
    EXPECT_TRUE(pane->canFetchMore(pane->IndexOfRow(docs)));
    // The tester walks the whole tree, fetching every folder on its way.
    QAbstractItemModelTester tester(pane.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The fetched folder is read on a worker; its rows come in through the tester's eyes.
    ASSERT_TRUE(Pump([&] { return docs->Listed(); }));
    EXPECT_FALSE(pane->canFetchMore(pane->IndexOfRow(docs)));
    EXPECT_EQ(pane->rowCount(pane->IndexOfRow(docs)), 1);
    EXPECT_EQ(docs->iChildren->front()->RelativePath(), QStringLiteral("docs/one.txt"));
}

// How many inotify watches of this process are on the folder, from /proc/self/fdinfo.
int WatchesOn(const std::string& folder) {
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0) return -1;
    char inode[32];
    std::snprintf(inode, sizeof inode, " ino:%llx ", static_cast<unsigned long long>(info.st_ino));
    int watches = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fdinfo")) {
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);)
            if (line.rfind("inotify wd:", 0) == 0 && (line + " ").find(inode) != std::string::npos) ++watches;
    }
    return watches;
}

// A large folder's watch is put in the kernel by the worker that read it (the window's own watch
// on it is then quick); a small folder's is not, and only the last large folder's is held.
TEST(LocalFolderReads, ALargeFolderReadLeavesItsWatchPreparedAndOnlyTheLastOne) {
    panetest::TempFolder small, large, later;
    for (int i = 0; i < 3; ++i) panetest::WriteFile(small / ("s" + std::to_string(i)));
    for (int i = 0; i < 6; ++i) {
        panetest::WriteFile(large / ("l" + std::to_string(i)));
        panetest::WriteFile(later / ("n" + std::to_string(i)));
    }
    QObject receiver;
    LocalFolderReads reads(receiver);
    reads.SetWarmWatchEntries(5);
    const auto readOne = [&](const std::string& folder) {
        bool done = false;
        reads.Read(folder, SLocalListingOptions(), [&](const SLocalFolderRead&) { done = true; });
        return testsupport::WaitFor([&] {
            QCoreApplication::processEvents();
            return done;
        });
    };
    ASSERT_TRUE(readOne(small.path()));
    EXPECT_EQ(WatchesOn(small.path()), 0);
    ASSERT_TRUE(readOne(large.path()));
    EXPECT_EQ(WatchesOn(large.path()), 1);
    ASSERT_TRUE(readOne(later.path()));
    EXPECT_EQ(WatchesOn(later.path()), 1);
    EXPECT_EQ(WatchesOn(large.path()), 0) << "the watch before goes";
}

TEST(VolumeList, EveryVolumeRowCarriesItsUsedFraction) {
    panetest::FakeOwner owner;
    seams::ManualScheduler clock;
    NFileBrowser pane(testsupport::PaneServices(owner, clock));
    pane.SetType(kPaneLocal);
    plat::FSSpec volumes{0, {}};
    ASSERT_TRUE(pane.ShowLocalFolder(volumes));
    EXPECT_TRUE(pane.ShowsVolumeList());
    EXPECT_EQ(pane.CurrentPathString(), QStringLiteral("Disks"));
    EXPECT_FALSE(pane.UpEnabled());
    EXPECT_EQ(owner.titles.back(), QStringLiteral("Computer"));
    EXPECT_EQ(pane.DateColumnType(), kDateColumnVolumeUse);
    ASSERT_FALSE(pane.Empty());
    for (const auto& row : pane.Nodes()) {
        bool ok = false;
        const double used = row->Date().toDouble(&ok);
        EXPECT_TRUE(ok) << row->iName.toStdString();
        EXPECT_GE(used, 0.0);
        EXPECT_LE(used, 1.0);
        EXPECT_EQ(row->Date().split(u'.').value(1).size(), 6);  // "%f"
    }
    pane.SelectOnly(0);
    EXPECT_TRUE(pane.PlacardText().startsWith(QStringLiteral("Free:")));
}

}  // namespace
