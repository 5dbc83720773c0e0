// The download command (GetFiles): the list's header decides the local
// folder, the transfer type and the options; RetriveFilesFromList does the
// walk. ReLogin restores a connection that a failed TYPE left broken.
#include <climits>
#include <cstdlib>
#include <optional>
#include <string>

#include "core/OtherClasses.h"
#include "core/ProtocolFacts.h"
#include "engine/EngineAccess.h"
#include "engine/ErrorKeeper.h"
#include "engine/FtpClient.h"
#include "engine/LoginSupport.h"
#include "engine/MoveRule.h"
#include "engine/NameTemplates.h"
#include "engine/RemoteOpsSupport.h"
#include "engine/StoppedTransfer.h"
#include "engine/TransferLists.h"

namespace {

using namespace transferlist::download;

}  // namespace

bool ZIziClient::ReLogin(const char* folder) {
    // The command's parameters hold whatever the command took (nothing for the
    // window's transfers, the user and password after SetupConnection): where
    // and how to connect again comes from the connection's own record only.
    const CServerInfo* record = GetServerInfo();
    if (!record) {
        fError = FtpInitErr;
        return false;
    }
    const bool tls = fLink.tlsOn || ProtocolFacts(record->protocol).ExplicitTls();
    // Without a folder of its own the command goes on where it was working.
    const XString back = folder && *folder ? XString(folder) : fServer.currentFolder;
    const XString saved1 = fCmd.param1, saved2 = fCmd.param2, saved3 = fCmd.param3;
    fCmd.param1 = record->addr;
    fCmd.param2 = tls ? login::kTlsParameter : "";
    bool done = ReConnect();
    if (done) {
        fCmd.param1 = "";
        fCmd.param2 = fLink.password;
        fCmd.param3 = fServer.accountUsed;
        done = Login();
    }
    fCmd.param1 = saved1;
    fCmd.param2 = saved2;
    fCmd.param3 = saved3;
    if (done && !back.IsEmpty()) done = Cwd(back.c_str());
    return done;
}

namespace {

class CDownload {
public:
    explicit CDownload(ZIziClient& client) : c(client) {}
    bool Run(bool synchronise);

private:
    bool ReadHeader();
    bool ChooseType();
    bool CountsFirst() const;
    double KnownSizes() const;
    bool CountAndAnnounce();
    bool Move();
    // `failed`: the command failed, its error and reply stay what the user sees.
    bool BackToKeptFolder(bool failed = true);

