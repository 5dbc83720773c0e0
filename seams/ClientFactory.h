// Where a window or the client pool gets an engine for a server record's
// protocol code. The program's factory makes the real engines; tests give a
// scripted one that records what was asked for.
#pragma once

#include <cstdint>
#include <memory>

class ZIziClient;

namespace seams {

class ClientFactory {
public:
    virtual ~ClientFactory() = default;
    // A new, unconnected engine for the protocol code; never null. Codes with
    // no engine of their own get a plain FTP engine, as the window's own
    // connect path does.
    virtual std::shared_ptr<ZIziClient> makeClient(std::int16_t protocol) = 0;
};

}  // namespace seams
