// Archives in a local pane, with the real zip, unzip and tar: an archive
// file opens as the pane's listing, its folders open in place and going up
// leads back out, and members copied to the other pane arrive byte for byte (a
// password-protected member after the layer's prompt).
#include "WindowFixture.h"

#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>

#include <QMimeData>
#include <QUrl>
#include <iterator>

#include "seams/TransferQueue.h"
#include "browser/NFileBrowserRow.h"
#include "engine/Questions.h"
#include "platform/StringTable.h"
#include "tools/ChildProcess.h"
#include "tools/ToolEnvironment.h"
#include "seams/FakeDirectSave.h"
#include "seams/FakeWorkspace.h"
#include "window/ArchiveCommands.h"
#include "window/DragOutCopies.h"
#include "window/PaneArchives.h"
#include "window/PaneDrops.h"
#include "window/PaneFileActions.h"
#include "window/PaneNavigation.h"
#include "support/ListingPrograms.h"
#include "support/SmallDisk.h"
#include "window/PaneTransfers.h"
#include "window/RemoveList.h"

using testsupport::ListingPrograms;
using testsupport::SmallDisk;

namespace {

using namespace windowtest;
namespace fs = std::filesystem;

// Bytes a line-end or text conversion would change.
const std::string kTopBytes = std::string("top\r\nline\0two\n", 15);
const std::string kInnerBytes = "inner member\n";

class RefusingQueue : public seams::TransferQueue {
public:
    bool handOver(const seams::TransferHandOver&) override { return false; }
    void cancelWaiting() override {}
    void setStandingOverwriteAnswer(int) override {}
};

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool RunTool(const std::vector<std::string>& argv, const std::string& folder) {
    CChildProcess child;
    if (!child.Start(argv, SToolEnvironment::FromProcess(), folder, {})) return false;
    return child.Wait() == 0;
}

std::vector<std::string> RowNames(const browser::NFileBrowser& pane) {
    std::vector<std::string> names;
    for (const auto& row : const_cast<browser::NFileBrowser&>(pane).Nodes()) names.push_back(row->iName.toStdString());
    std::sort(names.begin(), names.end());
    return names;
}

class PaneArchivesTest : public WindowFixture {
protected:
    PaneArchivesTest() {
        const fs::path source = fs::path(localFolder) / "source";
        fs::create_directories(source / "dir");
        std::ofstream(source / "top.txt", std::ios::binary) << kTopBytes;
        std::ofstream(source / "dir" / "inner.txt", std::ios::binary) << kInnerBytes;
        out = fs::path(localFolder) / "out";
        fs::create_directories(out);
        navigation.SetPlaceLevels(&archives);
    }
    ~PaneArchivesTest() override {
        navigation.SetPlaceLevels(nullptr);
        archives.ForgetPane(left.get());
        archives.ForgetPane(right.get());
    }

    // Makes the archive in the pane's folder with the program's arguments.
    void MakeArchive(std::vector<std::string> argv) {
        ASSERT_TRUE(RunTool(argv, (fs::path(localFolder) / "source").string())) << argv[0];
        left->ShowLocalFolder(plat::FSSpec{1, (fs::path(localFolder) / "source").string()});
        right->ShowLocalFolder(plat::FSSpec{1, out.string()});
    }
    bool Settled() {
        return ServeUntil([&] { return !archives.Busy(left.get()); }) && WindowFixture::Settled();
    }
    bool Open(const QString& row) {
        if (!navigation.OpenRow(left.get(), left->GetRowNamed(row))) return false;
        return Settled();
    }
    // Chooses Delete on the left pane's `row` alone, as the user would: `face.asked` then holds
    // the question it puts up and nothing from before.
    void ChooseDelete(window::PaneFileActions& files, const QString& row) {
        left->UnselectAll();
        left->SelectItem(row);
        face.asked.clear();
        files.DeleteItems(left.get());
    }

    seams::FakeSound sound;
    AddedItemNotice notice{{clock, settings, strings, sound, {}}};
    RefusingQueue queue;
    PaneTransfers transfers{{queue, notice, [](browser::NFileBrowser&) -> PaneStatusLine* { return nullptr; }, [] { return 1; }, [](int, const browser::SCommandParam&, browser::NFileBrowser&) { return false; }}};
    PaneNavigation navigation{*layer, transfers};
    PaneArchives archives{*layer, settings};
    fs::path out;
};

struct SKind {
    const char* name;
    std::vector<std::string> argv;
};

TEST_F(PaneArchivesTest, EveryKindOpensAsAListingAndLeadsBackOut) {
    const SKind kinds[] = {
        {"a.zip", {"zip", "-q", "-r", "a.zip", "top.txt", "dir"}},
        {"a.tgz", {"tar", "-czf", "a.tgz", "top.txt", "dir"}},
        {"a.tar", {"tar", "-cf", "a.tar", "top.txt", "dir"}},
    };
    for (const SKind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        MakeArchive(kind.argv);
        const QString archive = QString::fromLatin1(kind.name);
        ASSERT_TRUE(Open(archive));
        ASSERT_TRUE(left->ShowsArchive());
        EXPECT_EQ(RowNames(*left), (std::vector<std::string>{"dir", "top.txt"}));
        EXPECT_TRUE(left->CurrentPathString().endsWith("/source/" + archive + "/")) << left->CurrentPathString().toStdString();
        EXPECT_TRUE(left->GetRowNamed("top.txt")->iItemID->attributes & browser::kEntryInArchive);
        EXPECT_FALSE(left->flags(left->index(0, 0)) & Qt::ItemIsEditable) << "members are not renamed in place";

        ASSERT_TRUE(Open("dir"));
        EXPECT_EQ(RowNames(*left), (std::vector<std::string>{"inner.txt"}));
        EXPECT_TRUE(left->CurrentPathString().endsWith(archive + "/dir/"));
        // Files inside open nothing; the folder the archive sits in changing leaves the rows alone.
        EXPECT_FALSE(navigation.OpenRow(left.get(), left->GetRowNamed("inner.txt")));
        std::ofstream(fs::path(localFolder) / "source" / "new.txt") << "n";
        left->FolderChanged(QString::fromStdString((fs::path(localFolder) / "source").string()));
        EXPECT_EQ(RowNames(*left), (std::vector<std::string>{"inner.txt"}));
        fs::remove(fs::path(localFolder) / "source" / "new.txt");

        ASSERT_TRUE(navigation.GoUp(left.get()));
        ASSERT_TRUE(Settled());
        EXPECT_EQ(RowNames(*left), (std::vector<std::string>{"dir", "top.txt"}));
        ASSERT_NE(left->SelectedRow(), nullptr);
        EXPECT_EQ(left->SelectedRow()->iName, "dir");

        // Up from the top: the folder that holds the archive, the archive selected.
        ASSERT_TRUE(navigation.GoUp(left.get()));
        ASSERT_TRUE(Settled());
        EXPECT_FALSE(left->ShowsArchive());
        EXPECT_EQ(left->CurrentDirSpec().path, (fs::path(localFolder) / "source").string());
        ASSERT_NE(left->SelectedRow(), nullptr);
        EXPECT_EQ(left->SelectedRow()->iName, archive);
    }
}

// The listing program reads an archive once: its levels, going in and out of it and coming back
// are all listed from that one output, until the archive changes on disk.
TEST_F(PaneArchivesTest, AnArchiveIsReadOnceUntilItChangesOnDisk) {
    struct SCase {
        const char* name;
        std::vector<std::string> make;
        std::vector<std::string> add;  // run by the real program, the stand-ins not counting it
    };
    const SCase cases[] = {
        {"a.zip", {"zip", "-q", "-r", "a.zip", "top.txt", "dir"}, {"zip", "-q", "a.zip", "dir/later.txt"}},
        {"a.tar", {"tar", "-cf", "a.tar", "top.txt", "dir"}, {"tar", "-rf", "a.tar", "dir/later.txt"}},
    };
    const fs::path source = fs::path(localFolder) / "source";
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(source / "dir" / "later.txt");
        MakeArchive(c.make);
        archives.ForgetPane(left.get());
        ListingPrograms programs(fs::path(localFolder) / (std::string("programs-") + c.name));
        const QString archive = QString::fromLatin1(c.name);
        ASSERT_TRUE(Open(archive));
        ASSERT_TRUE(Open("dir"));
        ASSERT_TRUE(navigation.GoUp(left.get()));
        ASSERT_TRUE(Settled());
        ASSERT_TRUE(Open("dir"));
        EXPECT_EQ(RowNames(*left), (std::vector<std::string>{"inner.txt"}));
        // Out of it and in again: the same archive, not read again.
        ASSERT_TRUE(navigation.GoUp(left.get()));
        ASSERT_TRUE(Settled());
        ASSERT_TRUE(navigation.GoUp(left.get()));
        ASSERT_TRUE(Settled());
        ASSERT_FALSE(left->ShowsArchive());
        ASSERT_TRUE(Open(archive));
        EXPECT_EQ(RowNames(*left), (std::vector<std::string>{"dir", "top.txt"}));
        EXPECT_EQ(programs.Runs(), 1);

        // Changed on disk: the next level listed comes from the archive as it is now.
        std::ofstream(source / "dir" / "later.txt") << "later\n";
        std::vector<std::string> add = c.add;
        if (add.front() == "tar") add.front() = programs.Real("tar");
        ASSERT_TRUE(RunTool(add, source.string()));
        ASSERT_TRUE(Open("dir"));
        EXPECT_EQ(RowNames(*left), (std::vector<std::string>{"inner.txt", "later.txt"}));
        EXPECT_EQ(programs.Runs(), 2);
        ASSERT_TRUE(navigation.GoUp(left.get()));
        ASSERT_TRUE(Settled());
        ASSERT_TRUE(navigation.GoUp(left.get()));
        ASSERT_TRUE(Settled());
        EXPECT_EQ(programs.Runs(), 2);
    }
}

