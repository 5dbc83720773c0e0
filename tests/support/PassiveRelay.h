// A loopback relay in front of a real FTP server: it passes the control
// connection through, rewrites each passive reply to a data port of its own
// and relays the data at a limited rate. A test can count the data
// connections open at once and cut every connection, as a server that dies
// would, or cut one data connection part way, as a network that fails would,
// or hold the data once some has passed, so a transfer cannot end before the
// test's next step.
// Plain FTP only: a TLS control connection cannot be read on the way.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class PassiveRelay {
public:
    // `bytesPerTick` data bytes pass per direction and 10 ms tick.
    PassiveRelay(int upstreamPort, std::size_t bytesPerTick);
    ~PassiveRelay();
    PassiveRelay(const PassiveRelay&) = delete;
    PassiveRelay& operator=(const PassiveRelay&) = delete;

    int Port() const { return fPort; }
    // Resets every open connection; new ones are served as before.
    void Cut() { fCutRequested = true; }
    // While refusing, every new connection is reset at once: the server is gone.
    void Refuse(bool refuse) { fRefusing = refuse; }
    // While frozen, no byte passes either way and nothing is closed: the
    // server hangs.
    void Freeze(bool frozen) { fFrozen = frozen; }
    // The next data connection is reset once `bytes` of the server's data have
    // passed to the client; the control connection stays.
    void CutDataAfter(std::size_t bytes) { fCutDataAfter = bytes; }
    // With this on, the cut of a data connection also starts the refusing
    // (see Refuse): the server is gone from that moment on.
    void RefuseAfterCut(bool on) { fRefuseAfterCut = on; }
    // The same for an upload: the next data connection is reset once `bytes`
    // of the client's data have passed to the server.
    void CutUploadAfter(std::size_t bytes) { fCutUploadAfter = bytes; }
    // Once `bytes` of the server's data have passed to the client, over all
    // data connections together, no more is taken from the server; the
    // control connection and every close still pass. 0 lets the data flow.
    void HoldDataAfter(std::size_t bytes) { fHoldDataAfter = bytes; }
    // While on, the relay answers every REST itself with 502, as a server without
    // restart support does; the server never sees it.
    void RefuseRestart(bool on) { fRefuseRestart = on; }
    int RestartsRefused() const { return fRestartsRefused.load(); }
    std::size_t DataPassed() const { return fDataPassed.load(); }
    int DataConnectionsCut() const { return fDataCut.load(); }
    int OpenDataConnections() const { return fOpenData.load(); }
    int MostDataConnectionsAtOnce() const { return fMostData.load(); }
    int DataConnectionsSeen() const { return fDataSeen.load(); }

private:
    struct Pair {
        int client = -1;
        int server = -1;
        bool data = false;
        std::string toClient;   // bytes waiting to go to the client
        std::string toServer;
        std::string serverLine; // control: a reply line not yet complete
        std::string clientLine; // control: a command line not yet complete
        std::size_t passed = 0; // data: the server's bytes passed on so far
        std::size_t uploaded = 0; // data: the client's bytes taken so far
    };
    struct Listener {
        int fd = -1;
        int upstreamPort = 0;
        bool data = false;
    };
    void Run();
    void Accept(std::size_t index);
    bool Pump(Pair& pair);
    // The data bytes that may still pass before the hold (SIZE_MAX: no hold).
    std::size_t DataAllowance() const;
    void RewriteReplies(Pair& pair, const char* bytes, std::size_t count);
    void PassCommands(Pair& pair, const std::string& bytes);
    std::string PassiveReplyFor(const std::string& line);
    void Close(Pair& pair, bool reset);

    int fUpstreamPort;
    std::size_t fBytesPerTick;
    int fPort = 0;
    std::vector<Listener> fListeners;
    std::vector<Pair> fPairs;
    std::atomic<bool> fStop{false};
    std::atomic<bool> fCutRequested{false};
    std::atomic<std::size_t> fCutUploadAfter{0};
    std::atomic<bool> fRefusing{false};
    std::atomic<bool> fRefuseAfterCut{false};
    std::atomic<bool> fFrozen{false};
    std::atomic<bool> fRefuseRestart{false};
    std::atomic<int> fRestartsRefused{0};
    std::atomic<int> fOpenData{0};
    std::atomic<int> fMostData{0};
    std::atomic<int> fDataSeen{0};
    std::atomic<std::size_t> fCutDataAfter{0};
    std::atomic<std::size_t> fHoldDataAfter{0};
    std::atomic<std::size_t> fDataPassed{0};  // written by the relay's thread only
    std::atomic<int> fDataCut{0};
    std::thread fThread;
};

}  // namespace testsupport
