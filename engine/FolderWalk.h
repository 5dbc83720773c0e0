// The one walk down folders, for every operation and every location: the
// depth and loop limits, the link rule, the stop, progress and the account
// of what was done, skipped and failed. An operation says what it does with
// a file and with a folder (CFolderWalk::CVisitor) and writes no recursion.
//
// The walk goes down as a session does: it enters a folder by its name,
// lists it, walks what it holds and comes back to the folder it left (by
// its path, or one level up when that fails).
#pragma once

#include "core/XFileInfo.h"
#include "engine/Location.h"
#include "engine/RemoteWalkLevel.h"

class CFolderWalk {
public:
    // Deeper walks stop here: the limit of the client's walk guard (CRemoteWalkLevel).
    static constexpr int kDepthLimit = CRemoteWalkLevel::kDepthLimit;

    // What a visitor's step made of an item.
    enum class EStep {
        kDone,     // the item is done
        kPassed,   // left alone by the operation's own rule (neither done nor skipped)
        kSkipped,  // left out: the walk goes on, and does not end as a whole success
        kFailed,   // failed: the walk goes on, and does not end as a whole success
        kStop,     // the walk ends here, its error in the location
        kEnter,    // (a folder only) go in and walk what it holds
        kAgain,    // (after a folder only) go in once more and walk what it holds now; an
                   // operation asks for it a bounded number of times
    };

    // What was met, by step.
    struct SCount {
        unsigned done = 0;
        unsigned passed = 0;
        unsigned skipped = 0;
        unsigned failed = 0;
        unsigned folders = 0;  // folders entered and listed
        bool stopped = false;  // the walk ended early
        // Only a walk that ran to its end with nothing skipped or failed is a success.
        bool Whole() const { return !stopped && skipped == 0 && failed == 0; }
    };

    class CVisitor {
    public:
        virtual ~CVisitor() = default;
        // How each folder the walk enters is listed.
        virtual CLocation::SListing Listing() const { return {}; }
        // A file, or any link (a link is never entered below the top of a walk, unless the
        // operation follows links).
        virtual EStep File(FileInfoClass& entry, int depth) = 0;
        // A folder (or a link to one, at the top or where the operation follows links) before it
        // is entered: kEnter goes in.
        virtual EStep Folder(FileInfoClass& entry, int depth) {
            (void)entry;
            (void)depth;
            return EStep::kEnter;
        }
        // The name a folder is entered by (its listed name unless the operation knows a better one).
        virtual XString EnterName(const FileInfoClass& entry, int depth) {
            (void)depth;
            return entry.name;
        }
        // Just after a folder was entered, before it is asked for its path and listed.
        virtual void Entered(FileInfoClass& entry, int depth) {
            (void)entry;
            (void)depth;
        }
        // A folder the location would not enter: how the walk goes on.
        virtual EStep Refused(FileInfoClass& entry, int depth) {
            (void)entry;
            (void)depth;
            return EStep::kFailed;
        }
        // The listing of a folder just entered, before its items are walked: false ends the folder as failed.
        virtual bool Listed(CFileInfoList& list, const XString& folder, int depth) {
            (void)list;
            (void)folder;
            (void)depth;
            return true;
        }
        // Just before the way back out of a folder (`walked`: listed and walked to its end).
        virtual void Leaving(FileInfoClass& entry, int depth, bool walked) {
            (void)entry;
            (void)depth;
            (void)walked;
        }
        // After a folder's items: `walked` when it was listed, walked to its end and left again,
        // `whole` when besides none of its items was skipped or failed.
        virtual EStep Left(FileInfoClass& entry, int depth, bool walked, bool whole) {
            (void)entry;
            (void)depth;
            (void)whole;
            return walked ? EStep::kDone : EStep::kFailed;
        }
        // Links to folders are entered below the top too: the operation keeps its own rule
        // against a link that leads back up (the walk's loop limit sees only the paths walked).
        virtual bool FollowsLinks() const { return false; }
        // At the top, every link is tried as a folder first (Refused then hears of one that is none).
        virtual bool TriesTopLinksAsFolders() const { return false; }
        // The operation's own steps meet a stop and end with their own error: the walk does not
        // look at the stop before each item then.
        virtual bool MeetsStopItself() const { return false; }
        // The folder just entered is the one the location knows (true), or it is asked for (false).
        virtual bool TakesKnownFolder() const { return false; }
        // Items are shown as progress just before their step (a folder's as it is entered).
        virtual bool ShowsItems() const { return false; }
    };

    // Items that arrive one at a time, as another side's walk announces them: a walk that follows
    // it takes each level's items from here instead of the listing it made of the folder.
    class CArrivals {
    public:
        enum class ENext {
            kItem,  // `entry` is the next item of the level
            kEnd,   // the level holds no more items
            kStop,  // the walk ends here, its error in the location
        };
        virtual ~CArrivals() = default;
        // The next item of the level at `depth`; `more`: at the top, whether items may follow it.
        virtual ENext Next(int depth, FileInfoClass& entry, bool& more) = 0;
    };

    CFolderWalk(CLocation& location, CVisitor& visitor) : fPlace(location), fVisitor(visitor) {}

    // Walks the entries of `list` (items of the working folder) from `first`.
    // True when the walk ran to its end; Count() says whether it was whole.
    bool Walk(CFileInfoList& list, int first = 0);
    // The same in `folder`, the working folder as the caller knows it ("": unknown, the way
    // back from a folder is then one level up).
    bool WalkIn(CFileInfoList& list, int first, const XString& folder);
    // Lists the working folder and walks it.
    bool WalkHere();
    // Walks the items as they arrive, from the working folder: each folder among them is entered
    // (and listed, for the visitor's Listed) and its items taken from `arrivals` until its end.
    bool Follow(CArrivals& arrivals);

    const SCount& Count() const { return fCount; }
    // The working folder of the level being walked, as the location named it.
    const XString& Folder() const { return fHere; }
    // At the top, whether entries follow the one being walked; below it always true.
    bool MoreFollow() const { return fMore; }
    // In Left: whether the way back out of the folder went well.
    bool Returned() const { return fReturned; }

private:
    // False when the walk must end.
    bool WalkLevel(CFileInfoList& list, int first, int depth);
    bool FollowLevel(int depth);
    // One item of a level; false when the walk must end.
    bool Step(FileInfoClass& entry, int depth, const XString& here);
    bool Account(EStep step);
    EStep InFolder(FileInfoClass& entry, int depth, const XString& here);

    CLocation& fPlace;
    CVisitor& fVisitor;
    CArrivals* fArrivals = nullptr;
    SCount fCount;
    XString fHere;
    bool fMore = true;
    bool fReturned = true;
};
