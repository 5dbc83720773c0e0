// The walk over an upload list (SendFilesFromList) and the questions about
// names that exist on the server (CheckFileDirExistence).
#include <cstring>
#include <string>

#include "core/ExistingItem.h"
#include "core/LocalName.h"
#include "core/OverwritePayload.h"
#include "engine/EngineAccess.h"
#include "engine/NameTemplates.h"
#include "engine/ProtocolLocation.h"
#include "engine/StoreSupport.h"
#include "engine/TransferLists.h"

namespace {

using transferlist::upload::kHeaderPlain;

bool IsDotFolder(const plat::UString& name) {
    const std::string utf8 = name.ToUTF8();
    return utf8 == "." || utf8 == "..";
}

// The local date and size of an entry's item; the entry's own values when
// the item cannot be read.
void LocalDateAndSize(const FileInfoClass& entry, ESizeCalcSize rule, plat::UTCDateTime* date,
                      unsigned long long* size) {
    *date = entry.modTime;
    *size = entry.size;
    if (entry.attributes & kAttrFolder) return;  // the walked total stands for a folder
    std::uint64_t read = 0;
    plat::UTCDateTime readDate;
    if (CMacFS::GetDateSize(plat::FSRef{entry.spec->path}, readDate, read, rule, false)) {
        *date = readDate;
        *size = read;
    }
}

class CSendList {
public:
    CSendList(ZIziClient& client, CFileInfoList* list, CFileInfoList* listing, const XString* newName)
        : c(client), fList(list), fListing(listing), fNewName(newName) {}
    bool Walk();

private:
    enum class EStep { kNext, kStop };
    EStep Item(FileInfoClass& entry, bool more);
    EStep Folder(FileInfoClass& entry, const std::string& path, const char* remote, bool more);
    EStep File(FileInfoClass& entry, const plat::UString& shown, const std::string& path,
               char* remote, bool more, unsigned long long size, unsigned long long offset);

