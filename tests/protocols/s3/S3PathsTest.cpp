// The S3 client's path model, its endpoints and the entries a listing page
// makes, with the names that must never stand for an item.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "protocols/s3/S3Endpoint.h"
#include "protocols/s3/S3Entries.h"
#include "protocols/s3/S3Paths.h"

namespace {

struct SChange {
    const char* folder;
    const char* argument;
    const char* expected;
};

TEST(S3Paths, FolderChangesFollowTheBucketAndKeyModel) {
    const SChange cases[] = {
        {"/", "b", "/b"},
        {"/b", "docs", "/b/docs"},
        {"/b/docs", "..", "/b"},
        {"/b", "..", "/"},
        {"/", "..", "/"},
        {"/b/docs", "/c/x/", "/c/x"},
        {"/b", "a/./b//c", "/b/a/b/c"},
        {"/b/docs", "../../../..", "/"},
        {"", "b", "/b"},
    };
    for (const SChange& c : cases) EXPECT_EQ(s3::ChangedFolder(c.folder, c.argument), c.expected) << c.folder << " " << c.argument;
}

TEST(S3Paths, APathSplitsIntoBucketAndKey) {
    EXPECT_EQ(s3::SplitPath("/").bucket, "");
    EXPECT_EQ(s3::SplitPath("/b").bucket, "b");
    EXPECT_EQ(s3::SplitPath("/b").key, "");
    EXPECT_EQ(s3::SplitPath("/b/docs/a.txt").key, "docs/a.txt");
    EXPECT_EQ(s3::SplitPath("/b/docs/").key, "docs");
    EXPECT_EQ(s3::FolderPrefix("/b"), "");
    EXPECT_EQ(s3::FolderPrefix("/b/docs/new"), "docs/new/");
    EXPECT_EQ(s3::AbsolutePath("x", "/"), "/x");
    EXPECT_EQ(s3::AbsolutePath("x", "/b/docs"), "/b/docs/x");
    EXPECT_TRUE(s3::IsWithin("/b/docs", "/b"));
    EXPECT_TRUE(s3::IsWithin("/b/docs", "/"));
    EXPECT_FALSE(s3::IsWithin("/b/docs", "/b/do"));
    EXPECT_FALSE(s3::IsWithin("/b", "/b/docs"));
}

TEST(S3Paths, CopyNamesAndUpperCase) {
    EXPECT_EQ(s3::CopyCandidate("a.txt", 1), "a.txt copy");
    EXPECT_EQ(s3::CopyCandidate("a.txt", 2), "a.txt copy 2");
    EXPECT_EQ(s3::ContainsUpperCaseLetters("bucket-1"), 0);
    EXPECT_EQ(s3::ContainsUpperCaseLetters("Bucket"), 1);
    EXPECT_EQ(s3::ContainsUpperCaseLetters(nullptr), 0);
    EXPECT_EQ(s3::ContainsUpperCaseLetters(""), 0);
}

TEST(S3Paths, ANewBucketNameIsCheckedByLengthTheLibraryAndCase) {
    const struct {
        const char* name;
        bool valid;
    } cases[] = {
        {"photos-2024", true}, {"abc", true}, {"a.b.c", true},
        {"ab", false},           // too short
        {"Photos", false},       // upper case, which path-style requests would let through
        {"-photos", false},      // the library's check: begins with a hyphen
        {"pho tos", false},      // a blank
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(s3::IsValidNewBucketName(c.name), c.valid) << c.name;
}

struct SEndpointCase {
    const char* address;
    const char* host;
    S3Protocol protocol;
    S3UriStyle style;
};

TEST(S3Endpoints, TheServiceByDefaultAndOwnEndpointsInPathStyle) {
    const SEndpointCase cases[] = {
        {"", s3::kServiceHost, S3ProtocolHTTPS, S3UriStyleVirtualHost},
        {"s3.amazonaws.com", "s3.amazonaws.com", S3ProtocolHTTPS, S3UriStyleVirtualHost},
        {"s3.eu-west-1.amazonaws.com", "s3.eu-west-1.amazonaws.com", S3ProtocolHTTPS, S3UriStyleVirtualHost},
        {"http://127.0.0.1:4568", "127.0.0.1:4568", S3ProtocolHTTP, S3UriStylePath},
        {"https://storage.example:9000/ignored", "storage.example:9000", S3ProtocolHTTPS, S3UriStylePath},
        {"HTTP://localhost", "localhost", S3ProtocolHTTP, S3UriStylePath},
    };
    for (const SEndpointCase& c : cases) {
        const s3::SEndpoint endpoint = s3::EndpointFor(c.address);
        EXPECT_EQ(endpoint.host, c.host) << c.address;
        EXPECT_EQ(endpoint.protocol, c.protocol) << c.address;
        EXPECT_EQ(endpoint.style, c.style) << c.address;
    }
}

void Shown(FileInfoClass& entry) {
    entry.displayName = CString(plat::UString::FromUTF8(entry.name.c_str()).value_or(plat::UString()));
}

std::vector<std::string> Names(CFileInfoList& list) {
    std::vector<std::string> names;
    FileInfoClass* entry = nullptr;
    for (int i = 0; list.AreMoreFiles(i);)
        if (list.Get(entry, i)) names.push_back(entry->name.str() + ((entry->attributes & kFileAttrFolder) ? "/" : ""));
    return names;
}

// Keys whose last part is "..", "." or empty, or holds a line break, would
// leave the folder they are downloaded into or could not be one name there;
// keys of another folder are none of its items.
TEST(S3Entries, KeysThatCannotBeOneNameOfTheFolderMakeNoEntry) {
    const S3ListBucketContent contents[] = {
        {"docs/", 0, "", 0, "", ""},       // the folder's placeholder
        {"docs/ok.txt", 0, "", 5, "", "me"},
        {"docs/..", 0, "", 5, "", ""},
        {"docs/.", 0, "", 5, "", ""},
        {"docs/line\nbreak", 0, "", 5, "", ""},
        {"other/outside.txt", 0, "", 5, "", ""},  // not below the prefix
        {"outside.txt", 0, "", 5, "", ""},        // not below it either, though a plain name
    };
    const char* prefixes[] = {"docs/sub/", "docs/../", "docs//", "docs/./", "elsewhere/"};
    CFileInfoList list;
    const int skipped = s3::AddFolderPage(list, "docs/", 7, contents, 5, prefixes, Shown);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"ok.txt", "sub/"}));
    EXPECT_EQ(skipped, 9);
}

