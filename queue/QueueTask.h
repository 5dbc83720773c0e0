// A queue task runs the engine command of one row and hands every worker
// message of that command to its delegate, the queue, on the main thread.
// NFtpTask is the program's; tests give their own.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

#include "seams/AnswerToken.h"
#include "core/ProgressWord.h"
#include "platform/Value.h"

class CUploadNames;

class CFileInfoList;
class CServerInfo;
class NFTPProgressbarManager;
namespace seams { class ClientPool; }
class NMTMRow;

class QueueTask {
public:
    virtual ~QueueTask() = default;
    // Keeps a copy of the record; a client still held goes back to the pool.
    virtual void SetServerInfo(const CServerInfo& record) = 0;
    virtual const CServerInfo* ServerInfo() const = 0;
    // The row the task serves (the queue's rows own their tasks).
    virtual void SetRow(NMTMRow* row) = 0;
    virtual NMTMRow* Row() const = 0;
    // Leases a client and issues the command. False when it could not be
    // issued; a task that has to wait for its client may also refuse later,
    // through FtpTask_CommandRefused.
    virtual bool BeginAsyncCommand(int command, const CFileInfoList* list) = 0;
    // True when there was nothing to abort; otherwise the abort runs on its
    // own thread and the command ends through its end message.
    virtual bool AbortCurrentCommand() = 0;
    // Closes the connection without waiting on this thread.
    virtual void Disconnect() = 0;
    // The segment bars of the engine the command runs on (set up with the
    // row's bar), or null.
    virtual NFTPProgressbarManager* ProgressBars() const { return nullptr; }
    // Hands this task's command to the engine of `running`, to start there once that task's
    // command has ended cleanly, without a turn of this thread in between. False when it cannot
    // (another kind of task or server, a segmented download): the task then begins as any other.
    virtual bool FollowOn(QueueTask& /*running*/, int /*command*/, const CFileInfoList* /*list*/) { return false; }
    // `previous` has ended and its engine went on with this task's command: the task takes the
    // engine over and its command runs. False when it did not start there.
    virtual bool TakeOver(QueueTask& /*previous*/) { return false; }
    // The task's command waits to follow another's (or started there and is not taken over yet).
    virtual bool Follows() const { return false; }
};

// A worker's question (message 1), or the current name (message 9).
struct SWorkerQuestion {
    int error = 0;             // the engine's current error: what is asked
    unsigned buttons = 0;      // the engine's button mask for it
    const void* request = nullptr;  // the worker's request; valid only during the call
    QByteArray data;           // message 9: the name in UTF-8
    QString errorText;         // the engine's text of the error
    seams::AnswerTokenPtr token;  // null for message 9
};

class QueueTaskDelegate {
public:
    virtual ~QueueTaskDelegate() = default;
    // The pool the tasks lease their clients from.
    virtual seams::ClientPool* CM() = 0;
    // A progress message (5 to 8) as the one reader read it.
    virtual void FtpTask_Progress(const SProgressReading& progress, QueueTask& sender) = 0;
    virtual void FtpTask_ProgressTO(QueueTask& sender) = 0;
    virtual void FtpTask_SegmentHandler(unsigned messageId, QueueTask& sender, const plat::Data* payload) = 0;
    // Transcript bytes of message 10: the style byte, then the text.
    virtual void FtpTask_Trace(const QByteArray& text, QueueTask& sender) = 0;
    // The end code of a failed command (other than 53) with the engine's text.
    virtual void FtpTask_TraceCode(int code, const QString& errorText, QueueTask& sender) = 0;
    virtual void FtpTask_WFRMessage(const SWorkerQuestion& question, QueueTask& sender) = 0;
    // Whether the task should release itself; the queue keeps its tasks.
    virtual bool FtpTask_CommandFinished(int code, QueueTask& sender) = 0;
    // The command could not be issued after the task had waited for its client.
    virtual void FtpTask_CommandRefused(QueueTask& sender) = 0;
    // What the queue's run knows of its upload folders; null when the rows ask the server.
    virtual std::shared_ptr<CUploadNames> UploadNames() { return nullptr; }
};
