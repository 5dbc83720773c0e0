/*
 * Keeps one NTrace for each queued row and copies the row's lines into it. Sync feeds the rows
 * through TraceOf, then erases the entries whose row has left the queue, comparing addresses only.
 */
#include "queue/QueueTraces.h"

#include <set>

#include "queue/NMTM.h"

QueueTraces::QueueTraces(const NMTM& queue, std::optional<std::string> cacheFolder, QString header,
                         NTrace::WindowMaker makeWindow)
    : fQueue(queue), fCacheFolder(std::move(cacheFolder)), fHeader(std::move(header)),
      fMakeWindow(std::move(makeWindow)) {}

void QueueTraces::Sync() {
    std::set<const NMTMRow*> live;
    for (const auto& row : fQueue.Rows()) {
        live.insert(row.get());
        TraceOf(row.get());
    }
    for (auto it = fEntries.begin(); it != fEntries.end();) {
        it = live.count(it->first) > 0 ? std::next(it) : fEntries.erase(it);
    }
}

NTrace* QueueTraces::TraceOf(const NMTMRow* row) {
    // The pointer is looked up among the queued rows before it is read, so a removed row's address
    // yields null and makes no entry.
    bool queued = false;
    for (const auto& each : fQueue.Rows()) {
        queued = queued || each.get() == row;
    }
    if (!queued) {
        return nullptr;
    }
    SEntry& entry = fEntries[row];
    if (!entry.trace) {
        entry.trace = std::make_unique<NTrace>(fCacheFolder, fHeader, fMakeWindow);
    }
    const auto& lines = row->Trace();
    // The count survives between calls, so each line is appended once; this relies on the row's
    // list only growing.
    for (; entry.fed < lines.size(); ++entry.fed) {
        entry.trace->AppendText(lines[entry.fed].text, lines[entry.fed].style);
    }
    return entry.trace.get();
}
