// The four-segment rows of a stopped segmented download: stored with every
// value as text in the columns stored databases have (range start in
// CurrentN, bytes read in OffsetN), read back, and a row of an older kind
// read without its missing values.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "transfer/SegmentStore.h"

namespace {

// Checks the rows of SegmentStore from two sides. The store's own calls write a row and read it
// back, while a second SQLite connection to the same file looks at the raw column text or spoils
// it, which the store's interface does not show. The fixture opens a new database for each test
// and fixes the clock, and MakeRow supplies the row that the tests store under the key "/dest".
std::vector<std::string> Row(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    std::vector<std::string> row;
    if (sqlite3_step(stmt) == SQLITE_ROW)
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
            // The text belongs to the statement and is gone after finalize, so it is copied. A
            // NULL column gives a null pointer, from which no string may be built, hence the
            // marker.
            const unsigned char* text = sqlite3_column_text(stmt, c);
            row.push_back(text ? reinterpret_cast<const char*>(text) : "<null>");
        }
    // The statement goes first: sqlite3_close refuses to close a connection that still has one.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return row;
}

class SegmentRows : public testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/segmentrows.XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        root = folder;
        path = root + "/ftp.Segments";
        // A fixed time lets the TimeStamp column be compared exactly.
        store.SetClock([] { return std::int64_t{1700000000}; });
        ASSERT_TRUE(store.OpenFile(path)) << store.Problem();
    }
    void TearDown() override {
        std::error_code ignored;
        // The store still has its database open here, since members are destroyed after TearDown;
        // Linux allows open files to be removed.
        std::filesystem::remove_all(root, ignored);
    }
    SegmentStore::SSegmentRow MakeRow() {
        SegmentStore::SSegmentRow row;
        row.filePath = "/home/u/Downloads/big file.bin";
        // Four ranges of 52428800 bytes make up this size, so slot 3 starts at 3 * 52428800 =
        // 157286400. Slot 2 is left unset on purpose, to show how an unused slot is stored.
        row.fileSize = 209715200;
        row.segments[0] = {true, 0, 52428800, 1000, 0};
        row.segments[1] = {true, 52428800, 52428800, 2000, 300};
        row.segments[3] = {true, 157286400, 52428800, 0, 0};
        CServerInfo server;
        server.addr = "127.0.0.1:2121";
        server.user = "u";
        row.server = server;
        return row;
    }
    std::string root;
    std::string path;
    SegmentStore store;
};

TEST_F(SegmentRows, AStoredRowKeepsStartInCurrentAndBytesReadInOffset) {
    ASSERT_TRUE(store.StoreSegInfo("/dest", MakeRow()));
    const std::vector<std::string> columns =
        Row(path, "select FilePath, FileSize, Current1, Size1, Offset1, Old1, Current2, Size2, Offset2, Old2, "
                  "TimeStamp from SEGMENTS_INFO where Id == '/dest'");
    // The names cross over: the field `offset` of slot 1 (52428800) is in Current1 and its field
    // `current` (2000) in Offset1. Swapping them would misread rows already stored.
    const std::vector<std::string> expected{"/home/u/Downloads/big file.bin", "209715200", "52428800", "52428800",
                                            "2000", "300", "0", "0", "0", "0", "1700000000"};
    EXPECT_EQ(columns, expected);
}

TEST_F(SegmentRows, ARowReadBackGivesTheSameRangesAndServer) {
    ASSERT_TRUE(store.StoreSegInfo("/dest", MakeRow()));
    const std::optional<SegmentStore::SSegmentRow> row = store.LoadSegInfo("/dest");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->fileSize, 209715200u);
    // Loading undoes the crossing, so the fields have the values MakeRow gave them.
    EXPECT_EQ(row->segments[1].offset, 52428800u);
    EXPECT_EQ(row->segments[1].current, 2000u);
    EXPECT_EQ(row->segments[1].oldBytesRead, 300u);
    // A slot that was not used is stored as zeros: an empty range.
    EXPECT_TRUE(row->segments[2].used);
    EXPECT_EQ(row->segments[2].size, 0u);
    ASSERT_TRUE(row->server);
    EXPECT_EQ(row->server->addr, XString("127.0.0.1:2121"));
    EXPECT_TRUE(store.hasFileInfo("/dest"));
    EXPECT_FALSE(store.LoadSegInfo("/other"));
}

TEST_F(SegmentRows, ValuesThatAreNoNumbersLeaveTheirSegmentOut) {
    ASSERT_TRUE(store.StoreSegInfo("/dest", MakeRow()));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // Outside a transaction SQLite commits the update at once, so the store's own connection sees
    // it on the next load.
    ASSERT_EQ(sqlite3_exec(db, "update SEGMENTS_INFO set Size0 = 'x', Old1 = NULL where Id == '/dest'", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    const std::optional<SegmentStore::SSegmentRow> row = store.LoadSegInfo("/dest");
    ASSERT_TRUE(row);
    // Without a usable size the range is unknown, so the whole slot is dropped although its other
    // columns are still good.
    EXPECT_FALSE(row->segments[0].used);
    // A missing count of earlier runs reads as none.
    EXPECT_TRUE(row->segments[1].used);
    // MakeRow stored 300 here, so the 0 comes from the NULL.
    EXPECT_EQ(row->segments[1].oldBytesRead, 0u);
}

TEST_F(SegmentRows, ARowNeedsItsServerRecord) {
    SegmentStore::SSegmentRow row = MakeRow();
    row.server.reset();
    EXPECT_FALSE(store.StoreSegInfo("/dest", row));
    // The refusal must come before anything is written, or a row that cannot be resumed would stay
    // behind.
    EXPECT_FALSE(store.hasFileInfo("/dest"));
}

}  // namespace
