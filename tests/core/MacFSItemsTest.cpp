/*
 * Runs the CMacFS file functions on real files and compares what they return with what is then on
 * disk: temporary items, free names, moves, tree removal, mounted volumes, folder sizes and the
 * decision whether a listed item needs a transfer. The item tests work in a new folder under /tmp,
 * made in SetUp and deleted in TearDown, and SyncTest adds a local file of known size and date to
 * it. Environment variables and the core preference readers belong to the whole process, so a test
 * that changes them puts them back for the tests that follow. Tests that depend on denied access
 * first switch to FileAccessAsUser, because the superuser is not stopped by permission bits.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <climits>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/MacFS.h"
#include "core/SyncFileRule.h"
#include "core/XFileInfo.h"
#include "core/XString.h"
#include "support/FileAccessAsUser.h"

namespace fs = std::filesystem;

namespace {

// Restores an environment variable when the test ends.
class EnvGuard {
public:
    // Copies the value at once, because the text getenv points to may change with the next setenv.
    // The optional stays empty for a variable that was not set, which keeps "unset" apart from
    // "set to an empty text", and the destructor needs that difference.
    explicit EnvGuard(const char* name) : name_(name) {
        if (const char* value = std::getenv(name)) saved_ = value;
    }
    ~EnvGuard() {
        if (saved_) setenv(name_, saved_->c_str(), 1);
        else unsetenv(name_);
    }
    void Set(const std::string& value) { setenv(name_, value.c_str(), 1); }
    void Unset() { unsetenv(name_); }

private:
    // Only the pointer is kept, so the name must outlive the guard; the tests pass string
    // literals.
    const char* name_;
    std::optional<std::string> saved_;
};

// Gives a test its own folder and short helpers for filling and reading it. The helpers take names
// relative to dir_ and return full paths, except Read and Mode, which take a full path.
class MacFSItemsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen letters over the six X, so the pattern has to be a writable
        // array and is copied to dir_ only after the call.
        char pattern[] = "/tmp/items-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;  // a left-over temp folder harms nothing
        // Gives the owner full rights on the top folder first, since entries cannot be deleted
        // from a folder that refuses writing. This does not reach subfolders, so a test that locks
        // one has to unlock it itself.
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(dir_, ignored);
    }

    std::string P(const std::string& name) const { return dir_ + "/" + name; }
    std::string Make(const std::string& name, const std::string& content = "x") {
        // The stream is a temporary that closes at the end of the statement, so the content is in
        // the file before the path is returned.
        std::ofstream(P(name), std::ios::binary) << content;
        return P(name);
    }
    std::string Folder(const std::string& name, mode_t mode = 0755) {
        // The umask is taken off the mode: 0755 stays 0755 under a umask of 022 but becomes 0700
        // under 077. A failure is recorded without ending the test, as a helper that returns a
        // value cannot use ASSERT.
        EXPECT_EQ(mkdir(P(name).c_str(), mode), 0) << name;
        return P(name);
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        // A missing file reads as an empty text, so comparing with a non-empty text also proves
        // that the file exists.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Looks at the item itself and not at a link's target. A missing item gives 0, which is
    // neither a regular file nor a folder, so the type checks fail for it as well.
    static mode_t Mode(const std::string& path) {
        struct stat st;
        return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
    }

    std::string dir_;
};

// --- Temporary items ---

TEST_F(MacFSItemsTest, TempItemsComeFromThePrivateRuntimeFolder) {
    EnvGuard runtime("XDG_RUNTIME_DIR");
    // Mode 0700 matters: the next test shows that a runtime folder with mode 0755 is passed over.
    runtime.Set(Folder("run", 0700));
    auto folder = CMacFS::TempFolderPath();
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, P("run/Ostrel"));
    EXPECT_EQ(Mode(*folder) & 07777, 0700u);

    plat::FSRef file, folderItem;
    ASSERT_TRUE(CMacFS::MakeTempFileRef(file, true));
    ASSERT_TRUE(CMacFS::MakeTempFileRef(folderItem, false));
    for (const auto* ref : {&file, &folderItem}) {
        EXPECT_EQ(fs::path(ref->path).parent_path().string(), *folder);
        // rfind with start position 0 can match only at the beginning, so a result of 0 means that
        // the name starts with "zvek.".
        EXPECT_EQ(fs::path(ref->path).filename().string().rfind("zvek.", 0), 0u) << ref->path;
    }
    EXPECT_TRUE(S_ISREG(Mode(file.path)));
    EXPECT_EQ(Mode(file.path) & 07777, 0600u);
    EXPECT_TRUE(S_ISDIR(Mode(folderItem.path)));
    EXPECT_EQ(Mode(folderItem.path) & 07777, 0700u);
    EXPECT_NE(file.path, folderItem.path);
}

TEST_F(MacFSItemsTest, WithoutARuntimeFolderTempItemsGoToAPerUserFolderUnderTmpdir) {
    EnvGuard runtime("XDG_RUNTIME_DIR");
    EnvGuard tmpdir("TMPDIR");
    runtime.Set(Folder("open-run", 0755));  // open to others: not used
    tmpdir.Set(dir_);
    // The folder name carries the effective user number, so user 1000 gets "ostrel-1000" below
    // TMPDIR.
    std::string own = P("ostrel-" + std::to_string(geteuid()));
    auto folder = CMacFS::TempFolderPath();
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, own + "/Ostrel");
    EXPECT_EQ(Mode(own) & 07777, 0700u);

    // With the variable gone, the same fallback is reached for another reason. The per-user folder
    // already exists from the call above, so this also shows that an existing private folder is
    // accepted again.
    runtime.Unset();
    plat::FSRef file;
    ASSERT_TRUE(CMacFS::MakeTempFileRef(file, true));
    EXPECT_EQ(fs::path(file.path).parent_path().string(), own + "/Ostrel");
}

TEST_F(MacFSItemsTest, APlantedPerUserFolderIsRefused) {
    EnvGuard runtime("XDG_RUNTIME_DIR");
    EnvGuard tmpdir("TMPDIR");
    runtime.Unset();
    tmpdir.Set(dir_);
    std::string own = P("ostrel-" + std::to_string(geteuid()));
    struct Case {
        const char* what;
        // The plants capture nothing, so they convert to plain function pointers. An ASSERT inside
        // one leaves only the plant, not the test around it.
        void (*plant)(const std::string& own, const std::string& elsewhere);
    };
    const Case cases[] = {
        {"a link to another folder",
         [](const std::string& own, const std::string& elsewhere) {
             ASSERT_EQ(symlink(elsewhere.c_str(), own.c_str()), 0);
         }},
        {"a folder open to everyone",
         [](const std::string& own, const std::string&) {
             ASSERT_EQ(mkdir(own.c_str(), 0700), 0);
             // mkdir alone would not give this mode, because the umask is taken off it: 0777 under
             // a umask of 022 becomes 0755. chmod sets the bits exactly.
             ASSERT_EQ(chmod(own.c_str(), 0777), 0);
         }},
    };
    std::string elsewhere = Folder("elsewhere", 0700);
    for (const auto& c : cases) {
        std::error_code ignored;  // the previous case's plant may be absent
        // Removes the link itself and not the folder it points to, so "elsewhere" lives on for the
        // check below.
        fs::remove(own, ignored);
        c.plant(own, elsewhere);
        EXPECT_FALSE(CMacFS::TempFolderPath()) << c.what;
        plat::FSRef ref;
        EXPECT_FALSE(CMacFS::MakeTempFileRef(ref, true)) << c.what;
        // The link leads here, so an entry in this folder would mean that something was created
        // through the planted link.
        EXPECT_TRUE(fs::is_empty(elsewhere)) << c.what;
    }
}

// --- Free names ---

TEST_F(MacFSItemsTest, UniqueTempNameIsTheFirstFreeNumber) {
    std::string name;
    EXPECT_TRUE(CMacFS::GetUniqueTempName(plat::FSRef{dir_}, name));
    EXPECT_EQ(name, "zvek._1");
    Make("zvek._1");
    Make("zvek._2");
    // The taken numbers are 1, 2 and 4. The expected 3 shows that the lowest gap is used and not
    // the number after the highest.
    Make("zvek._4");
    EXPECT_TRUE(CMacFS::GetUniqueTempName(plat::FSRef{dir_}, name));
    EXPECT_EQ(name, "zvek._3");
}

TEST_F(MacFSItemsTest, UniqueTempNameNeverTriesNumber9999) {
    for (int n = 1; n <= CMacFS::kMaxCopyNumber; ++n) {
        // Closes each descriptor in the same round; thousands of open ones would run into the
        // process limit.
        int fd = open(P("zvek._" + std::to_string(n)).c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        close(fd);
    }
    std::string name;
    EXPECT_FALSE(CMacFS::GetUniqueTempName(plat::FSRef{dir_}, name));
    // The name is filled in even on failure and ends with number 9998, so callers must go by the
    // result and not by whether the name is empty.
    EXPECT_EQ(name, "zvek._9998");
}

// " copy 1" adds 7 bytes. A name of 245 bytes stays whole and gives 252, while one of 246 is cut
// to 244 and gives 251. So the cut goes a byte below the longest name that is kept whole, and
// names of 246 and 250 bytes end up equally long.
TEST_F(MacFSItemsTest, RenameToUniqueNameAddsACopyNumberCutAtACharacter) {
    struct Case {
        std::string name;
        std::vector<std::string> taken;
        std::string expected;
    };
    const std::string e = "\xC3\xA9";  // é, two bytes
    std::string accents;
    // 124 times two bytes and the leading "a" make 249 bytes. A cut at 244 would fall inside an é,
    // so the expected name keeps 121 of them: 1 + 242 = 243 bytes.
    for (int i = 0; i < 124; ++i) accents += e;
    std::string accentsCut;
    for (int i = 0; i < 121; ++i) accentsCut += e;
    const Case cases[] = {
        {"a.txt", {}, "a.txt copy 1"},
        {"b.txt", {"b.txt copy 1", "b.txt copy 2"}, "b.txt copy 3"},
        {std::string(250, 'n'), {}, std::string(244, 'n') + " copy 1"},
        {std::string(246, 'm'), {}, std::string(244, 'm') + " copy 1"},
        {std::string(245, 'k'), {}, std::string(245, 'k') + " copy 1"},  // still fits
        {"a" + accents, {}, "a" + accentsCut + " copy 1"},  // 249 bytes cut to 243
    };
    int index = 0;
    for (const auto& c : cases) {
        // Each case has a folder of its own, so the copy numbers of one case cannot push up those
        // of another.
        std::string sub = Folder("case" + std::to_string(index++));
        for (const auto& taken : c.taken) std::ofstream(sub + "/" + taken) << "taken";
        std::string item = sub + "/item";
        std::ofstream(item) << "mine";
        // On disk the item is called "item"; the name passed along is the wished one. It is
        // changed to the name really given, which is why a copy of the case's text is handed over.
        plat::FSRef ref{item};
        std::string name = c.name;
        ASSERT_TRUE(CMacFS::RenameToUniqueName(ref, name)) << c.expected;
        EXPECT_EQ(name, c.expected);
        // The reference follows the rename, so the caller can go on using it without building a
        // new path.
        EXPECT_EQ(ref.path, sub + "/" + c.expected);
        EXPECT_EQ(Read(ref.path), "mine");
        // The files that held the earlier copy numbers must keep their content: a rename would
        // replace an existing file without any error.
        for (const auto& taken : c.taken) EXPECT_EQ(Read(sub + "/" + taken), "taken");
    }
}

// --- Moving ---

TEST_F(MacFSItemsTest, MoveObjectMovesAndGivesACopyNameOnAClash) {
    std::string from = Folder("from");
    std::string to = Folder("to");
    std::ofstream(to + "/doc") << "old";
    std::ofstream(from + "/doc") << "new";
    std::ofstream(from + "/free") << "free";

    // With no clash the item keeps its name.
    EXPECT_EQ(CMacFS::MoveObject(plat::FSSpec{1, from + "/free"}, plat::FSRef{to}), kNoErr);
    EXPECT_EQ(Read(to + "/free"), "free");

    // The name is taken in the target folder. The older file keeps the plain name and the arriving
    // one gets the copy number.
    EXPECT_EQ(CMacFS::MoveObject(plat::FSSpec{1, from + "/doc"}, plat::FSRef{to}), kNoErr);
    EXPECT_EQ(Read(to + "/doc"), "old");
    EXPECT_EQ(Read(to + "/doc copy 1"), "new");
    // Both items have left the source folder, so they were moved and not copied.
    EXPECT_TRUE(fs::is_empty(from));

    std::ofstream(from + "/doc") << "newer";
    // "doc" and "doc copy 1" are both taken by now, so the third arrival becomes "doc copy 2".
    EXPECT_EQ(CMacFS::MoveObject(plat::FSSpec{1, from + "/doc"}, plat::FSRef{to}), kNoErr);
    EXPECT_EQ(Read(to + "/doc copy 2"), "newer");
    EXPECT_EQ(Read(to + "/doc"), "old");
}

TEST_F(MacFSItemsTest, MoveObjectReturnsOtherErrorsAndLeavesTheItem) {
    std::string to = Folder("to");
    EXPECT_EQ(CMacFS::MoveObject(plat::FSSpec{1, P("missing")}, plat::FSRef{to}),
              kErrFileNotFound);

    // Has to be active while the folder is locked, because the superuser could write there in
    // spite of mode 0555 and the expected error would not come.
    FileAccessAsUser asUser;
    ASSERT_TRUE(asUser.Active());
    std::string from = Folder("from");
    std::ofstream(from + "/doc") << "mine";
    std::ofstream(to + "/doc") << "theirs";
    // Mode 0555 lets the entries be read but none be added or renamed. The clashing "doc"
    // therefore has to be put in before this line.
    ASSERT_EQ(chmod(to.c_str(), 0555), 0);
    EXPECT_EQ(CMacFS::MoveObject(plat::FSSpec{1, from + "/doc"}, plat::FSRef{to}),
              kErrAccessDenied);
    EXPECT_EQ(Read(from + "/doc"), "mine");  // back under its old name
    EXPECT_EQ(Read(to + "/doc"), "theirs");
    // TearDown restores rights on the top folder only, so without this the file in "to" could not
    // be deleted.
    chmod(to.c_str(), 0755);
}

// --- Tree removal ---

TEST_F(MacFSItemsTest, RemoveDirectoryDeletesTreesOfManyEntries) {
    std::string top = Folder("top");
    for (int i = 0; i < 40; ++i) std::ofstream(top + "/f" + std::to_string(i)) << i;
    fs::create_directories(top + "/a/b/c");
    std::ofstream(top + "/a/b/c/deep") << "d";
    std::string outside = Folder("outside");
    std::ofstream(outside + "/kept") << "k";
    // The link leads to a folder outside the tree. A removal that went through it would delete
    // "kept", which is read back below.
    ASSERT_EQ(symlink(outside.c_str(), (top + "/link").c_str()), 0);

    EXPECT_TRUE(CMacFS::RemoveDirectory(top.c_str()));
    // symlink_status looks at the name itself, so a left-over link, even a broken one, would count
    // as still there.
    EXPECT_FALSE(fs::exists(fs::symlink_status(top)));
    EXPECT_EQ(Read(outside + "/kept"), "k");  // a link is removed, never followed

    std::string file = Make("single");
    // A single file is accepted as well as a folder, but a missing path gives false.
    EXPECT_TRUE(CMacFS::RemoveDirectory(file.c_str()));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(CMacFS::RemoveDirectory(P("missing").c_str()));
}

// The removal has to come to an end even when nothing can be deleted. A loop that read the folder
// again until it was empty would hang on these cases instead of failing.
TEST_F(MacFSItemsTest, RemoveDirectoryEndsWithFailureWhenItemsCannotBeRemoved) {
    FileAccessAsUser asUser;
    ASSERT_TRUE(asUser.Active());
    struct Case {
        const char* what;
        int lockedFiles;   // files in a folder that forbids deleting
        bool nested;       // the locked folder is one level down
    };
    const Case cases[] = {
        {"a few undeletable files", 3, false},
        {"more undeletable files than one pass reads", 20, false},
        {"an undeletable subtree", 2, true},
    };
    int index = 0;
    for (const auto& c : cases) {
        std::string top = Folder("top" + std::to_string(index++));
        // In the flat cases the folder being removed is itself the locked one; in the nested case
        // the lock sits one level below it.
        std::string locked = c.nested ? top + "/sub" : top;
        if (c.nested) {
            ASSERT_EQ(mkdir(locked.c_str(), 0755), 0);
            // A file that can be deleted beside the subtree that cannot, so the nested case mixes
            // both outcomes in one folder.
            std::ofstream(top + "/loose") << "x";
        }
        for (int i = 0; i < c.lockedFiles; ++i) std::ofstream(locked + "/f" + std::to_string(i));
        // Deleting an entry needs write permission on the folder that holds it, not on the file.
        // Locking the folder is therefore what protects the files.
        ASSERT_EQ(chmod(locked.c_str(), 0555), 0);

        EXPECT_FALSE(CMacFS::RemoveDirectory(top.c_str())) << c.what;
        EXPECT_TRUE(fs::exists(locked + "/f0")) << c.what;

        // Unlocked again for two reasons: the second removal shows that the failed one left a tree
        // that can still be removed, and TearDown could not clear a locked subfolder.
        ASSERT_EQ(chmod(locked.c_str(), 0755), 0);
        EXPECT_TRUE(CMacFS::RemoveDirectory(top.c_str())) << c.what;
        EXPECT_FALSE(fs::exists(top)) << c.what;
    }
}

// With a destination nothing is deleted. The entries of the tree end up directly in the
// destination, f0 as trash/f0, and the emptied folder arrives beside them as trash/top.
TEST_F(MacFSItemsTest, RemoveDirectoryWithADestinationMovesTheTreeThere) {
    std::string top = Folder("top");
    std::string trash = Folder("trash");
    // Each file holds its own number, so the content tells which file arrived under which name.
    for (int i = 0; i < 20; ++i) std::ofstream(top + "/f" + std::to_string(i)) << i;
    std::ofstream(trash + "/f3") << "older";
    plat::FSRef destination{trash};
    EXPECT_TRUE(CMacFS::RemoveDirectory(plat::FSSpec{1, top}, &destination));
    EXPECT_FALSE(fs::exists(top));
    EXPECT_TRUE(fs::is_directory(trash + "/top"));
    EXPECT_EQ(Read(trash + "/f0"), "0");
    EXPECT_EQ(Read(trash + "/f3"), "older");
    // trash/f3 was there first and keeps its content; the moved f3, holding "3", gets a copy
    // number as in MoveObject.
    EXPECT_EQ(Read(trash + "/f3 copy 1"), "3");
}

// --- Volumes ---

std::string UpperPerm(unsigned mode) { return (mode & S_IFDIR) ? "d-volume" : "?"; }

TEST(MacFSVolumes, ListShowsUserVolumesWithoutSystemFileSystems) {
    CFileInfoList list;
    // The list takes over the object made with new, as nothing here deletes it.
    list.Add(new FileInfoClass());  // the list is emptied first
    CMacFS::SVolumeListOptions options;
    options.permissionText = UpperPerm;
    ASSERT_TRUE(CMacFS::GetAllMountedVolumes(&list, options));
    bool rootListed = false;
    FileInfoClass* entry = nullptr;
    int index = 0;
    // The body never changes index, so Get has to advance it; the loop ends when Get finds no
    // further row.
    while (list.Get(entry, index)) {
        ASSERT_TRUE(entry->ref);
        const std::string& root = entry->ref->path;
        for (const char* area : {"/proc", "/sys", "/dev"}) {
            EXPECT_NE(root.rfind(area, 0), 0u) << root;
        }
        // Mounts below /run are left out except those below /run/media: "/run/user/1000" would
        // fail here, "/run/media/stick" passes.
        EXPECT_FALSE(root.rfind("/run", 0) == 0 && root.rfind("/run/media", 0) != 0) << root;
        std::string shown = entry->displayName.ToUTF8();
        EXPECT_FALSE(shown.empty() || shown.front() == '.') << root;
        EXPECT_EQ(entry->attributes, 20u);
        EXPECT_STREQ(entry->permissions.c_str(), "d-volume");
        if (root == "/") rootListed = true;
    }
    struct statvfs vfs;
    // A row for "/" is demanded only where the system reports blocks for it; a root file system
    // that reports zero blocks need not be listed.
    if (statvfs("/", &vfs) == 0 && vfs.f_blocks > 0) {
        EXPECT_TRUE(rootListed);
    }

    // Without a permission function the column stays empty. The same list is used again, so its
    // rows from the first call have to be gone for this to hold.
    CMacFS::SVolumeListOptions plain;
    ASSERT_TRUE(CMacFS::GetAllMountedVolumes(&list, plain));
    index = 0;
    while (list.Get(entry, index)) EXPECT_STREQ(entry->permissions.c_str(), "");
}

TEST(MacFSVolumes, OneVolumeIsBuiltLikeItsListRowAndUnknownNumbersGiveNone) {
    plat::FSSpec rootSpec;
    // Takes the volume number from the path instead of assuming one. The last argument is null
    // because the reference is not wanted.
    ASSERT_TRUE(CMacFS::MakeSpecFromPath("/", &rootSpec, nullptr));
    // The caller owns the returned entry, so it goes straight into a unique_ptr.
    std::unique_ptr<FileInfoClass> entry(CMacFS::GetMountedVolume(rootSpec.volume, {}));
    struct statvfs vfs;
    if (statvfs("/", &vfs) == 0 && vfs.f_blocks > 0) {
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->ref->path, "/");
        EXPECT_EQ(entry->displayName.ToUTF8(), "/");
    }
    // The largest 16-bit number serves as one that no mounted volume has. Both functions must
    // answer it with a plain "no": a null entry and false.
    EXPECT_EQ(CMacFS::GetMountedVolume(INT16_MAX, {}), nullptr);
    EXPECT_FALSE(CMacFS::IsEjectable(INT16_MAX));
}

TEST_F(MacFSItemsTest, FtsSizeCountsFilesAndLinksThemselves) {
    std::string top = Folder("top");
    std::ofstream(top + "/a") << std::string(100, 'a');
    fs::create_directories(top + "/s/t");
    std::ofstream(top + "/s/t/b") << std::string(23, 'b');
    ASSERT_EQ(symlink("12345", (top + "/link").c_str()), 0);  // a 5-byte link
    // 100 + 23 + 5 = 128: the two files and the link's own length, which is that of its target
    // text. The folders add nothing, and the target need not exist.
    EXPECT_EQ(CMacFS::GetFtsSize(top.c_str(), false), 128u);
    EXPECT_EQ(CMacFS::GetFtsSize(top.c_str(), true), 128u);
    EXPECT_EQ(CMacFS::GetFtsSize(nullptr, false), 0u);
}

// A tree deeper than any path the system takes whole is still measured, and
// the walk leaves the working folder where it was.
TEST_F(MacFSItemsTest, FtsSizeWalksTreesDeeperThanAPathWithoutChangingFolder) {
    std::string top = Folder("deep");
    // 200 characters stay below the usual limit of 255 for one name, so only the length of the
    // whole path is unusual.
    const std::string level(200, 'd');
    int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    constexpr int kLevels = 30;  // about 6000 characters: past PATH_MAX
    for (int i = 0; i < kLevels; ++i) {
        // Working relative to the open parent keeps each call down to one short name; the full
        // path would be refused once it is too long.
        ASSERT_EQ(mkdirat(fd, level.c_str(), 0700), 0);
        const int child = openat(fd, level.c_str(), O_RDONLY | O_DIRECTORY);
        // The parent is closed before the check of the child, so a failed openat leaves no
        // descriptor open and at most two are open at a time.
        close(fd);
        ASSERT_GE(child, 0);
        fd = child;
    }
    const int file = openat(fd, "f", O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(file, 0);
    // These 5 bytes are the only file content in the tree, so the expected size is exactly 5.
    ASSERT_EQ(write(file, "12345", 5), 5);
    close(file);
    close(fd);
    char before[PATH_MAX];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    // The starting folder is read once before both rounds, so a change left behind by the first
    // round would still show in the second.
    for (const bool changeFolder : {false, true}) {
        EXPECT_EQ(CMacFS::GetFtsSize(top.c_str(), changeFolder), 5u) << changeFolder;
        char after[PATH_MAX];
        ASSERT_NE(getcwd(after, sizeof after), nullptr);
        EXPECT_STREQ(after, before);
    }
    EXPECT_TRUE(CMacFS::RemoveDirectory(top.c_str()));  // by handles: the paths are too long for names
}

TEST(MacFSVolumes, ProcessorArchIsTheMachineName) {
    XString arch;
    CMacFS::GetProcessorArch(arch);
    EXPECT_FALSE(arch.IsEmpty());
    // The name must be one line, without the line end that the output of a command would bring
    // along.
    EXPECT_EQ(std::string(arch.c_str()).find('\n'), std::string::npos);
}

// --- The synchronisation test ---

constexpr std::int64_t kLocalTime = 1700000000;

// Sets a local doc.txt of 10 bytes with a fixed date against a listed entry. Entry builds the
// server's side, Run asks for the decision, and the three outputs land in the members so that the
// tests can look at them afterwards.
class SyncTest : public MacFSItemsTest {
protected:
    void SetUp() override {
        MacFSItemsTest::SetUp();
        Make("doc.txt", std::string(10, 'x'));
        struct timespec times[2] = {{kLocalTime, 0}, {kLocalTime, 0}};
        // Has to come after the file is written, because writing sets the modification time to
        // now.
        ASSERT_EQ(utimensat(AT_FDCWD, P("doc.txt").c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    }
    FileInfoClass Entry(const char* name, std::uint64_t size, std::int64_t offset) {
        // A positive offset makes the listed item newer than the local file, a negative one older.
        plat::UTCDateTime time = plat::UnixToUTCDateTime(kLocalTime + offset);
        return FileInfoClass(name, size, 0, &time, nullptr, nullptr, nullptr);
    }
    bool Run(const FileInfoClass& entry, const CMacFS::SSyncOptions& options) {
        plat::FSRef folder{dir_};
        return CMacFS::ShouldBeSynchronized(entry, &folder, options, reason_, date_, size_);
    }
    // -1 stands for "not written". The decision does not set a reason in all cases, so tests put
    // it back before a call whose reason they check.
    int reason_ = -1;
    plat::UTCDateTime date_;
    // Starts at a value that no case expects, so an expected 0 or 10 must have been written by the
    // call.
    std::uint64_t size_ = 99;
};

// The slack ends just before 60 seconds: 59 either way needs no transfer, exactly 60 does. The
// sign then picks the reason. The local date and size are reported whether or not a transfer is
// needed.
TEST_F(SyncTest, DatesWithinAMinuteNeedNoTransfer) {
    struct Case {
        std::int64_t offset;
        bool transfer;
        int reason;
    };
    const Case cases[] = {
        {0, false, -1},   {59, false, -1}, {-59, false, -1},
        {60, true, CMacFS::kSyncServerNewer}, {-60, true, CMacFS::kSyncLocalNewer},
        {86400, true, CMacFS::kSyncServerNewer},
    };
    for (const auto& c : cases) {
        reason_ = -1;
        EXPECT_EQ(Run(Entry("doc.txt", 10, c.offset), {}), c.transfer) << c.offset;
        EXPECT_EQ(reason_, c.reason) << c.offset;
        EXPECT_EQ(plat::UTCDateTimeToUnix(date_), kLocalTime) << c.offset;
        EXPECT_EQ(size_, 10u) << c.offset;
    }
}

TEST_F(SyncTest, SizeOnlyComparesSizesFromTheFileOrTheClient) {
    CMacFS::SSyncOptions sizeOnly;
    sizeOnly.sizeOnly = true;
    // The dates are an hour apart, which would call for a transfer in the normal mode, but only
    // the equal sizes count here.
    EXPECT_FALSE(Run(Entry("doc.txt", 10, 3600), sizeOnly));
    EXPECT_EQ(size_, 10u);
    EXPECT_TRUE(Run(Entry("doc.txt", 11, 0), sizeOnly));
    EXPECT_EQ(reason_, CMacFS::kSyncSizeDiffers);

    // The client's figure takes the place of the size on disk. A listed 12 now matches although
    // the file has 10 bytes, and a listed 10 no longer does.
    sizeOnly.clientTextSize = [](const plat::FSRef&) { return std::uint64_t{12}; };
    reason_ = -1;
    EXPECT_FALSE(Run(Entry("doc.txt", 12, 0), sizeOnly));
    EXPECT_EQ(size_, 0u);  // the client's size is not reported
    EXPECT_TRUE(Run(Entry("doc.txt", 10, 0), sizeOnly));
    EXPECT_EQ(reason_, CMacFS::kSyncSizeDiffers);
}

TEST_F(SyncTest, MissingLocalItemsAndFoldersAreTransferred) {
    EXPECT_TRUE(Run(Entry("absent.txt", 10, 0), {}));
    EXPECT_EQ(reason_, CMacFS::kSyncNoLocalItem);
    reason_ = -1;
    // A listed name that climbs out of the folder is expected to count as having no local item.
    EXPECT_TRUE(Run(Entry("../doc.txt", 10, 0), {}));
    EXPECT_EQ(reason_, CMacFS::kSyncNoLocalItem);

    reason_ = -1;
    FileInfoClass entry = Entry("doc.txt", 10, 0);
    // Without a local folder there is nothing to compare with: the answer is to transfer, the
    // reason stays untouched and the size becomes 0.
    EXPECT_TRUE(CMacFS::ShouldBeSynchronized(entry, nullptr, {}, reason_, date_, size_));
    EXPECT_EQ(reason_, -1);
    EXPECT_EQ(size_, 0u);
}

// The form that is given the file's stat (a comparison's folder read) answers as the one that
// reads the disk, to the fraction of a second the slack is measured in.
TEST_F(SyncTest, TheFormGivenAStatAnswersAsThePathForm) {
    struct Case {
        std::int64_t offset;      // the listed time against the file's whole second
        long fileNs;              // the file's fraction of a second
        std::uint64_t size;       // the listed size
        bool sizeOnly;
    };
    // The half-second rows sit next to the limit. An offset of 60 against a file at .5 is a
    // difference of 59.5 seconds, where a form that dropped the fraction would see 60 and decide
    // otherwise; -59 against .5 gives -59.5.
    const Case cases[] = {
        {0, 0, 10, false},   {59, 0, 10, false},         {60, 0, 10, false},   {-60, 0, 10, false},
        {60, 500000000, 10, false}, {-59, 500000000, 10, false}, {7200, 0, 11, false},
        {3600, 0, 10, true}, {0, 0, 11, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.offset) + " s, " + std::to_string(c.fileNs) + " ns, size " +
                     std::to_string(c.size) + (c.sizeOnly ? ", by size" : ""));
        struct timespec times[2] = {{kLocalTime, c.fileNs}, {kLocalTime, c.fileNs}};
        ASSERT_EQ(utimensat(AT_FDCWD, P("doc.txt").c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
        const FileInfoClass entry = Entry("doc.txt", c.size, c.offset);
        CMacFS::SSyncOptions options;
        options.sizeOnly = c.sizeOnly;
        reason_ = -1;
        const bool byPath = Run(entry, options);
        // Both forms write to the same members, so the results of the first are put aside before
        // the second runs.
        const int pathReason = reason_;
        const plat::UTCDateTime pathDate = date_;
        const std::uint64_t pathSize = size_;

        struct stat info {};
        ASSERT_EQ(lstat(P("doc.txt").c_str(), &info), 0);
        // The local time is passed as nanoseconds since 1970. 1700000000 seconds become about
        // 1.7e18, which fits a signed 64-bit number, and the LL factor keeps the product in that
        // width.
        const syncrule::SLocalFile file{static_cast<std::uint64_t>(info.st_size),
                                        info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec};
        reason_ = -1;
        EXPECT_EQ(syncrule::ShouldBeSynchronized(entry, &file, c.sizeOnly, reason_, date_, size_), byPath);
        EXPECT_EQ(reason_, pathReason);
        EXPECT_EQ(date_, pathDate);
        EXPECT_EQ(size_, pathSize);
    }
    reason_ = -1;
    // A null file stands for "no local item" and gives the same reason as a missing path does in
    // the other form.
    EXPECT_TRUE(syncrule::ShouldBeSynchronized(Entry("absent.txt", 10, 0), nullptr, false, reason_, date_, size_));
    EXPECT_EQ(reason_, CMacFS::kSyncNoLocalItem);
}

TEST_F(SyncTest, LinksAreFollowedOnlyWhenAsked) {
    ASSERT_EQ(symlink("doc.txt", P("alias").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", P("broken").c_str()), 0);
    CMacFS::SSyncOptions follow;
    follow.sizeOnly = true;
    follow.followLocalLinks = true;
    // Followed, the link is measured as doc.txt with its 10 bytes, so the sizes agree. The broken
    // link has no target to measure and is transferred with kSyncNone.
    EXPECT_FALSE(Run(Entry("alias", 10, 0), follow));
    EXPECT_TRUE(Run(Entry("broken", 10, 0), follow));
    EXPECT_EQ(reason_, CMacFS::kSyncNone);

    CMacFS::SSyncOptions noFollow;
    noFollow.sizeOnly = true;
    EXPECT_TRUE(Run(Entry("alias", 10, 0), noFollow));  // the link's own 7 bytes
    EXPECT_EQ(reason_, CMacFS::kSyncSizeDiffers);
}

// Unless the caller says otherwise, the test follows links as the local-links
// preference says, read when the test runs.
TEST_F(SyncTest, LinksFollowTheLocalLinksPreferenceByDefault) {
    ASSERT_EQ(symlink("doc.txt", P("alias").c_str()), 0);
    for (const bool follow : {true, false}) {
        SCorePrefReaders readers;
        // The unary plus turns each lambda into a function pointer. Without it the two branches
        // would have different closure types and the conditional would not compile.
        readers.localLinks = follow ? +[] { return true; } : +[] { return false; };
        SetCorePrefReaders(readers);
        CMacFS::SSyncOptions options;
        options.sizeOnly = true;
        // With the preference on, the link counts as its 10-byte target and nothing is
        // transferred; with it off, 7 differs from 10 and it is.
        EXPECT_EQ(Run(Entry("alias", 10, 0), options), !follow) << follow;  // the link is 7 bytes itself
    }
    SetCorePrefReaders({});
}

// The volume list shows permission texts exactly when the attributes column is shown.
TEST(MacFSVolumes, PermissionTextsFollowTheShowAttributesPreference) {
    for (const bool shown : {true, false}) {
        SCorePrefReaders readers;
        readers.showAttr = shown ? +[] { return true; } : +[] { return false; };
        // Set in both rounds, so the empty texts of the second round come from the preference
        // alone and not from a missing function.
        readers.permissionText = UpperPerm;
        SetCorePrefReaders(readers);
        CFileInfoList list;
        ASSERT_TRUE(CMacFS::GetAllMountedVolumes(&list));
        FileInfoClass* entry = nullptr;
        int index = 0;
        int rows = 0;
        while (list.Get(entry, index)) {
            ++rows;
            EXPECT_STREQ(entry->permissions.c_str(), shown ? "d-volume" : "") << entry->ref->path;
        }
        struct statvfs vfs;
        if (statvfs("/", &vfs) == 0 && vfs.f_blocks > 0) {
            // Without this the checks in the loop would pass on an empty list too.
            EXPECT_GT(rows, 0);
        }
    }
    SetCorePrefReaders({});
}

TEST_F(SyncTest, AnEntryWithoutADateIsTransferredWithReasonUntouched) {
    FileInfoClass entry("doc.txt", 10, 0, static_cast<const plat::UTCDateTime*>(nullptr),
                        nullptr, nullptr, nullptr);
    // Clears the date explicitly, so the test does not depend on what the constructor stores when
    // it is given none.
    entry.modTime = plat::UTCDateTime{};
    reason_ = -1;
    EXPECT_TRUE(Run(entry, {}));
    EXPECT_EQ(reason_, -1);
}

}  // namespace
