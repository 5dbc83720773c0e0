// What the last synchronisation saw of each pair of files it left alike: a
// private SQLite file ("synchro-memory" in the client database folder) that
// outlives the client, so that the next run can tell an unchanged pair from
// one that changed on one side, on the other, or on both, whatever the
// server's listing says of its dates (its zone, a year instead of a time).
// Every value is bound; used from one thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "transfer/SqliteUtil.h"

class SynchroMemory {
public:
    static constexpr const char* kFileName = "synchro-memory";

    // A local file as stat gives it.
    struct SLocalState {
        std::uint64_t size = 0;
        std::int64_t modifiedNs = 0;  // nanoseconds since 1970
        bool operator==(const SLocalState&) const = default;
    };
    // A remote file as its listing gave it; no date until a listing was read
    // after the upload that made it.
    struct SRemoteState {
        std::uint64_t size = 0;
        std::optional<std::int64_t> date;  // seconds since 1970, as listed
    };
    struct SPair {
        SLocalState local;
        SRemoteState remote;
    };

    SynchroMemory() = default;
    SynchroMemory(const SynchroMemory&) = delete;
    SynchroMemory& operator=(const SynchroMemory&) = delete;

    // Opens (making when missing) the file in `folder`, or in the client
    // database folder when it is empty. False when it cannot.
    bool Open(const std::string& folder = {});
    bool IsOpen() const { return fDb.IsOpen(); }
    const std::string& Path() const { return fDb.Path(); }

    // The local file's state now; nothing when it is no readable file.
    static std::optional<SLocalState> LocalStateOf(const std::string& path);

    // `server` names the account (address and user); a pair is a remote path
    // and a local one on it.
    std::optional<SPair> Find(const std::string& server, const std::string& remote, const std::string& local);
    void Remember(const std::string& server, const std::string& remote, const std::string& local,
                  const SPair& pair);
    void Forget(const std::string& server, const std::string& remote, const std::string& local);
    // Every pair of the remote (or local) item and of what it held.
    void ForgetBelow(const std::string& server, const std::string& path, bool remote);
    // Whether any pair belongs to the remote (or local) item or what it held.
    bool HoldsBelow(const std::string& server, const std::string& path, bool remote);
    bool InTransaction(const std::function<bool()>& body) { return fDb.IsOpen() && fDb.InTransaction(body); }

private:
    SqliteDb fDb{"Synchronisation memory"};
};
