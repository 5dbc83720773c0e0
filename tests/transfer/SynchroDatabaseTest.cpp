// The synchronisation database: its file and tables, the accessors the
// comparison writes with, and the orders in which the passes read the plan.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "transfer/SynchroDatabase.h"

namespace {

namespace fs = std::filesystem;
using EPass = SynchroDatabase::EPass;

// Runs SynchroDatabase against a real SQLite file, with a fresh database in a temporary folder for
// each test of the fixture. Tests fill it through the accessors and check the outcome in two ways:
// by reading back through the same accessors, and by SQL sent over a second connection, which
// shows what really reached the file. Plans are compared as flat text lines, so order and content
// are checked together. A last test, outside the fixture, calls the accessors of an object on
// which Create was never run.
class SynchroDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array, not a
        // pointer to a literal.
        char folder[] = "/tmp/synchrodbtest.XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
        ASSERT_TRUE(db_.Create(folder_)) << db_.Problem();
    }
    void TearDown() override {
        // The database goes before its folder. A test may already have called Delete itself, so a
        // second call has to be harmless.
        db_.Delete();
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    // The table's rows as "a|b|c" lines, by a query of the test's own.
    std::vector<std::string> Rows(const std::string& sql) {
        // A connection apart from db_ sees only committed data, so a row found here was really
        // written. Opening it read-only keeps the check from changing what it checks.
        sqlite3* raw = nullptr;
        std::vector<std::string> rows;
        if (sqlite3_open_v2(db_.Path().c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << "cannot open " << db_.Path();
            // SQLite usually hands out a handle even when opening fails, and it must be closed
            // too; closing null does nothing.
            sqlite3_close(raw);
            return rows;
        }
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(raw, sql.c_str(), -1, &stmt, nullptr);
        // The statement is null if the SQL did not compile; stepping is then skipped, and
        // finalizing null is harmless.
        while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                if (i) row += '|';
                // SQLite converts numbers to text here, so a count of 2 is compared as "2". Only
                // an SQL NULL gives a null pointer; an empty text stays an empty field.
                const unsigned char* text = sqlite3_column_text(stmt, i);
                row += text ? reinterpret_cast<const char*>(text) : "NULL";
            }
            rows.push_back(row);
        }
        sqlite3_finalize(stmt);
        sqlite3_close(raw);
        return rows;
    }

    // Empty paths keep their separators: a local deletion of /l/x reads "5  /l/x" with two blanks,
    // and a remote deletion of /r/d/ ends in a blank.
    static std::vector<std::string> Locals(const std::vector<SynchroDatabase::SAction>& rows) {
        std::vector<std::string> locals;
        for (const auto& row : rows) locals.push_back(std::to_string(row.action) + " " + row.remote + " " + row.local);
        return locals;
    }

    std::string folder_;
    SynchroDatabase db_;
};

TEST_F(SynchroDatabaseTest, TheFileIsPrivateAndHoldsTheFiveTables) {
    const std::string name = fs::path(db_.Path()).filename().string();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(name.rfind(SynchroDatabase::kFilePrefix, 0), 0u) << name;
    struct stat info {};
    ASSERT_EQ(stat(db_.Path().c_str(), &info), 0);
    // The mask drops the file type bits; what is left must be read and write for the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(Rows("select name from sqlite_master where type='table' order by rowid;"),
              (std::vector<std::string>{"FOLDERS", "FILES", "OFFLINE", "SYNSPEC", "ACTIONS"}));
    EXPECT_EQ(Rows("select sql from sqlite_master where name='ACTIONS';"),
              std::vector<std::string>{"CREATE TABLE ACTIONS(action, remote, local, remsize, remdate)"});
    const std::string path = db_.Path();
    db_.Delete();
    EXPECT_FALSE(fs::exists(path));
}

