// Multistatus documents as servers write them, read into listing entries.
#include "protocols/webdav/DavMultistatus.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "core/LocalName.h"
#include "protocols/webdav/DavPaths.h"
#include "support/Locale.h"

namespace {

// One response in the namespace prefix `p` ("" for a default namespace).
std::string Response(const std::string& p, const std::string& href, const std::string& props,
                     const std::string& status = "HTTP/1.1 200 OK") {
    // The prefix includes its colon, as in "D:". The href and properties go in unescaped, which
    // lets a case supply entities, CDATA or broken XML. The caller must write the properties with
    // the same prefix.
    return "<" + p + "response><" + p + "href>" + href + "</" + p + "href><" + p + "propstat><" + p + "prop>" +
           props + "</" + p + "prop><" + p + "status>" + status + "</" + p + "status></" + p + "propstat></" + p +
           "response>";
}

std::string Document(const std::string& p, const std::string& responses) {
    // The colon is cut off for the declaration, so "D:" declares the name D. An empty prefix has
    // no last character to cut and declares the default namespace instead.
    const std::string declaration = p.empty() ? " xmlns=\"DAV:\"" : " xmlns:" + p.substr(0, p.size() - 1) + "=\"DAV:\"";
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><" + p + "multistatus" + declaration + ">" + responses + "</" +
           p + "multistatus>";
}

// All expected fields are compared in every case, so size must be 0 wherever hasSize is false.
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
    // Fits only cases with the prefix "D:"; the one with a default namespace spells out its own.
    const std::string folder = "<D:resourcetype><D:collection/></D:resourcetype>";
    // Some values need working out. 6442450944 is 6 * 1024^3 and does not fit in 32 bits. In
    // "a%20b%2541" one round of unescaping gives "a b%41", where a second would wrongly make it "a
    // bA". The references &#x41; and &#66; are A and B. Both date forms name the same second,
    // 784111777 after the start of 1970. The 404 case shows that the slash at the end of the href
    // alone does not make a folder: only a collection in an accepted propstat does.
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
        {"the entities of XML itself and character references", "D:", "/dav/a&amp;b&#x41;&#66;&lt;", "",
         "HTTP/1.1 200 OK", "a&bAB<", false, false, 0, std::nullopt},
        {"text in CDATA", "D:", "<![CDATA[/dav/c&d]]>", "<D:getcontentlength><![CDATA[9]]></D:getcontentlength>",
         "HTTP/1.1 200 OK", "c&d", false, true, 9, std::nullopt},
    };
    for (const SCase& c : cases) {
        std::vector<dav::SEntry> entries;
        ASSERT_TRUE(dav::ParseMultistatus(Document(c.prefix, Response(c.prefix, c.href, c.props, c.status)), &entries))
            << c.what;
        // Must stop the test on failure, since the next line reads entries[0].
        ASSERT_EQ(entries.size(), 1u) << c.what;
        const dav::SEntry& e = entries[0];
        EXPECT_EQ(e.name, c.name) << c.what;
        EXPECT_EQ(e.folder, c.folder) << c.what;
        EXPECT_EQ(e.hasSize, c.hasSize) << c.what;
        EXPECT_EQ(e.size, c.size) << c.what;
        EXPECT_EQ(e.modified, c.modified) << c.what;
    }
}

