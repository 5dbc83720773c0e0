/*
 * Exercises the transfer history against a real SQLite file in a temporary folder, and its display
 * rules as plain tables. The fixture builds a log with a fixed clock; events reach it either by
 * direct calls or, from worker threads, through the engine service. Events from the service are
 * written only when the main thread processes its Qt events, so those tests join the workers first
 * and then call processEvents. Reading back goes through the model of the selected account, which
 * is shared state that the clearing calls act on too.
 */
#include <gtest/gtest.h>

#include "core/TextConversions.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <sqlite3.h>
#include <sys/stat.h>

#include <string>
#include <thread>
#include <vector>

#include "LogsFixture.h"
#include "seams/FakeSettings.h"
#include "queue/HistoryRules.h"
#include "queue/NNewHistoryLog.h"

namespace {

// A fixed time in seconds handed to the log as its clock, so that an event's age, and with it what
// the clearing calls delete, does not depend on the day of the run.
constexpr double kNow = 1'700'000'000;
constexpr double kHour = 3600;

class HistoryLog : public testing::Test {
protected:
    void SetUp() override {
        log = std::make_unique<NNewHistoryLog>(settings, StorePath(), [] { return kNow; });
    }
    std::string StorePath() const { return temp.Path() + "/HistoryLog"; }
    // Takes the user before the server, while addHistoryEvent wants the server first. Swapping
    // them would file the event under "server@user" instead of "user@server". The result tells
    // whether the event was stored; an `end` of 0 means no end time is given.
    bool Add(const char* user, const char* server, int cmd, int status, double start, const char* desc = "x",
             double end = 0) {
        return log->addHistoryEvent(server, user, "/pub/file.txt", cmd, status, desc, start, end);
    }
    // Selects the account as a side effect and leaves it selected, so a clearing call that follows
    // acts on this account unless another one is selected first. The rows come in the model's
    // order, newest first.
    std::vector<SHistoryEvent> EventsOf(const std::string& account) {
        log->SelectAccount(account);
        std::vector<SHistoryEvent> events;
        for (int row = 0; row < log->Model()->rowCount(); ++row) events.push_back(log->Model()->EventAt(row));
        return events;
    }

    // Members are destroyed in reverse order: the log goes first, while the settings it was given
    // and the folder holding its file still exist.
    logstest::TempFolder temp;
    seams::FakeSettings settings;
    std::unique_ptr<NNewHistoryLog> log;
};

TEST_F(HistoryLog, EventsOfOneUserOnOneServerShareOneAccountInAPrivateFile) {
    ASSERT_TRUE(Add("anna", "ftp.example.org", 3, 230, kNow - 10));
    ASSERT_TRUE(Add("anna", "ftp.example.org", 10, 226, kNow - 5, ""));
    ASSERT_TRUE(Add("bob", "ftp.example.org", 7, 250, kNow - 1));
    EXPECT_EQ(log->Accounts(), (std::vector<std::string>{"anna@ftp.example.org", "bob@ftp.example.org"}));
    const auto events = EventsOf("anna@ftp.example.org");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].cmd, 10);  // newest first
    // The newest event was added with an empty description and no end time. It reads back with
    // "OK" for its status 226, and with its start time as its end.
    EXPECT_EQ(events[0].cmd_description, "OK");
    EXPECT_EQ(events[0].date_e, events[0].date_b);
    struct stat info {};
    ASSERT_EQ(::stat(StorePath().c_str(), &info), 0);
    // The mask keeps only the permission bits, so the file type in st_mode does not disturb the
    // comparison: the owner may read and write, nobody else may do anything.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Readable by any SQLite client, columns named as the attributes.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(StorePath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    // Ordering by id gives the rows as they were inserted, the reverse of what the model shows
    // here, so the first step returns anna's login event with status 230. The account's text is in
    // Server_ID; Log only refers to it by id.
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "SELECT serwer, name, cmd, cmd_description, status FROM Log JOIN Server_ID "
                                 "ON Log.server = Server_ID.id ORDER BY Log.id",
                                 -1, &stmt, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "anna@ftp.example.org");
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)), "/pub/file.txt");
    EXPECT_EQ(sqlite3_column_int(stmt, 4), 230);
    // The statement has to be finalized before the connection: sqlite3_close refuses to close
    // while a statement is still open.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

