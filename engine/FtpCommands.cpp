// Commands and replies on the control connection.
#include <sys/socket.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/OtherClasses.h"
#include "engine/FtpConnection.h"

namespace {

constexpr int kClosingConnection = 421;
constexpr int kPreliminaryClass = 1;
constexpr int kFinishRepeatCount = 40;

bool HasLineBreak(const char* text) {
    return std::strpbrk(text, "\r\n") != nullptr;
}

// The closing line of a multi-line reply: the first code's three digits at
// the very start, not followed by "-" (" 220 x" is a continuation).
bool IsLastLineOf(const char* line, int code) {
    for (int i = 0; i < 3; ++i)
        if (line[i] < '0' || line[i] > '9') return false;
    const int lineCode = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
    return lineCode == code && line[3] != '-';
}

}  // namespace

void ZIziConnection::MoveRateStartLater(double since) {
    if (fLink.timeAccounting) fStats.rateStartTime += PreciseTime() - since;
}

int ZIziConnection::SendControlBytes(const char* line, int length) {
    return send_sense(fCtrlSocket, line, length, 0);
}

int ZIziConnection::SendCmd(const char* command, const char* argument) {
    const double started = PreciseTime();
    fPasvAhead.reset();
    ++fCommandsSent;
    ++fCommandLines;
    const char* cmd = command ? command : "";
    const char* arg = argument ? argument : "";
    if (std::strlen(cmd) + std::strlen(arg) >= kMaxCommandLength) {
        fError = FtpCmdTooLong;
        return 0;
    }
    // A name with a line break would smuggle a second command to the server.
    if (HasLineBreak(cmd) || HasLineBreak(arg)) {
        SendToTranscript("Command not sent: it contains a line break.\r", kRTFWarning);
        fError = FtpSendErr;
        return 0;
    }
    const bool isPass = std::strcmp(cmd, "PASS") == 0;
    std::string line = cmd;
    if (*arg || isPass) {
        line += ' ';
        line += arg;
    }
    SendToTranscript(isPass ? "PASS ********\r" : (line + "\r").c_str(), kRTFCommand);
    line += "\r\n";
    if (fHoldingCommands) {
        fHeldCommands += line;
        return static_cast<int>(line.size());
    }
    const int result = SendControlLines(line);
    MoveRateStartLater(started);
    return result;
}

int ZIziConnection::SendControlLines(const std::string& lines) {
    const double waitStart = WaitClock();
    int result;
    for (;;) {
        result = SendControlBytes(lines.data(), static_cast<int>(lines.size()));
        if (result != kWaitStopped || fLink.abandonOnStop) break;
        // Going on through a stop request lets the abort's command out, but
        // not past the inactivity limit.
        if (WaitClock() - waitStart > InactivityLimit()) {
            ReportInactivity(true);
            result = kWaitClosed;
            break;
        }
    }
    if (result < 1) fError = FtpSendErr;
    return result;
}

void ZIziConnection::HoldCommands() {
    fHeldCommands.clear();
    fHoldingCommands = true;
}

bool ZIziConnection::SendHeldCommands() {
    const double started = PreciseTime();
    fHoldingCommands = false;
    std::string lines;
    lines.swap(fHeldCommands);
    if (lines.empty()) return true;
    const bool sent = SendControlLines(lines) >= 1;
    MoveRateStartLater(started);
    return sent;
}

void ZIziConnection::DropHeldCommands() {
    fHoldingCommands = false;
    fHeldCommands.clear();
}

void ZIziConnection::StartReplyReckoning() {
    if (fReplyBoundsHeld) return;
    fReplyStart = WaitClock();
    fReplyBytes = 0;
    fReplyLines = 0;
}

int ZIziConnection::CutOffReply(const char* why) {
    SendToTranscript(why, kRTFNotice);
    fError = FtpClosedErr;
    // What the server still sends would be read as the next command's reply.
    if (fCtrlSocket >= 0) (void)shutdown(fCtrlSocket, SHUT_RDWR);
    return kWaitClosed;
}

int ZIziConnection::CheckReplyLimits() {
    if (fReplyBytes > kReplyByteLimit || fReplyLines > kReplyLineLimit)
        return CutOffReply("The server's reply is too long. Ostrel is disconnecting.\r");
    if (WaitClock() - fReplyStart > InactivityLimit()) {
        char line[kTranscriptPiece];
        std::snprintf(line, sizeof line, "No complete reply in %d seconds. Ostrel is disconnecting.\r",
                      static_cast<int>(InactivityLimit()));
        return CutOffReply(line);
    }
    return 0;
}

