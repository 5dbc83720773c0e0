// Finishes the joins that segmented downloads of earlier versions left
// undone (a download now writes its ranges straight into its file): a thread of its
// own works through the combine list, joining each entry's parts into its
// destination. An entry goes once its join succeeded (or its parts are
// gone); a stopped join keeps it marked 1, a failed one keeps it as 0, and
// either is taken up at the next start. Stopping waits for the thread to
// reach a stop point: between files, or inside a join, which asks the stop
// request before every record and step. A download joins into its working
// file beside the destination; the join that makes a whole download (it has
// no segment row left) gives that file the destination's name.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <thread>

#include "core/XThread.h"
#include "transfer/CombineList.h"

class SegmentCombiner {
public:
    // `partsFolder`: where the parts lie; nothing: the program's parts folder.
    explicit SegmentCombiner(CombineList& list, std::optional<std::string> partsFolder = std::nullopt);
    ~SegmentCombiner();
    SegmentCombiner(const SegmentCombiner&) = delete;
    SegmentCombiner& operator=(const SegmentCombiner&) = delete;

    // Loads the list and starts the thread, unless it runs or there is
    // nothing to join.
    void StartCombining();
    // Asks the thread to stop, waits until it has, and writes the list back.
    void StopCombining();
    bool Active() const { return fActive; }
    // The segment database asked whether a joined download is whole; empty:
    // the program's. Set while the thread does not run.
    void SetSegmentDatabase(std::string path) { fSegmentDatabase = std::move(path); }

private:
    void CombineFile();
    // One entry; false when the stop request ended its join.
    bool CombineOne(const std::string& destination);

    CombineList& fList;
    std::optional<std::string> fPartsFolder;
    std::string fSegmentDatabase;
    CProtected<bool> fStop{false};
    std::atomic<bool> fActive{false};
    std::thread fThread;
};