// A copy out to a folder takes the index the pane read while the archive is as it was then: the
// listing program runs once for each version of the archive, and a changed one is read again.
TEST_F(PaneArchivesTest, ACopyOutTakesThePanesIndexUntilTheArchiveChanges) {
    struct SCase {
        const char* name;
        std::vector<std::string> make;
        std::vector<std::string> add;
    };
    const SCase cases[] = {
        {"a.zip", {"zip", "-q", "-r", "a.zip", "top.txt", "dir"}, {"zip", "-q", "a.zip", "later.txt"}},
        {"a.tar", {"tar", "-cf", "a.tar", "top.txt", "dir"}, {"tar", "-rf", "a.tar", "later.txt"}},
    };
    const fs::path source = fs::path(localFolder) / "source";
    int extracted = 0;
    QObject::connect(&archives, &PaneArchives::extracted, [&](browser::NFileBrowser*) { ++extracted; });
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(source / "later.txt");
        fs::remove_all(out);
        fs::create_directories(out);
        MakeArchive(c.make);
        archives.ForgetPane(left.get());
        ListingPrograms programs(fs::path(localFolder) / (std::string("copy-programs-") + c.name));
        ASSERT_TRUE(Open(QString::fromLatin1(c.name)));
        ASSERT_EQ(programs.Runs(), 1);
        left->SelectAll();
        int before = extracted;
        ASSERT_TRUE(archives.CopyOut(*left, *right));
        ASSERT_TRUE(ServeUntil([&] { return extracted == before + 1; }));
        EXPECT_EQ(ReadAll(out / "top.txt"), kTopBytes);
        EXPECT_EQ(ReadAll(out / "dir" / "inner.txt"), kInnerBytes);
        EXPECT_EQ(programs.Runs(), 1) << "the copy took the pane's index";

        // Changed on disk behind the pane: the copy reads the archive as it is now.
        std::ofstream(source / "later.txt") << "later\n";
        std::vector<std::string> add = c.add;
        if (add.front() == "tar") add.front() = programs.Real("tar");
        ASSERT_TRUE(RunTool(add, source.string()));
        fs::remove(out / "top.txt");
        left->SelectItem("top.txt");
        before = extracted;
        ASSERT_TRUE(archives.CopyOut(*left, *right));
        ASSERT_TRUE(ServeUntil([&] { return extracted == before + 1; }));
        EXPECT_EQ(ReadAll(out / "top.txt"), kTopBytes);
        EXPECT_EQ(programs.Runs(), 2);
    }
}

// An addition or a deletion reads the changed archive once: its level shows before the change's
// command ends, and its folders are then entered and left without reading it again.
TEST_F(PaneArchivesTest, AChangedArchiveIsReadOnceForAllItsLevels) {
    const fs::path source = fs::path(localFolder) / "source";
    const fs::path added = fs::path(localFolder) / "added.txt";
    std::ofstream(added) << "added\n";
    for (const SKind& kind : std::vector<SKind>{{"a.zip", {"zip", "-q", "-r", "a.zip", "top.txt", "dir"}},
                                                {"a.tar", {"tar", "-cf", "a.tar", "top.txt", "dir"}}}) {
        SCOPED_TRACE(kind.name);
        MakeArchive(kind.argv);
        archives.ForgetPane(left.get());
        ListingPrograms programs(fs::path(localFolder) / (std::string("programs-") + kind.name));
        ASSERT_TRUE(Open(kind.name));
        std::vector<std::vector<std::string>> shownAtEnd;
        const QMetaObject::Connection heard = QObject::connect(
            layer.get(), &window::MainWndFtp::commandFinished, [&](browser::NFileBrowser* pane, int, int) {
                if (pane == left.get()) shownAtEnd.push_back(RowNames(*left));
            });

        ASSERT_TRUE(archives.AddPaths(*left, {added.string()}));
        ASSERT_TRUE(Settled());
        const std::vector<std::string> withAdded{"added.txt", "dir", "top.txt"};
        ASSERT_EQ(shownAtEnd.size(), 1u);
        EXPECT_EQ(shownAtEnd[0], withAdded) << "the addition ends once its member shows";
        EXPECT_EQ(programs.Runs(), 2);
        ASSERT_TRUE(Open("dir"));
        ASSERT_TRUE(navigation.GoUp(left.get()));
        ASSERT_TRUE(Settled());
        EXPECT_EQ(RowNames(*left), withAdded);
        EXPECT_EQ(programs.Runs(), 2);

        seams::FakeWorkspace workspace;
        window::PaneFileActions files(*layer, workspace);
        ChooseDelete(files, "top.txt");
        ASSERT_TRUE(face.answerNext(seams::SheetAnswer{seams::kSheetOK, {}, {}, false, {}}));
        ASSERT_TRUE(Settled());
        const std::vector<std::string> withoutTop{"added.txt", "dir"};
        ASSERT_EQ(shownAtEnd.size(), 2u);
        EXPECT_EQ(shownAtEnd[1], withoutTop) << "the delete ends once its member is gone from the rows";
        ASSERT_TRUE(Open("dir"));
        ASSERT_TRUE(navigation.GoUp(left.get()));
        ASSERT_TRUE(Settled());
        EXPECT_EQ(RowNames(*left), withoutTop);
        EXPECT_EQ(programs.Runs(), 3);
        QObject::disconnect(heard);
        ASSERT_TRUE(navigation.GoUp(left.get()));
        ASSERT_TRUE(Settled());
    }
}

// An empty zip archive (zipinfo ends with its warnings-only code for it) opens as an empty level.
TEST_F(PaneArchivesTest, AnEmptyZipOpensAsAnEmptyLevel) {
    const fs::path source = fs::path(localFolder) / "source";
    // The end record alone: no member.
    std::ofstream(source / "empty.zip", std::ios::binary) << std::string("PK\x05\x06", 4) << std::string(18, '\0');
    left->ShowLocalFolder(plat::FSSpec{1, source.string()});
    face.asked.clear();
    ASSERT_TRUE(Open("empty.zip"));
    EXPECT_TRUE(face.asked.empty());
    EXPECT_TRUE(left->ShowsArchive());
    EXPECT_TRUE(left->CurrentPathString().endsWith("/empty.zip/")) << left->CurrentPathString().toStdString();
    for (const std::string& name : RowNames(*left)) EXPECT_EQ(name, browser::kUpName);
}

// The listing program runs while the window goes on: the pane is busy and still shows its folder
// until the listing comes, and a stop ends the program with nothing told and the folder kept.
TEST_F(PaneArchivesTest, AnArchiveIsListedWhileTheWindowGoesOn) {
    MakeArchive({"zip", "-q", "-r", "a.zip", "top.txt", "dir"});
    const fs::path source = fs::path(localFolder) / "source";
    ListingPrograms programs(fs::path(localFolder) / "programs");
    programs.Hold();
    face.asked.clear();
    ASSERT_TRUE(navigation.OpenRow(left.get(), left->GetRowNamed("a.zip")));
    ASSERT_TRUE(ServeUntil([&] { return programs.Runs() == 1; }));
    EXPECT_TRUE(archives.Busy(left.get()));
    EXPECT_FALSE(left->ShowsArchive());
    EXPECT_NE(left->GetRowNamed("top.txt"), nullptr);
    archives.Cancel(left.get());
    ASSERT_TRUE(Settled());
    EXPECT_FALSE(left->ShowsArchive());
    EXPECT_EQ(left->CurrentDirSpec().path, source.string());
    EXPECT_TRUE(face.asked.empty()) << "a stop is not a failure";

    ASSERT_TRUE(navigation.OpenRow(left.get(), left->GetRowNamed("a.zip")));
    ASSERT_TRUE(ServeUntil([&] { return programs.Runs() == 2; }));
    EXPECT_FALSE(left->ShowsArchive());
    programs.Release();
    ASSERT_TRUE(Settled());
    EXPECT_TRUE(left->ShowsArchive());
    EXPECT_EQ(RowNames(*left), (std::vector<std::string>{"dir", "top.txt"}));
    EXPECT_TRUE(face.asked.empty());
}

// The titles of a pane's path selector, the level shown first.
std::vector<std::string> SelectorTitles(const browser::NFileBrowser& pane) {
    std::vector<std::string> titles;
    for (const PathEntry& entry : pane.PathSelector().Entries()) titles.push_back(entry.title.toStdString());
    return titles;
}

