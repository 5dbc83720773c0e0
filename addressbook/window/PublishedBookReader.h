// Reads the books of published-book hosts off the main thread: one worker
// per host being opened, each with a port of its own through which it tells
// its end (the workers' one message route); the read is handed over on the
// main thread. A reader going away lets its workers end unheard: the main
// thread never waits for one.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "addressbook/PublishedBook.h"

class PublishedBookReader {
public:
    struct SRead {
        std::string host;     // the host's name in the list
        std::string address;  // what was read: the host's address and book port then
        std::uint16_t port = 0;
        SPublishedBookRead read;  // its servers have no parent yet
    };
    using Done = std::function<void(SRead read)>;

    // `waitSeconds`: the connect wait and the wait for each receive.
    explicit PublishedBookReader(Done done, double waitSeconds = kPublishedBookWaitSeconds);
    ~PublishedBookReader();
    PublishedBookReader(const PublishedBookReader&) = delete;
    PublishedBookReader& operator=(const PublishedBookReader&) = delete;

    // Starts reading the host's book unless one is being read for it already.
    bool Read(const std::string& host, const std::string& address, std::uint16_t port);
    bool IsReading(const std::string& host) const { return fJobs.count(host) != 0; }
    std::size_t Reading() const { return fJobs.size(); }

private:
    struct SJob;
    void Finished(SJob& job);

    Done fDone;
    double fWaitSeconds;
    std::map<std::string, std::shared_ptr<SJob>> fJobs;
};
