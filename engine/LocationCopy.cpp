#include "engine/LocationCopy.h"

#include <memory>
#include <vector>

#include "core/LocalName.h"
#include "engine/CopyCheck.h"
#include "platform/FileRef.h"

namespace locationcopy {

namespace {

// Bits an item copied in never gives group and others: write.
constexpr unsigned kNeverGranted = 022;
constexpr unsigned kPermissionBits = 0777;
// "drwxr-xr-x": the kind letter and nine bits.
constexpr std::size_t kModeTextLength = 10;

// The permission bits a listed text shows; none when it shows no Unix mode (a FAT member's "-rw-a--").
bool ModeOf(const char* text, unsigned& mode) {
    if (!text) return false;
    const std::string_view shown(text);
    if (shown.size() < kModeTextLength) return false;
    mode = 0;
    for (int bit = 0; bit < 9; ++bit) {
        const char letter = shown[static_cast<std::size_t>(bit) + 1];
        const bool executes = bit % 3 == 2;
        const bool on = executes ? (letter == 'x' || letter == 's' || letter == 't')
                                 : letter == "rw"[bit % 3];
        if (!on && letter != '-' && !(executes && (letter == 'S' || letter == 'T'))) return false;
        if (on) mode |= 0400u >> bit;
    }
    return true;
}

// The whole part takes the target's name; an item there already goes first where the
// location keeps a taken name from a rename.
bool TakeName(CLocation& to, const XString& part, const XString& target) {
    if (to.Rename(part, target, false)) return true;
    const ZOvaError refused = to.Error();
    if (!to.Delete(target) || !to.Rename(part, target, false)) {
        to.SetError(refused);
        return false;
    }
    to.SetError(FtpNoErr);
    return true;
}

bool HasTime(const plat::UTCDateTime& time) { return time.highSeconds != 0 || time.lowSeconds != 0; }

// What the destination can hold of the source item besides its bytes; a failure here leaves the
// item as it arrived.
void KeepDetails(const FileInfoClass& entry, CLocation& to, const XString& target) {
    const CLocation::SFeatures features = to.Features();
    const ZOvaError kept = to.Error();
    unsigned mode = 0;
    if (features.modes && ModeOf(entry.permissions.c_str(), mode))
        to.SetMode(target, mode & kPermissionBits & ~kNeverGranted);
    if (features.settableTimes && HasTime(entry.modTime)) to.SetTime(target, plat::UTCDateTimeToUnix(entry.modTime));
    to.SetError(kept);
}

class CCopyWalk final : public CFolderWalk::CVisitor {
public:
    using EStep = CFolderWalk::EStep;

    CCopyWalk(CLocation& from, CLocation& to, SCopied& copied, const ExistingRule& existing, bool many)
        : fFrom(from), fTo(to), fCopied(copied), fExisting(existing), fMany(many) {}

    bool ShowsItems() const override { return true; }

    EStep File(FileInfoClass& entry, int depth) override {
        if (entry.attributes & kFileAttrLink) {
            ++fCopied.links;
            return EStep::kSkipped;
        }
        if (fExisting) {
            FileInfoClass there;
            const bool found = Listed(entry.name, there);
            if (found) {
                switch (fExisting(entry, there, fMany || depth > 0)) {
                    case EExisting::kReplace: break;
                    case EExisting::kSkip:
                        ++fCopied.answeredSkips;
                        return EStep::kSkipped;
                    case EExisting::kStop:
                        fCopied.answeredStop = true;
                        return EStep::kStop;
                }
            }
        }
        const SFileCopy file = CopyFile(fFrom, entry, fTo, entry.name);
        fCopied.bytes += file.moved;
        if (file.whole) {
            KeepDetails(entry, fTo, entry.name);
            return EStep::kDone;
        }
        Failed(*file.failedAt);
        return Stopping() ? EStep::kStop : EStep::kFailed;
    }

    EStep Folder(FileInfoClass& entry, int) override {
        // A folder that is there already takes what arrives (servers refuse to make it in words
        // of their own: entering it tells).
        const bool made = fTo.MakeFolder(entry.name);
        const ZOvaError why = fTo.Error();
        if (fTo.Enter(entry.name)) {
            fThere.emplace_back();
            return EStep::kEnter;
        }
        if (!made) fTo.SetError(why);
        return Failed(fTo);
    }

    EStep Refused(FileInfoClass&, int) override {
        Failed(fFrom);
        fThere.pop_back();
        return Back() ? EStep::kFailed : EStep::kStop;
    }

    // Out of the destination's folder as the walk leaves the source's, a stop too.
    void Leaving(FileInfoClass&, int, bool) override {
        fThere.pop_back();
        fBack = Back();
    }