// The path selector and the tab name the archive and its level; the selector's
// levels lead back up inside the archive and then out to the folders holding it.
TEST_F(PaneArchivesTest, ThePathSelectorAndTabNameTheArchiveLevel) {
    MakeArchive({"zip", "-q", "-r", "a.zip", "top.txt", "dir"});
    const std::string holder = (fs::path(localFolder) / "source").string();
    QString tab;
    QObject::connect(layer.get(), &window::MainWndFtp::tabTitleChanged, [&](browser::NFileBrowser* pane, const QString& title) {
        if (pane == left.get()) tab = title;
    });
    ASSERT_TRUE(Open("a.zip"));
    ASSERT_TRUE(Open("dir"));
    const std::vector<std::string> titles = SelectorTitles(*left);
    ASSERT_GE(titles.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(titles.begin(), titles.begin() + 3),
              (std::vector<std::string>{"dir", "a.zip", "source"}));
    const auto& entries = left->PathSelector().Entries();
    EXPECT_EQ(entries[0].zipPath, std::optional<std::string>("dir/"));
    EXPECT_TRUE(entries[0].packed);
    EXPECT_EQ(entries[1].zipPath, std::optional<std::string>(""));
    ASSERT_TRUE(entries[1].spec);
    EXPECT_EQ(entries[1].spec->path, holder + "/a.zip");
    EXPECT_EQ(entries[1].icon, PathEntry::kIconFile);
    EXPECT_FALSE(entries[2].zipPath);
    ASSERT_TRUE(entries[2].spec);
    EXPECT_EQ(entries[2].spec->path, holder);
    EXPECT_EQ(tab.toStdString(), holder + "/a.zip/dir");
    EXPECT_EQ(left->CurrentPathString().toStdString(), holder + "/a.zip/dir/");

    // The archive's own entry: its top, the level left selected.
    ASSERT_TRUE(navigation.ChangeComboDir(left.get(), 1));
    ASSERT_TRUE(Settled());
    EXPECT_TRUE(left->ShowsArchive());
    EXPECT_EQ(RowNames(*left), (std::vector<std::string>{"dir", "top.txt"}));
    ASSERT_NE(left->SelectedRow(), nullptr);
    EXPECT_EQ(left->SelectedRow()->iName, "dir");
    EXPECT_EQ(SelectorTitles(*left)[0], "a.zip");
    EXPECT_EQ(SelectorTitles(*left)[1], "source");
    EXPECT_EQ(tab.toStdString(), holder + "/a.zip");

    // The folder holding it: out of the archive, the archive selected.
    ASSERT_TRUE(Open("dir"));
    ASSERT_TRUE(navigation.ChangeComboDir(left.get(), 2));
    ASSERT_TRUE(Settled());
    EXPECT_FALSE(left->ShowsArchive());
    EXPECT_EQ(left->CurrentDirSpec().path, holder);
    ASSERT_NE(left->SelectedRow(), nullptr);
    EXPECT_EQ(left->SelectedRow()->iName, "a.zip");
    EXPECT_EQ(SelectorTitles(*left)[0], "source");
    EXPECT_FALSE(left->PathSelector().Entries()[0].zipPath);
    EXPECT_EQ(tab.toStdString(), holder);

    // Going up from the archive's top gives the holding folder's selector back too.
    ASSERT_TRUE(Open("a.zip"));
    ASSERT_TRUE(navigation.GoUp(left.get()));
    ASSERT_TRUE(Settled());
    EXPECT_FALSE(left->ShowsArchive());
    EXPECT_EQ(SelectorTitles(*left)[0], "source");
    EXPECT_EQ(tab.toStdString(), holder);
}

// An archive changed on disk shows its new members when the level is listed again.
TEST_F(PaneArchivesTest, ARefreshListsTheLevelAgain) {
    MakeArchive({"zip", "-q", "-r", "a.zip", "top.txt", "dir"});
    ASSERT_TRUE(Open("a.zip"));
    ASSERT_TRUE(Open("dir"));
    left->SelectItem("inner.txt");
    const fs::path source = fs::path(localFolder) / "source";
    std::ofstream(source / "dir" / "later.txt") << "later\n";
    ASSERT_TRUE(RunTool({"zip", "-q", "a.zip", "dir/later.txt"}, source.string()));
    ASSERT_TRUE(archives.Refresh(left.get()));
    ASSERT_TRUE(Settled());
    EXPECT_TRUE(left->ShowsArchive());
    EXPECT_EQ(RowNames(*left), (std::vector<std::string>{"inner.txt", "later.txt"}));
    ASSERT_NE(left->SelectedRow(), nullptr);
    EXPECT_EQ(left->SelectedRow()->iName, "inner.txt");
    EXPECT_TRUE(left->CurrentPathString().endsWith("a.zip/dir/"));

    left->ShowLocalFolder(plat::FSSpec{1, source.string()});
    EXPECT_FALSE(archives.Refresh(left.get())) << "a folder is not an archive's to list";
}

TEST_F(PaneArchivesTest, MembersCopiedOutArriveByteForByte) {
    MakeArchive({"zip", "-q", "-r", "a.zip", "top.txt", "dir"});
    ASSERT_TRUE(Open("a.zip"));
    int extracted = 0;
    QObject::connect(&archives, &PaneArchives::extracted, [&](browser::NFileBrowser* pane) {
        EXPECT_EQ(pane, right.get());
        ++extracted;
    });
    // The whole top level.
    left->SelectAll();
    ASSERT_TRUE(archives.CopyOut(*left, *right));
    ASSERT_TRUE(ServeUntil([&] { return extracted == 1; }));
    EXPECT_EQ(ReadAll(out / "top.txt"), kTopBytes);
    EXPECT_EQ(ReadAll(out / "dir" / "inner.txt"), kInnerBytes);
    EXPECT_EQ(RowNames(*right), (std::vector<std::string>{"dir", "top.txt"})) << "the other pane shows what arrived";
    // Nothing of the job's own folder stays behind.
    std::vector<std::string> left_over;
    for (const auto& item : fs::directory_iterator(out)) left_over.push_back(item.path().filename().string());
    std::sort(left_over.begin(), left_over.end());
    EXPECT_EQ(left_over, (std::vector<std::string>{"dir", "top.txt"}));

    // A member of a folder inside, alone.
    fs::remove_all(out / "dir");
    ASSERT_TRUE(Open("dir"));
    left->SelectItem("inner.txt");
    ASSERT_TRUE(archives.CopyOut(*left, *right));
    ASSERT_TRUE(ServeUntil([&] { return extracted == 2; }));
    EXPECT_EQ(ReadAll(out / "inner.txt"), kInnerBytes);
}

TEST_F(PaneArchivesTest, APaneThatBecomesRemoteNoLongerShowsTheArchive) {
    MakeArchive({"zip", "-q", "a.zip", "top.txt"});
    ASSERT_TRUE(Open("a.zip"));
    ASSERT_TRUE(left->ShowsArchive());
    left->SetType(browser::kPaneRemote);
    EXPECT_FALSE(left->ShowsArchive());
    left->SetType(browser::kPaneLocal);
    EXPECT_FALSE(archives.CopyOut(*left, *right));
}

TEST_F(PaneArchivesTest, CopiesGoOnlyToAPlainLocalFolder) {
    MakeArchive({"zip", "-q", "a.zip", "top.txt"});
    left->SelectItem("a.zip");
    EXPECT_FALSE(archives.CopyOut(*left, *right)) << "the pane shows no archive yet";
    ASSERT_TRUE(Open("a.zip"));
    left->UnselectAll();
    EXPECT_FALSE(archives.CopyOut(*left, *right)) << "nothing selected";
    left->SelectItem("top.txt");
    right->ShowLocalFolder(plat::FSSpec{0, {}});
    EXPECT_FALSE(archives.CopyOut(*left, *right)) << "the other pane shows the volumes";
    EXPECT_FALSE(archives.Busy(left.get()));
}

