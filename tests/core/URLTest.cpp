#include "core/URL.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/MacFS.h"
#include "support/URLFolderCases.h"

namespace {

struct URLCase {
    const char* url;
    bool secureIn;
    bool result;
    const char* host;
    bool secureOut;
    const char* user;
    const char* password;
    const char* path;
    const char* port;
};

const URLCase kURLCases[] = {
    {"ftp.example.com", false, true, "ftp.example.com", false, "", "", "", ""},
    {"host", true, true, "host", true, "", "", "", ""},
    {"ftp://user:pass@host:2121/dir/file.txt", false, true, "host", false, "user", "pass",
     "dir/file.txt", "2121"},
    {"sftp://host/x", false, true, "host", true, "", "", "x", ""},
    {"ftp://host/x", true, true, "host", false, "", "", "x", ""},
    {"FTP://Host/", true, true, "Host", false, "", "", "", ""},
    // Escapes: user and password decoded, the path kept as it is.
    {"ftp://us%40er:p%3Ass@host/a%20b", false, true, "host", false, "us@er", "p:ss", "a%20b", ""},
    // The user part ends at the last "@"; the password runs from the first ":".
    {"ftp://user:p@ss@host/", false, true, "host", false, "user", "p@ss", "", ""},
    {"ftp://user:pa:ss@host", false, true, "host", false, "user", "pa:ss", "", ""},
    {"ftp://user@host/a@b", false, true, "host", false, "user", "", "a@b", ""},
    {"ftp://host/a@b", false, true, "host", false, "", "", "a@b", ""},
    {"ftp://host:021/", false, true, "host", false, "", "", "", "21"},
    {"ftp://host:/p", false, true, "host", false, "", "", "p", ""},
    {"ftp://host/dir/f?x=1#frag", false, true, "host", false, "", "", "dir/f", ""},
    {"ftp://[::1]:2121/p", false, true, "::1", false, "", "", "p", "2121"},
    {"ftp://[::1]/p", false, true, "::1", false, "", "", "p", ""},
    // No host, or no port that fits: not splittable.
    {"ftp://host:99999/", false, false, "ftp://host:99999/", false, "", "", "", ""},
    {"ftp:///path", false, false, "ftp:///path", false, "", "", "", ""},
    {"ftp://user@", false, false, "ftp://user@", false, "", "", "", ""},
    // Not a URL (blanks and the like): the lenient reading.
    {"ftp://us er:p w@my host:21/a b%41/c", false, true, "my host", false, "us er", "p w",
     "a bA/c", "21"},
    {"ftp://u:p%41 x@h/", false, true, "h", false, "u", "p%41 x", "", ""},
    {"sftp://u ser@host/p", false, true, "host", true, "u ser", "", "p", ""},
    {"ftp://host/a b@c", false, true, "host", false, "", "", "a b@c", ""},
    {"ftp://host/a b:c", false, true, "host", false, "", "", "a b:c", ""},
    {"ftp://host:abc/x", false, true, "host", false, "", "", "x", "abc"},
    {"ftp://[vms]host/[a.b]f", false, true, "[vms]host", false, "", "", "[a.b]f", ""},
};

TEST(URLTest, SplitsIntoParts) {
    for (const URLCase& c : kURLCases) {
        SCOPED_TRACE(c.url);
        XString host, user, password, path, port;
        bool secure = c.secureIn;
        EXPECT_EQ(DecomposeURL(c.url, &host, secure, &user, &password, &path, &port), c.result);
        EXPECT_EQ(host.str(), c.host);
        EXPECT_EQ(secure, c.secureOut);
        EXPECT_EQ(user.str(), c.user);
        EXPECT_EQ(password.str(), c.password);
        EXPECT_EQ(path.str(), c.path);
        EXPECT_EQ(port.str(), c.port);
    }
}

TEST(URLTest, NullUrlFailsAndNullOutputsAreSkipped) {
    bool secure = false;
    XString host("kept");
    EXPECT_FALSE(DecomposeURL(nullptr, &host, secure, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(host.str(), "kept");
    EXPECT_TRUE(DecomposeURL("ftp://u:p@h:1/x", nullptr, secure, nullptr, nullptr, nullptr, nullptr));
}

TEST(URLTest, VeryLongPartsAreKeptWhole) {
    const std::size_t kLong = 100000;
    const std::string user(kLong, 'u'), password(kLong, 'p'), host(kLong, 'h'), path(kLong, 'f');
    for (const char* between : {"", " "}) {  // a valid URL, then the lenient reading
        std::string url = "ftp://" + user + ":" + password + "@" + host + "/" + between + path;
        XString h, u, pw, p, port;
        bool secure = false;
        ASSERT_TRUE(DecomposeURL(url.c_str(), &h, secure, &u, &pw, &p, &port));
        EXPECT_EQ(u.str(), user);
        EXPECT_EQ(pw.str(), password);
        EXPECT_EQ(h.str(), host);
        EXPECT_EQ(p.str(), std::string(between) + path);
        EXPECT_EQ(port.str(), "");
    }
}

TEST(URLTest, MalformedInputsNeverFailUnsafely) {
    const char* inputs[] = {"", "f", "ftp:/", "ftp://", "ftp://@", "ftp://:", "ftp://[", "ftp://[::1",
                            "ftp://]", "ftp://%", "ftp://%zz@h", "ftp://h/%", "ftp://h:%41/",
                            "sftp://", "ftp://@@@:::///", "ftp://[::1]x/", "ftp://a[b]c/"};
    for (const char* input : inputs) {
        SCOPED_TRACE(input);
        XString host, user, password, path, port;
        bool secure = false;
        DecomposeURL(input, &host, secure, &user, &password, &path, &port);  // result varies
        EXPECT_LE(host.Length(), std::string(input).size() + 7);
    }
    // Random bytes of random lengths, under the sanitizers a check for overruns.
    std::mt19937 random(1234);
    for (int round = 0; round < 2000; ++round) {
        std::string text(random() % 600, '\0');
        for (char& c : text) c = static_cast<char>(1 + random() % 255);
        if (round % 2 == 0) text = "ftp://" + text;
        XString host, user, password, path, port;
        bool secure = round % 3 == 0;
        DecomposeURL(text.c_str(), &host, secure, &user, &password, &path, &port);
        EXPECT_LE(user.Length() + password.Length() + host.Length(), text.size() + 7);
    }
}

}  // namespace

namespace {

// The folder part of every server URL: from the server's top, or the log-in folder.
TEST(URLTest, TheStartFolderIsThePathFromTheServersTop) {
    for (const testsupport::SURLFolderCase& c : testsupport::kURLFolderCases) {
        // The splitter reads "ftp://" and "sftp://"; the callers split the other schemes as "ftp://".
        const std::string url = c.url;
        const std::string splittable = "ftp://" + url.substr(url.find("://") + 3);
        XString host, user, password, path, port;
        bool secure = false;
        ASSERT_TRUE(DecomposeURL(splittable.c_str(), &host, secure, &user, &password, &path, &port)) << c.url;
        XString decoded;
        CMacFS::ConvertPercent(path.c_str(), decoded);
        EXPECT_EQ(URLStartFolder(c.url, decoded.str()), c.folder) << c.url;
    }
    EXPECT_EQ(URLStartFolder("sftp://host///x", "//x"), "/x");
    EXPECT_EQ(URLStartFolder("not a url", ""), "");
}

}  // namespace