int ZIziConnection::GetLineReply(int repeatCount) {
    std::size_t have = static_cast<std::size_t>(fCarryCount);
    std::memcpy(fLineBuffer, fCarryBuffer, have);
    fCarryCount = 0;
    int stops = 0;
    if (!fAwaitingReply) StartReplyReckoning();  // a line read on its own
    const double waitStart = fReplyStart;
    const char* lineFeed = nullptr;
    for (;;) {
        lineFeed = static_cast<const char*>(std::memchr(fLineBuffer, '\n', have));
        if (lineFeed) break;
        if (have >= kLineCapacity) have = kLineCapacity - kLineOverflowKeep;
        const int read = recv_sense(fCtrlSocket, fLineBuffer + have, static_cast<int>(kLineCapacity - have), 0);
        if (read > 0) {
            have += static_cast<std::size_t>(read);
            fReplyBytes += static_cast<std::size_t>(read);
            if (const int cut = CheckReplyLimits()) return cut;
            // Bytes that keep coming never hold off a stop request: each read
            // counts as a pass. The reply is left half read, so the
            // connection can carry no further command.
            if (ThreadShouldStop() && (fLink.abandonOnStop || (repeatCount > 0 && ++stops > repeatCount))) {
                if (fCtrlSocket >= 0) (void)shutdown(fCtrlSocket, SHUT_RDWR);
                return kWaitStopped;
            }
            continue;
        }
        if (read == 0) return 0;
        if (read == kWaitDisconnected) {
            fError = FtpDiscErr;
            return kWaitDisconnected;
        }
        if (read != kWaitStopped) return read;
        if (fLink.abandonOnStop) {
            // The stop ends the wait the moment it is made, so the reply may
            // still come: left unread, it would answer the next command.
            if (fCtrlSocket >= 0) (void)shutdown(fCtrlSocket, SHUT_RDWR);
            return kWaitStopped;
        }
        if (repeatCount > 0 && ++stops > repeatCount) return kWaitStopped;
        // Left open by the count, a wait through a stop request still ends at the limit.
        if (WaitClock() - waitStart > InactivityLimit()) {
            ReportInactivity(false);
            return kWaitClosed;
        }
    }
    const std::size_t lineEnd = static_cast<std::size_t>(lineFeed - fLineBuffer) + 1;
    std::size_t next = lineEnd;
    while (next < have && fLineBuffer[next] == '\0') ++next;
    fCarryCount = static_cast<int>(have - next);
    std::memcpy(fCarryBuffer, fLineBuffer + next, have - next);
    fLineBuffer[lineEnd] = '\0';
    return static_cast<int>(lineEnd);
}

// Reads one line while the reply flag is set; maps the failures of GetReply.
int ZIziConnection::ReadReplyLine(int repeatCount) {
    fAwaitingReply = true;
    const int read = GetLineReply(repeatCount);
    fAwaitingReply = false;
    if (read == 0) {
        fError = FtpClosedErr;
        return kWaitClosed;
    }
    if (read == kWaitStopped || read == kWaitDisconnected) return read;
    if (read < 0) return kWaitClosed;
    return read;
}

int ZIziConnection::GetReply(int repeatCount) {
    fReply.Reset();
    StartReplyReckoning();
    int read = ReadReplyLine(repeatCount);
    if (read < 1) return read;
    ++fReplyLines;
    fReply.Decode(fLineBuffer);
    if (fReply.IsMultiLine()) {
        const int firstCode = fReply.Code();
        for (;;) {
            read = ReadReplyLine(repeatCount);
            if (read < 1) return read;
            ++fReplyLines;
            // A reply whose lines never end is cut off however fast they come.
            fAwaitingReply = true;  // the reply limit applies
            const int cut = CheckReplyLimits();
            fAwaitingReply = false;
            if (cut) return cut;
            const bool last = IsLastLineOf(fLineBuffer, firstCode);
            fReply.AppendToMessage(fLineBuffer, false);
            if (last) break;
        }
    }
    const std::string line = std::to_string(fReply.Code()) + " " + fReply.Message();
    if (fReply.Code() == kClosingConnection) {
        // The server's reason goes to the transcript and the error text with it.
        SendToTranscript((line + "\r").c_str(), kRTFWarning);
        fLink.closeReason = line;
        fError = FtpClosedErr;
        return kWaitClosed;
    }
    SendToTranscript((line + "\r").c_str(), fReply.Class() == 5 ? kRTFWarning : kRTFReply);
    return 1;
}

int ZIziConnection::GetCommandReply(int repeatCount) {
    const double started = PreciseTime();
    // Preliminary replies count towards the final one's limits: endless 1xx lines end too.
    StartReplyReckoning();
    const bool held = fReplyBoundsHeld;
    fReplyBoundsHeld = true;
    int result;
    do {
        result = GetReply(repeatCount);
        // "225 No transfer to ABOR" answers an abort read elsewhere; it only ever arrives late here.
    } while (result >= 1 &&
             (fReply.Class() == kPreliminaryClass || (fReply.Code() == 225 && std::strstr(fReply.Message(), "ABOR"))));
    fReplyBoundsHeld = held;
    MoveRateStartLater(started);
    return result;
}

bool ZIziConnection::IsStaleEndReply() const {
    const int code = fReply.Code();
    if (code == 221 || code == 226 || code == 426 || code == 451) return true;
    if (code == 225 && std::strstr(fReply.Message(), "ABOR")) return true;
    return code == 500 && std::strstr(fReply.Message(), "no command to abort");
}

bool ZIziConnection::FinishControlCommand() {
    // A reply that cannot be read is a failure, never a success of class 0.
    if (GetCommandReply(0) < 1) {
        if (fError != FtpClosedErr && fError != FtpDiscErr && fError != FtpUserErr) fError = FtpReplyErr;
        return false;
    }
    if (IsStaleEndReply()) {
        // The end of an earlier transfer arrived late; the answer to this command follows.
        if (GetCommandReply(kFinishRepeatCount) < 1) return false;
        const int code = fReply.Code();
        if ((code == 225 && std::strstr(fReply.Message(), "ABOR")) || code == 226 || code == 426)
            if (GetCommandReply(kFinishRepeatCount) < 1) return false;
    }
    if (fReply.Class() < 3 && fReply.Class() > 0) return true;
    if (fError != FtpClosedErr) fError = FtpReplyErr;
    return false;
}