// An item the destination has already is replaced only when the user says so.
TEST_F(PaneArchivesTest, AnExistingItemIsAskedAboutThroughTheSheet) {
    MakeArchive({"zip", "-q", "a.zip", "top.txt"});
    std::ofstream(out / "top.txt", std::ios::binary) << "old";
    right->ShowLocalFolder(plat::FSSpec{1, out.string()});
    ASSERT_TRUE(Open("a.zip"));
    int extracted = 0;
    QObject::connect(&archives, &PaneArchives::extracted, [&](browser::NFileBrowser*) { ++extracted; });
    struct SAnswer {
        int code;
        std::string after;
        QString typed = {};  // the new name, for Use New Name
    };
    // No, then a new name (the old item stays, the member arrives beside it), then yes.
    const SAnswer answers[] = {{8, "old"}, {seams::kSheetNewName, "old", "top 2.txt"}, {1, kTopBytes}};
    for (const SAnswer& answer : answers) {
        SCOPED_TRACE(answer.code);
        face.asked.clear();
        face.script(seams::SheetAnswer{answer.code, answer.typed, {}, false, {}});
        left->SelectItem("top.txt");
        ASSERT_TRUE(archives.CopyOut(*left, *right));
        ASSERT_TRUE(ServeUntil([&, before = extracted] { return extracted == before + 1; }));
        ASSERT_EQ(face.asked.size(), 1u);
        EXPECT_EQ(face.asked[0].kind, seams::SheetKind::Overwrite);
        EXPECT_TRUE(face.asked[0].allowNewName) << "an extraction takes a new name";
        EXPECT_EQ(ReadAll(out / "top.txt"), answer.after);
        if (!answer.typed.isEmpty()) {
            EXPECT_EQ(ReadAll(out / answer.typed.toStdString()), kTopBytes);
        }
    }
    // Once more with another new name: the member arrives under it, the old item stays.
    std::ofstream(out / "top.txt", std::ios::binary) << "old";
    face.asked.clear();
    face.script(seams::SheetAnswer{seams::kSheetNewName, QStringLiteral("renamed.txt"), {}, false, {}});
    left->SelectItem("top.txt");
    ASSERT_TRUE(archives.CopyOut(*left, *right));
    ASSERT_TRUE(ServeUntil([&, before = extracted] { return extracted == before + 1; }));
    ASSERT_EQ(face.asked.size(), 1u);
    EXPECT_EQ(ReadAll(out / "top.txt"), "old");
    EXPECT_EQ(ReadAll(out / "renamed.txt"), kTopBytes);
}

// A copy out of an archive is the pane's command: while it runs (held here by its question about
// an existing item) the menus wait and the window's Stop acts on it, with nothing from the caller;
// a stopped extraction ends as a stopped command does, with no alert, and replaces nothing.
TEST_F(PaneArchivesTest, TheWindowsStopStopsACopyOutAsItStopsACommand) {
    MakeArchive({"zip", "-q", "a.zip", "top.txt", "dir"});
    std::ofstream(out / "top.txt", std::ios::binary) << "old";
    right->ShowLocalFolder(plat::FSSpec{1, out.string()});
    ASSERT_TRUE(Open("a.zip"));
    std::vector<std::pair<int, int>> finished;
    QObject::connect(layer.get(), &window::MainWndFtp::commandFinished,
                     [&](browser::NFileBrowser* pane, int command, int error) {
                         if (pane == left.get()) finished.emplace_back(command, error);
                     });
    face.asked.clear();
    left->SelectAll();
    ASSERT_TRUE(archives.CopyOut(*left, *right));
    EXPECT_EQ(left->AsyncCommand(), cmdGetFiles);
    ASSERT_TRUE(ServeUntil([&] { return !face.asked.empty(); }));
    ASSERT_EQ(face.asked[0].kind, seams::SheetKind::Overwrite);
    EXPECT_TRUE(left->Facts().runsCommand) << "the menus wait for the pane";
    bool showsStop = false;
    EXPECT_EQ(layer->StopButtonPane(left.get(), &showsStop), left.get());
    EXPECT_TRUE(showsStop);
    ASSERT_TRUE(layer->Stop(left.get(), false));
    // Yes to the question: the stop holds all the same.
    ASSERT_TRUE(face.answerNext(seams::SheetAnswer{1, {}, {}, false, {}}));
    ASSERT_TRUE(ServeUntil([&] { return !finished.empty(); }));
    ASSERT_TRUE(Settled());
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].first, cmdGetFiles);
    EXPECT_EQ(left->AsyncCommand(), 0);
    EXPECT_FALSE(left->LocalZipInProgress());
    EXPECT_EQ(face.asked.size(), 1u) << "a stopped command tells no failure";
    EXPECT_EQ(ReadAll(out / "top.txt"), "old");
    EXPECT_TRUE(left->ShowsArchive());
}

TEST_F(PaneArchivesTest, APasswordMemberIsExtractedAfterThePrompt) {
    MakeArchive({"zip", "-q", "-P", "s3cr$t 'x", "p.zip", "top.txt"});
    ASSERT_TRUE(Open("p.zip"));
    int extracted = 0;
    QObject::connect(&archives, &PaneArchives::extracted, [&](browser::NFileBrowser*) { ++extracted; });
    face.script(seams::SheetAnswer{seams::kSheetOK, "s3cr$t 'x", {}, false, {}});
    left->SelectItem("top.txt");
    ASSERT_TRUE(archives.CopyOut(*left, *right));
    ASSERT_TRUE(ServeUntil([&] { return extracted == 1; }));
    ASSERT_EQ(face.asked.size(), 1u);
    // Typed unseen, the archive named.
    EXPECT_EQ(face.asked[0].kind, seams::SheetKind::Password);
    EXPECT_TRUE(face.asked[0].message.contains(QStringLiteral("\"p.zip\""))) << face.asked[0].message.toStdString();
    EXPECT_EQ(ReadAll(out / "top.txt"), kTopBytes);

    // Cancelled: nothing arrives and the pane is free again.
    fs::remove(out / "top.txt");
    face.script(seams::kSheetCancel);
    ASSERT_TRUE(archives.CopyOut(*left, *right));
    ASSERT_TRUE(ServeUntil([&] { return extracted == 2; }));
    EXPECT_FALSE(fs::exists(out / "top.txt"));
    EXPECT_TRUE(left->ButtonsEnabled() || !left->LocalZipInProgress());
    EXPECT_FALSE(left->LocalZipInProgress());
}

// The items of the other pane join the level shown, from a staging folder
// that goes afterwards; a gzip tar cannot take them and stays as it was.
TEST_F(PaneArchivesTest, ItemsCopiedInJoinTheLevelShown) {
    const fs::path source = fs::path(localFolder) / "source";
    const fs::path adds = fs::path(localFolder) / "adds";
    fs::create_directories(adds / "more");
    std::ofstream(adds / "new.txt", std::ios::binary) << kTopBytes;
    std::ofstream(adds / "more" / "deep.txt", std::ios::binary) << kInnerBytes;
    std::ofstream(adds / "$(touch pwned)", std::ios::binary) << "odd";

    MakeArchive({"zip", "-q", "-r", "a.zip", "top.txt", "dir"});
    right->ShowLocalFolder(plat::FSSpec{1, adds.string()});
    ASSERT_TRUE(Open("a.zip"));
    ASSERT_TRUE(Open("dir"));
    right->SelectAll();
    // The addition is the archive pane's command: the menus wait for it, and it ends as one.
    std::vector<std::pair<int, int>> finished;
    const QMetaObject::Connection heard = QObject::connect(
        layer.get(), &window::MainWndFtp::commandFinished, [&](browser::NFileBrowser* pane, int command, int error) {
            if (pane == left.get()) finished.emplace_back(command, error);
        });
    ASSERT_TRUE(archives.CopyIn(*right, *left));
    EXPECT_EQ(left->AsyncCommand(), cmdPutFiles);
    EXPECT_TRUE(left->Facts().runsCommand);
    ASSERT_TRUE(ServeUntil([&] { return !finished.empty(); }));
    QObject::disconnect(heard);
    EXPECT_EQ(finished, (std::vector<std::pair<int, int>>{{cmdPutFiles, 0}}));
    EXPECT_EQ(left->AsyncCommand(), 0);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(RowNames(*left), (std::vector<std::string>{"$(touch pwned)", "inner.txt", "more", "new.txt"}));
    EXPECT_FALSE(fs::exists(source / "pwned"));
    EXPECT_FALSE(fs::exists(adds / "pwned"));
    for (const auto& item : fs::directory_iterator(adds))
        EXPECT_NE(item.path().filename().string().rfind("tar.", 0), 0u) << "the staging folder stays: " << item.path();

    // What went in comes out the same.
    int extracted = 0;
    QObject::connect(&archives, &PaneArchives::extracted, [&](browser::NFileBrowser*) { ++extracted; });
    right->ShowLocalFolder(plat::FSSpec{1, out.string()});
    left->SelectAll();
    ASSERT_TRUE(archives.CopyOut(*left, *right));
    ASSERT_TRUE(ServeUntil([&] { return extracted == 1; }));
    EXPECT_EQ(ReadAll(out / "new.txt"), kTopBytes);
    EXPECT_EQ(ReadAll(out / "more" / "deep.txt"), kInnerBytes);
    EXPECT_EQ(ReadAll(out / "inner.txt"), kInnerBytes);

    right->UnselectAll();
    EXPECT_FALSE(archives.CopyIn(*right, *left)) << "nothing selected";
}

