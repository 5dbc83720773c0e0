// The client databases in "OSTRELDB": the resume table of one client and the
// segment database rows that resume an interrupted download. Checks what the
// files hold by reading them with SQLite directly.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/Codecs.h"
#include "core/OwnedFiles.h"
#include "core/ServerInfo.h"
#include "services/NAppHelp.h"
#include "support/EndedProcess.h"
#include "engine/SegmentParts.h"
#include "transfer/ClientDatabaseFactory.h"
#include "transfer/ResumeTable.h"
#include "transfer/SegmentResume.h"
#include "transfer/SegmentStore.h"

namespace fs = std::filesystem;

namespace {

// The time a store from NewStore() reads unless a test passes another. Rows inserted by hand carry
// the same 1700000000, so the pruning done by Open() finds them fresh and keeps them.
constexpr std::int64_t kNow = 1700000000;
// Handed to the tables and stores of these tests through SetWaits, so that waiting on a database
// costs milliseconds.
const SqliteDb::Waits kShortWaits{std::chrono::milliseconds(1), std::chrono::milliseconds(10)};

// Gives the permission bits alone, or 0 when stat fails. A missing file therefore fails a
// comparison with 0600 or 0700 instead of passing unnoticed.
mode_t ModeOf(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return 0;
    // The mask drops the file type: a private regular file has st_mode 0100600, and 0100600 &
    // 07777 leaves 0600.
    return info.st_mode & 07777;
}

// Reads the bytes as they are. A file that cannot be opened gives an empty string, so a comparison
// with non-empty content also shows that the file exists.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces what the file held. The stream closes on return, so the bytes are in the file before
// the next line of a test opens it.
void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

using Rows = std::vector<std::vector<std::string>>;

// Runs `sql` on the file with its own connection, binding `args` as text;
// every column comes back as text ("<null>" for NULL).
Rows Query(const std::string& path, const char* sql, const std::vector<std::string>& args = {}) {
    sqlite3* db = nullptr;
    Rows rows;
    // Without SQLITE_OPEN_CREATE a missing file is an error here. Otherwise a test that looks in
    // the wrong place would quietly make an empty database and read no rows.
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    // One statement per call: the tail pointer is null, so text after the first complete statement
    // would be ignored. The semicolons inside a CREATE TRIGGER body belong to that one statement.
    EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    // SQLite counts parameters from 1, so args[0] is bound to the first question mark.
    // SQLITE_TRANSIENT makes SQLite keep a copy of the text.
    for (std::size_t i = 0; i < args.size(); ++i)
        sqlite3_bind_text(stmt, static_cast<int>(i + 1), args[i].c_str(), -1, SQLITE_TRANSIENT);
    int code;
    // The loop also ends on an error such as a refused insert or a busy file. The last code is
    // kept so that the check for SQLITE_DONE below can tell an error from the end of the rows.
    while ((code = sqlite3_step(stmt)) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
            // SQLite converts numbers to text here, so an integer 1 arrives as "1". The pointer
            // holds just until the next step, which is why the row takes a copy.
            const unsigned char* text = sqlite3_column_text(stmt, c);
            row.push_back(text ? reinterpret_cast<const char*>(text) : "<null>");
        }
        rows.push_back(row);
    }
    EXPECT_EQ(code, SQLITE_DONE) << sqlite3_errmsg(db);
    // The statement goes first: sqlite3_close refuses a connection that still has a statement, and
    // the file would stay open.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

std::vector<std::string> ColumnNames(const std::string& path, const std::string& table) {
    std::vector<std::string> names;
    for (const auto& row : Query(path, ("PRAGMA table_info(" + table + ")").c_str()))
        names.push_back(row[1]);
    return names;
}

// A cache folder of its own under a temporary XDG_CACHE_HOME.
class ClientDB : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/ostrel-clientdb-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        const char* old = std::getenv("XDG_CACHE_HOME");
        // Copied at once, because the setenv below may invalidate the pointer getenv returned. An
        // empty optional means the variable was not set, which differs from being set to an empty
        // string.
        if (old != nullptr) oldCacheHome_ = old;
        setenv("XDG_CACHE_HOME", root_.c_str(), 1);
        // Comes after the variable has changed, so that the next lookup of the folder uses the new
        // value. TearDown keeps the same order when it puts the old value back.
        NAppHelp::ResetFolderCacheForTesting();
        // This is only the expected path; nothing is made here. Tests that put files into the
        // folder before a database opens must create it themselves.
        folder_ = root_ + "/Ostrel/OSTRELDB";
    }
    void TearDown() override {
        // Restores the exact earlier state: a variable that was unset is removed again, not left
        // as an empty string.
        if (oldCacheHome_) setenv("XDG_CACHE_HOME", oldCacheHome_->c_str(), 1);
        else unsetenv("XDG_CACHE_HOME");
        NAppHelp::ResetFolderCacheForTesting();
        std::error_code ignored;  // a leftover temporary folder harms no later test
        fs::remove_all(root_, ignored);
    }

    // The table has no file yet. Storing a first item or calling InitDatabaseTM makes one, and
    // until then Path() is empty.
    std::unique_ptr<ResumeTable> NewTable() {
        auto table = std::make_unique<ResumeTable>();
        table->SetWaits(kShortWaits);
        return table;
    }
    // The store is returned unopened, so a test can prepare the file before it calls Open(). The
    // clock captures `now` by value because it outlives this call.
    std::unique_ptr<SegmentStore> NewStore(std::int64_t now = kNow) {
        auto store = std::make_unique<SegmentStore>();
        store->SetWaits(kShortWaits);
        store->SetClock([now] { return now; });
        return store;
    }
    std::string SegmentsPath() const { return folder_ + "/" + SegmentStore::kDatabaseName; }

    std::string root_;
    std::string folder_;
    std::optional<std::string> oldCacheHome_;
};

// --- Resume table ---

TEST_F(ClientDB, ResumeTableIsMadeOnFirstUseInPrivateFolderWithItsColumns) {
    auto table = NewTable();
    // Constructing the table touches no file; the StoreFileName that follows creates both the
    // folder and the file.
    EXPECT_EQ(table->Path(), "");
    table->StoreFileName("/remote/a.txt", false);
    ASSERT_TRUE(table->IsOpen());
    EXPECT_EQ(fs::path(table->Path()).parent_path().string(), folder_);
    // rfind with position 0 can match at the very start alone, so a result of 0 means "begins
    // with".
    EXPECT_EQ(fs::path(table->Path()).filename().string().rfind("tm.", 0), 0u);
    EXPECT_EQ(ModeOf(folder_), 0700u);
    EXPECT_EQ(ModeOf(table->Path()), 0600u);
    EXPECT_EQ(ColumnNames(table->Path(), "RESUME_INFO"),
              (std::vector<std::string>{"id", "path", "ok", "size", "folder"}));
}

