/*
 * Points GetDownloadFolder at a temporary home folder, where a test may write a user-dirs.dirs
 * file, and compares PreciseTime with the system clock. SetUp saves HOME and XDG_CONFIG_HOME
 * before changing them; TearDown puts them back and then deletes the folder. The variables belong
 * to the whole process, so a missed restore would leave later tests with a deleted home.
 */
#include "core/OtherClasses.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace {

// A home and a config folder of the test's own; the variables are restored.
class DownloadFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the folder's real name over the X's, so this has to be a writable array
        // and not a string literal.
        char pattern[] = "/tmp/downloads-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = fs::canonical(pattern);
        Save("HOME", savedHome_);
        Save("XDG_CONFIG_HOME", savedConfig_);
        setenv("HOME", root_.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        fs::create_directories(root_ / "config");
    }
    void TearDown() override {
        Restore("HOME", savedHome_);
        Restore("XDG_CONFIG_HOME", savedConfig_);
        std::error_code ignored;  // a leftover temp folder harms nothing
        fs::remove_all(root_, ignored);
    }
    void WriteUserDirs(const std::string& line) {
        std::ofstream(root_ / "config" / "user-dirs.dirs") << "# comment\n" << line << "\n";
    }
    static void Save(const char* name, std::optional<std::string>& saved) {
        // An unset variable leaves the optional empty, and Restore then unsets it again instead of
        // leaving it set to an empty string.
        if (const char* value = getenv(name)) saved = value;
    }
    static void Restore(const char* name, const std::optional<std::string>& saved) {
        if (saved) setenv(name, saved->c_str(), 1);
        else unsetenv(name);
    }

    fs::path root_;
    std::optional<std::string> savedHome_;
    std::optional<std::string> savedConfig_;
};

TEST_F(DownloadFolderTest, NamedFolderWithHomeVariable) {
    fs::create_directories(root_ / "Fetched");
    WriteUserDirs("XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"");
    plat::FSSpec spec;
    ASSERT_TRUE(GetDownloadFolder(&spec));
    EXPECT_EQ(spec.path, (root_ / "Fetched").string());
}

TEST_F(DownloadFolderTest, MissingNamedFolderFallsBackToDownloads) {
    fs::create_directories(root_ / "Downloads");
    WriteUserDirs("XDG_DOWNLOAD_DIR=\"$HOME/Gone\"");
    plat::FSSpec spec;
    ASSERT_TRUE(GetDownloadFolder(&spec));
    EXPECT_EQ(spec.path, (root_ / "Downloads").string());
}

// With neither a user-dirs.dirs file nor a Downloads folder in this home, both ways of finding a
// folder are closed.
TEST_F(DownloadFolderTest, NoFolderGivesFalseAndKeepsSpec) {
    plat::FSSpec spec;
    spec.path = "/unchanged";
    EXPECT_FALSE(GetDownloadFolder(&spec));
    EXPECT_EQ(spec.path, "/unchanged");
}

TEST(OtherClassesTest, PreciseTimeIsWallClockWithFraction) {
    double now = PreciseTime();
    // time counts whole seconds, so a difference of just under one second is normal.
    EXPECT_NEAR(now, static_cast<double>(time(nullptr)), 2.0);
}

}  // namespace
