// Text-mode uploads: every local line end (LF, CR or CR LF) goes to the
// server as CR LF, or as LF where text travels as the server stores it. A CR that ends one block is sent with its LF at once; an
// LF that opens the next block is then the same line end and is dropped.
#include <unistd.h>

#include <cerrno>

#include "core/MacFS.h"
#include "engine/FtpClient.h"

namespace {

constexpr char kCR = '\r';
constexpr char kLF = '\n';
// The size count reads the file in blocks of this size.
constexpr std::size_t kCountBlock = 16384;

}  // namespace

void ZIziClient::ConvertBufferIntoText(long& length) {
    if (length < 1 || !fUploadBuffer) {
        length = 0;
        return;
    }
    // Text that travels as the server stores it gets LF line ends.
    const bool crLf = Features().textStream == ETextStream::kCrLf;
    const long in = length < static_cast<long>(kDataCapacity) ? length : static_cast<long>(kDataCapacity);
    char* out = fUploadBuffer.get();
    long written = 0;
    for (long i = 0; i < in; ++i) {
        const char c = fDataBuffer[i];
        if (c == kLF && i == 0 && fOp.uploadEndedInCR) continue;  // the rest of a CR LF pair
        if (c == kCR || c == kLF) {
            if (crLf) out[written++] = kCR;
            out[written++] = kLF;
            if (c == kCR && i + 1 < in && fDataBuffer[i + 1] == kLF) ++i;
        } else {
            out[written++] = c;
        }
    }
    fOp.uploadEndedInCR = fDataBuffer[in - 1] == kCR;
    out[written] = '\0';
    length = written;
}

unsigned long long ZIziClient::CalculateDOSTextFileSize(const plat::FSRef* file) {
    if (!file) return 0;
    std::uint64_t size = 0;
    if (!CMacFS::GetSize(*file, size, kSizeDataLogical)) return 0;
    int fork = -1;
    if (CMacFS::Open2GBDF(*file, kForkRead, fork) != kNoErr) return size;
    // The size as sent: a lone LF or a lone CR gains one byte, a CR LF pair none.
    unsigned long long added = 0;
    bool afterCR = false;
    char block[kCountBlock];
    for (;;) {
        const ssize_t got = read(fork, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;  // a read error counts what was read: the size is an estimate then
        for (ssize_t i = 0; i < got; ++i) {
            // A CR gains its LF; an LF right after it was that LF.
            if (block[i] == kCR) ++added;
            else if (block[i] == kLF) afterCR ? --added : ++added;
            afterCR = block[i] == kCR;
        }
    }
    // Only read from: the close has nothing to report.
    (void)CMacFS::CloseFork(fork);
    return size + added;
}
