// The downloads or the uploads of a synchronisation plan, carried out over a
// few more connections to the same account beside the client's own. Each
// file is still moved by the same step on whichever connection takes it. The
// files go to the other connections first; the client takes its share once
// each of them logged in or was turned away, so a server that turns them all
// away leaves every file to the client. A file that fails on another
// connection goes back to the client's own, which fails the run as it would
// alone; once a file failed on the client's connection or the client stopped,
// no file begins, and those under way arrive unless the client stopped.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/StopEvent.h"
#include "transfer/SameAccount.h"
#include "transfer/SynchroDatabase.h"

class ZIziClient;

class CSynchroConnections {
public:
    using SAction = SynchroDatabase::SAction;
    // One file moved on `connection`; false when it did not arrive. Called on several
    // threads at once: what it shares it guards with Guard().
    using Step = std::function<bool(ZIziClient& connection, const SAction& row)>;

    // Connections beside the client's own, at most.
    static constexpr int kConnections = 3;
    // Fewer files than this are moved on the client's connection alone: logging more
    // connections in takes longer than moving them.
    static constexpr std::size_t kFewestFiles = 8;

    explicit CSynchroConnections(ZIziClient& client, int connections = kConnections);
    ~CSynchroConnections();
    CSynchroConnections(const CSynchroConnections&) = delete;
    CSynchroConnections& operator=(const CSynchroConnections&) = delete;

    // Whether Run spreads `files` over more connections: enough of them, and a client whose
    // connections can be made again.
    bool Spreads(std::size_t files) const;
    // Moves `rows` in their order; those `ownOnly` names (may ask the window; none when it is
    // empty) only on the client's connection. True when every file arrived; otherwise the
    // client's error says why.
    bool Run(const std::vector<SAction>& rows, const std::function<bool(const SAction&)>& ownOnly,
             const Step& step);
    // The lock the steps share.
    std::mutex& Guard() { return fShared; }
    // How many more connections moved files.
    int Helped() const { return fHelped; }

private:
    // Under fLock: the next row a connection takes, or false when there is none for it now.
    bool Next(bool own, SAction* row);
    void Work(ZIziClient* helper, const Step& step);
    // Waits until another connection is done with a file or the client stops; false when
    // the wait itself failed.
    bool WaitForWake();
    // Ends the other connections once their files arrived; those under way are cut short
    // when the client stops.
    void Finish();

    ZIziClient& c;
    const int fConnections;
    const bool fMadeAgain;
    const sameaccount::SLogin fLogin;
    std::mutex fShared;

    std::mutex fLock;
    std::condition_variable fChanged;
    std::deque<SAction> fOwn;     // for the client's connection only
    std::deque<SAction> fAnyone;  // for whichever connection is free
    int fBusy = 0;                // files under way on the other connections
    int fUnsettled = 0;           // other connections still logging in
    double fArrived = 0;          // their bytes not yet added to the client's progress
    bool fEnd = false;
    int fHelped = 0;
    // Raised whenever another connection is done with a file, for the client's wait.
    CStopEvent fWake;
    std::vector<std::unique_ptr<ZIziClient>> fHelpers;
    std::vector<std::thread> fThreads;
};
