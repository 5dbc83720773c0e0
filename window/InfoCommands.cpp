// Folder sizes and permission and owner changes asked of a remote pane for a
// requester, and their ends.
#include "window/InfoCommands.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "browser/BrowserTypes.h"
#include "browser/InfoRequester.h"
#include "browser/NFileBrowserRow.h"
#include "core/XFileInfo.h"
#include "engine/FtpClient.h"
#include "engine/FtpErrors.h"

using browser::NFileBrowser;

namespace window {

namespace {

// A remote name fits the engine's buffer of this many bytes, terminator included.
constexpr std::size_t kRemoteNameCapacity = 769;
// Stored in the control entry that heads a change of several items; 0 in its place means the
// change does not go into folders.
constexpr std::uint32_t kRecursiveControl = 4;
constexpr int kSetMaskShift = 16;
constexpr const char* kRecursive = "Y";
constexpr const char* kNotRecursive = "N";

// Keeps at most 768 bytes, which leaves one for the terminator.
std::string FittedName(const std::string& name) { return name.substr(0, kRemoteNameCapacity - 1); }

// The size text a top-level row shows now (empty when there is no such row).
QString SizeTextOf(NFileBrowser* pane, const QString& name) {
    const browser::NFileBrowserRow* row = pane->GetRowNamed(name);
    return row ? row->iSize : QString();
}

}  // namespace

// Panes hold requesters as bare pointers, so a requester must be forgotten here before it is
// destroyed. The running command is not stopped; its end finds no one to tell.
void InfoCommands::ForgetRequester(InfoRequester* requester) {
    for (NFileBrowser* pane : Panes()) {
        if (!pane) continue;
        SPaneState& state = State(pane);
        state.sizes.ForgetRequester(requester);
        if (state.infoPerm == requester) state.infoPerm = nullptr;
    }
}

// The gate for every command here: a remote pane with a client and no command under way. The null
// test comes first, so callers may pass a null pane.
bool InfoCommands::InfoCommandAllowed(NFileBrowser* pane) const {
    return pane && pane->Type() == browser::kPaneRemote && pane->AsyncCommand() == 0 && pane->Ftp();
}

bool InfoCommands::CalcMultiDirSize(InfoRequester* requester, const CFileInfoList* folders, NFileBrowser* pane) {
    if (!InfoCommandAllowed(pane) || !folders || folders->Empty()) return false;
    FolderSizeQueue& sizes = State(pane).sizes;
    // A pane counts for one request at a time: a queue that still holds folders refuses the new
    // one, so answers of two requests never mix.
    if (!sizes.Empty()) return false;
    const QString counting = Text("CalcIndicator");
    std::vector<std::pair<QString, QString>> before;
    CFileInfoList walk(*folders);
    FileInfoClass* entry = nullptr;
    for (int i = 0; walk.Get(entry, i);) {
        if (!entry) continue;
        // The server is asked by the entry's real name, while the row is found by its display name
        // when it has one.
        const QString shown = entry->displayName.IsEmpty() ? QString::fromStdString(entry->name.str())
                                                           : QString::fromStdString(entry->displayName.ToUTF8());
        sizes.Add({FittedName(entry->name.str()), shown, requester});
        // The row's text is saved before the counting mark replaces it, so that BeginSizes can put
        // it back.
        before.emplace_back(shown, SizeTextOf(pane, shown));
        pane->ChangeSizeItem(shown, counting);
    }
    // A list holding nothing but null entries queues no folder, and BeginSizes needs a first one.
    if (sizes.Empty()) return false;
    return BeginSizes(pane, std::move(before));
}

bool InfoCommands::CalcSelectionSize(InfoRequester* requester, const CFileInfoList* items, NFileBrowser* pane) {
    if (!InfoCommandAllowed(pane) || !items || items->Empty()) return false;
    FolderSizeQueue& sizes = State(pane).sizes;
    if (!sizes.Empty()) return false;
    // One count with no row of its own: only the requester hears it.
    sizes.Add({std::string(), QString(), requester});
    SCommandParam param;
    param.list = std::make_shared<const CFileInfoList>(*items);
    if (BeginAsyncCommand(cmdMultiFolderSize, param, pane)) return true;
    // A refused start must empty the queue again, or the leftover item would make each later count
    // on this pane be refused.
    sizes.Clear();
    return false;
}

// The single-folder form of CalcMultiDirSize. The caller supplies both names: the first goes to
// the server, the second finds the row.
bool InfoCommands::CalcOneDirSize(InfoRequester* requester, const std::string& remoteName, const QString& shownName,
                                NFileBrowser* pane) {
    if (!InfoCommandAllowed(pane) || remoteName.empty()) return false;
    FolderSizeQueue& sizes = State(pane).sizes;
    if (!sizes.Empty()) return false;
    sizes.Add({FittedName(remoteName), shownName, requester});
    std::vector<std::pair<QString, QString>> before{{shownName, SizeTextOf(pane, shownName)}};
    pane->ChangeSizeItem(shownName, Text("CalcIndicator"));
    return BeginSizes(pane, std::move(before));
}

// Sends only the first queued folder, so the queue must not be empty; CompleteSize sends the
// others one by one. The pairs in `before` are row names and the texts to restore on refusal.
bool InfoCommands::BeginSizes(NFileBrowser* pane, std::vector<std::pair<QString, QString>> before) {
    FolderSizeQueue& sizes = State(pane).sizes;
    if (BeginAsyncCommand(cmdFolderSize, SCommandParam::Texts({sizes.First()->remoteName}), pane)) return true;
    // Refused: nothing counts, so the rows show what they showed before.
    sizes.Clear();
    for (const auto& [name, text] : before) pane->ChangeSizeItem(name, text);
    return false;
}

// Common start of the three permission and owner changes. The requester and the relist mark are
// set before the command begins because CompletePermissions reads both at its end. If the start is
// refused, both go back to what they were, so a mark that was already set is not lost.
bool InfoCommands::BeginPermissionCommand(InfoRequester* requester, bool needRefresh, int command,
                                        const SCommandParam& param, NFileBrowser* pane) {
    if (!InfoCommandAllowed(pane)) return false;
    SPaneState& state = State(pane);
    // One window waits for a change at a time.
    if (state.infoPerm) return false;
    state.infoPerm = requester;
    const bool markBefore = pane->RelistMark();
    pane->SetRelistMark(needRefresh);
    pane->SaveSelectionInternally();
    if (BeginAsyncCommand(command, param, pane)) return true;
    state.infoPerm = nullptr;
    pane->SetRelistMark(markBefore);
    return false;
}

bool InfoCommands::ChangeRemPerm(InfoRequester* requester, CFileInfoList* items, std::uint16_t setMask,
                               std::uint16_t clearMask, bool recurse, NFileBrowser* pane) {
    if (!items) return false;
    // The control entry goes on top first, as the caller's list then reads
    // the same whether or not the change begins.
    const std::uint64_t masks = (std::uint64_t(setMask) << kSetMaskShift) | clearMask;
    // One number carries both masks, the set mask in the upper part: setMask 0x40 with clearMask
    // 0x2 gives 0x400002. The entry has an empty name, which tells it from real items.
    items->InsertAtTop(new FileInfoClass("", masks, recurse ? kRecursiveControl : 0,
                                         static_cast<const plat::UTCDateTime*>(nullptr), nullptr, nullptr, nullptr));
    SCommandParam param;
    // Copied after the insertion, so the command's list includes the control entry. The change
    // always asks for a new listing, recursive or not.
    param.list = std::make_shared<const CFileInfoList>(*items);
    return BeginPermissionCommand(requester, true, cmdChangeMultiPerm, param, pane);
}

bool InfoCommands::ChangeRemPerm(InfoRequester* requester, const std::string& path, const std::string& mode,
                               bool recurse, NFileBrowser* pane) {
    if (path.empty()) return false;
    // A single path asks for a new listing in advance only when recursive; otherwise
    // CompletePermissions decides from the folder shown.
    return BeginPermissionCommand(requester, recurse, cmdChangePerm,
                                  SCommandParam::Texts({path, mode, recurse ? kRecursive : kNotRecursive}), pane);
}

bool InfoCommands::ChangeUserGroup(InfoRequester* requester, const std::string& path, const std::string& owner,
                                 const std::string& group, bool recurse, NFileBrowser* pane) {
    if (path.empty()) return false;
    // Here the recursion flag is the first letter of the owner text instead of a text of its own:
    // owner "web" with recursion is sent as "Yweb".
    const std::string flagged = std::string(recurse ? kRecursive : kNotRecursive) + owner;
    return BeginPermissionCommand(requester, recurse, cmdChangeOwner, SCommandParam::Texts({path, flagged, group}),
                                  pane);
}

// Common end of a count. The rows are sorted again once, after their size texts are set, rather
// than after every folder.
void InfoCommands::StopSizes(NFileBrowser* pane) {
    pane->ReSortIfSortedBy(MainWndFtp::kSizeColumn);
    State(pane).sizes.Clear();
    UpdateControlItems(pane);
}

// Tells each requester once, even when it waits for several folders, starting with the one whose
// folder just ended. They are gathered first and told afterwards, so no requester's code runs
// while the queue is being walked.
void InfoCommands::EndWaitingRequesters(const FolderSizeQueue& sizes, InfoRequester* finished) {
    std::vector<InfoRequester*> told;
    if (finished) told.push_back(finished);
    sizes.ForEach([&](const FolderSizeQueue::Item& item) {
        if (item.requester && std::find(told.begin(), told.end(), item.requester) == told.end())
            told.push_back(item.requester);
    });
    for (InfoRequester* requester : told) requester->SizeFinished();
}

// Runs at the end of each folder's count: it reports the size, updates the rows, then either
// finishes or starts the next folder. `followUp` tells the caller whether another command has
// begun.
void InfoCommands::CompleteSize(NFileBrowser* pane, int err, bool& followUp) {
    FolderSizeQueue& sizes = State(pane).sizes;
    // The queue is already empty when EndRequestersAtStop took the items before the command's own
    // end arrived; only the controls are left to update.
    if (sizes.Empty()) {
        UpdateControlItems(pane);
        return;
    }
    const CommandResult& end = Result(pane);
    // Read before Finished moves the queue on, since the first item may then be another folder or
    // none.
    InfoRequester* finished = sizes.First()->requester;
    const std::optional<QString> result =
        err == FtpNoErr ? std::optional<QString>(QString::fromLatin1(end.resultText.c_str())) : std::nullopt;
    const FolderSizeQueue::Step step = sizes.Finished(result, end.stopped);
    // A failed count still gets an answer, the no-size text, so the requester hears about each
    // folder that was tried.
    if (finished) finished->SizeReady(result ? *result : QString::fromLatin1(FolderSizeQueue::kNoSize));
    for (std::size_t i = 0; i < step.sizes.size(); ++i) {
        const auto& [name, text] = step.sizes[i];
        if (i == 0 && result) pane->ChangeSizeItem(name, text, true);
        else pane->ChangeSizeItem(name, text);
    }
    if (sizes.Empty()) {
        // With several folders, SizeReady comes once per folder but SizeFinished only here, after
        // the last.
        if (finished) finished->SizeFinished();
        StopSizes(pane);
        return;
    }
    if (!step.next) {
        // Stopped: the folders still waiting show "-" without asking the
        // server, and every window that waits on one of them is done.
        EndWaitingRequesters(sizes, finished);
        StopSizes(pane);
        return;
    }
    // The requester is not told it is finished between folders, because the count goes on with the
    // next name.
    followUp = BeginAsyncCommand(cmdFolderSize, SCommandParam::Texts({*step.next}), pane);
    if (!followUp) {
        if (InfoRequester* next = sizes.First()->requester) next->SizeFinished();
        UpdateControlItems(pane);
    }
}

// End of CalcSelectionSize's count. The requester is taken out before the queue is cleared, and
// the queue is cleared before the requester is told, so it finds no count pending. No row changes,
// as the queued item has no name.
void InfoCommands::CompleteMultiSize(NFileBrowser* pane) {
    FolderSizeQueue& sizes = State(pane).sizes;
    InfoRequester* requester = sizes.Empty() ? nullptr : sizes.First()->requester;
    sizes.Clear();
    if (requester) {
        requester->SizeReady(QString::fromLatin1(Result(pane).resultText.c_str()));
        requester->SizeFinished();
    }
    UpdateControlItems(pane);
}

void InfoCommands::EndRequestersAtStop(NFileBrowser* pane) {
    SPaneState& state = State(pane);
    std::vector<InfoRequester*> waiting;
    const QString noSize = QString::fromLatin1(FolderSizeQueue::kNoSize);
    // Noted before the items are taken, because the queue can no longer tell afterwards whether a
    // count was under way.
    const bool counted = !state.sizes.Empty();
    for (const FolderSizeQueue::Item& item : state.sizes.TakeAll()) {
        pane->ChangeSizeItem(item.shownName, noSize);
        if (!item.requester) continue;
        // Every folder gets its own no-size answer, but the finish is told once per requester:
        // three folders of one window give three SizeReady calls and one SizeFinished.
        item.requester->SizeReady(noSize);
        if (std::find(waiting.begin(), waiting.end(), item.requester) == waiting.end())
            waiting.push_back(item.requester);
    }
    for (InfoRequester* requester : waiting) requester->SizeFinished();
    if (counted) StopSizes(pane);
    // The change's own end then finds no one waiting for it.
    if (InfoRequester* requester = std::exchange(state.infoPerm, nullptr)) requester->PermReady(false, true);
}

// Reports the result, then lists the folder again if the change may show there. A set relist mark
// is enough even after a failure; without it, the change must have succeeded in the folder the
// pane shows. When no requester is left, no listing is started.
void InfoCommands::CompletePermissions(NFileBrowser* pane, int err, bool& followUp) {
    SPaneState& state = State(pane);
    if (InfoRequester* requester = state.infoPerm) {
        requester->PermReady(err == FtpNoErr, false);
        // A change in the folder shown, or one that asked for it, shows in a new listing.
        if (pane->RelistMark() || (err == FtpNoErr && requester->RSuperPath() == pane->RemotePath())) {
            // The mark and the requester's place are released before the listing begins, so the
            // listing's end does not meet leftovers of this change.
            pane->SetRelistMark(false);
            state.infoPerm = nullptr;
            followUp = BeginAsyncCommand(cmdList, SCommandParam::None(), pane);
            // A listing that began leaves the controls to its own end; if it was refused, they are
            // updated now.
            if (!followUp) UpdateControlItems(pane);
            return;
        }
    }
    state.infoPerm = nullptr;
    UpdateControlItems(pane);
}

}  // namespace window
