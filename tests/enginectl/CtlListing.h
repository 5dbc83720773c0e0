// Listing entries as enginectl prints them, and a listing file fed to the
// line parsers without a server.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

#include "core/XFileInfo.h"

namespace enginectl {

// One line per entry, tab-separated: name, attribute bits (decimal), size,
// modification time (YYYY-MM-DD HH:MM:SS, UTC), permission text, user,
// group. The "." and ".." entries are no entries of the folder and are left out.
// A long list is made into lines on several threads, piece by piece, and
// written in its order.
void PrintEntries(const CFileInfoList& list, std::ostream& out);

// The same, for entries that come in batches while a listing is read: a thread of the printer's
// own makes the lines and writes them, so the reading goes on meanwhile. A batch is taken whole
// (the list handed in is left empty); a few wait at most, so memory stays small.
class CEntryPrinter {
public:
    explicit CEntryPrinter(std::ostream& out);
    ~CEntryPrinter();
    CEntryPrinter(const CEntryPrinter&) = delete;
    CEntryPrinter& operator=(const CEntryPrinter&) = delete;

    // With `written`, the entries of every batch already written come back in it for the caller
    // to reuse, so a printer that lags behind costs no fresh entries; without it they are freed.
    void Print(CFileInfoList& list, CFileInfoList* written = nullptr);
    // Returns once every batch handed in is written.
    void Flush();

private:
    void Write();

    std::ostream& fOut;
    std::mutex fMutex;
    std::condition_variable fChanged;
    std::deque<CFileInfoList> fBatches;
    // Written batches, freed by the thread that hands batches in: entries freed on the thread
    // that made them keep the allocator from locking against that thread for every entry.
    std::deque<CFileInfoList> fWritten;
    bool fWriting = false;  // the thread holds a batch it has not written yet
    bool fEnding = false;
    std::thread fThread;
};
// The same line for one entry (the "." and ".." rule aside), appended to `text`.
void AppendEntryLine(std::string& text, const FileInfoClass& entry);

// The modification time as printed.
std::string ModificationTimeText(const plat::UTCDateTime& time);

// Feeds the lines of the file at `path` to the listing parsers as a
// listing's data would be fed: lines end in CR or LF, a line no parser
// understands is skipped and the next one detects its format afresh.
// 0, or the engine's error code (the file cannot be read, or the parser
// ran out of memory). With `drain`, the entries gathered so far are handed to it every few
// thousand lines and at the end, for it to take; entries it leaves in the list are done with,
// and the parser makes the next ones in them.
int ParseListingFile(const std::string& path, CFileInfoList* list,
                     const std::function<void(CFileInfoList&)>& drain = {});

}  // namespace enginectl
