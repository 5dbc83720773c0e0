// One transcript per queue row: the lines a row collects are fed into its
// own NTrace (and so into its trace file) as they arrive, so the window can
// show any row's dialogue later, even one that ran unseen.
#pragma once

#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "queue/NTrace.h"

class NMTM;
class NMTMRow;

class QueueTraces {
public:
    QueueTraces(const NMTM& queue, std::optional<std::string> cacheFolder, QString header,
                NTrace::WindowMaker makeWindow);

    // Feeds new lines of every row and drops the transcripts of rows that
    // left the queue.
    void Sync();
    // The row's transcript, made when missing; null for a row not queued.
    NTrace* TraceOf(const NMTMRow* row);

private:
    struct SEntry {
        std::unique_ptr<NTrace> trace;
        std::size_t fed = 0;
    };

    const NMTM& fQueue;
    std::optional<std::string> fCacheFolder;
    QString fHeader;
    NTrace::WindowMaker fMakeWindow;
    std::map<const NMTMRow*, SEntry> fEntries;
};
