// Line ends of text transfers. The server's text may end its lines with CR
// LF, CR or LF; the local file gets one line end per line.
#include "protocols/sftp/SCFtpClient.h"

namespace {

constexpr char kCR = '\r';
constexpr char kLF = '\n';
// The server's line-end types: 1 LF, 3 CR, anything else CR LF.
constexpr int kLineEndLF = 1;
constexpr int kLineEndCR = 3;

}  // namespace

std::string SCFtpClient::ConvertBufferFromText(const char* in, std::size_t length, bool unixEnds, bool* pendingCR) {
    const char lineEnd = unixEnds ? kLF : kCR;
    std::string out;
    out.reserve(length);
    std::size_t i = 0;
    if (*pendingCR) {
        // The CR that ended the last block was a line end; its LF, if it is here, belongs to it.
        out += lineEnd;
        if (length > 0 && in[0] == kLF) i = 1;
        *pendingCR = false;
    }
    for (; i < length; ++i) {
        const char ch = in[i];
        if (ch == kCR) {
            if (i + 1 == length) {
                *pendingCR = true;
                break;
            }
            out += lineEnd;
            if (in[i + 1] == kLF) ++i;
        } else if (ch == kLF) {
            out += lineEnd;
        } else {
            out += ch;
        }
    }
    return out;
}

std::string SCFtpClient::ConvertBufferIntoText(const char* in, std::size_t length, int lineEndType, bool* pendingCR) {
    std::string out;
    out.reserve(length * 2);
    if (lineEndType == kLineEndLF || lineEndType == kLineEndCR) {
        const char lineEnd = lineEndType == kLineEndLF ? kLF : kCR;
        return ConvertBufferFromText(in, length, lineEnd == kLF, pendingCR);
    }
    for (std::size_t i = 0; i < length; ++i) {
        const char ch = in[i];
        if (ch == kLF && i == 0 && *pendingCR) {
            *pendingCR = false;
            continue;
        }
        *pendingCR = false;
        if (ch == kCR) {
            out += kCR;
            out += kLF;
            if (i + 1 < length && in[i + 1] == kLF) ++i;
            else if (i + 1 == length) *pendingCR = true;
        } else if (ch == kLF) {
            out += kCR;
            out += kLF;
        } else {
            out += ch;
        }
    }
    return out;
}
