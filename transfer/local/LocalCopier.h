// Copies, moves and duplicates local items on a worker thread of a pane.
//
// A move within one file system is a rename; anything else is copied by
// the copy object and, for a move, its source deleted once the copy is
// whole. The first pass moves what can be renamed and sizes the rest (the
// job's total); the second copies, asking first about a name that exists
// (moves), about a destination without the room (every copy) and about a
// folder copied into itself.
//
// How a pane uses it (see the folder's README):
//   auto copier = std::make_shared<CLocalCopier>(moveToTrash);
//   copier->SetPortName(panePortName);
//   copier->MoveOrCopy(items, &folder, move);   // items: AddItem per path
//   ... messages from copier->CopyObject() (kind 1): 9 the name, 5 to 8
//   progress, 1 a question (CopyObject()->QuestionCode(), AnswerMask()),
//   4 the end, after which the pane calls Release() ...
//   copier->StopThread() stops it; the end message still comes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/FtpErrors.h"
#include "transfer/local/CopyObject.h"
#include "transfer/local/LocalCounter.h"

class CLocalCopier : public CLocalCounter {
public:
    // What AskUser gives: leave the item, end the run, or go on.
    enum EAskResult : int { kAskSkip = 0, kAskCancel = 2, kAskGoOn = 3 };

    // `moveToTrash` takes what cannot be deleted (none: the failure stands).
    explicit CLocalCopier(CFSCopyObject::TrashHandler moveToTrash = {});
    ~CLocalCopier() override;

    // Starts a run over a copy of the list. A null destination duplicates
    // each item in its own folder. `newName` names a single item at the
    // destination ("" keeps its name). The number format of the questions'
    // details is read here, on the calling thread.
    bool MoveOrCopy(const CFileInfoList& items, const plat::FSSpec* destination, bool move,
                    const std::string& newName = {});
    // The pane's port, for the runs to come (set it between runs).
    void SetPortName(const plat::UString& portName);
    // At the end message: closes the answer channel of the finished run
    // (the next run opens its own).
    void Release();
    // The sender of every message of a run (kind 1).
    const std::shared_ptr<CFSCopyObject>& CopyObject() const { return fCopyObject; }

    // Asks through the copy object: a remembered "yes to all" goes on and a
    // remembered "no to all" leaves the item without asking again.
    int AskUser(std::uint32_t buttons, ZOvaError code, const void* request);

    // Adds the local item at `path` to a list for MoveOrCopy; false for
    // ".." and for an item that cannot be read.
    static bool AddItem(CFileInfoList& items, const std::string& path);

protected:
    int RunThreadFunc() override;

private:
    // TryToMoveObject's results: moved (or left), copy it instead, end the run, or go on.
    enum EMoveResult : int { kMoveDone = 0, kMoveCopyInstead = 1, kMoveCancel = 2, kMoveGoOn = 3 };
    struct SRunItem {
        plat::FSRef source;
        plat::FSRef destination;  // the folder it goes into
        std::string name;         // its name there
        std::uint64_t size = 0;       // its bytes, for the progress
        std::uint64_t allocated = 0;  // what it takes on the disk (holes take nothing), for the room
        bool done = false;
        bool unseen = false;  // it could not be looked at when the run began
    };

    std::vector<SRunItem> RunItems() const;
    bool FirstPass(std::vector<SRunItem>& items, std::uint64_t& total);
    void CopyPass(std::vector<SRunItem>& items, std::uint64_t total);
    int TryToMoveObject(const SRunItem& item);
    int ReplaceAtMove(const SRunItem& item, const std::string& target, const struct stat& existing);
    int AnswerExisting(const SRunItem& item);
    int AskAboutExisting(const SRunItem& item, const struct stat& existing);
    int AskAboutRoom(const SRunItem& item);

    std::shared_ptr<CFSCopyObject> fCopyObject;
    plat::FSSpec fDestination{0, {}};
    bool fMove = false;
    bool fDuplicateInPlace = false;
    std::string fNewName;
    char fThousandsSeparator = ',';
    std::string fByteText;
};
