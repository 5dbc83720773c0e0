// The list a remote delete sends: rows inside a chosen folder are left out,
// names are paths below the pane's folder, and which failures show a message.
#include <gtest/gtest.h>

#include "support/PaneServices.h"
#include "seams/FakeStrings.h"
#include "seams/ManualScheduler.h"
#include "browser/BrowserTypes.h"
#include "browser/NFileBrowser.h"
#include "engine/FtpErrors.h"
#include "window/RemoveList.h"

namespace {

using browser::NFileBrowser;

class NoOwner : public testsupport::QuietPaneOwner {
public:
    browser::EBegin BeginAsyncCommand(int, const std::string&, NFileBrowser*) override { return browser::EBegin::kRefused; }
};

// The bits decide what the row is: kEntryFolder makes a folder, 0 a plain file.
FileInfoClass* Add(CFileInfoList& list, const char* name, std::uint32_t bits) {
    const plat::UTCDateTime time{};
    auto* entry = new FileInfoClass(name, 1, bits, &time, "u", "g", "-rw-r--r--");
    entry->displayName = plat::UString::Lit(name);
    list.Add(entry);
    return entry;
}

class RemoveRows : public testing::Test {
protected:
    void SetUp() override {
        pane.SetType(browser::kPaneRemote);
        pane.SetupBrowser(true);
        pane.InitConverters();
        Add(top, "dir", browser::kEntryFolder);
        Add(top, "other.txt", 0);
        pane.AddFileListToBrowser(&top, QString());
        Add(inner, "inner.txt", 0);
        Add(inner, "deeper", browser::kEntryFolder);
        // The row dir must be in the pane before its contents can be merged into it. The check at
        // the end confirms that nested rows are found by path, as the tests pass such lookups
        // straight on without testing them for null.
        ASSERT_TRUE(pane.MergeRow(pane.GetRowNamed("dir"), &inner));
        pane.Expand(pane.GetRowNamed("dir"));
        ASSERT_NE(pane.GetRowNamed("dir/inner.txt"), nullptr);
    }
    // A null list gives no names, so a missing list fails a comparison instead of crashing.
    std::vector<std::string> Names(const std::shared_ptr<CFileInfoList>& list) {
        std::vector<std::string> names;
        FileInfoClass* entry = nullptr;
        for (int i = 0; list && list->Get(entry, i);) names.push_back(entry->name.c_str());
        return names;
    }
    NoOwner owner;
    seams::ManualScheduler clock;
    seams::FakeStrings strings;
    NFileBrowser pane{testsupport::PaneServices(owner, clock, strings)};
    CFileInfoList top, inner;
};

TEST_F(RemoveRows, AFolderAndAFileInsideItSendOnlyTheFolder) {
    // The file is passed before its folder, so leaving it out cannot depend on the folder being
    // seen first.
    auto list = RemoveListFor(pane, {pane.GetRowNamed("dir/inner.txt"), pane.GetRowNamed("dir")});
    EXPECT_EQ(Names(list), std::vector<std::string>{"dir"});
}

TEST_F(RemoveRows, RowsInDifferentFoldersAreNamedByTheirPath) {
    auto list = RemoveListFor(pane, {pane.GetRowNamed("dir/inner.txt"), pane.GetRowNamed("other.txt")});
    EXPECT_EQ(Names(list), (std::vector<std::string>{"dir/inner.txt", "other.txt"}));
    // An empty selection gives a null pointer, not an empty list, so callers must test for it
    // before sending.
    EXPECT_EQ(RemoveListFor(pane, {}), nullptr);
}

TEST(RemoveFailure, OnlyRealFailuresShowTheMessage) {
    EXPECT_EQ(RemoveFailureKey(FtpNoErr), nullptr);
    // A null key means there is no message to show. FtpUserErr is an error code, yet it stays as
    // quiet as success.
    EXPECT_EQ(RemoveFailureKey(FtpUserErr), nullptr);
    EXPECT_STREQ(RemoveFailureKey(FtpReplyErr), "MsgCantRmFD");
}

}  // namespace
