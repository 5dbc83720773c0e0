// Multistatus documents as servers write them, read into listing entries.
#include "protocols/webdav/DavMultistatus.h"

#include <gtest/gtest.h>

#include "protocols/webdav/DavPaths.h"

namespace {

// One response in the namespace prefix `p` ("" for a default namespace).
std::string Response(const std::string& p, const std::string& href, const std::string& props,
                     const std::string& status = "HTTP/1.1 200 OK") {
    return "<" + p + "response><" + p + "href>" + href + "</" + p + "href><" + p + "propstat><" + p + "prop>" +
           props + "</" + p + "prop><" + p + "status>" + status + "</" + p + "status></" + p + "propstat></" + p +
           "response>";
}

std::string Document(const std::string& p, const std::string& responses) {
    const std::string declaration = p.empty() ? " xmlns=\"DAV:\"" : " xmlns:" + p.substr(0, p.size() - 1) + "=\"DAV:\"";
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><" + p + "multistatus" + declaration + ">" + responses + "</" +
           p + "multistatus>";
}

struct SCase {
    const char* what;
    std::string prefix;
    std::string href;
    std::string props;
    std::string status;
    // Expected:
    std::string name;
    bool folder;
    bool hasSize;
    std::uint64_t size;
    std::optional<std::int64_t> modified;
};

TEST(DavMultistatus, EntriesReadTheSameWhateverTheServerWrites) {
    const std::string folder = "<D:resourcetype><D:collection/></D:resourcetype>";
    const SCase cases[] = {
        {"a file", "D:", "/dav/a.txt", "<D:getcontentlength>12</D:getcontentlength>", "HTTP/1.1 200 OK", "a.txt",
         false, true, 12, std::nullopt},
        {"a folder", "D:", "/dav/sub/", folder, "HTTP/1.1 200 OK", "sub", true, false, 0, std::nullopt},
        {"lower-case prefix", "d:", "/dav/x", "<d:getcontentlength>1</d:getcontentlength>", "HTTP/1.1 200 OK", "x",
         false, true, 1, std::nullopt},
        {"default namespace", "", "/dav/y", "<resourcetype><collection/></resourcetype>", "HTTP/1.1 200 OK", "y", true,
         false, 0, std::nullopt},
        {"beyond 4 GiB", "D:", "/dav/big", "<D:getcontentlength>6442450944</D:getcontentlength>", "HTTP/1.1 200 OK",
         "big", false, true, 6442450944ull, std::nullopt},
        {"a whole URL as href, escaped once", "D:", "http://127.0.0.1:8080/dav/a%20b%2541", "", "HTTP/1.1 200 OK",
         "a b%41", false, false, 0, std::nullopt},
        {"the date of HTTP", "D:", "/dav/d", "<D:getlastmodified>Sun, 06 Nov 1994 08:49:37 GMT</D:getlastmodified>",
         "HTTP/1.1 200 OK", "d", false, false, 0, 784111777},
        {"the older date", "D:", "/dav/e", "<D:getlastmodified>Sunday, 06-Nov-94 08:49:37 GMT</D:getlastmodified>",
         "HTTP/1.1 200 OK", "e", false, false, 0, 784111777},
        {"a refused propstat counts for nothing", "D:", "/dav/f/", folder, "HTTP/1.1 404 Not Found", "f", false, false,
         0, std::nullopt},
        {"a negative length is no size", "D:", "/dav/g", "<D:getcontentlength>-5</D:getcontentlength>",
         "HTTP/1.1 200 OK", "g", false, false, 0, std::nullopt},
    };
    for (const SCase& c : cases) {
        std::vector<dav::SEntry> entries;
        ASSERT_TRUE(dav::ParseMultistatus(Document(c.prefix, Response(c.prefix, c.href, c.props, c.status)), &entries))
            << c.what;
        ASSERT_EQ(entries.size(), 1u) << c.what;
        const dav::SEntry& e = entries[0];
        EXPECT_EQ(e.name, c.name) << c.what;
        EXPECT_EQ(e.folder, c.folder) << c.what;
        EXPECT_EQ(e.hasSize, c.hasSize) << c.what;
        EXPECT_EQ(e.size, c.size) << c.what;
        EXPECT_EQ(e.modified, c.modified) << c.what;
    }
}

TEST(DavMultistatus, NamesThatCannotBeOneItemAreRecognisedAsSuch) {
    // Escaped separators and NUL stay in the name, where the listing refuses them.
    const struct {
        const char* href;
        bool usable;
    } cases[] = {
        {"/dav/ok.txt", true},  {"/dav/a%2Fb", false}, {"/dav/nul%00x", false},
        {"/dav/.", false},      {"/dav/..", false},    {"/dav/%2E%2E", false},
        {"/dav/..%2F..%2Fetc", false},
    };
    for (const auto& c : cases) {
        std::vector<dav::SEntry> entries;
        ASSERT_TRUE(dav::ParseMultistatus(Document("D:", Response("D:", c.href, "")), &entries)) << c.href;
        ASSERT_EQ(entries.size(), 1u) << c.href;
        EXPECT_EQ(dav::IsUsableName(entries[0].name), c.usable) << c.href << " gave \"" << entries[0].name << "\"";
    }
}

TEST(DavMultistatus, TheListedFolderIsFoundAmongItsEntries) {
    const std::string text = Document("D:", Response("D:", "/dav/sub/a", "") + Response("D:", "/dav/sub/", "") +
                                                Response("D:", "/dav/sub/b", ""));
    std::vector<dav::SEntry> entries;
    ASSERT_TRUE(dav::ParseMultistatus(text, &entries));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(dav::SelfEntry(entries, "/dav/sub/"), 1);
}

TEST(DavMultistatus, TextThatIsNoMultistatusIsRefused) {
    std::vector<dav::SEntry> entries;
    for (const char* text : {"", "<html><body>Not Found</body></html>", "<D:multistatus xmlns:D=\"DAV:\">",
                             "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><x>&e;</x>"})
        EXPECT_FALSE(dav::ParseMultistatus(text, &entries)) << text;
}

}  // namespace