// A client that ended normally removed its table; one that was killed left it with its log.
// The next start removes those whose owner is gone and nothing a running instance uses.
TEST_F(ClientDB, TheStartRemovesTheTablesOfEndedClientsOnly) {
    // No database has been opened yet, so the folder the leftovers go into does not exist.
    fs::create_directories(folder_);
    const pid_t ended = testsupport::EndedProcessId();
    ASSERT_GT(ended, 0);
    const std::string dead = "tm." + std::to_string(ended) + ".Ab12Cd";
    const std::string live = "tm." + std::to_string(getppid()) + ".Ef34Gh";  // the test's parent runs
    const std::string unnamed = "tm.Ij56Kl";   // named before names carried their owner
    const std::string held = "tm.Mn78Op";      // the same, open in another process
    auto make = [&](const std::string& name) { std::ofstream(folder_ + "/" + name) << "x"; };
    for (const std::string& table : {dead, live, unnamed, held})
        for (const char* suffix : {"", "-wal", "-shm"}) make(table + suffix);
    // This name has a log but no table and no "-shm", so the removal cannot rely on finding the
    // table file first.
    make("tm." + std::to_string(ended) + ".Qr90St-wal");  // a log whose table went already
    make(dead + ".damaged");                               // set aside for a look at it
    make("synchro.Uv12Wx");
    make("other.txt");
    const testsupport::LockingChild holder(folder_ + "/" + held + "-shm");
    // The child must hold its lock before the removal runs, or `held` would look as abandoned as
    // `unnamed`. The holder stays in scope to the end of the test.
    ASSERT_TRUE(holder.Locked());
    // A table of this very process, made the way every client makes one.
    auto mine = NewTable();
    ASSERT_TRUE(mine->InitDatabaseTM(true));
    const std::string own = fs::path(mine->Path()).filename().string();
    EXPECT_EQ(own.rfind(OwnedFilePrefix(ResumeTable::kFilePrefix), 0), 0u) << own;

    // Seven files go, but the count is 3, one per table name: `dead` and `unnamed` with three
    // files each, and the log whose table was already gone.
    EXPECT_EQ(ResumeTable::RemoveLeftOver(folder_), 3);
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder_)) left.insert(entry.path().filename().string());
    std::set<std::string> expected = {live,         live + "-wal", live + "-shm", held, held + "-wal",
                                      held + "-shm", dead + ".damaged", "synchro.Uv12Wx", "other.txt"};
    // The names of this client's own files are taken from the folder, since the table's random
    // ending and the log files beside it are not known beforehand.
    for (const auto& entry : fs::directory_iterator(folder_)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(own, 0) == 0) expected.insert(name);  // this client's table and its log
    }
    EXPECT_EQ(left, expected);
    EXPECT_TRUE(mine->IsOpen());
}

// Both tables belong to this process, so the owner part of their names is the same and what
// follows it has to tell them apart.
TEST_F(ClientDB, EachClientGetsItsOwnResumeFile) {
    auto first = NewTable();
    auto second = NewTable();
    ASSERT_TRUE(first->InitDatabaseTM(true));
    ASSERT_TRUE(second->InitDatabaseTM(true));
    EXPECT_NE(first->Path(), second->Path());
}

TEST_F(ClientDB, ItemPathsHaveOneSlashBetweenAndNoneAtTheEnd) {
    struct Case {
        const char* folder;
        const char* name;
        const char* expected;
    };
    // A slash at the end of either part is dropped and one is put between: "/pub/" and "docs/"
    // give "/pub/docs". An empty name gives the folder itself without its slash, and the root does
    // not become "//x".
    const Case cases[] = {
        {"/pub", "a.txt", "/pub/a.txt"},      {"/pub/", "a.txt", "/pub/a.txt"},
        {"/pub/", "docs/", "/pub/docs"},      {"/pub/", "", "/pub"},
        {"/pub", "", "/pub"},                 {"/", "x", "/x"},
        {"/home/me/Down", "f", "/home/me/Down/f"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResumeTableService::ItemPath(c.folder, c.name), c.expected)
            << c.folder << " + " << c.name;
}

// Follows an item from its record, where it is pending, to its outcome, and compares what the
// table answers with what the file holds.
TEST_F(ClientDB, RecordedItemIsMarkedWithItsOutcome) {
    struct Case {
        int state;
        std::uint64_t size;
        const char* ok;
        const char* storedSize;
    };
    // The last size is above 4294967295, the most 32 bits can hold, so it comes back right only if
    // the whole path keeps 64 bits.
    const Case cases[] = {
        {ResumeTableService::kDone, 4096, "1", "4096"},
        {ResumeTableService::kRefused, 0, "2", "0"},
        {ResumeTableService::kStopped, 12, "3", "12"},
        {ResumeTableService::kDone, 5000000000ULL, "1", "5000000000"},
    };
    auto table = NewTable();
    for (const Case& c : cases) {
        // kDone occurs twice in the cases, so the size is part of the name as well; otherwise the
        // two would share one row.
        const std::string item = "/pub/file" + std::to_string(c.state) + "-" + c.storedSize;
        table->StoreFileName(item.c_str(), false);
        int state = -1;
        ASSERT_TRUE(table->IsFileNameIn(item.c_str(), &state));
        EXPECT_EQ(state, ResumeTableService::kPending);
        // The call names no item: the outcome goes to the one stored last. That is why the order
        // of StoreFileName and FileTransfered matters throughout these tests.
        table->FileTransfered(c.state, c.size);
        // Read through a second connection while the table is open, so the outcome must already be
        // committed at this point.
        const Rows rows = Query(table->Path(),
                                "select ok, size, folder from RESUME_INFO where path=?", {item});
        ASSERT_EQ(rows.size(), 1u) << item;
        EXPECT_EQ(rows[0], (std::vector<std::string>{c.ok, c.storedSize, "0"})) << item;
        EXPECT_TRUE(table->IsFileNameIn(item.c_str(), &state));
        EXPECT_EQ(state, c.state);
    }
}

TEST_F(ClientDB, MarkingWithSizeZeroKeepsTheRecordedSize) {
    auto table = NewTable();
    // The slash at the end is cut before storing: the row below reads "/local/folder", and the
    // size is found under both spellings.
    table->StoreFileName("/local/folder/", true);
    table->FileTransfered(ResumeTableService::kDone, 777);
    // The same item can be marked again. The state changes from done to refused, while a size of 0
    // leaves the recorded 777 in place.
    table->FileTransfered(ResumeTableService::kRefused, 0);
    EXPECT_EQ(table->GetSizeOfFolder("/local/folder"), 777u);
    EXPECT_EQ(table->GetSizeOfFolder("/local/folder/"), 777u);
    // A folder without a row gives 0, the same answer as a folder recorded with no size.
    EXPECT_EQ(table->GetSizeOfFolder("/local/other"), 0u);
    const Rows rows = Query(table->Path(), "select path, ok, folder from RESUME_INFO");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"/local/folder", "2", "1"}));
}

