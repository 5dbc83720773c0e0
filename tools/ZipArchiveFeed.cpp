/*
 * Pumps an archive into a child's input, one buffer at a time, as the caller repeats Step.
 */
#include "tools/ZipArchiveFeed.h"

#include <unistd.h>

#include "tools/ChildProcess.h"

bool CArchiveFeed::Step(int inputFd, std::size_t* written) {
    *written = 0;
    if (fSent == fLength && !fEnded) {
        const ssize_t got = read(fArchive, fPiece.data(), fPiece.size());
        fEnded = got <= 0;
        fLength = got > 0 ? static_cast<std::size_t>(got) : 0;
        fSent = 0;
    }
    if (Done()) return true;
    if (childio::WriteSome(inputFd, fPiece.data() + fSent, fLength - fSent, written) == childio::EIo::kEnd) return false;
    // A partial write leaves the rest of the piece for the next Step.
    fSent += *written;
    return true;
}
