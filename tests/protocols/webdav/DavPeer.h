// A scripted HTTP server on 127.0.0.1 for what no real WebDAV server does:
// exact request lines and headers to look at, odd answers, bodies that end
// early, never end, hang or trickle, endless redirects, hostile names, and a
// side that stops reading and closes. Each request is recorded and answered
// by the script; connections are kept alive.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace davtest {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct SRequest {
    std::string method;
    std::string target;  // as sent: escaped
    Headers headers;     // in order
    std::string body;
    // The header's value ("" when absent), its name in any case.
    std::string Header(const std::string& name) const;
};

struct SAnswer {
    enum class EBody {
        kWhole,    // the body, with its Content-Length (unless `announce` says otherwise)
        kUntilClose,  // the body, no length, then the connection closes
        kEndless,  // bytes without end, no length
        kHang,     // the body, then nothing more with the connection open, until the peer stops
        kTrickle,  // the body one byte at a time, a pause between two, until the peer stops
    };
    int status = 200;
    std::string reason = "OK";
    Headers headers;
    std::string body;
    EBody mode = EBody::kWhole;
    // kEndless: after the body, this over and over (bytes of 'e' when empty).
    std::string endlessPiece;
};

// A multistatus document of the entries ({href, folder, size}).
struct SDavEntry {
    std::string href;
    bool folder = false;
    unsigned long long size = 0;
};
std::string Multistatus(const std::vector<SDavEntry>& entries);
SAnswer MultistatusAnswer(const std::vector<SDavEntry>& entries);

class ScriptedDavPeer {
public:
    using Script = std::function<SAnswer(const SRequest&)>;
    explicit ScriptedDavPeer(Script script);
    ~ScriptedDavPeer();
    ScriptedDavPeer(const ScriptedDavPeer&) = delete;
    ScriptedDavPeer& operator=(const ScriptedDavPeer&) = delete;

    int Port() const { return fPort; }
    std::string Address() const { return "http://127.0.0.1:" + std::to_string(fPort); }
    std::vector<SRequest> Requests();
    // Requests of `method` are recorded at their head and their bodies never
    // read: the client's sending hangs until the peer stops.
    void StallBodiesOf(const std::string& method);
    // Requests of `method` are recorded at their head; after `bytesRead` bytes
    // of the body the peer closes its side of the connection and reads nothing
    // more, the connection left open.
    void CloseBodiesOf(const std::string& method, std::size_t bytesRead = 0);

private:
    void AcceptLoop();
    void Serve(int fd);
    void ServeRequests(int fd);
    bool Answer(int fd, const SAnswer& answer, bool head);

    Script fScript;
    int fListen = -1;
    int fWake[2] = {-1, -1};  // readable once the peer stops
    int fPort = 0;
    std::atomic<bool> fStopping{false};
    std::mutex fMutex;
    std::vector<SRequest> fRequests;
    std::string fStalledMethod;
    std::string fClosedMethod;
    std::size_t fClosedAfter = 0;
    std::vector<int> fConnections;
    std::vector<std::thread> fThreads;
    std::thread fAcceptor;
};

}  // namespace davtest