TEST_F(PaneArchivesTest, AGzipTarRefusesAdditionsAndStaysByteForByte) {
    const fs::path adds = fs::path(localFolder) / "adds";
    fs::create_directories(adds);
    std::ofstream(adds / "new.txt") << "new";
    MakeArchive({"tar", "-czf", "a.tgz", "top.txt", "dir"});
    const std::string before = ReadAll(fs::path(localFolder) / "source" / "a.tgz");
    right->ShowLocalFolder(plat::FSSpec{1, adds.string()});
    ASSERT_TRUE(Open("a.tgz"));
    right->SelectItem("new.txt");
    face.asked.clear();
    EXPECT_FALSE(archives.CopyIn(*right, *left)) << "nothing starts";
    ASSERT_TRUE(Settled());
    // The user hears why; a delete is refused the same way.
    ASSERT_EQ(face.asked.size(), 1u);
    EXPECT_EQ(face.asked[0].message, QString("ZipUnchangeable"));
    left->SelectItem("top.txt");
    browser::SCommandParam remove;
    remove.list = RemoveListFor(*left, left->SelectedRows());
    EXPECT_EQ(layer->Issue(cmdRemoveFiles, remove, left.get()), browser::EBegin::kRefused);
    EXPECT_EQ(left->AsyncCommand(), 0);
    ASSERT_EQ(face.asked.size(), 2u);
    EXPECT_EQ(face.asked[1].message, QString("ZipUnchangeable"));
    EXPECT_EQ(ReadAll(fs::path(localFolder) / "source" / "a.tgz"), before);
    EXPECT_EQ(RowNames(*left), (std::vector<std::string>{"dir", "top.txt"}));
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(adds)) names.push_back(item.path().filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"new.txt"}));
}

}  // namespace

namespace {

// Delete on an archive's members asks once, the archive program removes
// them, and the pane lists the archive again without them.
TEST_F(PaneArchivesTest, DeleteAsksAndRemovesTheMembersFromTheArchive) {
    for (const SKind& kind : std::vector<SKind>{{"a.zip", {"zip", "-q", "-r", "a.zip", "top.txt", "dir"}},
                                                {"a.tar", {"tar", "-cf", "a.tar", "top.txt", "dir"}}}) {
        SCOPED_TRACE(kind.name);
        MakeArchive(kind.argv);
        ASSERT_TRUE(Open(kind.name));
        ASSERT_NE(left->GetRowNamed("top.txt"), nullptr);
        seams::FakeWorkspace workspace;
        window::PaneFileActions files(*layer, workspace);
        ChooseDelete(files, "top.txt");
        ASSERT_EQ(face.asked.size(), 1u);
        EXPECT_EQ(face.asked[0].message, QString("MsgRemove1"));
        ASSERT_TRUE(face.answerNext(seams::SheetAnswer{seams::kSheetOK, {}, {}, false, {}}));
        ASSERT_TRUE(ServeUntil([&] { return !archives.Busy(left.get()) && !left->GetRowNamed("top.txt"); }));
        EXPECT_TRUE(left->ShowsArchive()) << "the archive is listed again";
        EXPECT_NE(left->GetRowNamed("dir"), nullptr) << "the other members stay";
        EXPECT_TRUE(workspace.trashed.isEmpty());
        ASSERT_TRUE(navigation.GoUp(left.get()));
        ASSERT_TRUE(Settled());
    }
}

// A delete in an archive is the pane's command, as a server pane's is: while the archive
// program runs the pane runs a command (the menus wait, a second command is refused), and its
// end says what a server's delete says: the delete's sound, or the same sheet with the reason.
TEST_F(PaneArchivesTest, ADeleteInAnArchiveEndsAsAServersDeleteDoes) {
    strings.texts["MsgCantRmFD"] = "Not removed: %@";
    struct SCase {
        const char* name;
        bool spoilt;  // the archive is spoilt under the listing shown: zip fails
    };
    const std::string bare = plat::LocalizedString("ZipChangeFailed").ToUTF8();
    const QString opening = QString::fromStdString(bare.substr(0, bare.find("%@")));
    for (const SCase& each : {SCase{"a sound archive", false}, SCase{"a spoilt archive", true}}) {
        SCOPED_TRACE(each.name);
        fs::remove(fs::path(localFolder) / "source" / "a.zip");
        MakeArchive({"zip", "-q", "-r", "a.zip", "top.txt", "dir"});
        ASSERT_TRUE(Open("a.zip"));
        if (each.spoilt)
            std::ofstream(fs::path(localFolder) / "source" / "a.zip", std::ios::binary | std::ios::trunc) << "not zip";
        std::vector<std::pair<int, int>> finished;
        const QMetaObject::Connection heard = QObject::connect(
            layer.get(), &window::MainWndFtp::commandFinished, [&](browser::NFileBrowser* pane, int command, int error) {
                if (pane == left.get()) finished.emplace_back(command, error);
            });
        seams::FakeWorkspace workspace;
        window::PaneFileActions files(*layer, workspace);
        left->UnselectAll();
        left->SelectItem("top.txt");
        files.DeleteItems(left.get());
        face.asked.clear();
        services.sound.played.clear();
        ASSERT_TRUE(face.answerNext(seams::SheetAnswer{seams::kSheetOK, {}, {}, false, {}}));
        EXPECT_EQ(left->AsyncCommand(), cmdRemoveFiles);
        EXPECT_TRUE(left->Facts().runsCommand) << "the menus wait for the pane";
        EXPECT_EQ(layer->Issue(cmdRemoveFiles, browser::SCommandParam::None(), left.get()), browser::EBegin::kRefused);
        ASSERT_TRUE(ServeUntil([&] { return !finished.empty(); }));
        QObject::disconnect(heard);
        ASSERT_EQ(finished.size(), 1u);
        EXPECT_EQ(finished[0].first, cmdRemoveFiles);
        EXPECT_EQ(left->AsyncCommand(), 0);
        EXPECT_FALSE(left->Facts().runsCommand);
        if (each.spoilt) {
            EXPECT_NE(finished[0].second, 0);
            ASSERT_EQ(face.asked.size(), 1u) << "one sheet, no second alert";
            EXPECT_EQ(face.asked[0].kind, seams::SheetKind::Question);
            EXPECT_TRUE(face.asked[0].message.startsWith("Not removed: " + opening)) << face.asked[0].message.toStdString();
            EXPECT_TRUE(services.sound.played.isEmpty());
            while (face.answerNext(seams::SheetAnswer{seams::kSheetOK, {}, {}, false, {}})) {}
        } else {
            EXPECT_EQ(finished[0].second, 0);
            EXPECT_TRUE(face.asked.empty());
            EXPECT_EQ(services.sound.played, QStringList{window::MainWndFtp::kDeleteSound});
            EXPECT_EQ(left->GetRowNamed("top.txt"), nullptr);
            EXPECT_NE(left->GetRowNamed("dir"), nullptr);
        }
        ASSERT_TRUE(Settled());
        ASSERT_TRUE(navigation.GoUp(left.get()));
        ASSERT_TRUE(Settled());
    }
}

}  // namespace

namespace {

std::vector<std::string> FolderNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(folder)) names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class ArchiveCommandsTest : public PaneArchivesTest {
protected:
    fs::path Source() const { return fs::path(localFolder) / "source"; }
    void ShowSource() {
        left->ShowLocalFolder(plat::FSSpec{1, Source().string()});
        right->ShowLocalFolder(plat::FSSpec{1, out.string()});
    }
    static seams::SheetAnswer Chose(const fs::path& path) {
        return seams::SheetAnswer{seams::kSheetOK, {}, {}, false, {QString::fromStdString(path.string())}};
    }
    // Opens the archive in the left pane and copies its whole top out into `out`.
    void CopyEverythingOut(const std::string& archive) {
        ASSERT_TRUE(Open(QString::fromStdString(archive)));
        int extracted = 0;
        auto joined = QObject::connect(&archives, &PaneArchives::extracted, [&](browser::NFileBrowser*) { ++extracted; });
        left->SelectAll();
        ASSERT_TRUE(archives.CopyOut(*left, *right));
        EXPECT_TRUE(ServeUntil([&] { return extracted == 1; }));
        QObject::disconnect(joined);
    }

    window::ArchiveCommands commands{*layer, archives};
};

