/*
 * Keeps a log of transfer events in SQLite, grouped by account. Opening the database runs
 * MakeTables, which sets up the connection and the two tables. Writers look up the account's row
 * id through AccountId inside a transaction and make the row when it is missing, so an event and
 * its new account are stored together. Readers step through the one current statement that fDb
 * holds and copy the rows out. Deletions lean on the foreign key: removing an account row removes
 * its events.
 */
#include "queue/HistoryStore.h"

namespace {

bool MakeTables(SqliteDb& db) {
    // One event per transferred file, written on the main thread: a commit
    // goes to the write-ahead log without waiting for the disk. A crash of
    // the program loses nothing; one of the system may lose the last events,
    // never the file.
    return db.Exec("PRAGMA journal_mode = WAL") && db.Exec("PRAGMA synchronous = NORMAL") &&
           db.Exec("PRAGMA foreign_keys = ON") &&
           db.Exec("CREATE TABLE IF NOT EXISTS Server_ID (id INTEGER PRIMARY KEY, serwer TEXT NOT NULL UNIQUE)") &&
           db.Exec("CREATE TABLE IF NOT EXISTS Log (id INTEGER PRIMARY KEY, name TEXT, cmd INTEGER, "
                   "cmd_description TEXT, status INTEGER, date_b REAL, date_e REAL, "
                   "server INTEGER NOT NULL REFERENCES Server_ID(id) ON DELETE CASCADE)") &&
           db.Exec("CREATE INDEX IF NOT EXISTS LogByServer ON Log(server, date_b)");
}

}  // namespace

HistoryStore::HistoryStore() : fDb("HistoryLog") {}

bool HistoryStore::Open(const std::string& path) {
    return fDb.Open(path, MakeTables);
}

// Three outcomes that callers tell apart: -1 when the query cannot be compiled, 0 when no row was
// read, else the row's id. Zero can stand for "unknown" because SQLite numbers new rows from 1.
std::int64_t HistoryStore::AccountId(const std::string& account) {
    if (!fDb.Compile("SELECT id FROM Server_ID WHERE serwer = ?", {account})) {
        return -1;
    }
    std::int64_t id = 0;
    if (fDb.NextStep() == 1) {
        id = sqlite3_column_int64(fDb.Statement(), 0);
        // At most one row matches, serwer being UNIQUE, so the statement is ended here instead of
        // being stepped to its end.
        fDb.Finalize();
    }
    return id;
}

bool HistoryStore::AddEvent(const std::string& account, const SHistoryEvent& event) {
    if (!fDb.IsOpen()) {
        return false;
    }
    return fDb.InTransaction([&] { return InsertEvent(account, event); });
}

bool HistoryStore::AddEvents(const std::vector<SAccountEvent>& events) {
    if (!fDb.IsOpen()) {
        return false;
    }
    // The first event that fails ends the loop with false, which fails the whole transaction. An
    // account made for an early event is found by AccountId for the later ones.
    return fDb.InTransaction([&] {
        for (const SAccountEvent& added : events) {
            if (!InsertEvent(added.account, added.event)) {
                return false;
            }
        }
        return true;
    });
}

bool HistoryStore::InsertEvent(const std::string& account, const SHistoryEvent& event) {
    std::int64_t server = AccountId(account);
    if (server < 0) {
        return false;
    }
    if (server == 0) {
        server = fDb.InsertRow("INSERT INTO Server_ID (serwer) VALUES (?)", {account});
        if (server < 0) {
            return false;
        }
    }
    // The dates go in as text with six decimals (1700000000.25 as "1700000000.250000"); the REAL
    // affinity of the columns turns them back into numbers, which the ordering by date_b needs.
    return fDb.InsertRow("INSERT INTO Log (name, cmd, cmd_description, status, date_b, date_e, server) "
                         "VALUES (?, ?, ?, ?, ?, ?, ?)",
                         {event.name, event.cmd, event.cmd_description, event.status,
                          std::to_string(event.date_b), std::to_string(event.date_e), server}) >= 0;
}

std::vector<std::string> HistoryStore::Accounts() {
    std::vector<std::string> accounts;
    if (!fDb.IsOpen() || !fDb.Compile("SELECT serwer FROM Server_ID ORDER BY serwer")) {
        return accounts;
    }
    while (fDb.NextStep() == 1) {
        accounts.push_back(sqlutil::ColumnText(fDb.Statement(), 0));
    }
    return accounts;
}

// Events that began at the same time are ordered by id, the higher one first, so their order stays
// the same from one call to the next.
std::vector<SHistoryEvent> HistoryStore::Events(const std::string& account) {
    std::vector<SHistoryEvent> events;
    if (!fDb.IsOpen() ||
        !fDb.Compile("SELECT Log.id, name, cmd, cmd_description, status, date_b, date_e FROM Log "
                     "JOIN Server_ID ON Log.server = Server_ID.id WHERE serwer = ? ORDER BY date_b DESC, Log.id DESC",
                     {account})) {
        return events;
    }
    while (fDb.NextStep() == 1) {
        sqlite3_stmt* row = fDb.Statement();
        SHistoryEvent event;
        event.id = sqlite3_column_int64(row, 0);
        event.name = sqlutil::ColumnText(row, 1);
        event.cmd = sqlite3_column_int(row, 2);
        event.cmd_description = sqlutil::ColumnText(row, 3);
        event.status = sqlite3_column_int(row, 4);
        event.date_b = sqlite3_column_double(row, 5);
        event.date_e = sqlite3_column_double(row, 6);
        events.push_back(std::move(event));
    }
    return events;
}

bool HistoryStore::ClearSince(const std::string& account, double since) {
    if (!fDb.IsOpen()) {
        return false;
    }
    // Kept apart from the transaction's result: an unknown account lets the empty transaction
    // succeed, yet the caller must get false.
    bool known = false;
    const bool done = fDb.InTransaction([&] {
        const std::int64_t server = AccountId(account);
        if (server <= 0) {
            return server == 0;
        }
        // The comparison is strict, so an event that began exactly at `since` stays. The account
        // row goes second, and only if no event is left; deleting it earlier would take the older
        // events along.
        known = true;
        // Bound as text: SQLite compares it with the REAL column as a number.
        return fDb.Exec("DELETE FROM Log WHERE server = ? AND date_b > CAST(? AS REAL)",
                        {server, std::to_string(since)}) &&
               fDb.Exec("DELETE FROM Server_ID WHERE id = ? AND NOT EXISTS (SELECT 1 FROM Log WHERE server = ?)",
                        {server, server});
    });
    return done && known;
}

bool HistoryStore::ClearAccount(const std::string& account) {
    return fDb.IsOpen() && fDb.Exec("DELETE FROM Server_ID WHERE serwer = ?", {account});
}

bool HistoryStore::ClearAll() {
    return fDb.IsOpen() && fDb.Exec("DELETE FROM Server_ID");
}
