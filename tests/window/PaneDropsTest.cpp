// What a connected pane tells the drop rules of the place it shows: files dropped onto an S3
// account's top folder, its list of buckets, have no bucket to go into and are refused; inside a
// bucket, and on any other server's top folder, they go up. A pane's own rows dropped on one of its
// folders move there.
#include "WindowFixture.h"

#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <fstream>

#include "QuietTransfers.h"
#include "window/AddedItemNotice.h"
#include "window/PaneDrops.h"
#include "window/PaneTransfers.h"

namespace {

using namespace windowtest;
namespace fs = std::filesystem;

struct SBucketsCase {
    const char* name;
    std::int16_t protocol;
    const char* home;  // the folder the pane shows once connected
    bool bucketsShown;
    int operation;
};

// A window whose right pane takes drops, its transfers handed to a counting queue.
template <typename Case>
class DropsFixture : public WindowFixture, public testing::WithParamInterface<Case> {
protected:
    seams::FakeSound sound;
    AddedItemNotice notice{{clock, settings, strings, sound, {}}};
    CountingQueue queue;
    PaneTransfers transfers{QuietTransfers(queue, notice)};
    window::PaneDrops drops{*layer, transfers};
};

using PaneDropFacts = DropsFixture<SBucketsCase>;

TEST_P(PaneDropFacts, FilesFromAnotherProgramGoUpUnlessThePaneListsBuckets) {
    const SBucketsCase& c = GetParam();
    const std::string home = c.home;
    factory.prepare = [home](ScriptedEngine& engine) { engine.homeFolder = home; };
    ASSERT_TRUE(ConnectAndList(Record(c.protocol)));
    ASSERT_EQ(right->ShowsS3Buckets(), c.bucketsShown) << right->RemotePath().toStdString();
    const fs::path file = fs::path(localFolder) / "up.txt";
    std::ofstream(file) << "up";
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
    EXPECT_EQ(drops.ValidateDrop(*right, data, nullptr, nullptr, false).operation, c.operation);
    // Onto one of the rows, a file: the drop goes to the list all the same.
    browser::NFileBrowserRow* row = right->GetRowNamed("alpha.txt");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(drops.ValidateDrop(*right, data, nullptr, row, false).operation, c.operation);
}

INSTANTIATE_TEST_SUITE_P(
    Places, PaneDropFacts,
    testing::Values(SBucketsCase{"S3Buckets", kProtocolS3, "/", true, browser::kDropNone},
                    SBucketsCase{"S3Bucket", kProtocolS3, "/photos", false, browser::kDropCopy},
                    SBucketsCase{"FtpTopFolder", kProtocolFTP, "/", false, browser::kDropCopy}),
    [](const testing::TestParamInfo<SBucketsCase>& info) { return std::string(info.param.name); });

struct SOwnFolderCase {
    const char* name;
    std::int16_t protocol;
    int cursor;  // what the drop shows while over the folder
};

using PaneOwnFolderDrops = DropsFixture<SOwnFolderCase>;

// A pane's own row dragged onto one of its folders is moved there on the server by the pane's
// engine, also where the cursor shows a copy (an S3 account's objects keep their keys).
TEST_P(PaneOwnFolderDrops, ARowDroppedOnAFolderOfItsPaneMovesThere) {
    const SOwnFolderCase& c = GetParam();
    factory.prepare = [](ScriptedEngine& engine) {
        engine.homeFolder = "/photos";
        engine.listsAFolder = true;
    };
    ASSERT_TRUE(ConnectAndList(Record(c.protocol)));
    browser::NFileBrowserRow* file = right->GetRowNamed("alpha.txt");
    browser::NFileBrowserRow* folder = right->GetRowNamed("inbox");
    ASSERT_NE(file, nullptr);
    ASSERT_NE(folder, nullptr);
    auto data = drops.WriteRows(*right, {file}, browser::EPasteboardUse::kDrag);
    ASSERT_NE(data, nullptr);
    const browser::SDropDecision decision = drops.ValidateDrop(*right, *data, right.get(), folder, false);
    EXPECT_EQ(decision.operation, c.cursor);
    EXPECT_TRUE(decision.ontoRow);
    const std::size_t ranBefore = Engine().Ran().size();
    ASSERT_TRUE(drops.AcceptDrop(*right, *data, right.get(), folder, false));
    drops.DragEnded(*right);
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<int> ran = Engine().Ran();
        return std::find(ran.begin() + static_cast<std::ptrdiff_t>(ranBefore), ran.end(), cmdMoveFiles) != ran.end();
    }));
    EXPECT_TRUE(WaitIdle());
    EXPECT_TRUE(queue.handed == 0) << "a move within the pane never goes through the queue";
}

INSTANTIATE_TEST_SUITE_P(Places, PaneOwnFolderDrops,
                         testing::Values(SOwnFolderCase{"Ftp", kProtocolFTP, browser::kDropMove},
                                         SOwnFolderCase{"S3Bucket", kProtocolS3, browser::kDropCopy}),
                         [](const testing::TestParamInfo<SOwnFolderCase>& info) { return std::string(info.param.name); });

}  // namespace
