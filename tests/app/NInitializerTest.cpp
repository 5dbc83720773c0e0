// Start-up before the event loop: folders, the defaults it records, the
// launch mode from the environment and the browser-column check.
#include "app/NInitializer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "TempHome.h"
#include "app/ProcessSignals.h"
#include "platform/UserDefaults.h"

namespace {

// Checks what start-up does to the home's folders, the stored defaults and the process
// environment, and how signals are counted. The folder tests lay out files under a TempHome, run
// NInitializer and then look at the disk. ModeOf follows links and gives 0 for what is missing or
// no folder, so one comparison with 0700 checks both kind and permissions. Environment variables
// and signal handlers belong to the whole process and outlast a test, so the tests that use them
// first bring them to a known state.
mode_t ModeOf(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return 0;
    return S_ISDIR(info.st_mode) ? (info.st_mode & 07777) : 0;
}

// An array and not a string literal, because argv needs a writable char pointer. The same path is
// expected back as LastStartPath.
char kProgram[] = "/opt/ostrel/ostrel";

ELaunchMode Start(plat::UserDefaults& store) {
    char* argv[] = {kProgram, nullptr};
    return NInitializer::InitializeMain(1, argv, store);
}

TEST(NInitializer, AFreshHomeGetsItsFoldersAndTheStartRecorded) {
    testsupport::TempHome home;
    // A plain file where the caches folder belongs is replaced by a folder.
    std::filesystem::create_directories(home.path() + "/cache");
    std::ofstream(home.path() + "/cache/Ostrel") << "not a folder";
    {
        // The block ends this store before `reread` opens the same file, so the checks see what
        // reached the disk and not what was held in memory.
        plat::UserDefaults store(home.defaultsFile());
        Start(store);
    }
    EXPECT_EQ(ModeOf(home.path() + "/data/Ostrel"), 0700u);
    EXPECT_EQ(ModeOf(home.path() + "/cache/Ostrel"), 0700u);
    EXPECT_EQ(ModeOf(home.path() + "/cache/Ostrel/OSTRELDB"), 0700u);

    plat::UserDefaults reread(home.defaultsFile());
    EXPECT_EQ(reread.GetInteger("Version"), 200);
    ASSERT_TRUE(reread.GetString("LastStartPath"));
    EXPECT_EQ(reread.GetString("LastStartPath")->ToUTF8(), kProgram);
    EXPECT_TRUE(reread.GetDate("LastStartDate"));
    // InitializeMain leaves this in the test's own environment. The path has to be absolute to
    // work from whatever folder a later child process runs in.
    const char* askPass = getenv("SSH_ASKPASS");
    ASSERT_TRUE(askPass);
    EXPECT_EQ(std::filesystem::path(askPass).filename(), "PassFetch");
    EXPECT_TRUE(std::filesystem::path(askPass).is_absolute());
}

// The user keeps the data elsewhere behind a link: the folder it leads to
// is the data folder. A link that leads to a file or nowhere is replaced by
// a folder, and what it pointed at is left alone.
TEST(NInitializer, ALinkToAFolderIsThatFolder) {
    testsupport::TempHome home;
    namespace fs = std::filesystem;
    fs::create_directories(home.path() + "/elsewhere/book");
    std::ofstream(home.path() + "/elsewhere/book/Bookmarks") << "the user's servers";
    std::ofstream(home.path() + "/elsewhere/a file") << "kept";
    fs::create_directories(home.path() + "/data");
    fs::create_directories(home.path() + "/cache");
    fs::create_directory_symlink(home.path() + "/elsewhere/book", home.path() + "/data/Ostrel");
    fs::create_symlink(home.path() + "/elsewhere/a file", home.path() + "/cache/Ostrel");
    {
        // One start meets both kinds of link: the one under data leads to a folder and is kept,
        // the one under cache leads to a file and is replaced.
        plat::UserDefaults store(home.defaultsFile());
        Start(store);
    }
    EXPECT_TRUE(fs::is_symlink(home.path() + "/data/Ostrel")) << "the link stays";
    std::ifstream book(home.path() + "/data/Ostrel/Bookmarks");
    std::string text;
    std::getline(book, text);
    EXPECT_EQ(text, "the user's servers");
    EXPECT_FALSE(fs::is_symlink(home.path() + "/cache/Ostrel")) << "a link to a file is no folder";
    // OSTRELDB can only exist inside a real folder, so this also shows that one took the place of
    // the link.
    EXPECT_EQ(ModeOf(home.path() + "/cache/Ostrel/OSTRELDB"), 0700u);
    EXPECT_TRUE(fs::is_regular_file(home.path() + "/elsewhere/a file")) << "the target is not touched";
}

TEST(NInitializer, AnOlderDataFolderIsMovedWhenTheCurrentOneIsMissing) {
    testsupport::TempHome home;
    std::filesystem::create_directories(home.path() + "/data/Os Trel");
    std::ofstream(home.path() + "/data/Os Trel/kept") << "x";
    std::filesystem::create_directories(home.path() + "/cache/Os Trel");
    std::filesystem::create_directories(home.path() + "/cache/Ostrel");  // already there: stays apart
    NInitializer::ConvertFromOstrel20();
    // Under data there was no Ostrel, so the older folder moved there with its contents. Under
    // cache there was one already, so the older folder stays where it is and nothing is merged.
    EXPECT_TRUE(std::filesystem::exists(home.path() + "/data/Ostrel/kept"));
    EXPECT_TRUE(std::filesystem::exists(home.path() + "/cache/Os Trel"));
}

// An empty `cron` means that KWEL_CRON is not set before the call. `cronAfter` is what it must
// hold afterwards, which is "0" in that case.
struct EnvCase {
    const char* name;
    std::optional<std::string> cron;
    bool widget;
    ELaunchMode mode;
    const char* cronAfter;
};

TEST(NInitializer, TheLaunchModeFollowsTheEnvironment) {
    const EnvCase cases[] = {
        {"nothing set", std::nullopt, false, kLaunchNormal, "0"},
        {"scheduled", "1", false, kLaunchScheduled, "1"},
        {"another value stays", "2", false, kLaunchNormal, "2"},
        {"widget wins over scheduled", "1", true, kLaunchWidget, "1"},
        {"widget alone", std::nullopt, true, kLaunchWidget, "0"},
    };
    for (const auto& c : cases) {
        if (c.cron) setenv("KWEL_CRON", c.cron->c_str(), 1); else unsetenv("KWEL_CRON");
        // The value is empty: what counts is that KWEL_WDGT is set at all.
        if (c.widget) setenv("KWEL_WDGT", "", 1); else unsetenv("KWEL_WDGT");
        EXPECT_EQ(NInitializer::TakeLaunchMode(), c.mode) << c.name;
        ASSERT_TRUE(getenv("KWEL_CRON")) << c.name;
        EXPECT_STREQ(getenv("KWEL_CRON"), c.cronAfter) << c.name;
        // The call removes the widget variable, so a second call or a child process would no
        // longer see it.
        EXPECT_FALSE(getenv("KWEL_WDGT")) << c.name;
    }
}

// Builds the keys from the position of each id: Columns({"a", "b"}) gives XCol0Id = a and XCol1Id
// = b.
plat::Dictionary Columns(std::initializer_list<const char*> ids) {
    plat::Dictionary columns;
    int index = 0;
    for (const char* id : ids) columns["XCol" + std::to_string(index++) + "Id"] = plat::Value(id);
    return columns;
}

TEST(NInitializer, InconsistentBrowserColumnsAreRemoved) {
    struct ColumnCase {
        const char* name;
        plat::Dictionary columns;
        bool kept;
    };
    // A full set has nine ids, XCol0Id to XCol8Id. The second row has "c" at both 2 and 5, and the
    // third ends at XCol2Id, so the last key is missing.
    const ColumnCase cases[] = {
        {"all different", Columns({"a", "b", "c", "d", "e", "f", "g", "h", "i"}), true},
        {"columns 2 and 5 alike", Columns({"a", "b", "c", "d", "e", "c", "g", "h", "i"}), false},
        {"no last column", Columns({"a", "b", "c"}), false},
    };
    testsupport::TempHome home;
    for (const auto& c : cases) {
        plat::UserDefaults store(home.defaultsFile());
        // The cases share one defaults file. Set puts the columns in anew each time, so it does
        // not matter whether the case before removed them.
        store.Set("TMBrowser", plat::Value(c.columns));
        NInitializer::CheckTMBrowser(store);
        EXPECT_EQ(store.HasStoredValue("TMBrowser"), c.kept) << c.name;
    }
}

TEST(ProcessSignals, SigUsr1IsOnlyRecordedForTheMainThread) {
    InstallProcessSignals();
    // Empties the record, so that the count below starts from zero.
    TakeRecordedSignals();
    ASSERT_GE(RecordedSignalDescriptor(), 0);
    raise(SIGUSR1);
    raise(SIGUSR1);
    // Both signals count, though nothing was taken between them. raise returns only after the
    // handler has run, so no wait is needed, and taking the count resets it to 0.
    EXPECT_EQ(TakeRecordedSignals(), 2);
    EXPECT_EQ(TakeRecordedSignals(), 0);
    // By default SIGPIPE would end the test program right here, so getting past this call is the
    // real check.
    EXPECT_EQ(raise(SIGPIPE), 0) << "a broken pipe no longer ends the process";
}

}  // namespace
