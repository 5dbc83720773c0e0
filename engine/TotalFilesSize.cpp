// The size pass before a transfer (GetTotalFilesSize): the bytes and the
// files of a remote list, folders counted through their listings (the one
// folder walk); each folder of the list is given its own total as its size.
// The comparison with a local folder for synchronisation is the
// synchronisation's own walk (transfer/FolderComparison): in that mode the
// pass counts like a plain one.
#include "engine/EngineAccess.h"
#include "engine/FolderWalk.h"
#include "engine/FtpClient.h"
#include "engine/ProtocolLocation.h"

namespace {

using EStep = CFolderWalk::EStep;

class CSizePass final : public CFolderWalk::CVisitor {
public:
    explicit CSizePass(ZIziClient& client) : c(client) {}

    unsigned long long Total() const { return fTotal; }

    CLocation::SListing Listing() const override {
        CLocation::SListing how;
        how.hidden = kSwitchFromPrefs;
        how.resolve = c.Prefs().followLinks ? kSwitchOn : kSwitchOff;
        how.cached = true;
        return how;
    }

    // A stop ends the count as incomplete and leaves the error to the transfer that follows.
    bool MeetsStopItself() const override { return true; }

    EStep File(FileInfoClass& entry, int depth) override {
        if (c.UserStopRequest()) return EStep::kStop;
        const bool isLink = (entry.attributes & kFileAttrLink) != 0;
        // Below the top a link counts only when links are followed, and a link to a folder never:
        // it could loop.
        if (isLink && depth > 0 && (!c.Prefs().followLinks || (entry.attributes & kFileAttrFolder)))
            return EStep::kPassed;
        fTotal += entry.size;
        ++EngineAccess::Count(c).fileCounter;
        ++EngineAccess::Count(c).filesFound;
        return EStep::kDone;
    }

    EStep Folder(FileInfoClass&, int depth) override {
        if (c.UserStopRequest()) return EStep::kStop;
        if (depth == 0) fTopStart = fTotal;
        return EStep::kEnter;
    }

    EStep Refused(FileInfoClass& entry, int depth) override {
        // A folder that cannot be entered is asked about when the transfer gets there.
        const bool lost = c.fError == FtpSendErr || c.fError == FtpRecvErr || c.fError == FtpClosedErr;
        if (lost) return EStep::kStop;
        c.fError = FtpNoErr;
        if (depth == 0) entry.size = 0;
        return EStep::kSkipped;
    }

    bool Listed(CFileInfoList&, const XString&, int) override {
        ++EngineAccess::Count(c).folderCounter;
        return true;
    }

    EStep Left(FileInfoClass& entry, int depth, bool walked, bool) override {
        // A folder of the list carries what it holds: the window's size
        // notice and the queue row of a folder read it from the entry.
        if (depth == 0) entry.size = fTotal - fTopStart;
        return walked ? EStep::kDone : EStep::kStop;
    }

private:
    ZIziClient& c;
    unsigned long long fTotal = 0;
    unsigned long long fTopStart = 0;
};

}  // namespace

unsigned long long ZIziClient::GetTotalFilesSize(CFileInfoList* list, int first, bool* complete,
                                                 plat::FSRef* /*localFolder*/, const char* /*folder*/,
                                                 int* /*counters*/, unsigned long long* /*bytes*/) {
    fCount.filesFound = 0;
    CSizePass pass(*this);
    CProtocolLocation here(*this);
    CFolderWalk walk(here, pass);
    const bool whole = list && walk.Walk(*list, first);
    if (complete && !whole) *complete = false;
    return pass.Total();
}