TEST(S3Entries, TheNextPageStartsAfterTheLastNameOfThisOne) {
    const S3ListBucketContent contents[] = {{"a/1", 0, "", 0, "", ""}, {"a/2", 0, "", 0, "", ""}};
    const char* prefixes[] = {"a/9/"};
    EXPECT_EQ(s3::NextMarker(false, "a/2", 2, contents, 1, prefixes), "");
    EXPECT_EQ(s3::NextMarker(true, nullptr, 2, contents, 0, prefixes), "a/2");
    // A server that names the last object while a prefix came after it.
    EXPECT_EQ(s3::NextMarker(true, "a/2", 2, contents, 1, prefixes), "a/9/");
}

// A key in a path keeps only its "/"; the source of a copy also keeps what
// decoding leaves alone, but "+" is always %-encoded (the service reads a
// bare "+" there as a space).
TEST(S3Paths, KeysAreEncodedForThePathAndTheCopySource) {
    const struct {
        const char* key;
        const char* path;
        const char* source;
    } cases[] = {
        {"a b+c", "a%20b%2Bc", "a%20b%2Bc"},
        {"dir/50%.txt", "dir/50%25.txt", "dir/50%25.txt"},
        {"a&b=c", "a%26b%3Dc", "a&b=c"},
        {"q?x#y", "q%3Fx%23y", "q%3Fx%23y"},
        {"\xc3\xbc~._-", "%C3%BC~._-", "%C3%BC~._-"},
        {"it's (1)!*,;:@$", "it%27s%20%281%29%21%2A%2C%3B%3A%40%24", "it's%20(1)!*,;:@$"},
        {"sub/../../up.txt", "sub/%2E%2E/%2E%2E/up.txt", "sub/%2E%2E/%2E%2E/up.txt"},
        {"./a/.b/c./.../..", "%2E/a/.b/c./.../%2E%2E", "%2E/a/.b/c./.../%2E%2E"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(s3::UrlEncoded(c.key, s3::kPathKept), c.path) << c.key;
        EXPECT_EQ(s3::UrlEncoded(c.key, s3::kCopySourceKept), c.source) << c.key;
    }
}

}  // namespace

