// Listings (PROPFIND with Depth 1), sizes (Depth 0), making folders
// (MKCOL), deleting (DELETE, which takes a folder with what it holds) and
// renaming and moving (MOVE), each with its history event.
#include "core/ExistingItem.h"
#include "core/LocalName.h"
#include "core/OtherClasses.h"
#include "engine/Questions.h"
#include "platform/Value.h"
#include "protocols/webdav/DavMultistatus.h"
#include "protocols/webdav/DavPaths.h"
#include "protocols/webdav/DavStatus.h"
#include "protocols/webdav/WebDav.h"

namespace {

// A host's top with no collection there: the folders servers keep theirs in.
constexpr const char* kUsualFolders[] = {"/dav/", "/webdav/"};
constexpr const char* kOverwrite = "T";
constexpr const char* kKeep = "F";

}  // namespace

bool WebDav::ReadMultistatus(dav::EOperation operation, const std::string& path, const dav::SHeaderValues& values,
                             const std::function<void(dav::SEntry&&)>& sink, CListingBudget& budget,
                             std::string* statusText) {
    dav::CMultistatusReader reader([&](dav::SEntry&& entry) {
        sink(std::move(entry));
        return !budget.Exceeded();
    });
    dav::SResponse response;
    const bool exchanged = Exchange(operation, path, &response, values, dav::kPropfindBody,
                                    [&reader](std::string_view bytes) { return reader.Feed(bytes); });
    if (budget.Exceeded()) {
        FailOversizedListing(budget);
        return false;
    }
    if (!exchanged) return false;
    NarrowLogIn();
    if (statusText) *statusText = StatusText(response);
    if (!reader.Finish()) {
        fReply = (StatusText(response) + " (" + reader.Refusal() + ")").c_str();
        fError = FtpReplyErr;
        return false;
    }
    return true;
}

bool WebDav::ListFolder(const std::string& folder, CFileInfoList* list) {
    dav::SHeaderValues values;
    values.depth = "1";
    const int before = list->GetCount();
    SListingCounts counts;
    // Names beginning with "." follow the same switch as every listing's.
    counts.showHidden = GetSwitchValue(fParser.GetHiddenSwitch(), Prefs().showPer);
    // Every response counts, also one left out: an answer without end fills neither the memory
    // nor the time.
    CListingBudget budget = NewListingBudget();
    const bool read = ReadMultistatus(
        dav::EOperation::kPropfind, folder, values,
        [&](dav::SEntry&& entry) {
            const int held = list->GetCount();
            AddEntry(entry, folder, &counts, list);
            if (list->GetCount() > held) (void)budget.AddEntry(*list->At(held));
            else (void)budget.AddBytes(CListingBudget::EntryBytes(entry.name.size()));
        },
        budget);
    if (!read) {
        // Nothing of a refused answer stays listed.
        while (list->GetCount() > before) (void)list->ReleaseLast();
        return false;
    }
    if (counts.unusable > 0) {
        // A name that cannot stand as one item (and never as a local file).
        const std::string line = counts.unusable == 1
                                     ? std::string("A name the server listed cannot be used and was left out.\r")
                                     : std::to_string(counts.unusable) +
                                           " names the server listed cannot be used and were left out.\r";
        SendToTranscript(line.c_str(), kRTFWarning);
    }
    if (counts.foreign > 0) {
        const char* const what = counts.foreign == 1 ? " entry the server listed is" : " entries the server listed are";
        const std::string line =
            std::to_string(counts.foreign) + what + " not inside " + dav::ShownFolder(folder) + " and left out.\r";
        SendToTranscript(line.c_str(), kRTFWarning);
    }
    return true;
}

void WebDav::AddEntry(const dav::SEntry& e, const std::string& folder, SListingCounts* counts, CFileInfoList* list) {
    // The folder's own entry is no item of it; an entry of another folder or host is none either.
    if (!dav::IsDirectChild(e.href, fHttp->Server(), folder)) {
        if (e.path != dav::ShownFolder(folder) && !(folder == "/" && e.path.empty())) ++counts->foreign;
        return;
    }
    if (!IsUsableRemoteName(e.name)) {
        ++counts->unusable;
        return;
    }
    const bool hidden = e.name.front() == '.';
    if (hidden && !counts->showHidden) return;
    const plat::UTCDateTime time = plat::UnixToUTCDateTime(e.modified.value_or(0));
    const std::uint32_t attributes = (e.folder ? kFileAttrFolder : 0u) | (hidden ? kFileAttrHidden : 0u);
    auto* entry = new FileInfoClass(e.name.c_str(), e.size, attributes, e.modified ? &time : nullptr, nullptr, nullptr,
                                    e.folder ? "drwxr-xr-x" : "-rw-r--r--");
    ShowFileName(*entry);
    list->Add(entry);
}

