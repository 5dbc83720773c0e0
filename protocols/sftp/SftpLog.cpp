/*
 * Formats log lines for a sink and supplies the plain wait on a descriptor. Log only packs its
 * arguments for LogV, which filters by level before formatting.
 */
#include "protocols/sftp/SftpLog.h"

#include <poll.h>

#include <cerrno>
#include <cstdio>

namespace sftp {

EStreamWait WaitWithoutLimit(int fd, short events) {
    pollfd p{fd, events, 0};
    // A signal restarts the wait. A hang-up also ends it as kReady, so the caller's next read or
    // write finds that out.
    while (poll(&p, 1, -1) < 0)
        if (errno != EINTR) return EStreamWait::kFailed;
    return EStreamWait::kReady;
}

namespace {

const char* PrefixOf(ELogLevel level) {
    switch (level) {
        case kLogFatal: return "log1";
        case kLogError: return "error";
        case kLogConnectionError: return "connection error";
        default: return nullptr;
    }
}

}  // namespace

void LogV(SftpSink* sink, ELogLevel level, const char* format, va_list arguments) {
    if (!sink || level > kLogLevelInForce) return;
    char text[kLogLineCapacity];
    std::vsnprintf(text, sizeof text, format, arguments);
    const char* prefix = PrefixOf(level);
    if (!prefix) {
        sink->LogLine(text);
        return;
    }
    // The longest prefix with its ": " takes 18 characters, so the extra 32 keep it from cutting
    // `text`.
    char line[kLogLineCapacity + 32];
    std::snprintf(line, sizeof line, "%s: %s", prefix, text);
    sink->LogLine(line);
}

void Log(SftpSink* sink, ELogLevel level, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    LogV(sink, level, format, arguments);
    va_end(arguments);
}

}  // namespace sftp
