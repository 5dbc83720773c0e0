/*
 * Gives the pane tests their common ground: one QApplication, files on disk, listing entries and a
 * local pane ready to query. The application is registered as a gtest environment during static
 * initialisation, so it exists before the first test body and outlives the last. The builders
 * below rely on that and keep no state of their own.
 */
#include "support/PaneServices.h"
#include "PaneFixture.h"

#include <QApplication>

#include <fstream>

#include "core/MacFS.h"

namespace panetest {

namespace {

// One application for every test of the run; views need the offscreen
// platform, controllers only its event loop.
class ApplicationEnvironment : public testing::Environment {
public:
    void SetUp() override {
        // Qt picks its platform while QApplication is constructed, so this must come first.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // QApplication keeps references to argc and argv, so they are static to outlive this call.
        static int argc = 1;
        static char name[] = "test_browser";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
        MakeSharedTextConverters();
    }
    // Ends the application while main still runs, not during static destruction.
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QApplication> app_;
};

// gtest takes ownership of the environment, so nothing here may delete it.
[[maybe_unused]] testing::Environment* const gEnvironment =
    testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

}  // namespace

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

FileInfoClass* Entry(CFileInfoList& list, const char* name, std::uint64_t size, std::uint32_t bits,
                     std::int64_t unixTime) {
    const plat::UTCDateTime time = plat::UnixToUTCDateTime(unixTime);
    auto* entry = new FileInfoClass(name, size, bits, &time, "owner", "staff", "-rw-r--r--");
    entry->displayName = plat::UString::Lit(name);
    list.Add(entry);
    return entry;
}

std::unique_ptr<browser::NFileBrowser> LocalPane(FakeOwner& owner, seams::Scheduler& clock,
                                                 const std::string& folder) {
    auto pane = std::make_unique<browser::NFileBrowser>(testsupport::PaneServices(owner, clock));
    browser::SBrowserPrefs prefs;
    prefs.foldersFirst = true;
    prefs.col5 = true;
    pane->SetPrefs(prefs);
    pane->SetType(browser::kPaneLocal);
    pane->SetupBrowser(true);
    pane->SortByColumnId(browser::kColumnName, false);
    plat::FSSpec spec;
    spec.volume = 1;
    spec.path = folder;
    // A folder that can't be shown fails the test, yet the caller still gets a pane.
    EXPECT_TRUE(pane->ShowLocalFolder(spec));
    return pane;
}

std::vector<QString> Names(const browser::NFileBrowserRow::List& rows) {
    std::vector<QString> names;
    for (const auto& row : rows) names.push_back(row->iName);
    return names;
}

// Leaves out the rows inside open folders.
std::vector<QString> TopNames(browser::NFileBrowser& pane) { return Names(pane.TopRow()->Shown()); }

}  // namespace panetest