bool WebDav::GetListing(bool useCache, CFileInfoList* list, std::FILE* cacheFile, const char*, const char*) {
    CFileInfoList& target = list ? *list : fListing;
    if (useCache) {
        const bool read = cacheFile && ReadOffline(&target, cacheFile);
        if (cacheFile) std::fclose(cacheFile);  // read only: nothing to lose
        return read;
    }
    fError = FtpNoErr;
    bool listed = ListFolder(fFolder, &target);
    if (!listed && fFolder == "/" && fBaseFolder == "/" && fError == FtpReplyErr) {
        // An address of a host alone: its collection is often one of these.
        for (const char* usual : kUsualFolders) {
            if (ListFolder(usual, &target)) {
                fFolder = fBaseFolder = usual;
                fServer.currentFolder = dav::ShownFolder(fFolder).c_str();
                fCmd.resultText = fServer.currentFolder;
                listed = true;
                break;
            }
            if (fError != FtpReplyErr) break;
        }
    }
    if (!listed) return false;
    if (OfflineCacheService* cache = GetOB()) {
        if (std::FILE* file = cache->getTempFileID()) {
            if (WriteOffline(&target, file)) (void)cache->confirmFile(file);
            else cache->removeOldFile(file);
        }
    }
    fError = FtpNoErr;
    return true;
}

bool WebDav::GetSize(const char* name, unsigned long long& size) {
    fStat.reset();
    const std::string path = ItemPath(name);
    dav::SEntry entry;
    if (!StatItem(path, false, &entry)) return false;
    fStat = SStat{path, entry.folder};
    if (!entry.hasSize) {
        // The server keeps the size to itself: the caller keeps the one it had.
        fReply = "500 The server gives no size for this item.";
        fError = FtpReplyErr;
        return false;
    }
    size = entry.size;
    fError = FtpNoErr;
    return true;
}

TransferProtocol::ELookUp WebDav::LookUpItem(const char* name, FileInfoClass& entry) {
    fStat.reset();
    if (!name) {
        fError = FtpInitErr;
        return ELookUp::kFailed;
    }
    dav::SEntry found;
    if (!StatItem(ItemPath(name), false, &found)) {
        if (fError != FtpReplyErr) return ELookUp::kFailed;
        if (fReply.Code() == dav::kStatusNotFound) {
            fError = FtpNoErr;
            return ELookUp::kAbsent;
        }
        // Refused for another reason: the folder's listing may still tell.
        fError = FtpNoErr;
        return LookUpInListing(name, entry);
    }
    entry = FileInfoClass();
    entry.name = name;
    if (found.folder) entry.attributes = kFileAttrFolder;
    // What a listing shows: WebDAV keeps no modes.
    entry.permissions = found.folder ? "drwxr-xr-x" : "-rw-r--r--";
    entry.size = found.size;
    if (found.modified) entry.modTime = plat::UnixToUTCDateTime(*found.modified);
    fError = FtpNoErr;
    return ELookUp::kFound;
}

bool WebDav::Mkd(const char* name) {
    const std::string path = dav::ResolveFolder(fFolder, name ? name : fCmd.param1.c_str());
    dav::SResponse response;
    const bool made = Exchange(dav::EOperation::kMkcol, path, &response);
    RecordEvent(kHistoryMkd, dav::ShownFolder(path), response);
    if (made) return true;
    // A collection of that name is there already.
    if (response.status == dav::kStatusNotAllowed) fError = FtpDirExistErr;
    return false;
}