// The log works with the value it read last, so changing the setting has no effect until
// PreferencesSaved is called. While switched off, an event is neither stored nor given an account.
TEST_F(HistoryLog, SwitchedOffStoresNothingAndTheNextSaveOfThePreferencesCounts) {
    settings.setValue("historyLog", plat::Value(false));
    log->PreferencesSaved();
    EXPECT_FALSE(Add("anna", "h", 3, 230, kNow));
    EXPECT_TRUE(log->Accounts().empty());
    settings.setValue("historyLog", plat::Value(true));
    EXPECT_FALSE(Add("anna", "h", 3, 230, kNow));  // not re-read yet
    log->PreferencesSaved();
    EXPECT_TRUE(Add("anna", "h", 3, 230, kNow));
    EXPECT_EQ(log->Accounts().size(), 1u);
}

TEST_F(HistoryLog, FourWorkerThreadsAtOnceAllLandInOneAccount) {
    constexpr int kThreads = 4;
    constexpr int kEach = 25;
    // Installed before any worker starts and removed only after all are joined, so every
    // addHistoryEvent call of the workers finds the service in place.
    SetHistoryLogService(log->EngineService());
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([t] {
            for (int i = 0; i < kEach; ++i) {
                // Each event gets its own start time, since `i` stays below the step of 100
                // between threads: event 3 of thread 1 lies 103 seconds back.
                const plat::Date start{kNow - t * 100 - i};
                addHistoryEvent("127.0.0.1", "tester", "file", 10, 226, "done", &start, nullptr);
            }
        });
    }
    for (std::thread& worker : workers) worker.join();
    SetHistoryLogService(nullptr);
    // The workers only hand their events over. The main thread writes them while processing its
    // events, so without this call the account list would still be empty.
    QCoreApplication::processEvents();
    EXPECT_EQ(log->Accounts(), (std::vector<std::string>{"tester@127.0.0.1"}));
    EXPECT_EQ(EventsOf("tester@127.0.0.1").size(), static_cast<std::size_t>(kThreads * kEach));
}

// Events the engines hand over while the main thread is busy are written together when it
// gets to them: one commit, where each used to be one (the log file grew by pages for each).
TEST_F(HistoryLog, EventsHandedOverMeanwhileAreWrittenInOneCommit) {
    constexpr int kEvents = 150;
    ASSERT_TRUE(Add("tester", "127.0.0.1", 3, 230, kNow - 1000));  // the store is open, the account made
    const std::string wal = StorePath() + "-wal";
    struct stat before {};
    // The "-wal" file is SQLite's write-ahead log, which exists here because the store is open in
    // that mode. Its size now is the baseline, so the pages for creating the store and the account
    // are not counted below.
    ASSERT_EQ(::stat(wal.c_str(), &before), 0);
    SetHistoryLogService(log->EngineService());
    std::thread worker([] {
        for (int i = 0; i < kEvents; ++i) {
            // Start times rise with `i`, from 150 seconds back to 1 second back. The last event
            // handed over is therefore row 0, the first is row 149, and the earlier login event,
            // 1000 seconds back, comes last as row 150.
            const plat::Date start{kNow - kEvents + i};
            const std::string item = "/pub/f" + std::to_string(i);
            addHistoryEvent("127.0.0.1", "tester", item.c_str(), 10, 226, "done", &start, nullptr);
        }
    });
    worker.join();
    SetHistoryLogService(nullptr);
    QCoreApplication::processEvents();

    const auto events = EventsOf("tester@127.0.0.1");
    ASSERT_EQ(events.size(), static_cast<std::size_t>(kEvents + 1));
    EXPECT_EQ(events[0].name, "/pub/f" + std::to_string(kEvents - 1));  // newest first, in order
    EXPECT_EQ(events[kEvents - 1].name, "/pub/f0");
    struct stat after {};
    ASSERT_EQ(::stat(wal.c_str(), &after), 0);
    // A commit appends each page it changed (a header and the page): a commit per event
    // adds at least one page for each.
    constexpr off_t kPage = 4096;
    // The small header of each page is ignored, as it hardly changes the quotient. The limit is
    // 150 / 4 = 37 pages, while 150 separate commits would add at least 150.
    const off_t pagesAdded = (after.st_size - before.st_size) / kPage;
    EXPECT_LT(pagesAdded, kEvents / 4) << "the events were not written together";
}