    ZIziClient& c;
    CFileInfoList* fList;
    CFileInfoList* fListing;
    const XString* fNewName;
    bool fPlain = false;
    bool fCreateFirst = true;
};

bool CSendList::Walk() {
    EngineAccess::Cmd(c).topLevel = true;
    FileInfoClass* entry = nullptr;
    int index = 0;
    if (!fList || !fList->Get(entry, index)) {
        c.fError = FtpInitErr;
        return false;
    }
    fPlain = (entry->attributes & kHeaderPlain) != 0;
    moverule::CSourceMarks& sources = EngineAccess::Op(c).uploadSources;
    sources.Reset(static_cast<std::size_t>(fList->GetCount() > 1 ? fList->GetCount() - 1 : 0));
    while (!c.UserStopRequest() && fList->Get(entry, index)) {
        if (entry->name == ".." || !entry->spec) continue;
        // The list's first item is its header: item N is source N - 1.
        sources.Enter(static_cast<std::size_t>(index - 2));
        const bool incompleteBefore = EngineAccess::Op(c).uploadIncomplete;
        EngineAccess::Op(c).uploadIncomplete = false;
        const EStep step = Item(*entry, fList->AreMoreFiles(index));
        if (EngineAccess::Op(c).uploadIncomplete) sources.MarkRunning();
        EngineAccess::Op(c).uploadIncomplete = EngineAccess::Op(c).uploadIncomplete || incompleteBefore;
        if (step == EStep::kStop) return false;
    }
    if (!c.UserStopRequest() && EngineAccess::Op(c).allFiles && !EngineAccess::Op(c).dateSwitch) store::AdoptServerDates(c, fList);
    return !c.UserStopRequest();
}

CSendList::EStep CSendList::Item(FileInfoClass& entry, bool more) {
    const plat::UString shown = store::DisplayNameOf(entry);
    plat::UTCDateTime date;
    unsigned long long size = 0;
    LocalDateAndSize(entry, EngineAccess::Op(c).sizeRule, &date, &size);
    char remote[ZIziClient::kRemoteNameCapacity + 1] = {};
    if (!fNewName) {
        store::RemoteName(c, shown, remote);
    } else {
        const XString& given = fPlain ? entry.name : *fNewName;
        std::strncpy(remote, given.c_str(), ZIziClient::kRemoteNameCapacity);
    }
    const std::string& path = entry.spec->path;
    const bool isFolder = (entry.attributes & kAttrFolder) != 0;
    unsigned long long offset = 0;
    if (!fPlain && !EngineAccess::Op(c).allFiles) {
        const int exists = c.CheckFileDirExistence(fListing, remote, isFolder, fCreateFirst, size, &date,
                                                   offset, more, false, path.c_str());
        if (exists == ZIziClient::kExistStop) return EStep::kStop;
        if (exists == ZIziClient::kExistSkip) {
            EngineAccess::Op(c).uploadIncomplete = true;
            return EStep::kNext;
        }
    }
    if (isFolder) {
        if (IsDotFolder(shown)) return EStep::kNext;
        return Folder(entry, path, remote, more);
    }
    return File(entry, shown, path, remote, more, size, offset);
}

CSendList::EStep CSendList::Folder(FileInfoClass& entry, const std::string& path, const char* remote,
                                   bool more) {
    if (EngineAccess::Op(c).allFiles && !EngineAccess::Op(c).folderSwitch) return EStep::kNext;
    int state = 0;
    if (store::RecordedState(c, path, &state) && store::IsDoneOrRefused(state)) return EStep::kNext;
    const bool incompleteBefore = EngineAccess::Op(c).uploadIncomplete;
    EngineAccess::Op(c).uploadIncomplete = false;
    unsigned long long bytes = 0;
    if (!c.TryToSendDirectory(entry.spec.get(), remote, more, fCreateFirst, false, bytes)) return EStep::kStop;
    // A folder with a failed or skipped item inside is not done: a re-run enters it again.
    if (!EngineAccess::Op(c).uploadIncomplete) {
        c.StoreFileNameForTM(path.c_str(), nullptr, true);
        c.FileTransferedTM(ResumeTableService::kDone, bytes);
    }
    EngineAccess::Op(c).uploadIncomplete = EngineAccess::Op(c).uploadIncomplete || incompleteBefore;
    EngineAccess::Cmd(c).topLevel = true;
    return EStep::kNext;
}

CSendList::EStep CSendList::File(FileInfoClass& entry, const plat::UString& shown, const std::string& path,
                                 char* remote, bool more, unsigned long long size,
                                 unsigned long long offset) {
    int state = 0;
    if (store::RecordedState(c, path, &state) && store::IsDoneOrRefused(state)) {
        c.CorrectSize(size);
        return EStep::kNext;
    }
    if (c.Prefs().dsStore && shown.ToUTF8() == store::kDSStoreName) {
        // Not sent, so a move keeps it.
        EngineAccess::Op(c).uploadIncomplete = true;
        return EStep::kNext;
    }
    return c.TryToSendFile(entry.spec.get(), &shown, remote, more, offset, false, path.c_str())
               ? EStep::kNext
               : EStep::kStop;
}

// ---- CheckFileDirExistence

// The buttons about a file the server holds already, with resume when the
// listed file is shorter; 0 when the resume probe failed.
std::uint32_t ExistingFileMask(ZIziClient& c, const char* remote, bool more, unsigned long long localSize,
                               unsigned long long listedSize, bool* probeFailed) {
    std::uint32_t mask = more ? question::kMaskAllButtons : question::kMaskOkCancelNo;
    *probeFailed = false;
    // A server that writes only whole files has no part to go on from.
    const bool countsBytes = (c.fTransferType == 'X' || c.fTransferType == 'I') && !EngineAccess::Op(c).sourceSendsText;
    const bool continues = CProtocolLocation(c).Features().writesAtOffset;
    const bool reads = EngineAccess::Op(c).sourceReadsAtOffset;
    if (!existing::MayResume({countsBytes, continues, reads, listedSize, localSize})) return mask;
    if (EngineAccess::Server(c).restartProbe == ZIziClient::kProbeUnknown && !c.CheckForResume()) {
        *probeFailed = true;
        return 0;
    }
    // Text changes the byte count, so a text file never resumes.
    if (c.fTransferType == 'X' && NameTemplates::MatchFileNameTemplates(c.fTextTemplates.get(), remote))
        return mask;
    return mask | (EngineAccess::Server(c).restartProbe == ZIziClient::kProbeSupported ? question::kButtonResume
                                                                   : question::kMarkResumeDisabled);
}

// An answer that the resume table gives without asking; 0 when none.
int RecordedAnswer(ZIziClient& c, const char* localPath, std::uint32_t mask) {
    int state = 0;
    if (!c.fQueueClient && localPath && store::RecordedState(c, localPath, &state)) {
        // A file this job started and did not finish goes on where the server's copy ends.
        const bool unfinished = state == ResumeTableService::kPending || state == ResumeTableService::kStopped;
        return unfinished && (mask & question::kButtonResume) ? kAnswerResume : kAnswerYes;
    }
    const int toAll = store::RecordedAnswerToAll(c);
    return toAll == kAnswerNoToAll || toAll == kAnswerYesToAll ? toAll : 0;
}

// The part an upload of `remote` writes to first; empty when it writes the file itself.
std::string PartToLookFor(ZIziClient& c, const char* remote) {
    if (c.Features().writesWhole || IsPartName(remote)) return std::string();
    return PartName(remote);
}

// A name a listing of the session may leave out: one beginning with "." where its
// listings hide such names ("." and ".." are no items).
bool ListingMayHide(ZIziClient& c, const char* name) {
    if (name[0] != '.' || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    return c.Features().listingsMayHideDotNames;
}

// The resume table holds the file as started and not finished: its part may be on the server.
bool PartRecorded(ZIziClient& c, const char* localPath) {
    int state = 0;
    return localPath && store::RecordedState(c, localPath, &state) &&
           (state == ResumeTableService::kPending || state == ResumeTableService::kStopped);
}

// The part an earlier upload of the file left beside it (uploads write there until
// a file is whole), from the listing or asked about; null when there is none.
// `failed` is set when the question itself failed.
const FileInfoClass* FindPart(ZIziClient& c, CFileInfoList* listing, const char* remote, const char* localPath,
                              FileInfoClass& looked, bool* failed) {
    *failed = false;
    const std::string part = PartToLookFor(c, remote);
    if (part.empty()) return nullptr;
    if (listing) {
        const FileInfoClass* listed = listing->FileExist(part.c_str());
        if (listed) return !(listed->attributes & kFileAttrFolder) ? listed : nullptr;
        // A hidden part is asked about only where a resume of this file may want it.
        if (!ListingMayHide(c, part.c_str()) || !PartRecorded(c, localPath)) return nullptr;
    } else if (!EngineAccess::Op(c).lookUpEachName) {
        return nullptr;
    }
    switch (c.LookUpPlainFile(part.c_str(), looked)) {
        case TransferProtocol::ELookUp::kFound: return &looked;
        case TransferProtocol::ELookUp::kAbsent: return nullptr;
        case TransferProtocol::ELookUp::kFailed: break;
    }
    *failed = true;
    return nullptr;
}

// The file's name and part answered by the queue's listing of the folder; false when it
// cannot answer for both (the server is asked then).
bool AnswerFromQueuedNames(ZIziClient& c, const char* remote, FileInfoClass& looked, const FileInfoClass** listed,
                           FileInfoClass& lookedPart, const FileInfoClass** part) {
    const auto& op = EngineAccess::Op(c);
    using EAnswer = CUploadNames::EAnswer;
    const EAnswer name = op.uploadNames->Find(op.uploadNamesKey, remote, looked);
    if (name == EAnswer::kAskServer) return false;
    const std::string partName = PartToLookFor(c, remote);
    EAnswer partAnswer = EAnswer::kAbsent;
    if (!partName.empty()) partAnswer = op.uploadNames->Find(op.uploadNamesKey, partName.c_str(), lookedPart);
    if (partAnswer == EAnswer::kAskServer) return false;
    // A folder of the part's name is no part to go on from.
    if (partAnswer == EAnswer::kFound && !(lookedPart.attributes & kFileAttrFolder)) *part = &lookedPart;
    if (name == EAnswer::kFound) *listed = &looked;
    return true;
}

}  // namespace

bool ZIziClient::SendFilesFromList(CFileInfoList* list, CFileInfoList* listing, const XString* newName) {
    CSendList walk(*this, list, listing, newName);
    return walk.Walk();
}

int ZIziClient::CheckFileDirExistence(CFileInfoList* listing, char* remoteName, bool isFolder,
                                      bool& createFirst, unsigned long long localSize,
                                      const plat::UTCDateTime* localDate,
                                      unsigned long long& resumeOffset, bool more, bool kindFlag,
                                      const char* localPath) {
    for (;;) {
        resumeOffset = 0;
        if (fOp.allFiles) return kExistSend;
        const FileInfoClass* listed = listing ? listing->FileExist(remoteName) : nullptr;
        FileInfoClass looked;
        if (listing && !listed && ListingMayHide(*this, remoteName)) {
            // The listing cannot tell that the name is free: the server is asked.
            switch (LookUpItem(remoteName, looked)) {
                case ELookUp::kFound: listed = &looked; break;
                case ELookUp::kAbsent: break;
                case ELookUp::kFailed: return kExistStop;
            }
        }
        FileInfoClass lookedPart;
        const FileInfoClass* part = nullptr;
        // A file's name and its part are asked about in one wait where FTP can.
        bool partAsked = false;
        if (!listing && fOp.uploadNames && !isFolder) {
            partAsked = AnswerFromQueuedNames(*this, remoteName, looked, &listed, lookedPart, &part);
            // Nothing there: the transfer follows at once, on a PASV asked ahead where there is one.
            if (partAsked) TakePasvAhead(remoteName, !listed && !part);
        }
        if (!listing && fOp.lookUpEachName && !partAsked) {
            ELookUp found = ELookUp::kFailed;
            const std::string partName = isFolder ? std::string() : PartToLookFor(*this, remoteName);
            if (!partName.empty()) {
                ELookUp partFound = ELookUp::kFailed;
                partAsked = LookUpFileAndPart(remoteName, partName.c_str(), looked, found, lookedPart, partFound);
                if (partAsked && partFound == ELookUp::kFailed) return kExistStop;
                if (partFound == ELookUp::kFound) part = &lookedPart;
            }
            if (!partAsked) found = LookUpItem(remoteName, looked);
            switch (found) {
                case ELookUp::kFound: listed = &looked; break;
                case ELookUp::kAbsent: break;
                case ELookUp::kFailed: return kExistStop;
            }
        }
        fOp.resumeInPlace = false;
        bool ownPartOnly = false;
        if (!isFolder) {
            bool failed = false;
            if (!partAsked) part = FindPart(*this, listing, remoteName, localPath, lookedPart, &failed);
            if (failed) return kExistStop;
            if (part && (!listed || !(listed->attributes & kFileAttrFolder))) {
                // The question is about the part: what a resume goes on from.
                ownPartOnly = !listed;
                looked = *part;
                listed = &looked;
            } else if (listed) {
                // No part: a resume continues the server's file itself.
                fOp.resumeInPlace = true;
            }
        }
        if (!listed) return kExistSend;
        if (isFolder) {
            createFirst = false;
            return kExistSend;
        }
        const ZOvaError code = (listed->attributes & kFileAttrFolder) ? MsgFileOverDir : FtpFileExistErr;
        // The command's answers are its batch: a "to all" holds for its other items.
        existing::SFacts facts{false, listed->size};
        // Our own part is decided once it is known whether it can go on.
        existing::SDecision decision = ownPartOnly ? existing::SDecision{} : existing::Decide(facts, 0, fCmd.answers[code]);
        std::uint32_t mask = 0;
        if (decision.action == existing::EAction::kAsk) {
            // Only an item still to ask about costs the resume probe.
            bool probeFailed = false;
            mask = ExistingFileMask(*this, remoteName, more, localSize, listed->size, &probeFailed);
            if (probeFailed) return kExistStop;
            facts.resumable = (mask & question::kButtonResume) != 0;
            facts.ownPartOnly = ownPartOnly;
            decision = existing::Decide(facts, 0, fCmd.answers[code]);
        }
        if (decision.action == existing::EAction::kAsk) {
            int answer = RecordedAnswer(*this, localPath, mask);
            if (answer == 0) {
                const CString shownText = ConvertFileName(remoteName);
                const plat::UString shown = shownText.Get() ? *shownText.Get() : plat::UString();
                const std::uint32_t remembered = fCmd.answers[code];
                XString typed;
                if (code == MsgFileOverDir) {
                    answer = question::Ask(*this, code, mask, &shown);
                } else {
                    const plat::Value payload = ConvertOWFilesIntoArray(
                        shown, localSize, listed->size, localDate, &listed->modTime,
                        kindFlag ? kOWRemote : kOWUpload, Prefs().thSep, Prefs().byteText.c_str());
                    answer = question::Ask(*this, code, mask, &payload, &typed);
                }
                decision = existing::Decide(facts, static_cast<unsigned>(answer), 0);
                if (decision.action == existing::EAction::kNewName) {
                    // The typed name holds for this item only; ask again about it.
                    fCmd.answers[code] = remembered;
                    if (!store::IsUsableNewName(typed)) {
                        // Without a name of its own the item is skipped, never sent over the existing one.
                        CorrectSize(localSize);
                        fError = FtpNoErr;
                        return kExistSkip;
                    }
                    const plat::UString name = plat::UString::FromUTF8(typed.str()).value_or(plat::UString());
                    store::RemoteName(*this, name, remoteName);
                    continue;
                }
                store::PersistAnswerToAll(*this, answer);
            }
            decision = existing::Decide(facts, static_cast<unsigned>(answer), 0);
        }
        fError = FtpNoErr;
        switch (decision.action) {
            case existing::EAction::kReplace: return kExistOverwrite;
            case existing::EAction::kResume:
                resumeOffset = decision.offset;
                return kExistOverwrite;
            case existing::EAction::kSkip:
                CorrectSize(localSize);
                return kExistSkip;
            default: return kExistStop;
        }
    }
}