bool WebDav::Dele(const char* name) {
    if (!name) {
        fError = FtpInitErr;
        return false;
    }
    const std::string path = ItemPath(name);
    dav::SResponse response;
    // A server that keeps what a broken-off PUT sent would keep a part of the file otherwise.
    fCleaningUp = ThreadShouldStop();
    const bool deleted = Exchange(dav::EOperation::kDelete, path, &response);
    fCleaningUp = false;
    RecordEvent(kHistoryDelete, path, response);
    if (deleted) ClearCachedListing(dav::ShownFolder(dav::ParentFolder(path + "/")).c_str());
    return deleted;
}

bool WebDav::Rmd(const char* name) {
    if (!name) {
        fError = FtpInitErr;
        return false;
    }
    const std::string path = dav::ResolveFolder(fFolder, name);
    dav::SResponse response;
    const bool removed = Exchange(dav::EOperation::kDelete, path, &response);
    RecordEvent(kHistoryDelete, dav::ShownFolder(path), response);
    if (removed) {
        ClearCachedListing(dav::ShownFolder(path).c_str());
        ClearCachedListing(dav::ShownFolder(dav::ParentFolder(path)).c_str());
    }
    return removed;
}

bool WebDav::Move(const std::string& from, const std::string& to, bool folder) {
    const std::string source = folder ? dav::NormalizedPath(from, true) : from;
    const std::string target = folder ? dav::NormalizedPath(to, true) : to;
    dav::SHeaderValues values;
    values.destination = dav::UrlOf(fHttp->Server(), target);
    // A rename was asked about against the listing already; a move learns from the server
    // (412) that the name is taken, and asks then. Anything else never replaces an item.
    const bool renaming = CurrentCommand() == cmdRename;
    values.overwrite = renaming ? kOverwrite : kKeep;
    dav::SResponse response;
    bool moved = Exchange(dav::EOperation::kMove, source, &response, values, dav::kKeepAliveBody);
    if (!moved && response.status == dav::kStatusPreconditionFailed && CurrentCommand() == cmdMoveFiles) {
        // A server-side move replaces or keeps the whole item: nothing resumes. The command's
        // answers are the batch that remembers a "to all".
        const existing::SFacts facts{};
        existing::SDecision decision = existing::Decide(facts, 0, RememberedAnswer(FtpFileExistErr));
        if (decision.action == existing::EAction::kAsk) {
            const plat::Value shown = question::TextRequest(dav::LastComponent(target));
            const int answer = question::Ask(*this, FtpFileExistErr,
                                             question::kMaskReplaceCancelSkip | question::kMaskToAllButtons, &shown);
            decision = existing::Decide(facts, static_cast<unsigned>(answer), 0);
        }
        if (decision.action == existing::EAction::kSkip) {
            fError = FtpNoErr;
            return true;
        }
        if (decision.action != existing::EAction::kReplace) {
            fError = FtpNoErr;
            return false;
        }
        values.overwrite = kOverwrite;
        moved = Exchange(dav::EOperation::kMove, source, &response, values, dav::kKeepAliveBody);
    }
    RecordEvent(kHistoryRename, dav::ShownFolder(source) + " --> " + dav::ShownFolder(target), response);
    ClearCachedListing(dav::ShownFolder(fFolder).c_str());
    ClearCachedListing(dav::ShownFolder(dav::ParentFolder(source)).c_str());
    ClearCachedListing(dav::ShownFolder(dav::ParentFolder(target)).c_str());
    return moved;
}

bool WebDav::RenameItem(const char* oldName, const char* newName, bool isFolder) {
    if (!oldName || !newName) {
        fError = FtpInitErr;
        return false;
    }
    return Move(ItemPath(oldName), ItemPath(newName), isFolder);
}

// An upload's part takes its file's place in one MOVE that replaces what is there.
bool WebDav::ReplaceWithPart(const char* part, const char* name) {
    if (!part || !name) {
        fError = FtpInitErr;
        return false;
    }
    const std::string target = ItemPath(name);
    dav::SHeaderValues values;
    values.destination = dav::UrlOf(fHttp->Server(), target);
    values.overwrite = kOverwrite;
    dav::SResponse response;
    const bool moved = Exchange(dav::EOperation::kMove, ItemPath(part), &response, values, dav::kKeepAliveBody);
    ClearCachedListing(dav::ShownFolder(fFolder).c_str());
    return moved;
}

bool WebDav::ChangeMode(const char*, const char*) {
    // WebDAV keeps no permissions: the change is refused, never reported done.
    fReply.Reset();
    fError = FtpNotOffered;
    return false;
}
