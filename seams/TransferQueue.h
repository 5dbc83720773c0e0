// How a window hands transfers to the transfer queue, and what an answer of
// the overwrite question means for the queue. The queue implements it.
#pragma once

#include <QString>

#include <memory>

class CServerInfo;
class CFileInfoList;

namespace seams {

struct TransferHandOver {
    int command = 0;                                 // the engine command to run
    std::shared_ptr<const CServerInfo> server;       // the server it runs against
    std::shared_ptr<const CFileInfoList> items;      // the items, header first
    QString localFolder;
    QString remoteFolder;
    bool startNow = true;                            // false: wait in the queue
};

class TransferQueue {
public:
    virtual ~TransferQueue() = default;

    // Takes the transfer into the queue; false when it was refused.
    virtual bool handOver(const TransferHandOver& transfer) = 0;
    // Cancels every transfer that waits (the overwrite question's "cancel
    // this and all waiting").
    virtual void cancelWaiting() = 0;
    // Makes a "to all" answer of the overwrite question (4, 16 or 128) the
    // answer for the queue's later questions of that kind.
    virtual void setStandingOverwriteAnswer(int code) = 0;
};

}  // namespace seams
