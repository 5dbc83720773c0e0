// Text-mode downloads: the server's line ends (CR LF, a lone CR or a lone LF)
// become one local line end each, LF or CR as the line-end preference and
// the protocol say.
#include <unistd.h>

#include <cerrno>

#include "engine/FtpClient.h"

namespace {

constexpr char kCR = '\r';
constexpr char kLF = '\n';
// The line-end count of a text resume reads the local file in blocks of this size.
constexpr std::size_t kCountBlock = 16384;

}  // namespace

char ZIziClient::LocalTextLineEnd() {
    // Text that travels as the server stores it keeps its LF line ends.
    return Prefs().leUnix || Features().textStream == ETextStream::kStored ? kLF : kCR;
}

int ZIziClient::ConvertBufferFromText(int length) {
    const char lineEnd = LocalTextLineEnd();
    fPendingCR = false;
    int out = 0;
    for (int in = 0; in < length; ++in) {
        const char c = fDataBuffer[in];
        if (c == kCR) {
            if (in + 1 == length) {
                // The next block says whether an LF follows.
                fPendingCR = true;
                break;
            }
            // CR LF: the LF makes the line end. A lone CR is a line end itself.
            if (fDataBuffer[in + 1] != kLF) fDataBuffer[out++] = lineEnd;
        } else if (c == kLF) {
            fDataBuffer[out++] = lineEnd;
        } else {
            fDataBuffer[out++] = c;
        }
    }
    fDataBuffer[out] = '\0';
    return out;
}

unsigned long long ZIziClient::GetNumberOfCRLF(int fork, unsigned long long count) {
    unsigned long long lineEnds = 0;
    char block[kCountBlock];
    unsigned long long position = 0;
    while (position < count) {
        const std::size_t want =
            count - position < kCountBlock ? static_cast<std::size_t>(count - position) : kCountBlock;
        const ssize_t got = pread(fork, block, want, static_cast<off_t>(position));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;  // the file is shorter than the offset: count what there is
        for (ssize_t i = 0; i < got; ++i)
            if (block[i] == kCR || block[i] == kLF) ++lineEnds;
        position += static_cast<unsigned long long>(got);
    }
    return lineEnds;
}
