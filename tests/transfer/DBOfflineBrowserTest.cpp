// The offline listing cache: its folder and index, storing and finding
// listings and link-name files per server, user and folder, expiry, and what
// happens to a damaged or tampered index.
#include "transfer/DBOfflineBrowser.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "services/NAppHelp.h"

namespace fs = std::filesystem;

namespace {

// Start value of the settable clock. Tests add offsets to it, so the times expected in the index
// can be computed exactly.
constexpr std::int64_t kStart = 1700000000;

// Returns 0 when the path cannot be read, so a missing file fails a comparison with 0700 or 0600.
// The mask drops the file type but keeps the setuid, setgid and sticky bits, so a stray one of
// those would fail the comparison too.
mode_t ModeOf(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

// Reads from the stream's current position and leaves it open; closing is the caller's job.
// Appending by count keeps zero bytes that a string copy would cut at.
std::string ReadAll(FILE* file) {
    std::string text;
    char buffer[256];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    return text;
}

// A file that cannot be opened gives an empty string, so a match with non-empty text also proves
// that the file exists.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces the whole content. The stream is flushed and closed when it goes out of scope, so the
// bytes are there for the next reader on return.
void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// A cache folder of its own under a temporary XDG_CACHE_HOME, a settable
// clock and short busy waits.
class OfflineCache : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp puts the generated name over the X characters in
        // place.
        char pattern[] = "/tmp/ostrel-offline-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        const char* old = std::getenv("XDG_CACHE_HOME");
        // Copied before setenv, which may invalidate the pointer getenv returned. The optional
        // stays empty when the variable was not set, which TearDown needs to tell apart from a
        // variable set to empty text.
        if (old != nullptr) oldCacheHome_ = old;
        setenv("XDG_CACHE_HOME", root_.c_str(), 1);
        // The final slash matters: tests append file names directly and use this string's length
        // to cut the folder off a full path.
        folder_ = root_ + "/Ostrel/Offline/";
        index_ = folder_ + DBOfflineBrowser::kIndexName;
    }
    void TearDown() override {
        if (oldCacheHome_) setenv("XDG_CACHE_HOME", oldCacheHome_->c_str(), 1);
        else unsetenv("XDG_CACHE_HOME");
        std::error_code ignored;  // a leftover temporary folder harms no later test
        fs::remove_all(root_, ignored);
    }

    // Each call makes a separate client over the same folder, so a test can store with one and
    // read with another. The clock captures the fixture and reads now_ at each call, so later
    // changes to now_ reach caches that already exist; a cache must therefore not outlive the
    // fixture.
    std::unique_ptr<DBOfflineBrowser> NewCache() {
        auto cache = std::make_unique<DBOfflineBrowser>();
        cache->SetWaits({std::chrono::milliseconds(1), std::chrono::milliseconds(1)});
        cache->SetClock([this] { return now_; });
        return cache;
    }

    // Stores `text` as the listing of the key, the way a client does.
    void StoreListing(DBOfflineBrowser& cache, const char* server, const char* user,
                      const char* path, const std::string& text) {
        // This lookup matters even when it finds nothing: getTempFileID and confirmFile take no
        // key, so the file is stored under the server, user and folder last asked for.
        FILE* old = cache.getOfflineInfo(server, user, path);
        if (old != nullptr) std::fclose(old);
        FILE* file = cache.getTempFileID();
        ASSERT_NE(file, nullptr);
        std::fputs(text.c_str(), file);
        // The stream is handed over here and the helper does not close it. A failed fatal check
        // leaves only this helper, not the calling test, which then fails on its own later checks.
        ASSERT_TRUE(cache.confirmFile(file));
    }

    // Gives nullopt when there is no entry, which keeps that apart from a stored but empty
    // listing. As a lookup it also changes the key that the next temporary file is stored under.
    std::optional<std::string> CachedListing(DBOfflineBrowser& cache, const char* server,
                                             const char* user, const char* path) {
        FILE* file = cache.getOfflineInfo(server, user, path);
        if (file == nullptr) return std::nullopt;
        std::string text = ReadAll(file);
        std::fclose(file);
        return text;
    }