// Parsing succeeds for each href here and yields one entry. It is IsUsableRemoteName that tells
// the names apart, so code that takes entries from the parser has to ask it before using a name as
// a file.
TEST(DavMultistatus, NamesThatCannotBeOneItemAreRecognisedAsSuch) {
    // Escaped separators and NUL stay in the name, where the listing refuses them.
    const struct {
        const char* href;
        // The name is cut out at the literal slashes and unescaped afterwards:
        // "/dav/..%2F..%2Fetc" gives "../../etc", not "etc". An escaped CR, LF or NUL makes a name
        // unusable, while a tab does not.
        bool usable;
    } cases[] = {
        {"/dav/ok.txt", true},  {"/dav/a%2Fb", false}, {"/dav/nul%00x", false},
        {"/dav/.", false},      {"/dav/..", false},    {"/dav/%2E%2E", false},
        {"/dav/..%2F..%2Fetc", false}, {"/dav/cr%0Dx", false},  {"/dav/lf%0Ax", false},
        {"/dav/tab%09x", true},
    };
    for (const auto& c : cases) {
        std::vector<dav::SEntry> entries;
        ASSERT_TRUE(dav::ParseMultistatus(Document("D:", Response("D:", c.href, "")), &entries)) << c.href;
        ASSERT_EQ(entries.size(), 1u) << c.href;
        EXPECT_EQ(IsUsableRemoteName(entries[0].name), c.usable) << c.href << " gave \"" << entries[0].name << "\"";
    }
}

TEST(DavMultistatus, TheListedFolderIsFoundAmongItsEntries) {
    // The folder's own response stands between two items, so a SelfEntry that just took the first
    // entry would fail.
    const std::string text = Document("D:", Response("D:", "/dav/sub/a", "") + Response("D:", "/dav/sub/", "") +
                                                Response("D:", "/dav/sub/b", ""));
    std::vector<dav::SEntry> entries;
    ASSERT_TRUE(dav::ParseMultistatus(text, &entries));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(dav::SelfEntry(entries, "/dav/sub/"), 1);
}

TEST(DavMultistatus, TextThatIsNoMultistatusIsRefused) {
    std::vector<dav::SEntry> entries;
    // The third text is well-formed as far as it goes but never closes its root element, as when a
    // reply is cut off. It has to be refused too, or a part of a listing would pass for the whole.
    for (const char* text : {"", "<html><body>Not Found</body></html>", "<D:multistatus xmlns:D=\"DAV:\">",
                             "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><x>&e;</x>"})
        EXPECT_FALSE(dav::ParseMultistatus(text, &entries)) << text;
}

// A document without its XML declaration, for a document type to go before it.
std::string WithoutDeclaration(const std::string& document) { return document.substr(document.find("?>") + 2); }

// A few hundred bytes that would grow to gigabytes were the entities expanded.
std::string EntityBlowUp() {
    // The innermost entity is 100 bytes long, and each of the nine levels from b to j repeats the
    // one before ten times. Expanding j would thus give 100 * 10^9 bytes, about 100 gigabytes.
    std::string text = "<?xml version=\"1.0\"?><!DOCTYPE D:multistatus [<!ENTITY a \"" + std::string(100, 'a') + "\">";
    std::string previous = "a";
    for (char level = 'b'; level <= 'j'; ++level) {
        text += "<!ENTITY " + std::string(1, level) + " \"";
        for (int i = 0; i < 10; ++i) text += "&" + previous + ";";
        text += "\">";
        previous = std::string(1, level);
    }
    // The document type goes before the root element, and an XML declaration may stand only at the
    // very start, so the one from Document is cut off. The href then uses the outermost entity.
    return text + "]>" + WithoutDeclaration(Document("D:", Response("D:", "/dav/&j;", "")));
}