TEST_F(HistoryLog, ClearingByAgeTakesOnlyRecentEventsAndAnEmptiedAccount) {
    Add("old", "h", 10, 226, kNow - 3 * 86400);
    Add("mixed", "h", 10, 226, kNow - 10 * 86400);
    Add("mixed", "h", 11, 226, kNow - kHour);
    Add("recent", "h", 11, 226, kNow - kHour);
    Add("recent", "h", 7, 250, kNow - 2 * kHour);

    // Clearing a day deletes what happened within the last day and keeps what is older, so the
    // event from three days ago survives.
    log->SelectAccount("old@h");
    log->clearDay();
    EXPECT_EQ(EventsOf("old@h").size(), 1u);
    log->SelectAccount("mixed@h");
    log->clearWeek();
    ASSERT_EQ(EventsOf("mixed@h").size(), 1u);
    // The event from an hour ago falls within the week and goes; the one from ten days ago,
    // command 10, stays and keeps its account alive.
    EXPECT_EQ(EventsOf("mixed@h")[0].cmd, 10);
    log->SelectAccount("recent@h");
    log->clearDay();
    // Both events of "recent" were under a day old, so the account vanished with them. The list is
    // sorted by name, not by insertion: "old" was added before "mixed".
    EXPECT_EQ(log->Accounts(), (std::vector<std::string>{"mixed@h", "old@h"}));

    // Four weeks reach back over the three-day-old event. For "mixed", clearOneServer then removes
    // the account whatever the age of its events.
    log->SelectAccount("old@h");
    log->clear4Weeks();
    log->SelectAccount("mixed@h");
    log->clearOneServer();
    EXPECT_TRUE(log->Accounts().empty());
}

// The callback stands for the question to the user. A false answer must leave both accounts as
// they were.
TEST_F(HistoryLog, ClearingAllAsksFirstAndOnlyYesDeletes) {
    Add("a", "h", 3, 230, kNow);
    Add("b", "h", 3, 230, kNow);
    log->clearAllServers([] { return false; });
    EXPECT_EQ(log->Accounts().size(), 2u);
    log->clearAllServers([] { return true; });
    EXPECT_TRUE(log->Accounts().empty());
}