// Make Archive: the save panel starts in the pane's folder with the first
// item's name; the kind follows the name typed (a zip when it names none),
// the items arrive byte for byte, and the pane selects the new archive.
TEST_F(ArchiveCommandsTest, MakeArchivePacksTheSelectionAsTheNameSays) {
    struct SCase {
        const char* typed;
        const char* made;
    };
    const SCase cases[] = {{"bundle", "bundle.zip"}, {"bundle.tgz", "bundle.tgz"}, {"bundle.tar", "bundle.tar"},
                           {"bundle.tbz", "bundle.tbz"}, {"-n $(touch pwned).zip", "-n $(touch pwned).zip"}};
    for (const SCase& each : cases) {
        SCOPED_TRACE(each.typed);
        fs::remove_all(out);
        fs::create_directories(out);
        ShowSource();
        left->UnselectAll();
        for (const char* name : {"top.txt", "dir"})
            left->selectionModel()->select(left->index(left->GetRowIndexNamed(name), 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        face.asked.clear();
        face.script(Chose(Source() / each.typed));
        ASSERT_TRUE(commands.AskPack(*left));
        ASSERT_EQ(face.asked.size(), 1u);
        EXPECT_EQ(face.asked[0].kind, seams::SheetKind::SavePanel);
        EXPECT_EQ(face.asked[0].directory.toStdString(), Source().string());
        EXPECT_EQ(face.asked[0].text, QString("dir.zip"));
        ASSERT_TRUE(ServeUntil([&] { return !archives.Busy(left.get()) && left->GetRowNamed(each.made); }));
        ASSERT_NE(left->SelectedRow(), nullptr);
        EXPECT_EQ(left->SelectedRow()->iName.toStdString(), each.made);
        EXPECT_FALSE(fs::exists(Source() / "pwned"));
        for (const std::string& name : FolderNames(Source()))
            EXPECT_NE(name.rfind(".ostrel-pack", 0), 0u) << "the job's own folder goes";
        CopyEverythingOut(each.made);
        EXPECT_EQ(ReadAll(out / "top.txt"), kTopBytes);
        EXPECT_EQ(ReadAll(out / "dir" / "inner.txt"), kInnerBytes);
        ASSERT_TRUE(navigation.GoUp(left.get()));
        ASSERT_TRUE(Settled());
        fs::remove(Source() / each.made);
    }
}

// A name that is there already gets a new archive of only the chosen items,
// and only once it is made; a stopped job leaves the old archive and nothing else.
TEST_F(ArchiveCommandsTest, AnExistingArchiveIsReplacedWholeAndAStopLeavesIt) {
    ASSERT_TRUE(RunTool({"zip", "-q", "-r", "bundle.zip", "dir"}, Source().string()));
    const std::string before = ReadAll(Source() / "bundle.zip");
    ShowSource();
    left->SelectItem("top.txt");
    face.script(Chose(Source() / "bundle.zip"));
    ASSERT_TRUE(commands.AskPack(*left));
    ASSERT_TRUE(Settled());
    CopyEverythingOut("bundle.zip");
    EXPECT_EQ(FolderNames(out), (std::vector<std::string>{"top.txt"})) << "the old members are gone";
    ASSERT_TRUE(navigation.GoUp(left.get()));
    ASSERT_TRUE(Settled());

    // Enough to pack that the stop comes first, for zip and a gzip tar alike.
    {
        std::ofstream big(Source() / "big.bin", std::ios::binary);
        std::string block(1 << 20, '\0');
        for (int i = 0; i < 96; ++i) {
            for (std::size_t j = 0; j < block.size(); ++j) block[j] = char((j * 7919 + i * 104729) >> 3);
            big << block;
        }
    }
    for (const char* name : {"bundle.zip", "stopped.tgz"}) {
        SCOPED_TRACE(name);
        const std::string kept = ReadAll(Source() / "bundle.zip");
        ShowSource();
        left->UnselectAll();
        left->SelectItem("big.bin");
        face.script(Chose(Source() / name));
        ASSERT_TRUE(commands.AskPack(*left));
        ASSERT_TRUE(left->LocalZipInProgress());
        // The window's Stop: the pane's archive job is what it stops.
        ASSERT_TRUE(layer->Stop(left.get(), false));
        ASSERT_TRUE(Settled());
        EXPECT_FALSE(left->LocalZipInProgress());
        EXPECT_EQ(ReadAll(Source() / "bundle.zip"), kept);
        EXPECT_FALSE(fs::exists(Source() / "stopped.tgz"));
        EXPECT_EQ(FolderNames(Source()), (std::vector<std::string>{"big.bin", "bundle.zip", "dir", "top.txt"}));
    }
    EXPECT_NE(before, ReadAll(Source() / "bundle.zip"));
}

// Unpack: an open panel chooses a folder, the whole archive goes into a new
// folder there, and the pane showing that folder selects it.
TEST_F(ArchiveCommandsTest, UnpackPutsTheWholeArchiveIntoANewFolderThere) {
    for (const SKind& kind : std::vector<SKind>{{"a.tgz", {"tar", "-czf", "a.tgz", "top.txt", "dir"}},
                                                {"a.zip", {"zip", "-q", "-r", "a.zip", "top.txt", "dir"}}}) {
        SCOPED_TRACE(kind.name);
        fs::remove_all(out);
        fs::create_directories(out);
        MakeArchive(kind.argv);
        left->SelectItem(kind.name);
        face.asked.clear();
        face.script(Chose(out));
        int extracted = 0;
        auto joined = QObject::connect(&archives, &PaneArchives::extracted, [&](browser::NFileBrowser* pane) {
            EXPECT_EQ(pane, right.get());
            ++extracted;
        });
        ASSERT_TRUE(commands.AskUnpack(*left));
        ASSERT_EQ(face.asked.size(), 1u);
        EXPECT_EQ(face.asked[0].kind, seams::SheetKind::OpenPanel);
        EXPECT_TRUE(face.asked[0].chooseFolders);
        ASSERT_TRUE(ServeUntil([&] { return extracted == 1; }));
        QObject::disconnect(joined);
        const std::vector<std::string> made = FolderNames(out);
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(made[0].rfind(std::string(kind.name) + "_", 0), 0u) << made[0];
        EXPECT_EQ(ReadAll(out / made[0] / "top.txt"), kTopBytes);
        EXPECT_EQ(ReadAll(out / made[0] / "dir" / "inner.txt"), kInnerBytes);
        ASSERT_NE(right->SelectedRow(), nullptr);
        EXPECT_EQ(right->SelectedRow()->iName.toStdString(), made[0]);
        fs::remove(Source() / kind.name);
    }
    // Only one archive file is unpacked.
    left->ShowLocalFolder(plat::FSSpec{1, Source().string()});
    left->SelectItem("top.txt");
    EXPECT_FALSE(commands.AskUnpack(*left));
    EXPECT_EQ(window::ArchiveCommands::ArchivePathFor("/a/b.tar.gz"), QString("/a/b.tar.gz"));
    EXPECT_EQ(window::ArchiveCommands::ArchivePathFor("/a/b.rar"), QString("/a/b.rar.zip"));
    // A name without a kind takes the kind chosen in the panel.
    struct SFilter {
        const char* filter;
        const char* path;
    };
    for (const SFilter& each : {SFilter{"Gzip tar archive (*.tgz *.tar.gz)", "/a/b.tgz"},
                                SFilter{"Bzip2 tar archive (*.tbz *.tar.bz)", "/a/b.tbz"},
                                SFilter{"Tar archive (*.tar)", "/a/b.tar"}, SFilter{"All files (*)", "/a/b.zip"}})
        EXPECT_EQ(window::ArchiveCommands::ArchivePathFor("/a/b", each.filter).toStdString(), each.path) << each.filter;
    EXPECT_EQ(window::ArchiveCommands::ArchivePathFor("/a/b.tar", "Zip archive (*.zip)"), QString("/a/b.tar"))
        << "the name's own kind wins";
}

// View and Open on members: their extracted copies, byte for byte; folders are passed over.
TEST_F(ArchiveCommandsTest, MembersAreViewedAndOpenedFromTheirExtractedCopies) {
    MakeArchive({"zip", "-q", "-r", "a.zip", "top.txt", "dir"});
    ASSERT_TRUE(Open("a.zip"));
    std::vector<std::pair<int, int>> finished;
    QObject::connect(layer.get(), &window::MainWndFtp::commandFinished,
                     [&](browser::NFileBrowser* pane, int command, int error) {
                         if (pane == left.get()) finished.emplace_back(command, error);
                     });
    // For a viewer, the desktop's program and the editor: the copies are the pane's command.
    for (const int use : {0, 1, 2}) {
        SCOPED_TRACE(use);
        left->SelectAll();
        QStringList paths;
        bool ended = false;
        finished.clear();
        const auto got = [&](const QStringList& copies) {
            paths = copies;
            ended = true;
        };
        ASSERT_TRUE(use == 2 ? archives.ExtractForEdit(*left, got) : archives.ExtractForView(*left, use == 1, got));
        EXPECT_EQ(left->AsyncCommand(), cmdGetFiles2);
        EXPECT_TRUE(left->Facts().runsCommand) << "the menus wait for the pane";
        ASSERT_TRUE(ServeUntil([&] { return ended && !finished.empty(); }));
        EXPECT_EQ(finished, (std::vector<std::pair<int, int>>{{cmdGetFiles2, 0}}));
        ASSERT_EQ(paths.size(), 1);
        EXPECT_TRUE(paths[0].endsWith("/top.txt"));
        EXPECT_EQ(ReadAll(paths[0].toStdString()), kTopBytes);
        EXPECT_EQ(ReadAll(Source() / "top.txt"), kTopBytes) << "the original stays as it was";
    }
    left->SelectItem("dir");
    EXPECT_FALSE(archives.ExtractForView(*left, false, [](const QStringList&) {})) << "a folder alone is not viewed";
}

}  // namespace

namespace {

// The pane's history keeps the archive's levels: back and forward list them
// again, and an archive gone since leaves the history.
TEST_F(PaneArchivesTest, BackAndForwardReturnToTheLevelsOfAnArchive) {
    MakeArchive({"zip", "-q", "-r", "a.zip", "top.txt", "dir"});
    const fs::path source = fs::path(localFolder) / "source";
    navigation.Attach(*left);
    ASSERT_TRUE(navigation.OpenFolder(left.get(), QString::fromStdString(source.string())));
    ASSERT_TRUE(Settled());
    ASSERT_TRUE(Open("a.zip"));
    ASSERT_TRUE(Open("dir"));
    auto shows = [&](std::vector<std::string> rows) { return Settled() && RowNames(*left) == rows; };
    const std::vector<std::string> top{"dir", "top.txt"}, inner{"inner.txt"};

    navigation.GoBack(left.get());
    ASSERT_TRUE(shows(top));
    EXPECT_TRUE(left->ShowsArchive());
    EXPECT_TRUE(left->CurrentPathString().endsWith("/a.zip/")) << left->CurrentPathString().toStdString();
    navigation.GoBack(left.get());
    ASSERT_TRUE(Settled());
    EXPECT_FALSE(left->ShowsArchive());
    EXPECT_EQ(left->CurrentDirSpec().path, source.string());
    navigation.GoForward(left.get());
    ASSERT_TRUE(shows(top));
    navigation.GoForward(left.get());
    ASSERT_TRUE(shows(inner));
    EXPECT_TRUE(left->CurrentPathString().endsWith("/a.zip/dir/"));

    // The back menu names the levels as paths, the archive's top by the archive itself.
    const auto items = left->History().GetButtonMenuFor(browser::NBackFwd::kBackTag, true, QStringLiteral("Disks"));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].text.toStdString(), (source / "a.zip").string());
    EXPECT_EQ(items[1].text.toStdString(), source.string());

    // Out of the archive, then the archive goes: going back passes it by.
    ASSERT_TRUE(navigation.GoUp(left.get()));
    ASSERT_TRUE(Settled());
    ASSERT_TRUE(navigation.GoUp(left.get()));
    ASSERT_TRUE(Settled());
    EXPECT_FALSE(left->ShowsArchive());
    fs::remove(source / "a.zip");
    navigation.GoBack(left.get());
    ASSERT_TRUE(Settled());
    EXPECT_FALSE(left->ShowsArchive());
    EXPECT_EQ(left->CurrentDirSpec().path, source.string());
}

}  // namespace

