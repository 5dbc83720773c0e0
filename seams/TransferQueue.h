// How a window hands transfers to the transfer queue, what an answer of the
// overwrite question means for the queue, and what the queue tells the
// windows when an upload has ended. The queue implements it.
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <string>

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
    // An unfinished download picked up again: the question about its
    // existing file is answered with Resume wherever Resume is offered.
    bool resumeExisting = false;
    // It goes in segments whatever the preference says (it began in them).
    bool segmented = false;
    // The local file it resumes: a second hand-over of the same file is
    // refused while a row still works on it (both would write its ranges).
    std::string resumedFile;
};

// A queued transfer that ended (finished, stopped or failed: some items may
// have gone) and changed a remote folder: an upload into it, or a move out of
// it into a local folder. The server and that folder.
struct FolderChange {
    std::shared_ptr<const CServerInfo> server;
    QString remoteFolder;  // as the upload's list named it
};

// How one queued upload ended: sent whole, or not (stopped, aborted, failed).
struct UploadResult {
    QString localPath;  // the uploaded item
    bool sent = false;
};

class TransferQueue {
public:
    using FolderChangeObserver = std::function<void(const FolderChange&)>;
    using UploadResultObserver = std::function<void(const UploadResult&)>;
    using ObserverId = int;

    virtual ~TransferQueue() = default;

    // Takes the transfer into the queue; false when it was refused.
    virtual bool handOver(const TransferHandOver& transfer) = 0;
    // Cancels every transfer that waits (the overwrite question's "cancel
    // this and all waiting").
    virtual void cancelWaiting() = 0;
    // Makes a "to all" answer of the overwrite question (4, 16 or 128) the
    // answer for the queue's later questions of that kind.
    virtual void setStandingOverwriteAnswer(int code) = 0;

    // Observers run on the main thread after an upload or a move out of a
    // remote folder ended, unless another transfer of that kind into (or out
    // of) the same folder of the same server still waits or runs (the last of
    // them tells): panes showing that folder list it again. A queue that runs
    // no transfers (a stand-in) has nothing to tell: 0, never called.
    virtual ObserverId observeFolderChanges(FolderChangeObserver) { return 0; }
    // Observers run on the main thread each time an upload row ends, with
    // whether it was sent; a restarted row tells again when it ends again.
    virtual ObserverId observeUploadResults(UploadResultObserver) { return 0; }
    virtual void stopObserving(ObserverId) {}
};

}  // namespace seams
