// An archive fed to a program's input in pieces (tar reads the archive it
// deletes from or extracts on its input), each piece read when the last one
// has gone in.
#pragma once

#include <cstddef>
#include <vector>

class CArchiveFeed {
public:
    CArchiveFeed(int archiveFd, std::size_t pieceBytes) : fArchive(archiveFd), fPiece(pieceBytes) {}

    // The whole archive has gone in.
    bool Done() const { return fEnded && fSent == fLength; }
    // Reads the next piece when needed and writes what the input takes now;
    // `written` gets the bytes that went. False when the program stopped reading.
    bool Step(int inputFd, std::size_t* written);

private:
    int fArchive;
    std::vector<char> fPiece;
    std::size_t fLength = 0;
    std::size_t fSent = 0;
    bool fEnded = false;
};
