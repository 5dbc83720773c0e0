// The database layer keeps its statements compiled between uses: each use
// must still start from nothing (no value, row or lock left by the last one).
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "transfer/SqliteUtil.h"

namespace fs = std::filesystem;

namespace {

const char* const kMakeTable = "CREATE TABLE t (x INTEGER, y TEXT)";
const char* const kInsert = "INSERT INTO t VALUES (?, ?)";
const char* const kSelectAll = "SELECT x FROM t";
const char* const kHasNoText = "SELECT 1 FROM t WHERE x = ? AND y IS NULL";

class SqliteStatements : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/ostrel-statements-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        path_ = folder_ + "/kept.db";
        db_.SetWaits({std::chrono::milliseconds(1), std::chrono::milliseconds(10)});
        ASSERT_TRUE(db_.Open(path_, [](SqliteDb& db) { return db.Exec(kMakeTable); }));
    }
    void TearDown() override {
        db_.Close();
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    std::string folder_;
    std::string path_;
    SqliteDb db_{"statements test"};
};

// A value bound at the last use would otherwise fill the "?" this use leaves out.
TEST_F(SqliteStatements, AValueLeftOutIsNullNotTheOneOfTheLastUse) {
    ASSERT_TRUE(db_.Exec(kInsert, {1, "one"}));
    ASSERT_TRUE(db_.Exec(kInsert, {2}));
    EXPECT_FALSE(db_.RecordExists(kHasNoText, {1}));
    EXPECT_TRUE(db_.RecordExists(kHasNoText, {2}));
}

// A query left after its first row holds a read lock until it is reset; another
// connection's write would find the file busy.
TEST_F(SqliteStatements, AQueryLeftAfterItsFirstRowLetsAnotherConnectionWrite) {
    ASSERT_TRUE(db_.Exec(kInsert, {1, "one"}));
    ASSERT_TRUE(db_.Exec(kInsert, {2, "two"}));
    ASSERT_TRUE(db_.Compile(kSelectAll));
    ASSERT_EQ(db_.NextStep(), 1);
    db_.Finalize();

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path_.c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(other, "INSERT INTO t VALUES (3, 'three')", nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(other);
    sqlite3_close(other);

    int rows = 0;
    ASSERT_TRUE(db_.Compile(kSelectAll));
    while (db_.NextStep() == 1) ++rows;
    EXPECT_EQ(rows, 3);
}

// The table made again under the same name: a kept statement follows the new one.
TEST_F(SqliteStatements, KeptStatementsFollowATableMadeAgain) {
    ASSERT_TRUE(db_.Exec(kInsert, {1, "one"}));
    ASSERT_TRUE(db_.Exec("DROP TABLE t"));
    ASSERT_TRUE(db_.Exec(kMakeTable));
    EXPECT_FALSE(db_.RecordExists(kSelectAll));
    ASSERT_TRUE(db_.Exec(kInsert, {5, "five"}));
    EXPECT_TRUE(db_.RecordExists(kSelectAll));
}

}  // namespace
