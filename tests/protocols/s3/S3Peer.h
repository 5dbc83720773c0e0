// A scripted S3 server on 127.0.0.1 for what the emulator never does: a
// file shorter than it says, bytes without end, a transfer that hangs, a
// folder tree without end. Each request (method and path with its query)
// goes to the script, which writes the whole answer on the connection; a
// connection serves its requests one after another.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace s3test {

struct SHttpRequest {
    std::string method;
    std::string path;   // before the "?"
    std::string query;  // after it, still %-encoded
    std::string head;   // the whole head, headers included
    // A header's value ("" when absent), its name in any case.
    std::string Header(const std::string& name) const;
};

class CS3Peer {
public:
    // Writes the answer to `request` on `socket`; false closes the connection.
    using Script = std::function<bool(CS3Peer& peer, const SHttpRequest& request, int socket)>;

    explicit CS3Peer(Script script);
    ~CS3Peer();
    CS3Peer(const CS3Peer&) = delete;
    CS3Peer& operator=(const CS3Peer&) = delete;

    int Port() const { return fPort; }
    // The address the client connects to.
    std::string Address() const { return "http://127.0.0.1:" + std::to_string(fPort); }

    // Helpers for scripts.
    static bool Write(int socket, const std::string& bytes);
    // "HTTP/1.1 <status>" with the headers and the body's length.
    static bool Answer(int socket, const std::string& status, const std::string& headers, const std::string& body,
                       bool headOnly = false);
    // Reads the body the request announces (Content-Length), first asking
    // for it when the client waits to be asked (Expect: 100-continue).
    static bool ReadBody(int socket, const SHttpRequest& request, std::string* body);
    // Waits until the peer goes away: a transfer that never goes on.
    void Hang();
    // Waits `millis`, or less when the peer goes away; false when it did.
    bool Pause(int millis);
    // The query value of `name` in `query`, %-decoded ("" when absent).
    static std::string QueryValue(const std::string& query, const std::string& name);

private:
    void Serve(int connection);

    Script fScript;
    int fListen = -1;
    int fPort = 0;
    std::atomic<bool> fStopping{false};
    std::mutex fMutex;
    std::condition_variable fStopped;
    std::vector<std::thread> fThreads;
    std::vector<int> fConnections;
    std::thread fAccept;
};

}  // namespace s3test