// Names with quotes, "%" and line ends are values, never parts of the statement.
TEST_F(SynchroDatabaseTest, NamesWithQuotesPercentAndLineEndsRoundTrip) {
    // Pasted into SQL text, the second name would close its literal and drop a table; the third
    // would upset a printf-style formatter.
    const std::string names[] = {"it\"s \"quoted\"", "o'clock '); drop table FILES; --", "100% %s %n %q",
                                 "two\nlines\r\n", "\xC3\xA4\xC3\xB6\xC3\xBC blank"};
    const std::int64_t parent = db_.AddParent("/r/" + names[0], "/l/" + names[1], 0);
    ASSERT_GT(parent, 0);
    for (const std::string& name : names) {
        db_.AddChild(parent, name, "/r/" + name, 0, 7, 1700000000, 3, 1700000100, 2);
        db_.AddAction(SynchroDatabase::kDownload, "/r/" + name, "/l/" + name, 7, 1700000000);
        db_.SetSpecial(name, name);
    }
    const std::vector<SynchroDatabase::SFile> files = db_.Files();
    ASSERT_EQ(files.size(), std::size(names));
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(files[i].name, names[i]);
        EXPECT_EQ(files[i].fullName, "/r/" + names[i]);
        EXPECT_EQ(db_.Special(names[i]), names[i]);
    }
    std::vector<SynchroDatabase::SAction> plan = db_.Actions(EPass::kLocal);
    ASSERT_EQ(plan.size(), std::size(names));
    // Each row is checked against itself, so the order of the plan does not matter: without "/r/"
    // and "/l/", both paths must leave the same name.
    for (const auto& row : plan) {
        EXPECT_EQ(row.remote.substr(3), row.local.substr(3));
        EXPECT_EQ(row.remoteSize, 7u);
        EXPECT_EQ(row.remoteDate, 1700000000);
    }
    // Inside single quotes a double quote is an ordinary character, so this name needs no escaping
    // in the test's own query.
    EXPECT_EQ(Rows("select count(*) from FOLDERS where path='/r/it\"s \"quoted\"';"), std::vector<std::string>{"1"});
    db_.RemoveChild(parent, names[1]);
    EXPECT_EQ(db_.Files().size(), std::size(names) - 1);
}

TEST_F(SynchroDatabaseTest, AFolderEntryTakesItsSizesReasonAndKindPlusOne) {
    const std::int64_t top = db_.AddParent("/r", "/l", 0);
    db_.AddChild(top, "sub", "/r/sub", 0, 0, 0, 0, 0, 0);
    const std::int64_t sub = db_.AddParent("/r/sub", "/l/sub", 0);
    // The entry was added with zeros, so the values read below come from this call. The 0 passed
    // last is stored as 1 in the folder column.
    db_.SetFolderSize(top, "sub", 11, 22, 6, sub, 0);
    EXPECT_EQ(Rows("select parent, name, fullname, folder, because, folderId, size, localsize from FILES;"),
              std::vector<std::string>{std::to_string(top) + "|sub|/r/sub|1|6|" + std::to_string(sub) + "|11|22"});
}

TEST_F(SynchroDatabaseTest, AFolderIsRemovedOnlyWhenNothingInsideWasRecorded) {
    const std::int64_t top = db_.AddParent("/r", "/l", 0);
    db_.AddChild(top, "empty", "/r/empty", 0, 0, 0, 0, 0, 0);
    // The returned id is not needed, because the removal below finds the folder by its path.
    db_.AddParent("/r/empty", "/l/empty", 0);
    db_.AddChild(top, "lone", "/r/lone", 0, 0, 0, 0, 0, 0);
    const std::int64_t lone = db_.AddParent("/r/lone", "/l/lone", 0);
    db_.AddChild(lone, "a", "/r/lone/a", 0, 0, 0, 5, 0, 5);
    db_.AddChild(lone, "b", "/r/lone/b", 0, 0, 0, 5, 0, 5);
    db_.AddChild(top, "mixed", "/r/mixed", 0, 0, 0, 0, 0, 0);
    const std::int64_t mixed = db_.AddParent("/r/mixed", "/l/mixed", 0);
    db_.AddChild(mixed, "c", "/r/mixed/c", 0, 0, 0, 5, 0, 5);
    // Only the last argument, the reason, sets this entry apart from its neighbour: 2 instead of
    // 5. One such entry is enough to turn the unchanged flag off.
    db_.AddChild(mixed, "d", "/r/mixed/d", 0, 0, 0, 5, 0, 2);

    bool unchanged = false;
    EXPECT_TRUE(db_.RemoveFolderIfEmpty("/r/empty", &unchanged));
    // Both traces must go: the folder's own row and its entry in the parent's listing.
    EXPECT_TRUE(Rows("select id from FOLDERS where path='/r/empty';").empty());
    EXPECT_TRUE(Rows("select id from FILES where fullname='/r/empty';").empty());
    // Entries that only exist locally leave the folder and say so.
    EXPECT_FALSE(db_.RemoveFolderIfEmpty("/r/lone", &unchanged));
    EXPECT_TRUE(unchanged);
    EXPECT_EQ(Rows("select count(*) from FILES where parent=" + std::to_string(lone) + ";"),
              std::vector<std::string>{"2"});
    // Set to true first, so that the false expected below can only have been written by the call.
    unchanged = true;
    EXPECT_FALSE(db_.RemoveFolderIfEmpty("/r/mixed", &unchanged));
    EXPECT_FALSE(unchanged);
    // A path that was never recorded counts as not removed.
    EXPECT_FALSE(db_.RemoveFolderIfEmpty("/r/never", &unchanged));
}