// libs3's encoding, which the program supplies in libs3's place.
extern "C" int urlEncode(char* dest, const char* src, int maxSrcSize);

namespace {

// libs3 asks for the first bytes of a text that may go on beyond them (a signed link's signature,
// in an array just long enough for its 28 characters): those bytes are encoded, never none, and
// the answer says whether the text ended.
TEST(S3Paths, TheLibrarysEncodingTakesTheBytesItIsGiven) {
    const std::string signature = "uV3F3YluFJax1cknvbcGwgjvx4Q=";
    const struct {
        std::string bytes;  // what lies in memory, the text and what follows it
        int length;
        const char* encoded;
        int ended;
    } cases[] = {
        {signature + std::string(1, '\0'), 28, "uV3F3YluFJax1cknvbcGwgjvx4Q%3D", 1},
        {signature + "\x7f\x01garbage" + std::string(1, '\0'), 28, "uV3F3YluFJax1cknvbcGwgjvx4Q%3D", 0},
        {std::string("a b/c") + std::string(1, '\0'), 100, "a%20b/c", 1},
        {std::string("a b/c") + std::string(1, '\0'), 3, "a%20b", 0},
        {std::string(1, '\0'), 0, "", 1},
    };
    for (const auto& c : cases) {
        std::string dest(3 * c.bytes.size() + 1, 'x');
        EXPECT_EQ(urlEncode(dest.data(), c.bytes.data(), c.length), c.ended) << c.bytes;
        EXPECT_STREQ(dest.c_str(), c.encoded) << c.bytes;
    }
}

// The service's times are UTC: read the same in every zone, at a daylight
// saving switch too, with a fraction or an offset; other texts are -1.
TEST(S3Entries, TheServicesTimesReadTheSameInEveryZone) {
    const struct {
        const char* text;
        std::int64_t seconds;
    } cases[] = {
        {"2026-12-24T19:56:01.000Z", 1798142161},
        {"2026-12-24T19:56:01Z", 1798142161},
        {"2021-03-28T02:30:00.123Z", 1616898600},  // no such hour in Berlin
        {"2021-10-31T02:30:00.000Z", 1635647400},  // twice in Berlin
        {"2026-12-24T20:56:01.5+01:00", 1798142161},
        {"2026-12-24T14:26:01-05:30", 1798142161},
        {"1970-01-01T00:00:00Z", 0},
        {"yesterday", -1},
        {"2026-13-01T00:00:00Z", -1},
        {"", -1},
    };
    const char* saved = std::getenv("TZ");
    const std::string old = saved ? saved : "";
    for (const char* zone : {"UTC0", "CET-1CEST,M3.5.0,M10.5.0/3", "EST5EDT,M3.2.0,M11.1.0", "IST-5:30"}) {
        setenv("TZ", zone, 1);
        tzset();
        for (const auto& c : cases) EXPECT_EQ(s3::Iso8601Seconds(c.text), c.seconds) << zone << " " << c.text;
    }
    if (saved) setenv("TZ", old.c_str(), 1);
    else unsetenv("TZ");
    tzset();
    EXPECT_EQ(s3::Iso8601Seconds(nullptr), -1);
}

}  // namespace