TEST_F(HistoryLog, EventsTheStoreRefusedAreKeptAndQuittingFollowsTheAnswer) {
    ASSERT_TRUE(Add("anna", "h", 3, 230, kNow));
    // Another client takes the events' table away: the next write fails.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(StorePath().c_str(), &db), SQLITE_OK);
    // Renaming the table through a second connection makes the log's insert fail while its own
    // connection stays open. Unlike a store that never opened, this keeps the refused event in
    // memory.
    ASSERT_EQ(sqlite3_exec(db, "ALTER TABLE Log RENAME TO Gone", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_FALSE(Add("anna", "h", 10, 226, kNow));
    EXPECT_EQ(log->PendingEvents(), 1u);
    int asked = 0;
    // The comma operator counts the call and then yields the answer. While an event cannot be
    // written, Save asks and returns that answer. Answering true does not discard the event: it is
    // still there to be written below.
    EXPECT_FALSE(log->Save([&] { return ++asked, false; }));
    EXPECT_TRUE(log->Save([&] { return ++asked, true; }));
    EXPECT_EQ(asked, 2);
    // Once the table is back, the next save writes what was kept.
    ASSERT_EQ(sqlite3_exec(db, "ALTER TABLE Gone RENAME TO Log", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    // The callback would answer false, so a true result together with an unchanged count shows
    // that the write succeeded and nobody was asked.
    EXPECT_TRUE(log->Save([&] { return ++asked, false; }));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(log->PendingEvents(), 0u);
    EXPECT_EQ(EventsOf("anna@h").size(), 2u);
}

TEST(HistoryLogStore, AStoreThatCannotBeOpenedIsReportedOnceAndNothingClaimsSuccess) {
    logstest::TempFolder temp;
    // A regular file stands where the store's folder should be, so opening the store below it must
    // fail.
    logstest::WriteAll(temp.Path() + "/file", "not a folder");
    seams::FakeSettings settings;
    NNewHistoryLog log(settings, temp.Path() + "/file/HistoryLog", [] { return kNow; });
    QSignalSpy problems(&log, &NNewHistoryLog::storeProblem);
    EXPECT_FALSE(log.addHistoryEvent("h", "u", "f", 3, 230, "ok", kNow, kNow));
    EXPECT_FALSE(log.addHistoryEvent("h", "u", "f", 3, 230, "ok", kNow, kNow));
    EXPECT_TRUE(log.Accounts().empty());
    // Two failed adds give a single signal, so a broken store does not report itself for every
    // event.
    EXPECT_EQ(problems.count(), 1);
    // Nothing is kept for a store that could not be opened. Save therefore has nothing pending and
    // returns true, although the callback would answer false.
    EXPECT_EQ(log.PendingEvents(), 0u);
    EXPECT_TRUE(log.Save([] { return false; }));
}

TEST(HistoryRules, TheDescriptionShowsItsByteCountsInTheOneSizeFormat) {
    // A number counts as bytes only when a space and a "B" standing alone follow it. Punctuation
    // after the "B" is fine, as in "3000 B,", but "12 Bytes" and "41080 B2" are left untouched.
    const struct {
        const char* stored;
        std::string shown;
    } cases[] = {
        {"226 Transfer complete. Received 52428800 B of 52428800 B.",
         "226 Transfer complete. Received " + FormatSize(std::uint64_t{52428800}) + " of " +
             FormatSize(std::uint64_t{52428800}) + "."},
        {"Sent 17 B", "Sent " + FormatSize(std::uint64_t{17})},
        {"Sent 3000 B, then 0 B (stopped)", "Sent " + FormatSize(std::uint64_t{3000}) + ", then " +
                                                FormatSize(std::uint64_t{0}) + " (stopped)"},
        // Numbers that are no byte counts stay as they are.
        {"550 File 12 Bytes.txt not found", "550 File 12 Bytes.txt not found"},
        {"port 41080 B2 refused", "port 41080 B2 refused"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HistoryShownDescription(QString::fromUtf8(c.stored)).toStdString(), c.shown) << c.stored;
    // Guards the table above: if FormatSize gave back the stored form, the first case would pass
    // even with a function that replaced nothing.
    EXPECT_NE(FormatSize(std::uint64_t{52428800}), "52428800 B") << "the format groups large counts";
}

TEST(HistoryRules, StatusColoursTable) {
    // A 226 is green unless its description holds two byte counts that differ, as in 1000 of 2000,
    // which turns it red. Highlighting overrides the status: the same 550 is red normally and
    // white when highlighted.
    struct Case {
        int status;
        const char* description;
        bool highlighted;
        EStatusColour colour;
    } cases[] = {
        {226, "1000 B of 2000 B", false, EStatusColour::Red},
        {226, "2000 B of 2000 B", false, EStatusColour::Green},
        {226, "Transfer complete", false, EStatusColour::Green},
        {550, "no", false, EStatusColour::Red},
        {350, "pending", false, EStatusColour::Orange},
        {0, "", false, EStatusColour::Black},
        {-2, "", false, EStatusColour::Green},
        {250, "", false, EStatusColour::Green},
        {550, "no", true, EStatusColour::White},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HistoryStatusColour(c.status, c.description, c.highlighted), c.colour)
            << c.status << " " << c.description;
    }
    EXPECT_EQ(HistoryStatusText(0), QStringLiteral("-"));
    // The colour reads the stored counts, not the shown sizes, which may read the same.
    EXPECT_EQ(HistoryStatusColour(226, "Transfer complete. Received 52428799 B of 52428800 B.", false),
              EStatusColour::Red);
    EXPECT_EQ(HistoryStatusText(226), QStringLiteral("226"));
}

TEST(HistoryRules, SearchAndNamesTable) {
    // The search text is matched against the commands' names and gives their numbers, possibly
    // several. Text found in no name gives an empty set, not all commands.
    EXPECT_EQ(HistoryCommandsContaining("et"), (std::set<int>{10}));
    EXPECT_EQ(HistoryCommandsContaining("re"), (std::set<int>{2, 13, 14}));
    EXPECT_TRUE(HistoryCommandsContaining("zz").empty());
    SHistoryEvent event;
    event.cmd = 13;
    event.status = 550;
    event.name = "/pub/Report.txt";
    event.cmd_description = "Permission denied";
    EXPECT_TRUE(HistoryEventMatches(event, EHistorySearch::Command, "rem"));
    EXPECT_FALSE(HistoryEventMatches(event, EHistorySearch::Command, "get"));
    EXPECT_TRUE(HistoryEventMatches(event, EHistorySearch::Status, "550"));
    // Text that is no number matches no status, rather than being read as 0.
    EXPECT_FALSE(HistoryEventMatches(event, EHistorySearch::Status, "abc"));
    // The search over everything looks at the path and at the description and ignores case:
    // "report" finds "Report.txt", "DENIED" finds "denied".
    EXPECT_TRUE(HistoryEventMatches(event, EHistorySearch::Any, "report"));
    EXPECT_TRUE(HistoryEventMatches(event, EHistorySearch::Any, "DENIED"));
    EXPECT_FALSE(HistoryEventMatches(event, EHistorySearch::Any, "upload"));
    // Only the last part of the path is shown. For a rename that is the name before the arrow, and
    // a folder's closing slash is dropped first, so "/pub/dir/" gives "dir" and not an empty name.
    struct Name {
        const char* stored;
        const char* shown;
    } names[] = {
        {"/pub/a.txt", "a.txt"}, {"/pub/old.txt --> /pub/new.txt", "old.txt"}, {"/pub/dir/", "dir"},
        {"x", "x"}, {"", ""},
    };
    for (const Name& n : names) {
        EXPECT_EQ(HistoryShownFileName(n.stored), QString::fromUtf8(n.shown)) << n.stored;
    }
    // Runs of slashes shrink to one, so different spellings of a path share one account:
    // "///dav//x/" becomes "/dav/x/". The pair after "http:" is kept, and an empty server still
    // gives "anna@".
    struct Account {
        const char* server;
        const char* key;
    } accounts[] = {
        {"ftp.example.org", "anna@ftp.example.org"},
        {"127.0.0.1:41080//dav/", "anna@127.0.0.1:41080/dav/"},
        {"127.0.0.1:41080///dav//x/", "anna@127.0.0.1:41080/dav/x/"},
        {"http://127.0.0.1:41080//dav/", "anna@http://127.0.0.1:41080/dav/"},
        {"", "anna@"},
    };
    for (const Account& a : accounts) {
        EXPECT_EQ(HistoryAccountKey("anna", a.server), QString::fromUtf8(a.key)) << a.server;
    }
}

}  // namespace

namespace {

// An event of the shown account becomes one more row; the account's other
// events are not read again.
TEST_F(HistoryLog, ANewEventOfTheShownAccountIsOneInsertedRow) {
    ASSERT_TRUE(Add("anna", "h", 3, 230, kNow - 30));
    ASSERT_TRUE(Add("anna", "h", 7, 250, kNow - 20));
    log->SelectAccount("anna@h");
    HistoryEventsModel& model = *log->Model();
    // The spies are attached after the account is selected, so filling the model for the first
    // time is not counted.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy accounts(log.get(), &NNewHistoryLog::accountsChanged);
    ASSERT_TRUE(Add("anna", "h", 10, 226, kNow - 10));
    ASSERT_TRUE(Add("anna", "h", 11, 226, kNow - 25));  // an older one goes below
    ASSERT_TRUE(Add("bob", "h", 3, 230, kNow));          // another account: not shown
    EXPECT_EQ(reset.count(), 0);
    ASSERT_EQ(inserted.count(), 2);
    // Argument 1 of rowsInserted is the first new row. The event 10 seconds back goes to the top;
    // the one 25 seconds back lands between those at 20 and 30, which is row 2.
    EXPECT_EQ(inserted[0][1].toInt(), 0);
    EXPECT_EQ(inserted[1][1].toInt(), 2);
    EXPECT_EQ(accounts.count(), 1) << "only bob's account is new";
    std::vector<int> shown;
    for (int row = 0; row < model.rowCount(); ++row) shown.push_back(model.EventAt(row).cmd);
    EXPECT_EQ(shown, (std::vector<int>{10, 7, 11, 3}));
    // The same as the store gives when read again.
    std::vector<int> stored;
    for (const SHistoryEvent& event : EventsOf("anna@h")) stored.push_back(event.cmd);
    EXPECT_EQ(stored, shown);
}

TEST_F(HistoryLog, EventsAStoreKeepsRefusingAreBounded) {
    ASSERT_TRUE(Add("anna", "h", 3, 230, kNow));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(StorePath().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "ALTER TABLE Log RENAME TO Gone", nullptr, nullptr, nullptr), SQLITE_OK);
    // Start times rise with `i`, so the order of arrival is also the order of age. Five events
    // over the limit push out the five oldest, `i` from 0 to 4.
    for (std::size_t i = 0; i < NNewHistoryLog::kPendingLimit + 5; ++i) EXPECT_FALSE(Add("anna", "h", 10, 226, kNow + double(i)));
    EXPECT_EQ(log->PendingEvents(), NNewHistoryLog::kPendingLimit);
    EXPECT_EQ(log->DroppedEvents(), 5u);
    sqlite3_exec(db, "ALTER TABLE Gone RENAME TO Log", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    EXPECT_TRUE(log->Save([] { return false; }));
    // The extra one is the event stored before the table was taken away; the others are the kept
    // events, written by the Save above.
    EXPECT_EQ(EventsOf("anna@h").size(), NNewHistoryLog::kPendingLimit + 1);
    // The newest were kept.
    EXPECT_EQ(EventsOf("anna@h").front().date_b, kNow + double(NNewHistoryLog::kPendingLimit + 4));
}

}  // namespace