    EStep Left(FileInfoClass& entry, int, bool walked, bool) override {
        if (!fBack) return EStep::kStop;
        if (!walked) return Failed(fFrom);
        KeepDetails(entry, fTo, entry.name);
        return EStep::kDone;
    }

private:
    // The destination's item of that name in its working folder, listed once per folder: one
    // listing asks a server less than a look at each name.
    bool Listed(const XString& name, FileInfoClass& there) {
        std::unique_ptr<CFileInfoList>& here = fThere.back();
        if (!here) {
            here = std::make_unique<CFileInfoList>();
            // A folder met though it could not be made leaves that error behind: it is no failure
            // of the listing's.
            const ZOvaError kept = fTo.Error();
            fTo.SetError(FtpNoErr);
            // A folder that cannot be listed holds nothing to ask about; writing tells the rest.
            if (!fTo.List(*here, {})) here->RemoveAll();
            fTo.SetError(kept);
        }
        const FileInfoClass* listed = here->FileExist(name.c_str());
        if (!listed) return false;
        there = *listed;
        return true;
    }

    EStep Failed(CLocation& at) {
        if (!fCopied.failedAt) {
            fCopied.failedAt = &at;
            fCopied.error = at.Error();
        }
        return EStep::kFailed;
    }
    bool Stopping() { return fFrom.Stopped() || fTo.Stopped(); }
    // Back out of the destination's folder, as the walk left the source's.
    bool Back() {
        if (fTo.Up()) return true;
        Failed(fTo);
        return false;
    }

    CLocation& fFrom;
    CLocation& fTo;
    SCopied& fCopied;
    const ExistingRule& fExisting;
    const bool fMany;  // more than one item: a "to all" answer may serve
    bool fBack = true;  // the destination went back out of the folder just left
    // The destination's listing of each folder the walk is in, made when first needed.
    std::vector<std::unique_ptr<CFileInfoList>> fThere = std::vector<std::unique_ptr<CFileInfoList>>(1);
};

}  // namespace

SFileCopy CopyFile(CLocation& from, const FileInfoClass& entry, CLocation& to, const XString& target) {
    SFileCopy copy;
    std::uint64_t start = 0;
    if (!from.OpenRead(entry.name, 0, &start)) {
        copy.failedAt = &from;
        return copy;
    }
    // The bytes go beside the target under its part name and take its name once whole, so a
    // copy cut short (and a server that finishes an abandoned write late) leaves nothing under
    // it; a location that shows a file only once whole needs no part.
    const std::string part = PartName(target.str());
    const bool beside = !to.Features().writesWhole && !part.empty() && !IsPartName(target.str());
    const XString writing = beside ? XString(part.c_str()) : target;
    std::uint64_t written = 0;
    if (!to.OpenWriteOf(writing, entry.size, &written)) {
        const ZOvaError why = to.Error();
        from.EndRead(false);
        to.SetError(why);
        copy.failedAt = &to;
        return copy;
    }
    std::vector<char> buffer(kBlockBytes);
    bool readWell = true;
    bool wroteWell = true;
    for (;;) {
        const int count = from.ReadBlock(buffer.data(), kBlockBytes);
        if (count < 0) readWell = false;
        if (count <= 0) break;
        if (to.WriteBlock(buffer.data(), count) != count) {
            wroteWell = false;
            break;
        }
        copy.moved += static_cast<std::uint64_t>(count);
    }
    copycheck::SCopyEnd end;
    end.announced = entry.size;
    end.start = start;
    end.moved = copy.moved;
    end.confirmed = from.EndRead(readWell && wroteWell);
    const bool bytesWhole = readWell && wroteWell && copycheck::IsWhole(end);
    const bool ended = to.EndWrite(bytesWhole);
    if (bytesWhole && ended && (!beside || TakeName(to, writing, target))) {
        copy.whole = true;
        return copy;
    }
    // A whole part that could not take the name failed at the destination too.
    copy.failedAt = !wroteWell || (readWell && end.confirmed && !ended) || (bytesWhole && ended) ? &to : &from;
    // A source that ended well but gave another size than it listed is not whole either.
    if (copy.failedAt == &from && from.Error() == FtpNoErr) from.SetError(FtpFileReadErr);
    // Nothing cut short stays under the name; the removal must not hide why. A location that
    // shows a file only once whole has nothing of it, and what it holds under the name stays.
    const ZOvaError why = to.Error();
    if (beside || !to.Features().writesWhole) to.Delete(writing);
    to.SetError(why);
    return copy;
}

SCopied CopyItems(CLocation& from, CFileInfoList& items, CLocation& to, const ExistingRule& existing) {
    SCopied copied;
    CCopyWalk visitor(from, to, copied, existing, items.GetCount() > 1);
    CFolderWalk walk(from, visitor);
    walk.Walk(items);
    copied.count = walk.Count();
    if (copied.count.stopped && !copied.failedAt && !copied.answeredStop) {
        CLocation& at = from.Stopped() || from.Error() != FtpNoErr ? from : to;
        copied.failedAt = &at;
        copied.error = at.Error();
    }
    return copied;
}

}  // namespace locationcopy