namespace {

// Members dragged out of an archive listing carry only the archive's own
// promise; dropped on the other pane or one of its folder rows they are
// unpacked there byte for byte. Files dropped on the listing join it.
TEST_F(PaneArchivesTest, MembersDraggedOutAreUnpackedWhereTheyLand) {
    MakeArchive({"zip", "-q", "-r", "a.zip", "top.txt", "dir"});
    fs::create_directories(out / "inbox");
    right->ShowLocalFolder(plat::FSSpec{1, out.string()});
    ASSERT_TRUE(Open("a.zip"));
    window::PaneDrops drops(*layer, transfers);
    drops.SetPlaceItems(&archives);
    int extracted = 0;
    QObject::connect(&archives, &PaneArchives::extracted, [&](browser::NFileBrowser*) { ++extracted; });
    auto rows = [&](std::initializer_list<const char*> names) {
        std::vector<browser::NFileBrowserRow*> found;
        for (const char* name : names) found.push_back(left->GetRowNamed(name));
        return found;
    };

    std::unique_ptr<QMimeData> data = drops.WriteRows(*left, rows({"top.txt", "dir"}), browser::EPasteboardUse::kDrag);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->formats(), QStringList{browser::pasteboard::kPromiseZipType}) << "nothing for other programs to misread";
    EXPECT_EQ(QString::fromUtf8(data->data(browser::pasteboard::kPromiseZipType)), QString("top.txt\ndir/"));
    EXPECT_EQ(drops.WriteRows(*left, rows({"top.txt"}), browser::EPasteboardUse::kCopy), nullptr);
    EXPECT_EQ(drops.ValidateDrop(*left, *data, left.get(), nullptr, false).operation, browser::kDropNone)
        << "not back into its own listing";
    EXPECT_EQ(drops.ValidateDrop(*right, *data, left.get(), nullptr, false).operation, browser::kDropCopy);

    ASSERT_TRUE(drops.AcceptDrop(*right, *data, left.get(), nullptr, false));
    ASSERT_TRUE(ServeUntil([&] { return extracted == 1; }));
    EXPECT_EQ(ReadAll(out / "top.txt"), kTopBytes);
    EXPECT_EQ(ReadAll(out / "dir" / "inner.txt"), kInnerBytes);
    EXPECT_NE(right->GetRowNamed("top.txt"), nullptr);

    // Onto a folder row: into that folder.
    data = drops.WriteRows(*left, rows({"top.txt"}), browser::EPasteboardUse::kDrag);
    ASSERT_TRUE(drops.AcceptDrop(*right, *data, left.get(), right->GetRowNamed("inbox"), false));
    ASSERT_TRUE(ServeUntil([&] { return extracted == 2; }));
    EXPECT_EQ(ReadAll(out / "inbox" / "top.txt"), kTopBytes);
    drops.DragEnded(*left);

    // The other way: a file from the other pane (or another program) joins the listing.
    std::ofstream(out / "joined.txt", std::ios::binary) << "joined\n";
    right->ShowLocalFolder(plat::FSSpec{1, out.string()});
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString((out / "joined.txt").string()))});
    EXPECT_EQ(drops.ValidateDrop(*left, files, nullptr, nullptr, false).operation, browser::kDropCopy);
    ASSERT_TRUE(drops.AcceptDrop(*left, files, nullptr, nullptr, false));
    ASSERT_TRUE(ServeUntil([&] { return !archives.Busy(left.get()) && left->GetRowNamed("joined.txt"); }));
    EXPECT_TRUE(left->ShowsArchive());
}

// Members dragged out to a file manager are copied out by the archive pane's command into the
// folder the drop landed in, as a copy to the other pane is.
TEST_F(PaneArchivesTest, MembersDraggedToAFileManagerAreTheArchivePanesCommand) {
    MakeArchive({"zip", "-q", "-r", "a.zip", "top.txt", "dir"});
    ASSERT_TRUE(Open("a.zip"));
    const fs::path target = fs::path(localFolder) / "file-manager";
    fs::create_directories(target);
    seams::FakeDirectSave desktop;
    window::DragOutCopies dragOut(&desktop);
    window::PaneDrops drops(*layer, transfers);
    drops.SetPlaceItems(&archives);
    drops.SetDragOut(&dragOut, [](const QStringList&, const QString&, browser::NFileBrowser*) { return false; });
    std::vector<std::pair<int, int>> finished;
    QObject::connect(layer.get(), &window::MainWndFtp::commandFinished,
                     [&](browser::NFileBrowser* pane, int command, int error) {
                         if (pane == left.get()) finished.emplace_back(command, error);
                     });
    std::unique_ptr<QMimeData> data =
        drops.WriteRows(*left, {left->GetRowNamed("top.txt"), left->GetRowNamed("dir")}, browser::EPasteboardUse::kDrag);
    ASSERT_NE(data, nullptr);
    const QString directSave = QString::fromLatin1(seams::DirectSave::kFormat);
    ASSERT_TRUE(data->formats().contains(directSave));
    desktop.answer = QUrl::fromLocalFile(QString::fromStdString((target / "top.txt").string())).toString();
    EXPECT_EQ(data->data(directSave), "S");
    EXPECT_EQ(left->AsyncCommand(), cmdGetFiles);
    ASSERT_TRUE(ServeUntil([&] { return !finished.empty(); }));
    EXPECT_EQ(finished, (std::vector<std::pair<int, int>>{{cmdGetFiles, 0}}));
    EXPECT_EQ(ReadAll(target / "top.txt"), kTopBytes);
    EXPECT_EQ(ReadAll(target / "dir" / "inner.txt"), kInnerBytes);
    drops.DragEnded(*left);
    ASSERT_TRUE(Settled());
}

}  // namespace

