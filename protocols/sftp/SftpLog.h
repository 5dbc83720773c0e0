// Where the protocol layer reports. Every routine of the layer is given the
// sink of the client that owns the connection: its transcript lines, its log
// lines (the "error: " and "connection error: " lines become engine errors in
// the client's scan) and the end of the stream. Nothing is written to the
// process's standard error, so several clients never mix their lines.
#pragma once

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

class SftpSink {
public:
    virtual ~SftpSink() = default;
    // One transcript line ("SSH2_FXP_OPEN\r") with its style.
    virtual void Transcript(const char* text, ERTFFormat style) = 0;
    // One formatted log line without its line end ("error: Couldn't ...").
    virtual void LogLine(const std::string& line) = 0;
    // The stream ended or could not be written: the connection is gone.
    virtual void StreamClosed() = 0;
};

// Formats and hands one line to the sink (null: dropped); levels 1 to 3 get
// their prefix ("log1", "error", "connection error") and ": ".
void Log(SftpSink* sink, ELogLevel level, const char* format, ...) __attribute__((format(printf, 3, 4)));
void LogV(SftpSink* sink, ELogLevel level, const char* format, va_list arguments);

}  // namespace sftp
