// Where the protocol layer reports. Every routine of the layer is given the
// sink of the client that owns the connection: its transcript lines, its log
// lines (the "error: " and "connection error: " lines become engine errors in
// the client's scan) and the end of the stream. Nothing is written to the
// process's standard error, so several clients never mix their lines.
#pragma once

#include <poll.h>

#include <cstdarg>
#include <string>

#include "engine/FtpTypes.h"

namespace sftp {

enum ELogLevel : int {
    kLogFatal = 1,
    kLogError = 2,
    kLogConnectionError = 3,
    kLogPlain = 4,
    kLogVerbose = 5,
    kLogDebug1 = 6,
    kLogDebug2 = 7,
    kLogDebug3 = 8,
};

// Levels above this are dropped.
inline constexpr ELogLevel kLogLevelInForce = kLogPlain;
// The longest log line, prefix included.
inline constexpr std::size_t kLogLineCapacity = 1024;

// How a wait on the stream ended.
enum class EStreamWait {
    kReady,         // the stream can be read or written
    kStopped,       // the user's stop request
    kDisconnected,  // the disconnect request
    kTimedOut,      // nothing moved for the inactivity limit
    kFailed,        // the wait itself failed
};

// A wait for the stream alone: no request and no limit ends it.
EStreamWait WaitWithoutLimit(int fd, short events);

class SftpSink {
public:
    virtual ~SftpSink() = default;
    // One transcript line ("SSH2_FXP_OPEN\r") with its style.
    virtual void Transcript(const char* text, ERTFFormat style) = 0;
    // One formatted log line without its line end ("error: Couldn't ...").
    virtual void LogLine(const std::string& line) = 0;
    // The stream ended or could not be written: the connection is gone.
    virtual void StreamClosed() = 0;
    // Waits until the (non-blocking) stream is ready for `events`. The
    // client watches its stop and disconnect requests and the inactivity
    // limit here; without a client the wait has no end but the stream's.
    // `throughStop`: a stop already seen does not end it (the rest of a
    // packet that is half sent).
    virtual EStreamWait WaitForStream(int fd, short events, bool throughStop = false) {
        (void)throughStop;
        return WaitWithoutLimit(fd, events);
    }
    // The same for the rest of a packet whose first bytes came: the client
    // ends it sooner than an unanswered request, since a server that stops
    // part-way through a packet will not finish it.
    virtual EStreamWait WaitForRestOfPacket(int fd) { return WaitForStream(fd, POLLIN); }
    // A wait ended without the stream: the request in progress is abandoned
    // (its reply, should it come, is read past later).
    virtual void StreamCut(EStreamWait why) { (void)why; }
};

// Formats and hands one line to the sink (null: dropped); levels 1 to 3 get
// their prefix ("log1", "error", "connection error") and ": ".
void Log(SftpSink* sink, ELogLevel level, const char* format, ...) __attribute__((format(printf, 3, 4)));
void LogV(SftpSink* sink, ELogLevel level, const char* format, va_list arguments);

}  // namespace sftp
