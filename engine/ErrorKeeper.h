// Keeps a connection's error across a clean-up step (a folder change back, a
// delete of a partial file, a final reply read after a failure) whose own
// errors must not replace the one that is reported.
#pragma once

#include "engine/FtpConnection.h"

class CErrorKeeper {
public:
    // Takes the connection's error as it is now.
    explicit CErrorKeeper(ZIziConnection& connection) : fConnection(connection), fKept(connection.fError) {}
    // Puts the kept error back, unless Drop() said the clean-up's error stands.
    ~CErrorKeeper() {
        if (fRestore) fConnection.fError = fKept;
    }
    CErrorKeeper(const CErrorKeeper&) = delete;
    CErrorKeeper& operator=(const CErrorKeeper&) = delete;

    ZOvaError Kept() const { return fKept; }
    // The error at the end of the scope stays what it is then.
    void Drop() { fRestore = false; }

private:
    ZIziConnection& fConnection;
    const ZOvaError fKept;
    bool fRestore = true;
};