TEST_F(ClientDB, StoringAnItemAgainLeavesOneRowPendingAgain) {
    auto table = NewTable();
    table->StoreFileName("/pub/a", false);
    table->FileTransfered(ResumeTableService::kDone, 10);
    // Recording the item again resets both fields: the earlier outcome 1 and size 10 become 0 and
    // 0, in a single row.
    table->StoreFileName("/pub/a", false);
    const Rows rows = Query(table->Path(), "select ok, size from RESUME_INFO where path='/pub/a'");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"0", "0"}));
}

// A store that fails must neither lose the earlier record of the item nor
// let the next mark land on the item stored before it.
TEST_F(ClientDB, FailedStoreKeepsEarlierRowAndMarksNothing) {
    auto table = NewTable();
    table->StoreFileName("/pub/b", false);
    table->FileTransfered(ResumeTableService::kDone, 5);
    // Makes "/pub/a" the item the next mark would go to, which is the state a failed store has to
    // clear.
    table->StoreFileName("/pub/a", false);
    // The trigger makes SQLite refuse the insert of "/pub/b" while other paths still go through.
    // If the old row is removed before the insert, that removal has to be undone too.
    Query(table->Path(),
          "CREATE TRIGGER refuse BEFORE INSERT ON RESUME_INFO WHEN NEW.path = '/pub/b' "
          "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    table->StoreFileName("/pub/b", false);
    // This mark has no item to go to: "/pub/b" was not stored, and "/pub/a" is no longer the
    // current one. So b stays done and a stays pending.
    table->FileTransfered(ResumeTableService::kRefused, 99);
    int state = -1;
    EXPECT_TRUE(table->IsFileNameIn("/pub/b", &state));
    EXPECT_EQ(state, ResumeTableService::kDone);
    EXPECT_TRUE(table->IsFileNameIn("/pub/a", &state));
    EXPECT_EQ(state, ResumeTableService::kPending);
    EXPECT_FALSE(table->Problem().empty());
}

TEST_F(ClientDB, AnswersToAllAreFoundByARerunOfTheTable) {
    const int answers[] = {ResumeTableService::kAnswerYesToAllState,
                           ResumeTableService::kAnswerNoToAllState,
                           ResumeTableService::kAnswerResumeAllState};
    // An answer to all is kept as an ordinary row whose path is the special name joined with
    // itself. The answer stands where other rows have their state, so IsFileNameIn reads it back.
    const std::string row = ResumeTableService::ItemPath(ResumeTableService::kUserAnswerRow,
                                                         ResumeTableService::kUserAnswerRow);
    for (int answer : answers) {
        auto table = NewTable();
        table->StoreFileName("/pub/done", false);
        table->FileTransfered(ResumeTableService::kDone, 3);
        table->StoreFileName(row.c_str(), false);
        table->FileTransfered(answer, 0);
        const std::string kept = table->Path();

        // The re-run opens the client's kept file.
        auto rerun = NewTable();
        // The first table is still open, so this is a second connection to the same file. It sees
        // the rows because they are committed.
        ASSERT_TRUE(rerun->CreateDatabaseTM(kept.c_str(), false));
        int state = -1;
        EXPECT_TRUE(rerun->IsFileNameIn(row.c_str(), &state));
        EXPECT_EQ(state, answer);
        EXPECT_TRUE(rerun->IsFileNameIn("/pub/done", &state));
        EXPECT_EQ(state, ResumeTableService::kDone);
        EXPECT_FALSE(rerun->IsFileNameIn("/pub/new", &state));
    }
}

TEST_F(ClientDB, NamesThatLookLikeSqlAreStoredAndFoundAsText) {
    // Quotes and semicolons would end a statement if the names were pasted into SQL, and the
    // percent signs would matter if they passed through a format string. The UTF-8 name checks
    // that the bytes survive.
    const char* names[] = {
        "a\"; DROP TABLE RESUME_INFO; --",
        "x' OR '1'='1",
        "%s%n%d",
        "\"quoted\"",
        "Grüße und 名前 with spaces",
        "semi;colon",
    };
    auto table = NewTable();
    for (const char* name : names) {
        const std::string item = ResumeTableService::ItemPath("/pub", name);
        table->StoreFileName(item.c_str(), false);
        table->FileTransfered(ResumeTableService::kDone, 1);
    }
    // Six names give six rows, so the table was not dropped and no two names fell together.
    EXPECT_EQ(Query(table->Path(), "select count(*) from RESUME_INFO")[0][0], "6");
    for (const char* name : names) {
        const std::string item = ResumeTableService::ItemPath("/pub", name);
        int state = -1;
        EXPECT_TRUE(table->IsFileNameIn(item.c_str(), &state)) << name;
        EXPECT_EQ(state, ResumeTableService::kDone);
        EXPECT_EQ(Query(table->Path(), "select path from RESUME_INFO where path=?", {item}).size(),
                  1u);
    }
    // A lookup does not match part of a path. The state pointer may be null when a caller wants
    // just the yes or no.
    EXPECT_FALSE(table->IsFileNameIn("/pub/x", nullptr));
}

TEST_F(ClientDB, ClearingAndDeletingTheResumeTable) {
    auto table = NewTable();
    table->StoreFileName("/pub/a", false);
    table->ClearAll();
    EXPECT_FALSE(table->IsFileNameIn("/pub/a", nullptr));
    // Taken before the deletion, because DeleteDatabase also empties Path().
    const std::string path = table->Path();
    table->DeleteDatabase();
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(table->Path(), "");
    EXPECT_FALSE(table->IsOpen());
}

// A new job's emptying is written with its first record, in one commit: until then the
// file is untouched (another connection sees no change) while the table reads as empty.
TEST_F(ClientDB, ANewJobEmptiesTheTableInTheCommitOfItsFirstRecord) {
    auto table = NewTable();
    table->StoreFileName("/pub/old", false);
    table->FileTransfered(ResumeTableService::kDone, 5);
    table->StoreFileName("/local/folder", true);
    table->FileTransfered(ResumeTableService::kDone, 9);
    sqlite3* observer = nullptr;
    ASSERT_EQ(sqlite3_open_v2(table->Path().c_str(), &observer, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    // The count of commits other connections made, as this connection last saw it.
    const auto version = [observer] {
        sqlite3_stmt* stmt = nullptr;
        std::int64_t value = -1;
        if (sqlite3_prepare_v2(observer, "PRAGMA data_version", -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            value = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
        return value;
    };
    const std::int64_t before = version();

    table->ClearAll();
    int state = -1;
    EXPECT_FALSE(table->IsFileNameIn("/pub/old", &state));
    // A lookup that finds nothing leaves the caller's variable alone, so the -1 is still there.
    EXPECT_EQ(state, -1);
    EXPECT_EQ(table->GetSizeOfFolder("/local/folder"), 0u);
    table->FileTransfered(ResumeTableService::kDone, 3);  // nothing recorded in this job yet
    EXPECT_EQ(version(), before) << "the emptying was written before the job recorded anything";

    table->StoreFileName("/pub/new", false);
    // The first record of the new job brings the change. The query below finds just the new row,
    // so the old rows went with it.
    EXPECT_NE(version(), before);
    EXPECT_EQ(Query(table->Path(), "select path, ok from RESUME_INFO"),
              (Rows{{"/pub/new", "0"}}));
    EXPECT_TRUE(table->IsFileNameIn("/pub/new", &state));
    EXPECT_EQ(state, ResumeTableService::kPending);
    sqlite3_close(observer);

    // Ended before its first record, the job leaves an empty table behind.
    table->FileTransfered(ResumeTableService::kDone, 4);
    // The emptying is put off again, and this time no record follows to carry it.
    table->ClearAll();
    const std::string path = table->Path();
    // Destroying the table writes the emptying that was still waiting. The file itself stays,
    // which the query after it depends on.
    table.reset();
    EXPECT_TRUE(Query(path, "select path from RESUME_INFO").empty());
}

// A client killed while an item moves (after its record, before its outcome): the kept
// table holds the item as pending and none of the job before, so a resumed job goes on
// with that item.
TEST_F(ClientDB, AClientKilledMidItemLeavesThatItemPendingAlone) {
    ASSERT_TRUE(fs::create_directories(folder_));
    const std::string path = folder_ + "/tm.killed";
    // An empty file counts as an empty SQLite database, so the child can open it by its path and
    // make its tables there.
    WriteFile(path, "");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ResumeTable table(path);
        table.StoreFileName("/pub/earlier", false);
        table.FileTransfered(ResumeTableService::kDone, 8);
        table.ClearAll();
        table.StoreFileName("/pub/moving", false);
        // SIGKILL cannot be caught, and no destructor runs. The table is not closed and its log is
        // not tidied up, as with a client killed from outside.
        raise(SIGKILL);
        // Reached only if the signal could not be raised. It ends the child without running the
        // test program's exit handlers, and the status check in the parent then fails.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child that ended in another way would have closed its table, and the checks below would
    // prove nothing about a killed client.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

    ResumeTable resumed(path);
    resumed.SetWaits(kShortWaits);
    int state = -1;
    EXPECT_TRUE(resumed.IsFileNameIn("/pub/moving", &state));
    EXPECT_EQ(state, ResumeTableService::kPending);
    EXPECT_FALSE(resumed.IsFileNameIn("/pub/earlier", nullptr));
    resumed.FileTransfered(ResumeTableService::kDone, 1);  // a reopened table marks nothing it did not add
    EXPECT_TRUE(resumed.IsFileNameIn("/pub/moving", &state));
    EXPECT_EQ(state, ResumeTableService::kPending);
}

// A killed program leaves the table with its log beside it: a resumed job
// still finds what was done, and deleting the table leaves nothing behind.
TEST_F(ClientDB, ATableLeftOpenKeepsItsRowsAndGoesWithItsLog) {
    auto table = NewTable();
    table->StoreFileName("/pub/done", false);
    table->FileTransfered(ResumeTableService::kDone, 7);
    table->StoreFileName("/pub/pending", false);
    const std::string path = table->Path();
    // With the log present, some rows may not be in the table file yet. The copies below therefore
    // take all three files.
    ASSERT_TRUE(fs::exists(path + "-wal"));
    EXPECT_EQ(ModeOf(path + "-wal"), 0600u);
    // What the killed program's files hold at this moment, the table still open.
    const std::string left = root_ + "/left.db";
    // The suffixes are kept in the copies because SQLite finds the log by the database's own name:
    // "left.db" goes with "left.db-wal".
    for (const char* suffix : {"", "-wal", "-shm"})
        fs::copy_file(path + suffix, left + suffix);
    table->DeleteDatabase();
    for (const char* suffix : {"", "-wal", "-shm"}) EXPECT_FALSE(fs::exists(path + suffix)) << suffix;

    // Opens the copies by path, without any state from the first table. Both the finished item
    // with its size and the pending one have to come from the files.
    ResumeTable resumed(left);
    resumed.SetWaits(kShortWaits);
    int state = -1;
    EXPECT_TRUE(resumed.IsFileNameIn("/pub/done", &state));
    EXPECT_EQ(state, ResumeTableService::kDone);
    EXPECT_EQ(resumed.GetSizeOfFolder("/pub/done"), 7u);
    EXPECT_TRUE(resumed.IsFileNameIn("/pub/pending", &state));
    EXPECT_EQ(state, ResumeTableService::kPending);
    resumed.DeleteDatabase();
    for (const char* suffix : {"", "-wal", "-shm"}) EXPECT_FALSE(fs::exists(left + suffix)) << suffix;
}

// Deleting the table does not first copy its log into the file it deletes: a second name of the
// file shows what the close wrote (a copy back grows it by the table's pages).
TEST_F(ClientDB, DeletingTheTableLeavesItsLogUncopied) {
    auto table = NewTable();
    // Twenty items, stored and marked, put pages into the log, so that a copy back into the table
    // file would change its size.
    for (int n = 0; n < 20; ++n) {
        const std::string item = "/pub/item" + std::to_string(n);
        table->StoreFileName(item.c_str(), false);
        table->FileTransfered(ResumeTableService::kDone, 1);
    }
    const std::string path = table->Path();
    ASSERT_GT(fs::file_size(path + "-wal"), 0u);
    const std::string second = root_ + "/second-name.db";
    // The second name keeps the file's data reachable after DeleteDatabase removes the first, so
    // its size can still be measured.
    fs::create_hard_link(path, second);
    const auto before = fs::file_size(second);
    table->DeleteDatabase();
    for (const char* suffix : {"", "-wal", "-shm"}) EXPECT_FALSE(fs::exists(path + suffix)) << suffix;
    EXPECT_EQ(fs::file_size(second), before);
}

TEST_F(ClientDB, WithoutATableNothingIsRecordedOrMarked) {
    auto table = NewTable();
    table->FileTransfered(ResumeTableService::kDone, 5);  // no table yet: nothing happens
    // Marking, emptying and asking for a size make no file; the check below still finds the table
    // closed.
    table->ClearAll();
    EXPECT_EQ(table->GetSizeOfFolder("/pub"), 0u);
    EXPECT_FALSE(table->IsOpen());

    // No cache folder can be made: every lookup reports the item as not recorded.
    const std::string blocker = root_ + "/not-a-folder";
    // A regular file stands where the cache home should be, so no folder can be created below it.
    // TearDown puts the variable back.
    WriteFile(blocker, "x");
    setenv("XDG_CACHE_HOME", blocker.c_str(), 1);
    NAppHelp::ResetFolderCacheForTesting();
    auto homeless = NewTable();
    homeless->StoreFileName("/pub/a", false);
    // Any value that is not an answer would do. It must still be 7 after the failed lookup.
    int state = 7;
    EXPECT_FALSE(homeless->IsFileNameIn("/pub/a", &state));
    EXPECT_EQ(state, 7);
    EXPECT_FALSE(homeless->IsOpen());
}

TEST_F(ClientDB, DamagedResumeFileIsMovedAsideAndReported) {
    ASSERT_TRUE(fs::create_directories(folder_));
    const std::string path = folder_ + "/tm.broken";
    // These bytes do not begin with SQLite's header, so the file cannot be read as a database.
    const std::string garbage(4096, 'Z');
    WriteFile(path, garbage);
    auto table = NewTable();
    // Opening succeeds although the file was damaged, because a new one takes its place under the
    // same name. The old bytes stay whole beside it with ".damaged" added.
    ASSERT_TRUE(table->CreateDatabaseTM(path.c_str(), false));
    EXPECT_EQ(ReadFile(path + ".damaged"), garbage);
    EXPECT_NE(table->Problem().find(".damaged"), std::string::npos);
    table->StoreFileName("/pub/a", false);
    EXPECT_TRUE(table->IsFileNameIn("/pub/a", nullptr));
    EXPECT_EQ(ModeOf(path), 0600u);
}

// --- Segment database ---

CServerInfo RecordFor(const std::string& localFile) {
    // The name carries no mark here. Saving a one-segment row puts "*" before it, and the
    // segmented rows of these tests are given "#".
    CServerInfo record;
    record.name = CString(plat::UString::FromUTF8("My Server").value());
    record.addr = "127.0.0.1";
    record.user = "me";
    record.local = plat::FSSpec{1, localFile};
    return record;
}

TEST_F(ClientDB, SegmentDatabaseIsMadePrivateWithItsColumns) {
    auto store = NewStore();
    // Opening creates the folder, the file and the table in one go, with access for the owner
    // alone.
    ASSERT_TRUE(store->Open());
    EXPECT_EQ(ModeOf(folder_), 0700u);
    EXPECT_EQ(ModeOf(SegmentsPath()), 0600u);
    EXPECT_EQ(ColumnNames(SegmentsPath(), "SEGMENTS_INFO"),
              (std::vector<std::string>{"Id", "FilePath", "FileSize", "Current0", "Size0",
                                        "Offset0", "Old0", "Current1", "Size1", "Offset1", "Old1",
                                        "Current2", "Size2", "Offset2", "Old2", "Current3",
                                        "Size3", "Offset3", "Old3", "ServerInfo", "TimeStamp"}));
}

TEST_F(ClientDB, OneSegmentRowRecordsTheLocalFileAsText) {
    // The quotes and the semicolon are legal in a file name. The path is the row's key, so it has
    // to reach SQLite as a value and not as part of a statement.
    const std::string local = root_ + "/part \"1\"; DROP TABLE SEGMENTS_INFO;.bin";
    WriteFile(local, std::string(1234, 'a'));
    auto store = NewStore();
    ASSERT_TRUE(store->Open());
    const CServerInfo record = RecordFor(local);
    store->saveOneSegmentInfo(&record, "remote.bin", 987654321);

    // FileSize is the remote size passed in, Offset0 the 1234 bytes the local file holds, and
    // Size0 the largest signed 64-bit value. typeof shows that sizes are kept as text, while
    // FilePath stays NULL in a one-segment row.
    const Rows rows = Query(SegmentsPath(),
                            "select FileSize, Current0, Size0, Offset0, typeof(FileSize), "
                            "typeof(Offset0), TimeStamp, FilePath from SEGMENTS_INFO where Id=?",
                            {local});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"987654321", "0", "9223372036854775807", "1234",
                                                 "text", "text", std::to_string(kNow), "<null>"}));
    EXPECT_TRUE(store->hasFileInfo(local.c_str()));
    // The flag has to fit the kind of row: true is used here for a one-segment row, false for the
    // segmented rows further below.
    EXPECT_TRUE(store->checkIfCanResume(local.c_str(), true));

    CServerInfo stored;
    std::uint64_t size = 0;
    ASSERT_TRUE(store->getResumeSrvForFile(local.c_str(), &stored, &size));
    EXPECT_EQ(size, 987654321u);
    // The "*" was added to the stored copy, so a caller that shows the name has to expect it.
    EXPECT_EQ(stored.name.ToUTF8(), "*My Server");
    EXPECT_EQ(stored.addr, XString("127.0.0.1"));
    EXPECT_EQ(record.name.ToUTF8(), "My Server");  // the caller's record is left as it was

    const plat::FSRef ref{local};
    store->removeResumeInformation(&ref);
    EXPECT_FALSE(store->hasFileInfo(local.c_str()));
    EXPECT_FALSE(store->checkIfCanResume(local.c_str(), true));
    // The whole row is deleted, not just emptied, so the file counts as unknown afterwards.
    EXPECT_EQ(Query(SegmentsPath(), "select count(*) from SEGMENTS_INFO")[0][0], "0");
}

TEST_F(ClientDB, OneSegmentRowIsRefusedWithoutItsLocalFile) {
    auto store = NewStore();
    ASSERT_TRUE(store->Open());
    // The row records how much of the local file is there, so without that file there is nothing
    // to store. The call returns false, gives its reason in Problem() and adds no row.
    EXPECT_FALSE(store->SaveOneSegment(RecordFor(root_ + "/missing"), 10));
    EXPECT_FALSE(store->Problem().empty());
    EXPECT_EQ(Query(SegmentsPath(), "select count(*) from SEGMENTS_INFO")[0][0], "0");
}

// Rows written by a segmented download: (start, bytes read) per segment in
// CurrentN and OffsetN. The file keeps only what was written without a gap
// from its start.
TEST_F(ClientDB, CorrectIfSegmentedTrimsToTheDataWithoutAGap) {
    struct Case {
        const char* what;
        std::vector<std::string> pairs;  // Current0, Offset0, ... Current3, Offset3
        std::size_t fileSize;
        bool expected;
        std::size_t expectedSize;
        // The bytes lie in the working file of a segmented download, the file itself is empty.
        bool inWorkingFile = false;
    };
    // Where the kept length comes from: with (0,500), (500,30) and (900,5) the data runs to 500,
    // then 530, and the gap before 900 ends it at 530. An "x" stands for an unused slot. A row
    // with a single usable pair is not trimmed, so its 1000 bytes stay.
    const std::vector<Case> cases = {
        {"one segment row is left alone", {"0", "300", "x", "x", "x", "x", "x", "x"}, 1000, true,
         1000},
        {"first segment's part", {"0", "100", "500", "50", "800", "10", "x", "x"}, 1000, true, 100},
        {"segments that meet", {"0", "500", "500", "30", "900", "5", "x", "x"}, 1000, true, 530},
        {"order of slots does not matter", {"500", "30", "0", "500", "x", "x", "x", "x"}, 1000,
         true, 530},
        {"first segment read nothing", {"0", "0", "500", "50", "x", "x", "x", "x"}, 1000, true, 0},
        {"unparsable pairs are skipped", {"0", "200", "abc", "5", "300", "", "600", "9"}, 1000,
         true, 200},
        {"a short file is never made longer", {"0", "900", "900", "50", "x", "x", "x", "x"}, 400,
         true, 400},
        {"the working file takes the file's place", {"0", "100", "500", "50", "800", "10", "x", "x"}, 1000,
         true, 100, true},
    };
    auto store = NewStore();
    ASSERT_TRUE(store->Open());
    int n = 0;
    for (const Case& c : cases) {
        const std::string local = root_ + "/seg" + std::to_string(n++);
        const std::string working = segmentparts::WorkingPath(local);
        // In the working file case the destination starts empty, so the 100 bytes found in it
        // afterwards can only have come from the working file.
        WriteFile(c.inWorkingFile ? working : local, std::string(c.fileSize, 'd'));
        if (c.inWorkingFile) WriteFile(local, "");
        std::vector<std::string> args{local};
        // The Id and the four pairs make nine values for the nine question marks, in the order of
        // the columns.
        args.insert(args.end(), c.pairs.begin(), c.pairs.end());
        Query(SegmentsPath(),
              "insert into SEGMENTS_INFO (Id, Current0, Offset0, Current1, Offset1, Current2, "
              "Offset2, Current3, Offset3, TimeStamp) values(?, ?, ?, ?, ?, ?, ?, ?, ?, 1700000000)",
              args);
        EXPECT_EQ(store->correctIfFileSegmented(local.c_str()), c.expected) << c.what;
        EXPECT_EQ(fs::file_size(local), c.expectedSize) << c.what;
        EXPECT_FALSE(fs::exists(working)) << c.what;
        // After trimming, the row still allows a resume, even in the case where no bytes were
        // kept.
        EXPECT_EQ(store->checkIfCanResume(local.c_str(), false), c.expected) << c.what;
    }
}

// A file opened with the program finds the segmented download it belongs
// to, by the destination or by the hidden working file beside it, also
// through a link to its folder; what has no row of a segmented download, or
// a damaged server record, is refused with its reason and left as it was.
TEST_F(ClientDB, AnOpenedFileFindsItsSegmentedDownload) {
    const std::string downloads = root_ + "/Downloads";
    fs::create_directories(downloads);
    fs::create_directory_symlink(downloads, root_ + "/Linked");
    auto store = NewStore();
    ASSERT_TRUE(store->Open());
    // Rows as a segmented download and a plain one write them; the working
    // file reaches the end of the last range's bytes (2048 + 100).
    const std::string held(2148, 'w');
    auto segmented = [&](const std::string& name, const std::string& remote) {
        const std::string destination = downloads + "/" + name;
        // The destination is there but empty while the download runs; its bytes lie in the working
        // file.
        WriteFile(destination, "");
        WriteFile(segmentparts::WorkingPath(destination), held);
        SegmentStore::SSegmentRow row;
        row.filePath = destination;
        row.fileSize = 4096;
        // Two ranges of 2048 bytes make up the 4096. The first holds 200 bytes and the second 100,
        // so the working file has to reach 2048 + 100 = 2148.
        row.segments[0] = {true, 0, 2048, 0, 200};
        row.segments[1] = {true, 2048, 2048, 0, 100};
        CServerInfo server = RecordFor(destination);
        server.name = CString(plat::UString::FromUTF8("#My Server").value());
        server.remote = CString(plat::UString::FromUTF8(remote).value());
        server.pass = "secret";
        row.server = server;
        // A failed ASSERT leaves the lambda, not the test; the cases below would then report the
        // row as not found.
        ASSERT_TRUE(store->StoreSegInfo(destination.c_str(), row)) << store->Problem();
    };
    segmented("big file.bin", "/pub/big file.bin");
    // The local name differs from the remote one, so the expected "top.bin" in "/" shows that the
    // remote name is taken from the record.
    segmented("saved as.bin", "/top.bin");
    segmented("garbled.bin", "/pub/garbled.bin");
    // Changes the record alone. The segments and the working file stay good, so a refusal can only
    // come from the server record.
    Query(SegmentsPath(), "update SEGMENTS_INFO set ServerInfo = '!!no base64' where Id = ?", {downloads + "/garbled.bin"});
    segmented("no server.bin", "/pub/no server.bin");
    {
        // A record without its address.
        SegmentStore::SSegmentRow row = *store->LoadSegInfo((downloads + "/no server.bin").c_str());
        // The record can still be read, but without an address there is no server to go on with.
        row.server->addr = "";
        ASSERT_TRUE(store->StoreSegInfo((downloads + "/no server.bin").c_str(), row));
    }
    // A remote path that ends in a slash leaves no file name, so it is refused like a damaged
    // record.
    segmented("folder only.bin", "/pub/");
    // Its bytes gone: the working file cut short, or removed.
    segmented("cut.bin", "/pub/cut.bin");
    // One byte less than the 2148 the segments claim, which is enough for a refusal.
    WriteFile(segmentparts::WorkingPath(downloads + "/cut.bin"), held.substr(0, 2147));
    segmented("no bytes.bin", "/pub/no bytes.bin");
    fs::remove(segmentparts::WorkingPath(downloads + "/no bytes.bin"));
    WriteFile(downloads + "/plain.bin", std::string(10, 'p'));
    const CServerInfo plain = RecordFor(downloads + "/plain.bin");
    // This file does have a row, but one of a plain download, so it gets the same answer as
    // "unknown.bin", which has none.
    store->saveOneSegmentInfo(&plain, "plain.bin", 20);
    WriteFile(downloads + "/unknown.bin", "x");

    const struct {
        std::string opened;
        std::string destination;  // empty: refused
        std::string folder, name;
        const char* said = "";
    } cases[] = {
        {downloads + "/big file.bin", downloads + "/big file.bin", "/pub", "big file.bin"},
        {downloads + "/.big file.bin.ostrel-segments", downloads + "/big file.bin", "/pub", "big file.bin"},
        {root_ + "/Linked/big file.bin", downloads + "/big file.bin", "/pub", "big file.bin"},
        {downloads + "/saved as.bin", downloads + "/saved as.bin", "/", "top.bin"},
        {downloads + "/unknown.bin", "", "", "", "is no unfinished download"},
        {downloads + "/plain.bin", "", "", "", "is no unfinished download"},
        {downloads + "/garbled.bin", "", "", "", "is damaged"},
        {downloads + "/no server.bin", "", "", "", "is damaged"},
        {downloads + "/folder only.bin", "", "", "", "is damaged"},
        {downloads + "/cut.bin", "", "", "", "is damaged"},
        {downloads + "/no bytes.bin", "", "", "", "is damaged"},
    };
    const std::string rowsBefore = Query(SegmentsPath(), "select count(*) from SEGMENTS_INFO")[0][0];
    for (const auto& c : cases) {
        std::string why;
        // On a refusal `why` must hold both the reason and the path as it was opened, which the
        // two checks below look for.
        const std::optional<segmentresume::SResume> found = segmentresume::Find(*store, c.opened, &why);
        if (c.destination.empty()) {
            EXPECT_FALSE(found) << c.opened;
            EXPECT_NE(why.find(c.said), std::string::npos) << c.opened << ": " << why;
            EXPECT_NE(why.find(c.opened), std::string::npos) << why;
            continue;
        }
        ASSERT_TRUE(found) << c.opened << ": " << why;
        EXPECT_EQ(found->destination, c.destination);
        EXPECT_EQ(found->remoteFolder, c.folder) << c.opened;
        EXPECT_EQ(found->remoteName, c.name) << c.opened;
        EXPECT_EQ(found->size, 4096u);
        EXPECT_EQ(found->server.name.ToUTF8(), "My Server") << "the mark is taken off";
        EXPECT_EQ(found->server.addr, XString("127.0.0.1"));
        EXPECT_EQ(found->server.pass, XString("secret"));
    }
    // Looking changes nothing: every row and every byte stays.
    EXPECT_EQ(Query(SegmentsPath(), "select count(*) from SEGMENTS_INFO")[0][0], rowsBefore);
    EXPECT_EQ(ReadFile(segmentparts::WorkingPath(downloads + "/garbled.bin")), held);
    EXPECT_EQ(ReadFile(segmentparts::WorkingPath(downloads + "/cut.bin")), held.substr(0, 2147));
    EXPECT_EQ(ReadFile(downloads + "/plain.bin"), std::string(10, 'p'));
}

TEST_F(ClientDB, CorrectIfSegmentedWithoutARowChangesNothing) {
    auto store = NewStore();
    ASSERT_TRUE(store->Open());
    const std::string local = root_ + "/plain";
    WriteFile(local, std::string(50, 'p'));
    // Without a row nothing tells which bytes are good, so the file is left at its 50 bytes and
    // the call returns false.
    EXPECT_FALSE(store->correctIfFileSegmented(local.c_str()));
    EXPECT_FALSE(store->checkIfCanResume(local.c_str(), false));
    EXPECT_EQ(fs::file_size(local), 50u);
}

TEST_F(ClientDB, OldSegmentTableGetsLaterColumnsAndKeepsItsRows) {
    ASSERT_TRUE(fs::create_directories(folder_));
    // Query opens existing files only, so the file has to be made before the old table can be
    // created in it.
    sqlutil::PreparePrivateFile(SegmentsPath());
    Query(SegmentsPath(),
          "CREATE TABLE SEGMENTS_INFO (Id PRIMARY KEY, FilePath, FileSize, Current0, Size0, "
          "Offset0, Current1, Size1, Offset1, Current2, Size2, Offset2, Current3, Size3, Offset3, "
          "ServerInfo, TimeStamp)");
    // The time equals the store's clock. An older one could be pruned by Open() before the row is
    // checked.
    Query(SegmentsPath(),
          "insert into SEGMENTS_INFO (Id, Current0, Offset0, TimeStamp) values('/d/f', '0', '7', "
          "1700000000)");
    auto store = NewStore();
    // Opening adds the Old columns. SQLite's ADD COLUMN can append at the end alone, so reaching
    // the order checked below takes a new table and a copy of the rows.
    ASSERT_TRUE(store->Open());
    const Rows rows =
        Query(SegmentsPath(), "select Id, Offset0, Old0, Old1, Old2, Old3 from SEGMENTS_INFO");
    ASSERT_EQ(rows.size(), 1u);
    // The row had no Old values, and it gets "0" for them, not NULL.
    EXPECT_EQ(rows[0], (std::vector<std::string>{"/d/f", "7", "0", "0", "0", "0"}));
    // Made again, so each OldN stands after its segment's columns.
    EXPECT_EQ(ColumnNames(SegmentsPath(), "SEGMENTS_INFO"),
              (std::vector<std::string>{"Id", "FilePath", "FileSize", "Current0", "Size0",
                                        "Offset0", "Old0", "Current1", "Size1", "Offset1", "Old1",
                                        "Current2", "Size2", "Offset2", "Old2", "Current3",
                                        "Size3", "Offset3", "Old3", "ServerInfo", "TimeStamp"}));
}

TEST_F(ClientDB, ASegmentDatabaseThatCannotBeOpenedPrintsItsLine) {
    ASSERT_TRUE(fs::create_directories(SegmentsPath()));  // a folder where the file should be
    auto store = NewStore();
    // Starts before Open(), because the line is printed during that call.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(store->Open());
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "<<" + std::string(std::strerror(EISDIR)) + ":" + SegmentsPath() + ">>\n");
}

TEST_F(ClientDB, RowsOlderThanThirtyDaysArePrunedOnOpening) {
    auto store = NewStore();
    ASSERT_TRUE(store->Open());
    // The boundary belongs to the kept rows: a time of limit - 1 is pruned, a time equal to limit
    // stays.
    const std::int64_t limit = kNow - SegmentStore::kRowLifetime;
    Query(SegmentsPath(), "insert into SEGMENTS_INFO (Id, TimeStamp) values('old', ?)",
          {std::to_string(limit - 1)});
    Query(SegmentsPath(), "insert into SEGMENTS_INFO (Id, TimeStamp) values('recent', ?)",
          {std::to_string(limit)});
    // The bound text must compare as a number, as written rows do.
    Query(SegmentsPath(), "update SEGMENTS_INFO set TimeStamp = CAST(TimeStamp AS INTEGER)");
    auto again = NewStore();
    // Pruning happens while opening, so a second store is needed. Its clock reads the same kNow,
    // which keeps the limit exact.
    ASSERT_TRUE(again->Open());
    EXPECT_FALSE(again->hasFileInfo("old"));
    EXPECT_TRUE(again->hasFileInfo("recent"));
}

TEST_F(ClientDB, DamagedSegmentDatabaseIsMovedAsideAndReported) {
    ASSERT_TRUE(fs::create_directories(folder_));
    // The text matches the start of SQLite's header, but the sixteenth byte is 7 where a real
    // database has 0. The file is refused although it looks right at first sight.
    const std::string garbage = "SQLite format 3" + std::string(2000, '\x07');
    WriteFile(SegmentsPath(), garbage);
    auto store = NewStore();
    ASSERT_TRUE(store->Open());
    EXPECT_EQ(ReadFile(SegmentsPath() + ".damaged"), garbage);
    EXPECT_NE(store->Problem().find("damaged"), std::string::npos);
    EXPECT_EQ(ModeOf(SegmentsPath()), 0600u);
    const std::string local = root_ + "/after";
    WriteFile(local, "abc");
    // The new database can be used at once by the same store, without opening it again.
    EXPECT_TRUE(store->SaveOneSegment(RecordFor(local), 3));
    EXPECT_TRUE(store->hasFileInfo(local.c_str()));
}

// --- What the engine sees ---

TEST_F(ClientDB, InstalledFactoryGivesTheEngineItsDatabases) {
    // Clears a factory that may already be set, so that the one found below must come from
    // InstallClientDatabases.
    SetEngineDatabaseFactory(nullptr);
    EXPECT_EQ(GetEngineDatabaseFactory(), nullptr);
    InstallClientDatabases();
    std::shared_ptr<EngineDatabaseFactory> factory = GetEngineDatabaseFactory();
    ASSERT_NE(factory, nullptr);
    std::unique_ptr<ResumeTableService> table = factory->MakeResumeTable();
    ASSERT_NE(table, nullptr);
    table->StoreFileName("/pub/a", false);
    EXPECT_TRUE(table->IsFileNameIn("/pub/a", nullptr));
    table->DeleteDatabase();
    // Unlike the resume table, which waits for its first item, the segment database has its file
    // as soon as the factory has returned it.
    EXPECT_NE(factory->MakeSegmentDatabase(), nullptr);
    EXPECT_TRUE(fs::exists(SegmentsPath()));
    // The factory is shared by the whole process, so it is taken out again for the tests that run
    // later.
    SetEngineDatabaseFactory(nullptr);
}

// A resumed job's resume file is opened as it stands, and one that is gone is
// never made again in its place.
TEST_F(ClientDB, TheFactoryOpensAGivenResumeFileWithoutCreatingIt) {
    std::unique_ptr<ResumeTable> first = NewTable();
    first->StoreFileName("/pub/done", false);
    first->FileTransfered(ResumeTableService::kDone, 7);
    const std::string kept = first->Path();
    ASSERT_FALSE(kept.empty());
    // Destroying the table closes it but leaves the file, as a resumed job needs. DeleteDatabase
    // is the call that removes it.
    first.reset();
    ClientDatabaseFactory factory;
    std::unique_ptr<ResumeTableService> resumed = factory.MakeResumeTable(kept.c_str());
    int state = -1;
    EXPECT_TRUE(resumed->IsFileNameIn("/pub/done", &state));
    EXPECT_EQ(state, ResumeTableService::kDone);
    std::size_t files = 0;
    // The open table's log files ("-wal", "-shm") are not tables.
    for (const auto& entry : fs::directory_iterator(folder_)) {
        // Keeps the names that begin with "tm." and have no hyphen, which leaves out "-wal" and
        // "-shm".
        const std::string name = entry.path().filename().string();
        files += name.rfind("tm.", 0) == 0 && name.find('-') == std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(files, 1u);  // no fresh table beside it

    const std::string gone = root_ + "/gone.db";
    std::unique_ptr<ResumeTableService> missing = factory.MakeResumeTable(gone.c_str());
    EXPECT_FALSE(missing->IsFileNameIn("/pub/done", nullptr));
    // A table without a given path makes its file on the first store. One that was given a path
    // must not, so the file stays absent.
    missing->StoreFileName("/pub/new", false);
    EXPECT_FALSE(fs::exists(gone));
}

}  // namespace
