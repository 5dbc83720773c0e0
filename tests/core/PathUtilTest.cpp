// Local and remote path rules.
#include "core/PathUtil.h"

#include <gtest/gtest.h>

#include <string>

using plat::UString;

namespace {

UString U(const char* utf8) { return UString::Lit(utf8); }

struct OneArgCase {
    const char* input;
    const char* expected;
};

// The type is part of the case because it can change the result: "C:\\A" gains a backslash under
// kSrvTypeGuess but stays as it is under kSrvTypeVMS.
struct TypedCase {
    const char* input;
    ESrvTypes type;
    const char* expected;
};

struct JoinCase {
    const char* path;
    const char* component;
    const char* expected;
};

}  // namespace

// Trailing slashes do not count as an empty last component. A path of slashes alone gives "/",
// while an empty path stays empty.
TEST(PathUtilLocal, LastPathComponentIgnoresTrailingSlashes) {
    const OneArgCase cases[] = {
        {"/tmp/scratch.tiff", "scratch.tiff"}, {"/tmp/scratch", "scratch"}, {"/tmp/", "tmp"},
        {"scratch///", "scratch"}, {"/", "/"}, {"//", "/"}, {"", ""}, {"name", "name"},
        {"/ä ö/ü x", "ü x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pathutil::LastPathComponent(U(c.input)).ToUTF8(), c.expected) << c.input;
}

// The slashes in front of the removed component go with it, so "a//b" gives "a". A bare name
// leaves an empty string, but an absolute path stops at "/".
TEST(PathUtilLocal, DeletingLastComponentKeepsRoot) {
    const OneArgCase cases[] = {
        {"/tmp/scratch.tiff", "/tmp"}, {"/tmp/lock/", "/tmp"}, {"/tmp/", "/"}, {"/tmp", "/"},
        {"/", "/"}, {"scratch.tiff", ""}, {"a//b", "a"}, {"//a", "/"}, {"", ""},
        {"a/b/c", "a/b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pathutil::StringByDeletingLastPathComponent(U(c.input)).ToUTF8(), c.expected)
            << c.input;
}

// Slashes are tidied inside both arguments, not just where they meet: "a//b/" and "/c/" give
// "a/b/c". An empty path adds no slash, so the result stays relative.
TEST(PathUtilLocal, AppendingCollapsesSlashes) {
    const JoinCase cases[] = {
        {"/tmp", "scratch.tiff", "/tmp/scratch.tiff"}, {"/tmp/", "scratch.tiff", "/tmp/scratch.tiff"},
        {"/", "scratch.tiff", "/scratch.tiff"},        {"", "scratch.tiff", "scratch.tiff"},
        {"/tmp", "", "/tmp"},                          {"a//b/", "/c/", "a/b/c"},
        {"", "", ""},                                  {"/", "", "/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pathutil::StringByAppendingPathComponent(U(c.path), U(c.component)).ToUTF8(),
                  c.expected)
            << c.path << " + " << c.component;
}

// Eight bytes hold seven characters and the terminating zero: "/tmp/ab" just fits, "/tmp/abc" is
// one too long.
TEST(PathUtilLocal, PathToUnixRefusesTooSmallBuffer) {
    char buffer[8];
    EXPECT_TRUE(pathutil::NSPathToUnix(U("/tmp/a"), buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "/tmp/a");
    EXPECT_TRUE(pathutil::NSPathToUnix(U("/tmp/ab"), buffer, sizeof buffer));
    EXPECT_FALSE(pathutil::NSPathToUnix(U("/tmp/abc"), buffer, sizeof buffer));
    // A refusal also empties the buffer, so a caller that ignores the result finds neither a cut
    // path nor the one from the call before.
    EXPECT_STREQ(buffer, "");
    EXPECT_FALSE(pathutil::NSPathToUnix(U("/"), nullptr, 4));
}

// A slash outweighs a backslash, so "a/b\\c" is Unix. Both brackets are needed for VMS but their
// order is not looked at: "]x[" counts, "[USER" does not.
TEST(PathUtilRemote, GuessPathType) {
    const struct {
        const char* path;
        ESrvTypes type;
    } cases[] = {
        {"C:\\DATA", kSrvTypeDOS}, {"[USER.WORK]", kSrvTypeVMS}, {"readme.txt", kSrvTypeGuess},
        {"/home", kSrvTypeUnix},   {"a/b\\c", kSrvTypeUnix},     {"[USER", kSrvTypeGuess},
        {"]x[", kSrvTypeVMS},      {"", kSrvTypeGuess},
    };
    for (const auto& c : cases) EXPECT_EQ(pathutil::GuessPathType(U(c.path)), c.type) << c.path;
}

// Under kSrvTypeGuess the path's own form picks the ending: a backslash for "C:\\A", nothing for
// "[A.B]", a slash for a plain name. An empty path stays empty, since a slash would turn it into
// the root.
TEST(PathUtilRemote, AddingFinishedSlash) {
    const TypedCase cases[] = {
        {"/a", kSrvTypeGuess, "/a/"},     {"/a/", kSrvTypeGuess, "/a/"},
        {"C:\\A", kSrvTypeGuess, "C:\\A\\"}, {"[A.B]", kSrvTypeGuess, "[A.B]"},
        {"name", kSrvTypeGuess, "name/"}, {"", kSrvTypeGuess, ""},
        {"C:\\A", kSrvTypeVMS, "C:\\A"},  {"x", kSrvTypeDOS, "x\\"},
        {"x", kSrvTypeUnix, "x/"},        {"x", kSrvTypeOther, "x/"},
        {"", kSrvTypeUnix, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pathutil::StringByAddingFinishedSlash(U(c.input), c.type).ToUTF8(), c.expected)
            << c.input << " type " << c.type;
    // Without a type the function behaves as with kSrvTypeGuess.
    EXPECT_EQ(pathutil::StringByAddingFinishedSlash(U("C:\\A")).ToUTF8(), "C:\\A\\");
    EXPECT_EQ(pathutil::StringByAddingFinishedSlash(U("")).ToUTF8(), "");
}

// For VMS the brackets decide, not the type alone: "[A.B]" takes the component inside them after a
// dot, while "VMSNAME" and "/a" have none and get a slash. A separator already at the end is not
// doubled.
TEST(PathUtilRemote, AppendingRemoteComponentByType) {
    const struct {
        const char* path;
        const char* component;
        ESrvTypes type;
        const char* expected;
    } cases[] = {
        {"C:\\A", "B", kSrvTypeDOS, "C:\\A\\B"},
        {"C:\\A\\", "B", kSrvTypeDOS, "C:\\A\\B"},
        {"[A.B]", "C", kSrvTypeVMS, "[A.B.C]"},
        {"DISK:[A]", "C", kSrvTypeGuess, "DISK:[A.C]"},
        {"VMSNAME", "C", kSrvTypeVMS, "VMSNAME/C"},
        {"/usr//lib", "x", kSrvTypeUnix, "/usr/lib/x"},
        {"/a", "b", kSrvTypeVMS, "/a/b"},  // a VMS server in Unix mode
        {"/a", "b", kSrvTypeOther, "/a/b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            pathutil::StringByAppendingRemotePathComponent(U(c.path), U(c.component), c.type).ToUTF8(),
            c.expected)
            << c.path << " + " << c.component;
}

// A bool as third argument picks a different overload from the server type above. True puts the
// name behind the bracket as a file, false puts it inside as a folder.
TEST(PathUtilRemote, AppendingVMSFileOrFolder) {
    EXPECT_EQ(pathutil::StringByAppendingRemotePathComponent(U("[A]"), U("F.TXT"), true).ToUTF8(),
              "[A]F.TXT");
    EXPECT_EQ(pathutil::StringByAppendingRemotePathComponent(U("[A]"), U("B"), false).ToUTF8(),
              "[A.B]");
}

// A path that is only a root or a single top folder comes back whole, as "C:\\" and "[A]" do. The
// ";1" of a VMS file stays part of its name.
TEST(PathUtilRemote, LastRemotePathComponent) {
    const TypedCase cases[] = {
        {"C:\\", kSrvTypeDOS, "C:\\"},
        {"C:\\DIR\\", kSrvTypeDOS, "DIR"},
        {"C:\\DIR\\FILE.TXT", kSrvTypeDOS, "FILE.TXT"},
        {"C:", kSrvTypeDOS, "C:"},
        {"NAME", kSrvTypeDOS, "NAME"},
        {"[A.B.C]", kSrvTypeVMS, "C"},
        {"[A.B]FILE.TXT;1", kSrvTypeVMS, "FILE.TXT;1"},
        {"[A]", kSrvTypeVMS, "[A]"},
        {"/a/b/", kSrvTypeUnix, "b"},
        {"/a/b", kSrvTypeVMS, "b"},
        {"/a/b", kSrvTypeGuess, "b"},
        {"C:\\X\\Y", kSrvTypeGuess, "Y"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pathutil::LastRemotePathComponent(U(c.input), c.type).ToUTF8(), c.expected)
            << c.input << " type " << c.type;
    EXPECT_EQ(AppHelpLastRemotePathComponent(U("[A.B.C]"), kSrvTypeVMS).ToUTF8(), "C");
}

// Going up ends at the root, which returns itself. The root keeps its backslash, so "C:\\DIR"
// gives "C:\\", but "C:\\A\\B\\" gives "C:\\A" without one. For a VMS file the parent is its
// bracketed folder.
TEST(PathUtilRemote, SuperRemotePathComponent) {
    const TypedCase cases[] = {
        {"/", kSrvTypeUnix, "/"},
        {"/a", kSrvTypeUnix, "/"},
        {"/a/b", kSrvTypeUnix, "/a"},
        {"/a/b/", kSrvTypeUnix, "/a"},
        {"a", kSrvTypeUnix, "a"},
        {"C:\\", kSrvTypeDOS, "C:\\"},
        {"C:\\DIR", kSrvTypeDOS, "C:\\"},
        {"C:\\A\\B\\", kSrvTypeDOS, "C:\\A"},
        {"[A.B.C]", kSrvTypeVMS, "[A.B]"},
        {"[A]FILE", kSrvTypeVMS, "[A]"},
        {"[A]", kSrvTypeVMS, "[A]"},
        {"[A.B]", kSrvTypeGuess, "[A]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pathutil::SuperRemotePathComponent(U(c.input), c.type).ToUTF8(), c.expected)
            << c.input << " type " << c.type;
}

// A VMS path is absolute when it ends with its bracketed folder and no dot follows the opening
// bracket; a file name behind it makes it relative here. A slash path is absolute even under VMS.
// For DOS, "C:/" and a lone backslash do not count.
TEST(PathUtilRemote, IsAbsolutePath) {
    const struct {
        const char* path;
        ESrvTypes type;
        bool absolute;
    } cases[] = {
        {"[.SUB]", kSrvTypeVMS, false}, {"DISK:[USER]", kSrvTypeVMS, true},
        {"[USER]", kSrvTypeVMS, true},  {"[USER]F.TXT", kSrvTypeVMS, false},
        {"USER]", kSrvTypeVMS, false},  {"/x", kSrvTypeVMS, true},
        {"C:\\", kSrvTypeDOS, true},    {"C:/", kSrvTypeDOS, false},
        {"\\x", kSrvTypeDOS, true},     {"\\", kSrvTypeDOS, false},
        {"x\\y", kSrvTypeDOS, false},   {"/a", kSrvTypeUnix, true},
        {"a/b", kSrvTypeUnix, false},   {"/a", kSrvTypeOther, true},
        {"readme", kSrvTypeGuess, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pathutil::IsAbsolutePath(U(c.path), c.type), c.absolute)
            << c.path << " type " << c.type;
}

// A relative path gains a leading slash, yet "/" itself gives an empty string. Each UTF-8 byte is
// escaped by itself, so "ü" becomes "%C3%BC"; the colon and the at sign stay.
TEST(PathUtilRemote, PathWithPercents) {
    const OneArgCase cases[] = {
        {"/a b", "/a%20b"},       {"a b", "/a%20b"},       {"/dir/", "/dir/"},
        {"/dir//", "/dir/"},      {"/x#1?y%", "/x%231%3Fy%25"}, {"/ü", "/%C3%BC"},
        {"/", ""},                {"", ""},                {"/a:b@c", "/a:b@c"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pathutil::PathWithPercents(U(c.input)).ToUTF8(), c.expected) << c.input;
}