    // Rows of a query on the index, columns joined by "|".
    std::vector<std::string> Rows(const std::string& sql) {
        std::vector<std::string> rows;
        sqlite3* db = nullptr;
        // Opens a second connection, independent of the cache under test. Without the create flag
        // a missing index fails here instead of being made silently.
        EXPECT_EQ(sqlite3_open_v2(index_.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        sqlite3_stmt* stmt = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sql;
        // The null check covers a statement that failed to prepare. A step error ends the loop
        // just like the last row does, so it shows up as missing rows.
        while (stmt != nullptr && sqlite3_step(stmt) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                // SQLite converts numbers to text here, and a NULL column comes back as a null
                // pointer, shown as empty text. A row with id 1 and path /d thus reads "1|/d".
                const unsigned char* text = sqlite3_column_text(stmt, i);
                row += (i > 0 ? "|" : "") + std::string(text ? reinterpret_cast<const char*>(text) : "");
            }
            rows.push_back(row);
        }
        // Must come before the close, since sqlite3_close refuses a connection that still has open
        // statements.
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return rows;
    }

    // Changes the index behind the cache's back. The statement is checked with a non-fatal EXPECT
    // so that the connection is closed even when it fails and leaves no lock behind.
    void Exec(const std::string& sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(index_.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
        sqlite3_close(db);
    }

    // The cache files, the index and its companions left out.
    std::vector<std::string> CacheFiles() {
        std::vector<std::string> names;
        for (const auto& item : fs::directory_iterator(folder_)) {
            std::string name = item.path().filename().string();
            // A prefix test, so it also skips the copies of damaged indexes, whose names are the
            // index name plus a suffix.
            if (name.rfind(DBOfflineBrowser::kIndexName, 0) != 0) names.push_back(name);
        }
        return names;
    }

    std::string root_;
    std::string folder_;
    std::string index_;
    std::int64_t now_ = kStart;
    std::optional<std::string> oldCacheHome_;
};

}  // namespace

// --- Folder and index ---

TEST_F(OfflineCache, InitializeMakesPrivateFolderAndIndexWithBothTables) {
    auto cache = NewCache();
    ASSERT_TRUE(cache->initializeOfflineBrowser());
    EXPECT_EQ(cache->CacheFolder().str(), folder_);
    EXPECT_EQ(ModeOf(folder_), 0700u);
    EXPECT_EQ(ModeOf(index_), 0600u);
    // sqlite_master keeps the text of each CREATE statement, so this pins the exact columns and
    // their order. Other queries write the table names in lower case, which works because SQLite
    // ignores case in them.
    EXPECT_EQ(Rows("SELECT sql FROM sqlite_master WHERE type = 'table' ORDER BY name"),
              (std::vector<std::string>{
                  "CREATE TABLE FOLDERS(id INTEGER PRIMARY KEY, server_id, path, time, link, file_name)",
                  "CREATE TABLE SERVERS(id INTEGER PRIMARY KEY, server, user)"}));
    // Opening again keeps what is there.
    EXPECT_TRUE(cache->initializeOfflineBrowser());
    EXPECT_TRUE(cache->Problem().empty()) << cache->Problem();
}

// The folder stands but its index cannot be opened: the cache is there,
// without an index, and finds nothing.
TEST_F(OfflineCache, AnIndexThatCannotBeOpenedLeavesACacheWithoutOne) {
    fs::create_directories(index_);  // a folder where the index file should be
    auto cache = NewCache();
    // The result speaks for the folder only; the failure to open the index is reported through
    // Problem().
    EXPECT_TRUE(cache->initializeOfflineBrowser());
    EXPECT_FALSE(cache->Problem().empty());
    EXPECT_EQ(cache->getOfflineInfo("h", "u", "/a"), nullptr);
    EXPECT_TRUE(cache->getOfflineName("h", "u", "/a", 0).IsEmpty());
    EXPECT_FALSE(cache->clearOfflineInfo("h", "u", "/a"));
}

TEST_F(OfflineCache, WithoutAFolderLookupsFindNothingAndStoresDoNothing) {
    // A plain file at this level makes it impossible to create the Offline folder below it.
    WriteFile(root_ + "/Ostrel", "a file where the folder should be");
    auto cache = NewCache();
    EXPECT_FALSE(cache->initializeOfflineBrowser());
    EXPECT_EQ(cache->getOfflineInfo("h", "u", "/a"), nullptr);
    EXPECT_TRUE(cache->getOfflineName("h", "u", "/a", 0).IsEmpty());
    EXPECT_EQ(cache->getTempFileID(), nullptr);
    EXPECT_EQ(cache->getTempLinkID(), nullptr);
    EXPECT_TRUE(cache->confirmFile(nullptr));  // nothing was handed out
    EXPECT_FALSE(cache->clearOfflineInfo("h", "u", "/a"));
    // There is nothing to compare here; the call only has to return normally without a folder.
    cache->removeAllOfflineInfo(true);
}

// --- Listings ---

TEST_F(OfflineCache, StoredListingIsFoundWithTheSameServerUserAndFolder) {
    {
        // initializeOfflineBrowser is not called, so the first lookup has to set up the folder and
        // the index by itself. The inner scope destroys this client before the next one starts.
        auto cache = NewCache();
        StoreListing(*cache, "ftp.example.org", "anna", "/pub/docs", "listing bytes\r\n");
    }
    auto cache = NewCache();  // a later client, same index
    EXPECT_EQ(CachedListing(*cache, "ftp.example.org", "anna", "/pub/docs"), "listing bytes\r\n");
    XString name = cache->getOfflineName("ftp.example.org", "anna", "/pub/docs", 0);
    // Fatal, because the file name is cut out below by the folder's length, which is only
    // meaningful if the path starts with the folder.
    ASSERT_EQ(name.str().rfind(folder_, 0), 0u);
    EXPECT_EQ(ModeOf(name.str()), 0600u);
    EXPECT_EQ(Rows("SELECT server, user FROM servers"), std::vector<std::string>{"ftp.example.org|anna"});
    std::string fileName = name.str().substr(folder_.size());
    // The row refers to the first server row by its id, carries link 0 for a listing, and holds
    // the bare file name without its folder.
    EXPECT_EQ(Rows("SELECT server_id, path, time, link, file_name FROM folders"),
              std::vector<std::string>{"1|/pub/docs|" + std::to_string(kStart) + "|0|" + fileName});

    // Each entry differs from the stored key in one part: user, server, a parent folder, a
    // subfolder. The last two show that a path must match as a whole and not as a prefix.
    const struct {
        const char* server;
        const char* user;
        const char* path;
    } others[] = {
        {"ftp.example.org", "bert", "/pub/docs"},
        {"ftp.example.com", "anna", "/pub/docs"},
        {"ftp.example.org", "anna", "/pub"},
        {"ftp.example.org", "anna", "/pub/docs/old"},
    };
    for (const auto& other : others)
        EXPECT_FALSE(CachedListing(*cache, other.server, other.user, other.path))
            << other.server << " " << other.user << " " << other.path;
}

TEST_F(OfflineCache, FolderIsFoundWithOrWithoutItsFinalSlash) {
    const struct {
        const char* stored;
        const char* asked;
    } cases[] = {
        {"/a/b", "/a/b/"},
        {"/a/b/", "/a/b"},
        {"/a/b/", "/a/b/"},
        {"/", "/"},
    };
    // The stored text is the path itself, so a wrong hit would show which entry it came from.
    // Clearing with the asked form and then looking up the stored form checks the slash rule for
    // deletion too, and leaves nothing that could satisfy the next case.
    for (const auto& c : cases) {
        auto cache = NewCache();
        StoreListing(*cache, "h", "u", c.stored, c.stored);
        EXPECT_EQ(CachedListing(*cache, "h", "u", c.asked), c.stored) << c.stored << " asked as " << c.asked;
        EXPECT_TRUE(cache->clearOfflineInfo("h", "u", c.asked));
        EXPECT_FALSE(CachedListing(*cache, "h", "u", c.stored)) << c.stored;
    }
}

TEST_F(OfflineCache, QuotesAndSqlInKeysAreStoredAsPlainText) {
    const char* server = "h\"o'st";
    // If this were pasted into a statement, the quote would end the value, the OR would match
    // other rows and the rest would drop the table.
    const char* user = "x\" OR 1=1; DROP TABLE folders; --";
    const char* path = "/it's \"here\"";
    auto cache = NewCache();
    StoreListing(*cache, server, user, path, "one");
    StoreListing(*cache, "h", "u", "/", "two");
    EXPECT_EQ(CachedListing(*cache, server, user, path), "one");
    // The user "x" is what would remain if the stored name were cut at its quote, so a hit here
    // would mean the key was not kept whole.
    EXPECT_FALSE(CachedListing(*cache, "h\"o'st", "x", path));
    EXPECT_EQ(Rows("SELECT server, user FROM servers WHERE id = 1"),
              std::vector<std::string>{std::string(server) + "|" + user});
    EXPECT_EQ(Rows("SELECT count(*) FROM folders"), std::vector<std::string>{"2"});
}

TEST_F(OfflineCache, StoringAgainUpdatesTheRowAndDropsTheOldFile) {
    auto cache = NewCache();
    StoreListing(*cache, "h", "u", "/d", "first");
    std::vector<std::string> before = CacheFiles();
    now_ += 100;
    // Stored with the final slash this time, so the single row counted below also shows that both
    // spellings share one entry.
    StoreListing(*cache, "h", "u", "/d/", "second");
    EXPECT_EQ(CachedListing(*cache, "h", "u", "/d"), "second");
    EXPECT_EQ(Rows("SELECT count(*), max(time) FROM folders"),
              std::vector<std::string>{"1|" + std::to_string(kStart + 100)});
    ASSERT_EQ(before.size(), 1u);
    std::vector<std::string> after = CacheFiles();
    ASSERT_EQ(after.size(), 1u);
    // The new listing has a different file name, so it was written beside the old file and not
    // over it; the old one was removed afterwards or along the way.
    EXPECT_NE(after[0], before[0]);
}

TEST_F(OfflineCache, RemoveOldFileDeletesListingAndLinkEntryOfTheKey) {
    auto cache = NewCache();
    StoreListing(*cache, "h", "u", "/d", "listing");
    // No new lookup is needed: the key is still /d from the listing just stored, so the link file
    // joins the same folder.
    FILE* links = cache->getTempLinkID();
    ASSERT_NE(links, nullptr);
    std::fputs("docs\n", links);
    ASSERT_TRUE(cache->confirmLink(links));
    StoreListing(*cache, "h", "u", "/other", "kept");

    // Storing /other moved the current key, so this lookup brings it back to /d. removeOldFile
    // gets only the stream and no key.
    FILE* old = cache->getOfflineInfo("h", "u", "/d");
    ASSERT_NE(old, nullptr);
    // The open stream is passed on and not closed or used here again.
    cache->removeOldFile(old);
    EXPECT_FALSE(CachedListing(*cache, "h", "u", "/d"));
    EXPECT_EQ(cache->getOfflineLinkInfo("h", "u", "/d", false), nullptr);
    EXPECT_EQ(CachedListing(*cache, "h", "u", "/other"), "kept");
    // Three files were stored, the listing and links of /d and the listing of /other; only the
    // last remains.
    EXPECT_EQ(CacheFiles().size(), 1u);
    EXPECT_EQ(Rows("SELECT path FROM folders"), std::vector<std::string>{"/other"});
}

TEST_F(OfflineCache, ClearRemovesEveryEntryAndFileOfTheFolderOnly) {
    auto cache = NewCache();
    StoreListing(*cache, "h", "u", "/d", "listing");
    FILE* links = cache->getTempLinkID();
    ASSERT_NE(links, nullptr);
    std::fputs("docs\n", links);
    ASSERT_TRUE(cache->confirmLink(links));
    StoreListing(*cache, "h", "u", "/e", "kept");

    // The last key used was /e, so this also shows that clearing goes by its arguments and not by
    // the latest lookup.
    EXPECT_TRUE(cache->clearOfflineInfo("h", "u", "/d/"));
    EXPECT_FALSE(CachedListing(*cache, "h", "u", "/d"));
    EXPECT_EQ(cache->getOfflineLinkInfo("h", "u", "/d", false), nullptr);
    EXPECT_EQ(CachedListing(*cache, "h", "u", "/e"), "kept");
    EXPECT_EQ(CacheFiles().size(), 1u);
    // Nothing is left for the folder, and clearing nothing reports false.
    EXPECT_FALSE(cache->clearOfflineInfo("h", "u", "/d"));
}

TEST_F(OfflineCache, ListingFileWithoutAFolderIsRefusedAndDeleted) {
    auto cache = NewCache();
    // No lookup came first, so there is no key to store under. The temporary file is still handed
    // out; the refusal comes at confirmFile, which also removes the file.
    FILE* file = cache->getTempFileID();
    ASSERT_NE(file, nullptr);
    std::fputs("orphan", file);
    EXPECT_FALSE(cache->confirmFile(file));
    EXPECT_TRUE(CacheFiles().empty());
    EXPECT_FALSE(cache->Problem().empty());
}

// --- Link entries ---

TEST_F(OfflineCache, LinkFileIsStoredAndReadBack) {
    auto cache = NewCache();
    // Finds nothing yet, but sets the key for the link file that follows.
    EXPECT_EQ(cache->getOfflineLinkInfo("h", "u", "/d", false), nullptr);
    FILE* links = cache->getTempLinkID();
    ASSERT_NE(links, nullptr);
    std::fputs("docs\nmedia\n", links);
    ASSERT_TRUE(cache->confirmLink(links));
    // The last argument picks the kind of entry: 1 for the link file, 0 for the listing, matching
    // the link column.
    EXPECT_EQ(ModeOf(cache->getOfflineName("h", "u", "/d", 1).str()), 0600u);
    EXPECT_EQ(Rows("SELECT path, link FROM folders"), std::vector<std::string>{"/d|1"});
    // A link entry is not the folder's listing.
    EXPECT_FALSE(CachedListing(*cache, "h", "u", "/d"));

    FILE* read = cache->getOfflineLinkInfo("h", "u", "/d/", false);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(ReadAll(read), "docs\nmedia\n");
    std::fclose(read);
    FILE* update = cache->getOfflineLinkInfo("h", "u", "/d", true);
    ASSERT_NE(update, nullptr);
    EXPECT_NE(std::fputs("x", update), EOF);  // opened for update
    std::fclose(update);
}

TEST_F(OfflineCache, EmptyLinkFileIsNotIndexedAndDropsAnEarlierEntry) {
    auto cache = NewCache();
    EXPECT_EQ(cache->getOfflineLinkInfo("h", "u", "/d", false), nullptr);
    FILE* empty = cache->getTempLinkID();
    ASSERT_NE(empty, nullptr);
    // An empty link file counts as success: there is nothing to keep, so no row is written and the
    // temporary file goes away.
    EXPECT_TRUE(cache->confirmLink(empty));
    EXPECT_TRUE(CacheFiles().empty());
    EXPECT_TRUE(Rows("SELECT id FROM folders").empty());

    FILE* links = cache->getTempLinkID();
    ASSERT_NE(links, nullptr);
    std::fputs("docs\n", links);
    ASSERT_TRUE(cache->confirmLink(links));
    ASSERT_EQ(Rows("SELECT id FROM folders").size(), 1u);

    // A later listing of the folder finds no links: the entry goes.
    FILE* old = cache->getOfflineLinkInfo("h", "u", "/d", false);
    ASSERT_NE(old, nullptr);
    std::fclose(old);
    FILE* none = cache->getTempLinkID();
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(cache->confirmLink(none));
    EXPECT_TRUE(Rows("SELECT id FROM folders").empty());
    EXPECT_TRUE(CacheFiles().empty());
}

TEST_F(OfflineCache, NewLinkFileReplacesTheEntryInsteadOfAddingOne) {
    auto cache = NewCache();
    // The first pass finds no entry and adds one; the second finds "one" and has to replace it.
    for (const char* names : {"one\n", "two\n"}) {
        FILE* old = cache->getOfflineLinkInfo("h", "u", "/d", false);
        if (old != nullptr) std::fclose(old);
        FILE* links = cache->getTempLinkID();
        ASSERT_NE(links, nullptr);
        std::fputs(names, links);
        ASSERT_TRUE(cache->confirmLink(links));
    }
    EXPECT_EQ(Rows("SELECT count(*) FROM folders WHERE link = 1"), std::vector<std::string>{"1"});
    EXPECT_EQ(CacheFiles().size(), 1u);
    FILE* read = cache->getOfflineLinkInfo("h", "u", "/d", false);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(ReadAll(read), "two\n");
    std::fclose(read);
}

// --- Expiry ---

TEST_F(OfflineCache, EntriesExpireAfterTheirLife) {
    // The cases sit on both sides of each limit. At age 144000 with the short life an entry stays,
    // and at 144001 it goes; with the long life the same step lies between 1440000 and 1440001.
    // Age 144001 with the long life shows that the short limit is not applied there.
    const struct {
        bool shortLife;
        std::int64_t age;
        bool expired;
    } cases[] = {
        {true, 144000, false},     {true, 144001, true},      {false, 144001, false},
        {false, 1440000, false},   {false, 1440001, true},    {true, 0, false},
    };
    for (const auto& c : cases) {
        auto cache = NewCache();
        // The previous case moved the clock forward. It has to go back before storing, or the new
        // entries would carry the wrong time and their age would be off.
        now_ = kStart;
        StoreListing(*cache, "h", "u", "/d", "listing");
        FILE* links = cache->getTempLinkID();
        ASSERT_NE(links, nullptr);
        std::fputs("docs\n", links);
        ASSERT_TRUE(cache->confirmLink(links));
        now_ = kStart + c.age;
        cache->removeAllOfflineInfo(c.shortLife);
        SCOPED_TRACE(testing::Message() << "short " << c.shortLife << " age " << c.age);
        EXPECT_EQ(CachedListing(*cache, "h", "u", "/d").has_value(), !c.expired);
        // Two files and two rows stand for the listing and the link entry, which share the same
        // life.
        EXPECT_EQ(CacheFiles().size(), c.expired ? 0u : 2u);
        EXPECT_EQ(Rows("SELECT count(*) FROM folders"), std::vector<std::string>{c.expired ? "0" : "2"});
        // The result is not checked, because after an expired case there is nothing left to clear.
        cache->clearOfflineInfo("h", "u", "/d");  // the next case starts empty
    }
}

// --- Damage and tampering ---

TEST_F(OfflineCache, GarbageIndexIsKeptAsideAndAFreshOneBegun) {
    // The temporary client is destroyed at the end of this statement, so it no longer uses the
    // index when the file is overwritten.
    ASSERT_TRUE(NewCache()->initializeOfflineBrowser());
    const std::string garbage(4096, 'G');
    WriteFile(index_, garbage);

    auto cache = NewCache();
    ASSERT_TRUE(cache->initializeOfflineBrowser());
    EXPECT_NE(cache->Problem().find("damaged"), std::string::npos) << cache->Problem();
    const std::string aside = index_ + DBOfflineBrowser::kDamagedSuffix;
    EXPECT_EQ(ReadFile(aside), garbage);
    StoreListing(*cache, "h", "u", "/d", "after");
    EXPECT_EQ(CachedListing(*cache, "h", "u", "/d"), "after");
    EXPECT_EQ(ModeOf(index_), 0600u);

    // A second damaged index does not overwrite the first one kept.
    WriteFile(index_, "again");
    auto later = NewCache();
    ASSERT_TRUE(later->initializeOfflineBrowser());
    EXPECT_EQ(ReadFile(aside), garbage);
    // The copy's name was already taken, so a numbered ending is added to it.
    EXPECT_EQ(ReadFile(aside + "-1"), "again");
}

TEST_F(OfflineCache, IndexWithDamagedPagesIsKeptAside) {
    {
        auto cache = NewCache();
        // Enough rows to make the index grow past two blocks of 4096 bytes, which the size check
        // below confirms, so that more than one block's worth of content gets overwritten.
        for (int i = 0; i < 120; ++i)
            StoreListing(*cache, "h", "u", ("/folder/number/" + std::to_string(i)).c_str(), "x");
    }
    std::string bytes = ReadFile(index_);
    ASSERT_GT(bytes.size(), 8192u);
    // Scribble over everything after the first page (the header stays valid).
    for (std::size_t i = 4096; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    WriteFile(index_, bytes);

    auto cache = NewCache();
    // With an intact header the file still looks like a database, so the damage has to be noticed
    // in the pages behind it during initialization.
    ASSERT_TRUE(cache->initializeOfflineBrowser());
    EXPECT_FALSE(cache->Problem().empty());
    EXPECT_TRUE(fs::exists(index_ + DBOfflineBrowser::kDamagedSuffix));
    StoreListing(*cache, "h", "u", "/d", "after");
    EXPECT_EQ(CachedListing(*cache, "h", "u", "/d"), "after");
}

TEST_F(OfflineCache, FileNamesOutsideTheCacheFolderAreNeverOpenedOrDeleted) {
    const std::string victim = root_ + "/victim";
    WriteFile(victim, "precious");
    const char* names[] = {"../victim", "..", "/etc/passwd", "offline.Index", "a\nb", ""};
    for (const char* name : names) {
        auto cache = NewCache();
        StoreListing(*cache, "h", "u", "/d", "listing");
        // Written straight into the table, since the cache chooses its own file names and would
        // not store one of these.
        Exec(std::string("UPDATE folders SET file_name = '") + name + "'");
        SCOPED_TRACE(name);
        EXPECT_EQ(cache->getOfflineInfo("h", "u", "/d"), nullptr);
        // Older than both lives (2000000 against 1440000), so the purge has to deal with any row
        // still there, which is where a file would be deleted by name.
        now_ += 2000000;
        cache->removeAllOfflineInfo(true);
        now_ = kStart;
        EXPECT_EQ(ReadFile(victim), "precious");
        EXPECT_TRUE(fs::exists(index_));
        // The row with the bad name is gone after the lookup and the purge; the test does not tell
        // which of the two removed it. The next name thus starts from an empty table.
        EXPECT_TRUE(Rows("SELECT id FROM folders").empty());
    }
}

TEST_F(OfflineCache, StoreOnABusyIndexFailsAndSucceedsOnceFree) {
    auto cache = NewCache();
    StoreListing(*cache, "h", "u", "/d", "first");
    // Done before the lock is taken, so the key is already set and storing needs no further lookup
    // while the index is blocked.
    FILE* old = cache->getOfflineInfo("h", "u", "/d");
    ASSERT_NE(old, nullptr);
    std::fclose(old);

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(index_.c_str(), &other), SQLITE_OK);
    // Holds the lock from a second connection until the COMMIT. With the one-millisecond waits set
    // in NewCache the cache gives up quickly instead of stalling the test.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    FILE* file = cache->getTempFileID();
    ASSERT_NE(file, nullptr);
    std::fputs("second", file);
    // Unlike a file without a key, which is deleted on refusal, this one is kept so that indexing
    // can be tried again.
    EXPECT_FALSE(cache->confirmFile(file));
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);

    // Null stands for the file already handed in. It succeeds trivially when none is pending, so
    // the lookup below is what proves that "second" was indexed in place of "first".
    EXPECT_TRUE(cache->confirmFile(nullptr));  // the same file, indexed now
    EXPECT_EQ(CachedListing(*cache, "h", "u", "/d"), "second");
}