// An extraction reports through the same reader as a pane's engine: the pane's
// status names the member, its progress rises to the whole, and a program that
// fails is shown in its own words with nothing delivered.
TEST_F(PaneArchivesTest, AnExtractionShowsItsProgressAndItsFailure) {
    // A member big enough that unzip takes a measurable while, but still quick.
    const std::string big(4 << 20, 'x');
    std::ofstream(fs::path(localFolder) / "source" / "big.bin", std::ios::binary) << big;
    MakeArchive({"zip", "-q", "-0", "a.zip", "top.txt", "big.bin"});
    ASSERT_TRUE(Open("a.zip"));
    std::vector<int> percents;
    QStringList names;
    QObject::connect(left.get(), &browser::NFileBrowser::statusChanged, [&] {
        const auto& status = left->Status();
        if (status.progress && (percents.empty() || percents.back() != *status.progress))
            percents.push_back(*status.progress);
        if (status.key.isEmpty() && !status.text.isEmpty() && !names.contains(status.text)) names << status.text;
    });
    int extracted = 0;
    QObject::connect(&archives, &PaneArchives::extracted, [&](browser::NFileBrowser*) { ++extracted; });
    left->SelectAll();
    ASSERT_TRUE(archives.CopyOut(*left, *right));
    ASSERT_TRUE(ServeUntil([&] { return extracted == 1; }));
    EXPECT_EQ(ReadAll(out / "big.bin").size(), big.size());
    ASSERT_FALSE(percents.empty()) << "the extraction showed no progress";
    EXPECT_EQ(percents.back(), 100) << "the whole job arrived";
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_TRUE(names.contains("top.txt") || names.contains("big.bin")) << names.join(',').toStdString();
    EXPECT_FALSE(left->Status().progress) << "the figures go with the job";
    EXPECT_TRUE(left->Status().text.isEmpty()) << "and so does the member's name";
    EXPECT_TRUE(face.asked.empty());

    // The archive spoilt under the listing shown: unzip fails, and says so.
    fs::remove(out / "top.txt");
    fs::remove(out / "big.bin");
    std::ofstream(fs::path(localFolder) / "source" / "a.zip", std::ios::binary | std::ios::trunc) << "not an archive";
    face.script(seams::kSheetOK);
    left->SelectItem("top.txt");
    ASSERT_TRUE(archives.CopyOut(*left, *right));
    ASSERT_TRUE(ServeUntil([&] { return !archives.Busy(left.get()) && !face.asked.empty(); }));
    ASSERT_EQ(face.asked.size(), 1u);
    EXPECT_FALSE(face.asked[0].message.isEmpty());
    EXPECT_FALSE(fs::exists(out / "top.txt")) << "nothing of a failed extraction arrives";
    EXPECT_FALSE(left->LocalZipInProgress());
}


// A failed extraction, to the other pane or into a folder of its own, is told as a failed
// command is: once the job has ended (no question holds it open), by the error alert with the
// reason in it; nothing arrives under the member's name.
TEST_F(PaneArchivesTest, AFailedExtractionIsToldAsAFailedCommandIs) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small disk needs root";
    struct SCase {
        const char* name;
        bool fullDisk;  // else the archive is spoilt under the listing shown
        bool into;      // extracted into a folder no pane shows, else copied to the other pane
    };
    const SCase cases[] = {
        {"a full disk, copied to the other pane", true, false},
        {"a full disk, extracted into a folder", true, true},
        {"a spoilt archive, copied to the other pane", false, false},
        {"a spoilt archive, extracted into a folder", false, true},
    };
    const fs::path source = fs::path(localFolder) / "source";
    std::ofstream(source / "big.bin", std::ios::binary) << std::string(600 << 10, 'b');
    const std::string bare = plat::LocalizedString("FtpZipFailed").ToUTF8();
    const QString opening = QString::fromStdString(bare.substr(0, bare.find("%@")));
    for (const SCase& each : cases) {
        SCOPED_TRACE(each.name);
        fs::remove(source / "a.zip");
        MakeArchive({"zip", "-q", "-0", "a.zip", "top.txt", "big.bin"});
        ASSERT_TRUE(Open("a.zip"));
        const fs::path target = out / (std::string(each.into ? "into-" : "pane-") + (each.fullDisk ? "disk" : "plain"));
        std::unique_ptr<SmallDisk> disk;
        if (each.fullDisk) {
            disk = std::make_unique<SmallDisk>(target.string());
            ASSERT_TRUE(disk->Mounted());
        } else {
            fs::create_directories(target);
            std::ofstream(source / "a.zip", std::ios::binary | std::ios::trunc) << "not an archive";
        }
        right->ShowLocalFolder(plat::FSSpec{1, target.string()});
        face.asked.clear();
        // A question before the extraction (too little room) is answered; the failure's alert is left up.
        face.script(seams::kSheetOK);
        left->SelectItem("big.bin");
        // The copy's command ends with its error.
        std::optional<int> ended;
        const QMetaObject::Connection heard = QObject::connect(
            layer.get(), &window::MainWndFtp::commandFinished, [&](browser::NFileBrowser* pane, int command, int error) {
                if (pane == left.get() && command == cmdGetFiles) ended = error;
            });
        const bool started =
            each.into ? browser::WillRun(layer->Issue(
                            cmdGetFiles, CopyParamFor(*left, left->SelectedRows(), target.string()), left.get()))
                      : archives.CopyOut(*left, *right);
        ASSERT_TRUE(started);
        ASSERT_TRUE(ServeUntil([&] {
            return !archives.Busy(left.get()) && !face.asked.empty() && face.asked.back().kind == seams::SheetKind::Alert;
        }));
        const seams::SheetRequest& alert = face.asked.back();
        EXPECT_EQ(alert.title, QString("Error"));
        EXPECT_EQ(alert.icon, 0);
        EXPECT_EQ(alert.buttons, question::kMaskOk);
        EXPECT_TRUE(alert.message.startsWith(opening)) << alert.message.toStdString();
        EXPECT_GT(alert.message.size(), opening.size() + 1) << "the reason is given";
        // Only the room is asked about; the failure itself is never a question.
        for (const seams::SheetRequest& asked : face.asked) {
            if (asked.kind == seams::SheetKind::Question) {
                EXPECT_FALSE(asked.message.contains("FtpZipFailed"));
            }
        }
        QObject::disconnect(heard);
        ASSERT_TRUE(ended.has_value());
        EXPECT_NE(*ended, 0);
        EXPECT_FALSE(fs::exists(target / "big.bin")) << "nothing of a failed extraction arrives";
        EXPECT_FALSE(left->LocalZipInProgress());
        while (face.answerNext(seams::SheetAnswer{seams::kSheetOK, {}, {}, false, {}})) {}
        right->ShowLocalFolder(plat::FSSpec{1, out.string()});
    }
}

// An archive made where the disk fills up is told as a failed command is, and no half archive
// takes the chosen name.
TEST_F(ArchiveCommandsTest, AnArchiveThatCannotBeMadeIsToldAndTakesNoName) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small disk needs root";
    {
        // Bytes no compressor shrinks, more than the disk holds.
        std::string bytes(600 << 10, '\0');
        std::uint64_t state = 0x9E3779B97F4A7C15ull;
        for (char& byte : bytes) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            byte = static_cast<char>(state & 0xFF);
        }
        std::ofstream(Source() / "big.bin", std::ios::binary) << bytes;
    }
    const std::string bare = plat::LocalizedString("ZipChangeFailed").ToUTF8();
    const QString opening = QString::fromStdString(bare.substr(0, bare.find("%@")));
    for (const char* name : {"bundle.tar", "bundle.zip"}) {
        SCOPED_TRACE(name);
        const fs::path place = out / (std::string("disk-") + name);
        SmallDisk disk(place.string());
        ASSERT_TRUE(disk.Mounted());
        ShowSource();
        left->UnselectAll();
        left->SelectItem("big.bin");
        face.asked.clear();
        face.script(Chose(place / name));
        ASSERT_TRUE(commands.AskPack(*left));
        ASSERT_TRUE(ServeUntil([&] {
            return !archives.Busy(left.get()) && face.asked.size() == 2 && face.asked.back().kind == seams::SheetKind::Alert;
        }));
        EXPECT_EQ(face.asked.back().title, QString("Error"));
        EXPECT_TRUE(face.asked.back().message.startsWith(opening)) << face.asked.back().message.toStdString();
        EXPECT_FALSE(fs::exists(place / name)) << "half an archive never takes the name";
        EXPECT_TRUE(fs::is_empty(place)) << "the job's own folder goes";
        while (face.answerNext(seams::SheetAnswer{seams::kSheetOK, {}, {}, false, {}})) {}
    }
}

// An archive the program cannot read is told as a failed command is, and the pane stays in the
// folder that holds it rather than showing it as an empty archive.
TEST_F(PaneArchivesTest, AnArchiveThatCannotBeReadIsToldAndNotEntered) {
    const fs::path source = fs::path(localFolder) / "source";
    // The program's own words (zipinfo says them on its output, tar on its error output).
    const std::pair<const char*, const char*> kinds[] = {{"junk.zip", "cannot find zipfile directory"},
                                                         {"junk.tar", "does not look like a tar archive"}};
    for (const auto& [name, words] : kinds) {
        SCOPED_TRACE(name);
        std::ofstream(source / name, std::ios::binary) << std::string(700, 'j');
        left->ShowLocalFolder(plat::FSSpec{1, source.string()});
        face.asked.clear();
        ASSERT_TRUE(navigation.OpenRow(left.get(), left->GetRowNamed(name)));
        ASSERT_TRUE(ServeUntil([&] { return !archives.Busy(left.get()) && !face.asked.empty(); }));
        ASSERT_EQ(face.asked.size(), 1u);
        EXPECT_EQ(face.asked[0].kind, seams::SheetKind::Alert);
        EXPECT_EQ(face.asked[0].title, QString("Error"));
        EXPECT_TRUE(face.asked[0].message.contains(QString::fromLatin1(words))) << face.asked[0].message.toStdString();
        EXPECT_FALSE(left->ShowsArchive());
        EXPECT_EQ(left->CurrentDirSpec().path, source.string());
        EXPECT_NE(left->GetRowNamed("top.txt"), nullptr) << "the folder's rows stay";
        while (face.answerNext(seams::SheetAnswer{seams::kSheetOK, {}, {}, false, {}})) {}
    }
}