    ZIziClient& c;
    CFileInfoList* fList = nullptr;
    std::unique_ptr<CFileInfoList> fResolved;  // the list PrepareForDownload made
    FileInfoClass* fHeader = nullptr;
    XString fKept;
    bool fMove = false;
};

bool CDownload::Run(bool synchronise) {
    if (!c.Pwd(&fKept)) fKept = "";
    c.fError = FtpNoErr;
    EngineAccess::Op(c).downloadIncomplete = false;
    EngineAccess::Op(c).sizePassSkipped = false;
    if (!EngineAccess::Cmd(c).rerun && !c.fQueueClient) c.ClearDatabaseTM();
    fList = EngineAccess::Cmd(c).paramList.get();
    if (!ReadHeader()) {
        // Resolving a full path may have left the server in another folder.
        if (c.fError != FtpAbortErr) BackToKeptFolder();
        return false;
    }
    if (!ChooseType()) return false;
    EngineAccess::Op(c).synchronize = synchronise;
    if (!CountAndAnnounce()) return false;
    const plat::FSRef* folder = fHeader->spec ? fHeader->ref.get() : nullptr;
    if (folder) {
        const std::string line = "Starting download to \"" + folder->path + "\"\r";
        c.SendToTranscript(line.c_str(), kRTFNotice);
    }
    const bool headerIsFolder = (fHeader->attributes & kHeaderIsFolder) != 0;
    const plat::UString* saveAs = headerIsFolder ? nullptr : fHeader->displayName.Get();
    EngineAccess::Op(c).itemFailure = FtpNoErr;
    bool done = c.RetriveFilesFromList(fList, folder, 1, saveAs, nullptr, true);
    if (done && EngineAccess::Op(c).itemFailure != FtpNoErr) {
        // An item the user chose to go on past is still not downloaded.
        c.fError = EngineAccess::Op(c).itemFailure;
        c.fReply = EngineAccess::Op(c).itemFailureReply;
        done = false;
    }
    EngineAccess::Op(c).synchronize = false;
    // The walk tells no source from another: a skipped or failed item keeps them all.
    if (done && fMove && moverule::RemovesEverySource({true, c.WasAnyCancelRequest() != 0, c.fError},
                                                   moverule::WholeListMarks(EngineAccess::Op(c).downloadIncomplete)))
        done = Move();
    // The way back has no say in the result: the files are here either way.
    if (c.fError != FtpAbortErr) (void)BackToKeptFolder(!done);
    return done;
}

bool CDownload::ReadHeader() {
    for (;;) {
        fHeader = transferlist::DownloadHeader(fList);
        if (!fHeader) {
            c.fError = FtpInitErr;
            return false;
        }
        if (fHeader->spec && !transferlist::ResolveLocalFolder(*fHeader)) {
            c.fError = FtpDirOpenErr;
            return false;
        }
        if ((fHeader->attributes & kHeaderChangeFolder) && !c.Cwd(fHeader->name.c_str())) return false;
        if (fHeader->attributes & kHeaderMove) fMove = true;
        if (!(fHeader->attributes & kHeaderFullPath)) return true;
        c.TurnOffCWDPWDOptimization();
        CFileInfoList* resolved = fList;
        const bool prepared = c.PrepareForDownload(resolved);
        if (resolved != fList) {
            fResolved.reset(resolved);
            fList = resolved;
        }
        if (!prepared) return false;
    }
}

bool CDownload::ChooseType() {
    EngineAccess::Op(c).unixTextOptimization = false;
    const std::uint64_t mode = fHeader->size;
    const bool known = mode == kModeAuto || mode == kModeAutoToo || mode == kModeBinary || mode == kModeText;
    // Modes 4 and above have no meaning for a download, whatever the protocol.
    if (known && !c.Features().textTransfers) {
        c.fTransferType = 'I';
        return true;
    }
    switch (fHeader->size) {
        case kModeAuto: case kModeAutoToo:
            EngineAccess::Op(c).unixTextOptimization = EngineAccess::Server(c).unixServer && c.Prefs().optTextFiles;
            c.fTransferType = EngineAccess::Op(c).unixTextOptimization ? 'I' : 'X';
            break;
        case kModeBinary: c.fTransferType = 'I'; break;
        case kModeText: c.fTransferType = 'A'; break;
        default:
            // Modes 4 and above have no meaning for a download.
            c.fError = FtpInitErr;
            return false;
    }
    if (!fHeader->spec && c.Prefs().forceAscii) c.fTransferType = 'A';
    // Whole downloads whose names match these open with their default application.
    if (c.Prefs().makeDefAct)
        NameTemplates::PrepareFileNameTemplates(c.fActionTemplates, c.Prefs().defActionTemplates.c_str());
    const XString& templates = c.Prefs().asTextTemplates;
    if (c.fTransferType == 'X' || EngineAccess::Op(c).unixTextOptimization)
        NameTemplates::PrepareFileNameTemplates(c.fTextTemplates, templates.c_str());
    if (c.fTransferType == 'X') return true;
    return c.SetTransferMode(c.fTransferType == 'A', fKept.c_str());
}

// Whether the list's sizes are counted before the first byte: always for
// some protocols; for the others only when the preference asks for it or the
// list holds no folder and no link (each of those would cost a walk of its own).
bool CDownload::CountsFirst() const {
    if (c.Features().countFirst == TransferProtocol::ECountFirst::kAlways || c.Prefs().preCalcSize) return true;
    FileInfoClass* entry = nullptr;
    for (int index = 1; fList->Get(entry, index);)
        if (entry->attributes & (kFileAttrFolder | kFileAttrLink)) return false;
    return true;
}

// The sum of the list's sizes when its owner made it with them (a queue row of plain files);
// -1 otherwise. A count that finds that sum tells the owner nothing new.
double CDownload::KnownSizes() const {
    if (!c.ItemSizesKnown()) return -1;
    double listed = 0;
    FileInfoClass* entry = nullptr;
    for (int index = 1; fList->Get(entry, index);) {
        if (entry->attributes & (kFileAttrFolder | kFileAttrLink)) return -1;
        listed += static_cast<double>(entry->size);
    }
    return listed;
}

bool CDownload::CountAndAnnounce() {
    // A synchronisation announced its own total: its files add to that one.
    if (!EngineAccess::Op(c).synchronize) EngineAccess::Count(c).filesFound = 0;
    double total = 0;
    const double known = KnownSizes();
    const bool noTotal = (fHeader->attributes & kHeaderNoTotal) != 0;
    const bool counts = !noTotal && !EngineAccess::Op(c).synchronize && CountsFirst();
    EngineAccess::Op(c).sizePassSkipped = !noTotal && !EngineAccess::Op(c).synchronize && !counts;
    if (counts) {
        // A protocol that counts only when asked says so in the transcript.
        const bool note = c.Features().countFirst == TransferProtocol::ECountFirst::kWhenAsked;
        std::optional<remoteops::CProgressNote> progress;
        if (note) progress.emplace(c, "Calculating downloaded folder(s) size... ");
        std::optional<login::CQuietTrace> quiet;
        if (!note) quiet.emplace(c);
        total = static_cast<double>(c.GetTotalFilesSize(fList, 1, nullptr, fHeader->ref.get(), nullptr,
                                                        nullptr, nullptr));
        if (progress) progress->End(!c.UserStopRequest());
    }
    if (c.fError == FtpSendErr || c.fError == FtpRecvErr || c.fError == FtpClosedErr) return false;
    if (c.UserStopRequest()) {
        if (c.fError != FtpAbortErr) BackToKeptFolder();
        return false;
    }
    if (EngineAccess::Op(c).synchronize) return true;
    if (EngineAccess::Count(c).filesFound > 0 && !noTotal && !(known >= 0 && known == total) &&
        question::Ask(c, FtpSetSize, question::kMaskOkCancel, fList) == kAnswerCancel) {
        BackToKeptFolder();
        return false;
    }
    c.fError = FtpNoErr;
    c.ResetJobCounters(total);
    return true;
}

bool CDownload::Move() {
    CString status;
    // Never false for a key that is not null.
    (void)status.GetFromRes("StatRMV");
    if (const plat::UString* text = status.Get()) c.ForwardName(kMsgItemName, *text);
    bool removed = true;
    if (fList == EngineAccess::Cmd(c).paramList.get()) {
        fList->RemoveFirstItem();
        removed = c.RemoveFiles();
    } else {
        // The list was made from one full path: that item itself goes, from its own folder.
        removed = EngineAccess::Op(c).resolvedParent.IsEmpty() || c.Cwd(EngineAccess::Op(c).resolvedParent.c_str());
        if (removed)
            removed = EngineAccess::Op(c).resolvedFolder ? c.RemoveFullDirectory(EngineAccess::Op(c).resolvedName.c_str())
                                        : c.Dele(EngineAccess::Op(c).resolvedName.c_str());
    }
    c.ClearCachedListing(EngineAccess::Server(c).currentFolder.c_str());
    // A failed removal leaves its error for the window.
    if (!removed && c.fError == FtpNoErr) c.fError = FtpDelErr;
    return removed;
}

bool CDownload::BackToKeptFolder(bool failed) {
    if (fKept.IsEmpty()) return true;
    CErrorKeeper keepError(c);
    const CReply reply = c.fReply;
    const bool back = c.Cwd(fKept.c_str());
    // The folder change's own reply must not stand in for the failure's.
    if (failed) c.fReply = reply;
    return back;
}

}  // namespace

bool ZIziClient::GetFiles(bool synchronise) {
    CDownload download(*this);
    const bool done = transferstop::ReportStop(*this, download.Run(synchronise));
    if (done) FreeParams();
    return done;
}
