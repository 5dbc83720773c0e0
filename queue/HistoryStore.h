// The history log's SQLite file "HistoryLog": one table per entity, columns
// named as the attributes. "Server_ID" holds one row per account
// ("user@host"), "Log" one row per event, tied to its account by `server`
// (the inverse of the account's `relationship`); deleting an account takes
// its events with it. Dates are seconds since 1970 (UTC). Used on the main
// thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "transfer/SqliteUtil.h"

struct SHistoryEvent {
    std::int64_t id = 0;
    std::string name;
    int cmd = 0;
    std::string cmd_description;
    int status = 0;
    double date_b = 0;
    double date_e = 0;
};

class HistoryStore {
public:
    HistoryStore();

    // Opens (making) the file; false when it cannot be used.
    bool Open(const std::string& path);
    bool IsOpen() const { return fDb.IsOpen(); }
    const std::string& OpenError() const { return fDb.OpenError(); }

    struct SAccountEvent {
        std::string account;
        SHistoryEvent event;
    };

    // Adds one event to the account, making the account when it is new.
    bool AddEvent(const std::string& account, const SHistoryEvent& event);
    // Adds the events in one commit: all of them, or none when one fails.
    bool AddEvents(const std::vector<SAccountEvent>& events);
    std::vector<std::string> Accounts();
    // The account's events, newest first.
    std::vector<SHistoryEvent> Events(const std::string& account);
    // Deletes the account's events that began after `since`, and the
    // account itself when none is left. False when the account is unknown.
    bool ClearSince(const std::string& account, double since);
    bool ClearAccount(const std::string& account);
    bool ClearAll();

private:
    std::int64_t AccountId(const std::string& account);
    bool InsertEvent(const std::string& account, const SHistoryEvent& event);

    SqliteDb fDb;
};
