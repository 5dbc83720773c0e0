// A first run in a fresh home leaves the folders and the defaults file behind,
// private to the user.
#include "app/AppStart.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/UserDefaults.h"
#include "services/NAppHelp.h"

namespace {

// Runs the application services once in an empty temporary home and checks that the folders have
// mode 0700 and the defaults file 0600. ModeOf keeps just the permission bits and gives 0 for a
// path it cannot stat, so a missing folder fails the comparison.
mode_t ModeOf(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

}  // namespace

TEST(AppStart, FreshHomeGetsPrivateFoldersAndDefaultsFile) {
    // A writable array, because mkdtemp replaces the X characters in place.
    char home[] = "/tmp/ostrel-home-XXXXXX";
    ASSERT_NE(mkdtemp(home), nullptr);
    const std::string base = home;
    setenv("HOME", home, 1);
    setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (base + "/cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
    // Must follow the setenv calls: folders cached earlier in the process would still point
    // outside the new home.
    NAppHelp::ResetFolderCacheForTesting();

    const std::string defaultsFile = base + "/config/Ostrel/Defaults.plist";
    {
        plat::UserDefaults store(defaultsFile);
        AppServices services(store);
        EXPECT_TRUE(std::filesystem::exists(defaultsFile));  // before the end of the run
    }

    EXPECT_EQ(ModeOf(base + "/data/Ostrel"), 0700u);
    EXPECT_EQ(ModeOf(base + "/cache/Ostrel"), 0700u);
    EXPECT_EQ(ModeOf(base + "/config/Ostrel"), 0700u);
    EXPECT_EQ(ModeOf(defaultsFile), 0600u);

    // A second store has to read the file, so the dictionary is proven to be on disk.
    plat::UserDefaults reread(defaultsFile);
    EXPECT_TRUE(reread.GetDictionary("Prefs")) << "the preferences dictionary was written";
    std::filesystem::remove_all(base);
}
