// The lines of `enginectl list` made while the listing is read, so that once the server's last
// byte is in only the writing is left.
#pragma once

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "core/XFileInfo.h"

namespace enginectl {

// The engine's thread hands the list being filled to Take after each block; a thread of this
// class's own makes the lines of the entries taken. Finish, once the command has ended, writes
// them and the lines of what came after. The lines are held until then, in a file of their own
// rather than in memory (a million lines would be 70 MB beside the listing's entries), so a
// listing that fails prints nothing, as before; and a result that does not begin with the entries taken (a listing
// asked again, another list) is printed whole, from the result alone.
class CListingStream {
public:
    CListingStream();
    ~CListingStream();
    CListingStream(const CListingStream&) = delete;
    CListingStream& operator=(const CListingStream&) = delete;

    // On the engine's thread. Taken are the entries not yet taken but the last (the next line
    // may still belong to it), and none from the first link on (the link check may change it).
    void Take(const CFileInfoList& list);
    // After the command's end (the engine's thread takes no more): the lines of `result` to
    // `out` (with null, nothing is written).
    void Finish(const CFileInfoList& result, std::ostream* out);

private:
    void HandOver();
    void Make();
    void Stop();
    bool ResultBeginsWithTaken(const CFileInfoList& result) const;
    // A full piece to the file, or to fPieces when there is no file.
    void Keep(std::string&& piece);

    // Only the engine's thread reads and writes these.
    const CFileInfoList* fList = nullptr;
    int fNext = 0;
    bool fHeldBack = false;  // a link was met: the rest waits for the result
    std::vector<const FileInfoClass*> fPending;  // taken, not yet handed to the making thread

    std::mutex fMutex;
    std::condition_variable fChanged;
    std::deque<std::vector<const FileInfoClass*>> fBatches;
    std::vector<const FileInfoClass*> fTaken;  // every entry taken, in order
    bool fEnding = false;
    // The lines made, in the file, else in memory in pieces; the making thread's alone until it
    // has ended. A write that failed leaves the lines to be made again from the result.
    std::FILE* fSpill = nullptr;
    bool fSpillFailed = false;
    std::vector<std::string> fPieces;
    std::thread fThread;
};

}  // namespace enginectl
