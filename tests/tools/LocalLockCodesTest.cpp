// The lock flag is the owner's write bit, given back on unlock with every
// other bit kept; the codes are stored as four bytes each and read back; a
// link, a missing item or an empty code is refused, never followed.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tools/LocalLockCodes.h"

namespace {

namespace fs = std::filesystem;

// Tests the lock flag and the stored codes on real files, each test in a fresh temporary folder
// that goes away with the object. Modes are set with chmod and read back with lstat, so the effect
// of SetLocked is checked without relying on IsLocked.
class Folder {
public:
    Folder() {
        std::string path = (fs::temp_directory_path() / "ostrel-lockcodes-XXXXXX").string();
        // mkdtemp writes the final name over the X's, which is why it gets the string's own
        // buffer.
        if (mkdtemp(path.data())) fPath = path;
    }
    ~Folder() {
        std::error_code ignored;  // a leftover temporary folder harms no test
        fs::remove_all(fPath, ignored);
    }
    std::string File(const std::string& name, mode_t mode) const {
        const std::string path = fPath + "/" + name;
        std::ofstream(path) << "x";
        // Creating a file is subject to the umask; the separate chmod gives exactly the mode asked
        // for.
        chmod(path.c_str(), mode);
        return path;
    }
    std::string Path(const std::string& name) const { return fPath + "/" + name; }

private:
    std::string fPath;
};

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    // lstat looks at the item itself and not at what a link names. The mask keeps the set-user-ID,
    // set-group-ID and sticky bits next to the nine permission bits.
    lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

}  // namespace

TEST(LocalLockCodes, LockingTakesOnlyTheOwnersWriteBitAndUnlockingGivesItBack) {
    Folder folder;
    struct SCase {
        mode_t start;
        mode_t locked;
    };
    // 04750 becomes 04550, so the set-user-ID bit survives, and 0666 keeps the write bits of group
    // and others.
    const SCase cases[] = {{0644, 0444}, {0755, 0555}, {0666, 0466}, {0444, 0444}, {04750, 04550}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.start);
        const std::string path = folder.File("item", c.start);
        ASSERT_EQ(ModeOf(path), c.start);
        EXPECT_EQ(lockcodes::IsLocked(path), std::optional<bool>((c.start & S_IWUSR) == 0));
        EXPECT_TRUE(lockcodes::SetLocked(path, true));
        EXPECT_EQ(ModeOf(path), c.locked);
        EXPECT_EQ(lockcodes::IsLocked(path), std::optional<bool>(true));
        EXPECT_TRUE(lockcodes::SetLocked(path, false));
        // Unlocking always gives the owner's write bit: an item that began at 0444 ends at 0644,
        // not where it started.
        EXPECT_EQ(ModeOf(path), c.locked | S_IWUSR);
        EXPECT_EQ(lockcodes::IsLocked(path), std::optional<bool>(false));
        fs::remove(path);
    }
}

TEST(LocalLockCodes, ALinkOrAMissingItemIsRefusedAndWhatALinkNamesIsLeftAlone) {
    Folder folder;
    const std::string target = folder.File("target", 0644);
    ASSERT_EQ(symlink(target.c_str(), folder.Path("link").c_str()), 0);
    for (const std::string& path : {folder.Path("link"), folder.Path("missing"), std::string()}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(lockcodes::IsLocked(path).has_value());
        EXPECT_FALSE(lockcodes::SetLocked(path, true));
        EXPECT_FALSE(lockcodes::WriteCodes(path, "ABCD", "TEXT"));
    }
    // Mode and codes of the target are as before, so none of the calls above went through the
    // link.
    EXPECT_EQ(ModeOf(target), mode_t(0644));
    EXPECT_TRUE(lockcodes::ReadCodes(target).creator.empty());
}

TEST(LocalLockCodes, CodesAreStoredAsFourBytesAndReadBack) {
    Folder folder;
    struct SCase {
        const char* creator;
        const char* type;
        bool taken;
        const char* storedCreator;
        const char* storedType;
    };
    // Short codes are filled up with blanks ("t" becomes "t" and three blanks) and long ones are
    // cut after four bytes. If either code is empty, neither is stored.
    const SCase cases[] = {
        {"ABCD", "TEXT", true, "ABCD", "TEXT"},
        {"ab", "t", true, "ab  ", "t   "},
        {"TOOLONG", "TEXTS", true, "TOOL", "TEXT"},
        {"", "TEXT", false, "", ""},
        {"ABCD", "", false, "", ""},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.creator) + "/" + c.type);
        const std::string path = folder.File("coded", 0644);
        EXPECT_EQ(lockcodes::WriteCodes(path, c.creator, c.type), c.taken);
        const lockcodes::SCodes codes = lockcodes::ReadCodes(path);
        EXPECT_EQ(codes.creator, c.storedCreator);
        EXPECT_EQ(codes.type, c.storedType);
        // The next case uses the same name and must not find codes left over from this one.
        fs::remove(path);
    }
}