TEST(DavMultistatus, DocumentTypesAndOverlongTextsAreRefusedWithTheirReason) {
    // The reason is matched as a part of the refusal text, so the wording around it may change. An
    // undeclared entity comes without a document type and so fails as "no multistatus". The
    // overlong href is kMaxTextBytes plus the five characters of "/dav/", just beyond the limit.
    const struct {
        const char* what;
        std::string text;
        std::string reason;
    } cases[] = {
        {"entities used many times", EntityBlowUp(), "document type"},
        {"an external subset", "<?xml version=\"1.0\"?><!DOCTYPE D:multistatus SYSTEM \"http://127.0.0.1:1/x.dtd\">" +
             WithoutDeclaration(Document("D:", Response("D:", "/dav/a", ""))), "document type"},
        {"an entity read from a file",
         "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><x>&e;</x>", "document type"},
        {"an undeclared entity", Document("D:", Response("D:", "/dav/&e;", "")), "no multistatus"},
        {"an overlong href", Document("D:", Response("D:", "/dav/" + std::string(dav::kMaxTextBytes, 'h'), "")),
         "longer than"},
    };
    for (const auto& c : cases) {
        std::vector<dav::SEntry> entries;
        std::string refusal;
        EXPECT_FALSE(dav::ParseMultistatus(c.text, &entries, &refusal)) << c.what;
        EXPECT_NE(refusal.find(c.reason), std::string::npos) << c.what << ": " << refusal;
        // A refusal must leave no entries behind that a caller could take for a short listing.
        EXPECT_TRUE(entries.empty()) << c.what;
    }
    // Text outside the elements a listing reads is not held, whatever its length.
    std::vector<dav::SEntry> entries;
    const std::string props = "<D:displayname>" + std::string(4 * dav::kMaxTextBytes, 'n') + "</D:displayname>";
    EXPECT_TRUE(dav::ParseMultistatus(Document("D:", Response("D:", "/dav/a", props)), &entries));
    EXPECT_EQ(entries.size(), 1u);
}

TEST(DavMultistatus, ADocumentGivenInPiecesReadsAsTheWhole) {
    const std::string text =
        Document("D:", Response("D:", "/dav/a%20b", "<D:getcontentlength>7</D:getcontentlength>") +
                           Response("D:", "/dav/c/", "<D:resourcetype><D:collection/></D:resourcetype>"));
    std::vector<dav::SEntry> entries;
    // The reader hands over each entry through this function. Returning true asks for more, and
    // false ends the reading.
    dav::CMultistatusReader reader([&entries](dav::SEntry&& e) {
        entries.push_back(std::move(e));
        return true;
    });
    // One byte at a time puts a break inside every tag, escape and number. The view points at the
    // loop variable and is good for that one call, so the reader has to keep for itself whatever
    // it needs later.
    for (char c : text) ASSERT_TRUE(reader.Feed(std::string_view(&c, 1)));
    // Feed cannot know that no more text follows. Only Finish can tell a complete document from
    // one that was cut off, so it has to come after the last piece.
    ASSERT_TRUE(reader.Finish()) << reader.Refusal();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "a b");
    EXPECT_EQ(entries[0].size, 7u);
    EXPECT_EQ(entries[1].name, "c");
    EXPECT_TRUE(entries[1].folder);
}

// A sink that takes no more (its listing is full) ends the reading there, with the reason,
// whatever the length of the text: the entries handed on so far are all that were made.
TEST(DavMultistatus, ASinkThatTakesNoMoreEndsTheReading) {
    // The counts lie below, at and above the four entries that the sink takes. With exactly four
    // the sink never has to refuse, so the reading counts as whole.
    for (const std::size_t responses : {std::size_t{3}, std::size_t{4}, std::size_t{50}}) {
        SCOPED_TRACE(responses);
        std::string body;
        for (std::size_t i = 0; i < responses; ++i) body += Response("D:", "/dav/f" + std::to_string(i), "");
        std::vector<dav::SEntry> entries;
        std::size_t offered = 0;
        constexpr std::size_t kTaken = 4;
        dav::CMultistatusReader reader([&](dav::SEntry&& e) {
            // Counts the refused entry as well. With 50 responses the fifth is offered and turned
            // down, so offered ends at 5 and entries at 4.
            ++offered;
            if (entries.size() == kTaken) return false;
            entries.push_back(std::move(e));
            return true;
        });
        const bool fed = reader.Feed(Document("D:", body));
        // Finish is asked only if Feed took the text, so a stop in either step makes this false.
        const bool whole = fed && reader.Finish();
        EXPECT_EQ(whole, responses <= kTaken);
        EXPECT_EQ(entries.size(), std::min(responses, kTaken));
        // An offered count above kTaken + 1 would mean that the reader went on after the sink had
        // said no.
        EXPECT_EQ(offered, std::min(responses, kTaken + 1));
        EXPECT_EQ(reader.Refusal(), whole ? "" : dav::CMultistatusReader::kSinkStopped);
    }
}

