// The user's places from fixture files: the XDG user folders and the GTK
// bookmarks as written, the icons of places on removable media kept in the
// cache while the medium is away, and the purge of places no longer listed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "browser/NSideBar.h"
#include "browser/SideBarSources.h"

namespace {

namespace fs = std::filesystem;

TEST(SideBarSources, UserFoldersAsWritten) {
    const std::string text =
        "# written by xdg-user-dirs-update\n"
        "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
        "XDG_DOWNLOAD_DIR=\"$HOME/Downloads/\"\n"
        "XDG_TEMPLATES_DIR=\"$HOME/\"\n"      // disabled: the home folder itself
        "XDG_MUSIC_DIR=\"/srv/music\"\n"
        "XDG_VIDEOS_DIR=\"relative/videos\"\n"  // not allowed there
        "garbage line\n";
    EXPECT_EQ(ParseUserDirs(text, "/home/me"),
              (std::vector<SSideBarPlace>{{"Desktop", "/home/me/Desktop", "user-desktop"},
                                          {"Downloads", "/home/me/Downloads", "folder-download"},
                                          {"music", "/srv/music", "folder-music"}}));
}

TEST(SideBarSources, BookmarksWithAndWithoutLabels) {
    const std::string text =
        "file:///home/me/Work%20Files\n"
        "file:///media/stick/photos Holiday pictures\n"
        "sftp://host/folder Remote\n"
        "\n";
    EXPECT_EQ(ParseGtkBookmarks(text),
              (std::vector<SSideBarPlace>{{"Work Files", "/home/me/Work Files", ""},
                                          {"Holiday pictures", "/media/stick/photos", ""},
                                          {"Remote", "", ""}}));
    // A name past the limit is left out.
    EXPECT_TRUE(ParseGtkBookmarks("file:///x " + std::string(kSideBarMaxText + 1, 'n') + "\n").empty());
}

class SideBarTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/ostrel-sidebar-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        fs::create_directories(root_ + "/config/gtk-3.0");
        fs::create_directories(root_ + "/cache");
        fs::create_directories(root_ + "/home/Documents");
        fs::create_directories(root_ + "/media/stick");
        fs::create_directories(root_ + "/plain");
    }
    void TearDown() override { fs::remove_all(root_); }

    std::unique_ptr<NSideBar> Make() {
        NSideBar::Services services{root_ + "/config", root_ + "/home", root_ + "/cache",
                                    [this](const std::string& path) {
                                        ++iconsAsked_;
                                        return path == root_ + "/plain/none" ? std::string() : "PNG of " + path;
                                    },
                                    [this](const std::string& path) { return path.starts_with(root_ + "/media/"); },
                                    [this] { return now_; }, known_};
        return std::make_unique<NSideBar>(services);
    }
    void WriteBookmarks(const std::string& text) {
        std::ofstream(root_ + "/config/" + kGtkBookmarksFile) << text;
        // A new modification time, whatever the file system's resolution.
        fs::last_write_time(root_ + "/config/" + kGtkBookmarksFile,
                            fs::file_time_type::clock::now() + std::chrono::seconds(++touches_));
    }
    std::vector<std::string> IconFiles() const {
        std::vector<std::string> names;
        for (const auto& item : fs::directory_iterator(root_ + "/cache"))
            if (item.path().filename().string().starts_with(kSideBarIconPrefix)) names.push_back(item.path().string());
        return names;
    }

    std::string root_;
    std::int64_t now_ = 1000;
    int iconsAsked_ = 0;
    int touches_ = 0;
    // Unset: the places are asked of the file system.
    std::function<bool(const std::string&)> known_;
};

// A place nobody has found there yet (its disk may hang) is never asked for
// its icon: it shows the generic one until the next reading finds it.
TEST_F(SideBarTest, APlaceNotYetFoundThereIsNotAskedForItsIcon) {
    WriteBookmarks("file://" + root_ + "/plain Plain\n");
    bool found = false;
    known_ = [&](const std::string&) { return found; };
    auto sideBar = Make();
    sideBar->ReadSideBarItems();
    ASSERT_EQ(sideBar->Entries().size(), 1u);
    EXPECT_EQ(sideBar->Entries()[0].themeIcon, kSideBarGenericIcon);
    EXPECT_EQ(iconsAsked_, 0);
    found = true;
    sideBar->ReadSideBarItems();
    EXPECT_EQ(iconsAsked_, 0);  // the sources did not change: nothing read
    sideBar->Forget();
    sideBar->ReadSideBarItems();
    EXPECT_EQ(sideBar->Entries()[0].iconData, "PNG of " + root_ + "/plain");
    EXPECT_EQ(iconsAsked_, 1);
}