// Local folders before the downloads into them, uploads grouped by remote
// folder, and remote deletions with a folder's items before the folder.
TEST_F(SynchroDatabaseTest, EachPassReadsThePlanInItsOrder) {
    // The local and upload steps are added out of order, so the expected lists show sorting and
    // not insertion order.
    db_.AddAction(SynchroDatabase::kDownload, "/r/b/f", "/l/b/f", 4, 0);
    db_.AddAction(SynchroDatabase::kUploadFile, "/r/z", "/l/z/1", 0, 0);
    db_.AddAction(SynchroDatabase::kDeleteRemote, "/r/d/", "", 0, 0);
    db_.AddAction(SynchroDatabase::kMakeLocalFolder, "/r/b/c", "/l/b/c", 0, 0);
    db_.AddAction(SynchroDatabase::kDeleteLocal, "", "/l/x", 0, 0);
    db_.AddAction(SynchroDatabase::kUploadFolder, "/r/a", "/l/a/2", 0, 0);
    db_.AddAction(SynchroDatabase::kMakeLocalFolder, "/r/b", "/l/b", 0, 0);
    db_.AddAction(SynchroDatabase::kDeleteRemote, "/r/d/e", "", 0, 0);
    db_.AddAction(SynchroDatabase::kUploadFile, "/r/a", "/l/a/1", 0, 0);
    db_.AddAction(SynchroDatabase::kDeleteRemote, "/r/d/e f", "", 0, 0);

    // The action number sorts first, then the path: folders (3), local deletions (5), downloads
    // (7).
    EXPECT_EQ(Locals(db_.Actions(EPass::kLocal)),
              (std::vector<std::string>{"3 /r/b /l/b", "3 /r/b/c /l/b/c", "5  /l/x", "7 /r/b/f /l/b/f"}));
    // Here the remote folder outranks the action number, so the folder upload (4) stands between
    // two file uploads (8).
    EXPECT_EQ(Locals(db_.Actions(EPass::kUploads)),
              (std::vector<std::string>{"8 /r/a /l/a/1", "4 /r/a /l/a/2", "8 /r/z /l/z/1"}));
    // Descending path order does this: a folder's path is a prefix of its items' paths and so
    // sorts after them when reversed.
    EXPECT_EQ(Locals(db_.Actions(EPass::kRemoteDeletions)),
              (std::vector<std::string>{"6 /r/d/e f ", "6 /r/d/e ", "6 /r/d/ "}));
    EXPECT_EQ(Locals(db_.Actions(EPass::kEarlyRemoteDeletions)),
              (std::vector<std::string>{"6 /r/d/ ", "6 /r/d/e ", "6 /r/d/e f "}));
    EXPECT_EQ(Locals(db_.Actions(EPass::kTotals)).size(), 3u);  // downloads and file uploads

    // A done step leaves the plan; the others stay.
    const std::vector<SynchroDatabase::SAction> uploads = db_.Actions(EPass::kUploads);
    // Index 1 is the folder upload /l/a/2; its row value picks out that single step.
    EXPECT_TRUE(db_.MarkDone(uploads[1].row));
    EXPECT_EQ(Locals(db_.Actions(EPass::kUploads)), (std::vector<std::string>{"8 /r/a /l/a/1", "8 /r/z /l/z/1"}));
    EXPECT_TRUE(db_.Clear());
    // MarkDone touched only an upload, so the four local steps were still there until Clear.
    EXPECT_TRUE(db_.Actions(EPass::kLocal).empty());
}

TEST(SynchroDatabaseClosed, WithoutADatabaseEveryAccessorDoesNothing) {
    SynchroDatabase db;
    // 0 stands for no folder; ids of recorded folders are greater.
    EXPECT_EQ(db.AddParent("/r", "/l", 0), 0);
    db.AddChild(1, "a", "/r/a", 0, 1, 2, 3, 4, 1);
    db.AddAction(SynchroDatabase::kDownload, "/r/a", "/l/a", 1, 2);
    db.SetSpecial("RootId", 1);
    bool unchanged = false;
    EXPECT_FALSE(db.RemoveFolderIfEmpty("/r", &unchanged));
    EXPECT_FALSE(unchanged);
    EXPECT_TRUE(db.Actions(EPass::kLocal).empty());
    EXPECT_TRUE(db.Files().empty());
    EXPECT_EQ(db.Special("RootId"), "");
    EXPECT_FALSE(db.MarkDone(1));
    // Delete must also cope with a database that was never created.
    db.Delete();
}

}  // namespace