TEST(DavMultistatus, OnlyHrefsDirectlyInsideTheListedFolderAreItsItems) {
    dav::SAddress server;
    server.host = "127.0.0.1";
    server.port = 8080;
    // An item has to lie exactly one level below the folder on the same scheme, host and port. The
    // href without a port means 80, not 8080, and so names another server. Dot segments are
    // resolved first, which takes "/dav/sub/../x" out of the folder. An escaped slash is no
    // separator, so "/dav%2Fsub/x" has a single folder named "dav/sub".
    const struct {
        const char* href;
        bool child;
    } cases[] = {
        {"/dav/sub/a.txt", true},
        {"/dav/sub/b/", true},
        {"/dav/sub/a%20b", true},
        {"/dav/%73ub/c", true},  // the same folder, escaped otherwise
        {"c.txt", true},         // relative to the folder
        {"http://127.0.0.1:8080/dav/sub/d", true},
        {"HTTP://127.0.0.1:8080/dav/sub/e", true},
        {"/dav/sub/", false},  // the folder itself
        {"/dav/sub", false},
        {"/dav/other/x", false},
        {"/other/folder/x", false},
        {"/dav/sub/deeper/x", false},
        {"/dav/sub/../x", false},
        {"sub/../../../x", false},
        {"../x", false},
        {"http://other.example:8080/dav/sub/x", false},
        {"http://127.0.0.1:8081/dav/sub/x", false},
        {"http://127.0.0.1/dav/sub/x", false},
        {"https://127.0.0.1:8080/dav/sub/x", false},
        {"http://user@127.0.0.1:8080/dav/sub/x", false},
        {"//other.example/dav/sub/x", false},
        {"/dav%2Fsub/x", false},
    };
    for (const auto& c : cases) EXPECT_EQ(dav::IsDirectChild(c.href, server, "/dav/sub/"), c.child) << c.href;
    // For the root the folder path is just the slash, which must neither count as its own item nor
    // let deeper paths through.
    EXPECT_TRUE(dav::IsDirectChild("/top.txt", server, "/"));
    EXPECT_FALSE(dav::IsDirectChild("/", server, "/"));
    EXPECT_FALSE(dav::IsDirectChild("/a/b", server, "/"));
}

// The server's dates are UTC in English: the user's language and zone change nothing.
TEST(DavMultistatus, DatesReadTheSameInAnyLanguageAndZone) {
    const std::string text = Document(
        "D:", Response("D:", "/dav/d", "<D:getlastmodified>Sun, 06 Nov 1994 08:49:37 GMT</D:getlastmodified>") +
                  Response("D:", "/dav/e", "<D:getlastmodified>Sunday, 06-Nov-94 08:49:37 GMT</D:getlastmodified>"));
    const char* zone = std::getenv("TZ");
    // Copied because setenv may invalidate the pointer from getenv. After that, zone serves only
    // to tell whether the variable was set.
    const std::string savedZone = zone ? zone : "";
    // Berlin is an hour ahead of UTC in November, so reading the date as local time would give
    // 784108177, which is 3600 too low. tzset makes the C library take up the new zone.
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    {
        // The inner block ends this scope, and with it the other locale, before the zone is put
        // back.
        testsupport::CLocaleScope other(testsupport::kOtherLocales);
        std::vector<dav::SEntry> entries;
        ASSERT_TRUE(dav::ParseMultistatus(text, &entries));
        ASSERT_EQ(entries.size(), 2u);
        for (const dav::SEntry& e : entries) EXPECT_EQ(e.modified, std::optional<std::int64_t>(784111777)) << e.name;
    }
    // Unset and empty are different things: an empty TZ means UTC, an unset one the system's zone.
    // Later tests in the same process should find what was there before.
    if (zone) setenv("TZ", savedZone.c_str(), 1);
    else unsetenv("TZ");
    tzset();
}

}  // namespace