TEST_F(SideBarTest, PlacesGetTheirIconsAndARemovableOnesIconIsKeptWhileItIsAway) {
    std::ofstream(root_ + "/config/" + kUserDirsFile) << "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n";
    WriteBookmarks("file://" + root_ + "/media/stick Stick\nfile://" + root_ + "/plain\nfile://" + root_ +
                   "/plain/none Gone\n");
    auto sideBar = Make();
    ASSERT_TRUE(sideBar->HasCache());
    sideBar->ReadSideBarItems();
    const auto& entries = sideBar->Entries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].themeIcon, "folder-documents");
    EXPECT_EQ(entries[1].iconData, "PNG of " + root_ + "/media/stick");
    EXPECT_EQ(entries[2].iconData, "PNG of " + root_ + "/plain");
    // A place that is missing and was never cached: the generic icon, at its own index.
    EXPECT_EQ(entries[3].themeIcon, kSideBarGenericIcon);
    EXPECT_EQ(sideBar->UnknownIcons(), (std::vector<std::size_t>{3}));
    // Only the removable place's icon is cached.
    ASSERT_EQ(IconFiles().size(), 1u);

    // The stick is away at the next start: its icon comes from the cache, and
    // its row survives the purge of that reading.
    fs::remove_all(root_ + "/media/stick");
    now_ = 2000;
    auto next = Make();
    next->ReadSideBarItems();
    EXPECT_EQ(next->Entries()[1].iconData, "PNG of " + root_ + "/media/stick");
    EXPECT_EQ(next->Entries()[1].themeIcon, "");
    EXPECT_EQ(IconFiles().size(), 1u);
    EXPECT_EQ(next->PathForIndex(1), root_ + "/media/stick");
    EXPECT_EQ(next->PathForIndex(4), std::nullopt);
}

TEST_F(SideBarTest, AnUnchangedListIsNotReadAgainAndAVanishedPlaceLeavesTheCache) {
    WriteBookmarks("file://" + root_ + "/media/stick Stick\n");
    auto sideBar = Make();
    sideBar->ReadSideBarItems();
    ASSERT_EQ(IconFiles().size(), 1u);
    const std::string firstFile = IconFiles().front();
    const int asked = iconsAsked_;
    sideBar->ReadSideBarItems();
    EXPECT_EQ(iconsAsked_, asked);

    // Seen again in a new reading: the first icon file stays.
    WriteBookmarks("file://" + root_ + "/media/stick Stick again\n");
    now_ = 1500;
    sideBar->ReadSideBarItems();
    EXPECT_EQ(IconFiles(), (std::vector<std::string>{firstFile}));

    // Gone from the list: its row and file go at the next reading.
    WriteBookmarks("file://" + root_ + "/plain\n");
    now_ = 3000;
    sideBar->ReadSideBarItems();
    EXPECT_TRUE(IconFiles().empty());
}

TEST_F(SideBarTest, PathsWithQuotesAreKeptAndOrphanIconFilesRemoved) {
    const std::string odd = root_ + "/media/say \"hi\"; drop table ICON_CACHE";
    fs::create_directories(odd);
    auto sideBar = Make();
    sideBar->ArchiveImage("PNG odd", odd, 10);
    EXPECT_EQ(sideBar->ReadImageFromArchive(odd, 20), "PNG odd");
    std::ofstream(root_ + "/cache/sidebar.orphan") << "x";
    std::ofstream(root_ + "/cache/other.file") << "y";
    sideBar->RemoveDeadFiles();
    EXPECT_FALSE(fs::exists(root_ + "/cache/sidebar.orphan"));
    EXPECT_TRUE(fs::exists(root_ + "/cache/other.file"));
    EXPECT_TRUE(fs::exists(root_ + "/cache/" + kSideBarDBFolder + "/" + kSideBarDBName));
    EXPECT_EQ(IconFiles().size(), 1u);
}

TEST_F(SideBarTest, AnUnknownIconIsFetchedWhenThePlaceAppears) {
    WriteBookmarks("file://" + root_ + "/late Late\n");
    auto sideBar = Make();
    sideBar->ReadSideBarItems();
    ASSERT_EQ(sideBar->UnknownIcons(), (std::vector<std::size_t>{0}));
    fs::create_directories(root_ + "/late");
    sideBar->ReadSideBarUnknownItems();
    EXPECT_TRUE(sideBar->UnknownIcons().empty());
    EXPECT_EQ(sideBar->Entries()[0].iconData, "PNG of " + root_ + "/late");
}

TEST_F(SideBarTest, WithoutACacheFolderThePlacesStillRead) {
    WriteBookmarks("file://" + root_ + "/media/stick Stick\n");
    NSideBar sideBar({root_ + "/config", root_ + "/home", std::nullopt,
                      [](const std::string&) { return std::string("PNG"); },
                      [](const std::string&) { return true; }, [] { return std::int64_t{1}; }, {}});
    EXPECT_FALSE(sideBar.HasCache());
    sideBar.ReadSideBarItems();
    ASSERT_EQ(sideBar.Entries().size(), 1u);
    EXPECT_EQ(sideBar.Entries()[0].iconData, "PNG");
}

}  // namespace
