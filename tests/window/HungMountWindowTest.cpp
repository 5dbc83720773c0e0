// The window's own looks at a local folder (is the typed one there, is the
// home folder there) on a pane whose disk may hang: every main-thread stat
// under the test's folder is noted, and none may be.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "WindowFixture.h"
#include "seams/FakeWorkspace.h"
#include "support/MainThreadStats.h"
#include "window/GoToFolderCommand.h"
#include "window/PaneArchives.h"
#include "window/PaneFileActions.h"

namespace {

using namespace windowtest;
namespace fs = std::filesystem;

class HungMountWindow : public WindowFixture {
protected:
    HungMountWindow() {
        fs::create_directories(fs::path(localFolder) / "inner" / "deeper");
        std::ofstream(fs::path(localFolder) / "file.txt") << "x";
        left->ShowLocalFolder(plat::FSSpec{1, localFolder});
        strings.texts.insert("MsgFoldNotFnd", "no such folder");
    }
    ~HungMountWindow() override { testsupport::WatchMainThreadStats(std::string()); }
    static std::vector<std::string> Noted() { return testsupport::MainThreadStatsNoted(); }
    void WatchFromNow() {
        ASSERT_TRUE(testsupport::MainThreadKnown());
        testsupport::WatchMainThreadStats(localFolder);
    }
};

// The sheet's check and the folder it then opens are looked at on the pane's worker.
TEST_F(HungMountWindow, GoToFolderLooksForTheTypedFolderOnTheWorker) {
    std::vector<QString> opened;
    window::GoToFolderCommand command{*layer, [&](browser::NFileBrowser& pane, const QString& folder) {
                                          opened.push_back(folder);
                                          return pane.OpenLocalFolder(folder.toStdString(), "..");
                                      }};
    WatchFromNow();
    face.script(seams::SheetAnswer{seams::kSheetOK, "inner/deeper", {}, false, {}});
    command.Ask(*left);
    ASSERT_EQ(face.asked.size(), 1u);
    const struct {
        const char* typed;
        const char* refused;
    } checks[] = {{"inner", ""}, {"nowhere", "no such folder"}, {"file.txt", "no such folder"}};
    for (const auto& c : checks) EXPECT_EQ(CheckAnswer(face.asked[0], c.typed), QString(c.refused)) << c.typed;
    ASSERT_TRUE(WaitFor([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, std::vector<QString>{QString::fromStdString(localFolder + "/inner/deeper")});
    EXPECT_EQ(Noted(), std::vector<std::string>{});
}

// Go > Home and Go > Documents: whether the folder is there is asked on the worker.
TEST_F(HungMountWindow, GoingToAStandardFolderLooksForItOnTheWorker) {
    seams::FakeWorkspace workspace;
    PaneArchives archives(*layer, settings);
    window::PaneFileActions files(*layer, workspace, archives);
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QByteArray::fromStdString(localFolder));
    WatchFromNow();
    using Files = window::PaneFileActions;
    const auto goTo = [&](int code) {
        std::optional<std::optional<Files::SGoTo>> answer;
        files.GoToFolder(left.get(), code, [&](std::optional<Files::SGoTo> target) { answer = target; });
        EXPECT_TRUE(WaitFor([&] { return answer.has_value(); }));
        return answer.value_or(std::nullopt);
    };
    const auto home = goTo(Files::kGoHome);
    const auto documents = goTo(Files::kGoDocuments);
    qputenv("HOME", oldHome);
    ASSERT_TRUE(home);
    EXPECT_EQ(home->folder.toStdString(), localFolder);
    EXPECT_FALSE(documents) << "no Documents folder here";
    EXPECT_EQ(Noted(), std::vector<std::string>{});
}

}  // namespace
