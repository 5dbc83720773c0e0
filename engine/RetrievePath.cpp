// PrepareForDownload: one full remote path (a file or a folder) becomes a
// download list of the usual form.
#include "core/MacFS.h"
#include "engine/FtpClient.h"
#include "engine/TransferLists.h"

namespace {

using namespace transferlist::download;

FileInfoClass* EntryAt(CFileInfoList* list, int at) {
    FileInfoClass* entry = nullptr;
    int index = at;
    return list->Get(entry, index) ? entry : nullptr;
}

// VMS paths name their folders in brackets: "DISK:[A.B]FILE.TXT;1" is the
// file FILE.TXT;1 in "DISK:[A.B]", and "DISK:[A.B]" the folder B in "DISK:[A]"
// ("DISK:[000000]" for a top folder).
void SplitVmsPath(const std::string& path, XString* parent, XString* last) {
    const std::size_t close = path.rfind(']');
    const std::size_t open = close == std::string::npos ? std::string::npos : path.rfind('[', close);
    if (open == std::string::npos) {
        *parent = "";
        *last = path.c_str();
        return;
    }
    if (close + 1 < path.size()) {
        *parent = path.substr(0, close + 1).c_str();
        *last = path.substr(close + 1).c_str();
        return;
    }
    const std::string inside = path.substr(open + 1, close - open - 1);
    const std::size_t dot = inside.rfind('.');
    const std::string device = path.substr(0, open + 1);
    if (dot == std::string::npos) {
        *parent = (device + "000000]").c_str();
        *last = inside.c_str();
    } else {
        *parent = (device + inside.substr(0, dot) + "]").c_str();
        *last = inside.substr(dot + 1).c_str();
    }
}

bool ListHere(ZIziClient& client, CFileInfoList* listing, const char* name = nullptr) {
    return client.DoList(listing, kSwitchOn, kSwitchOn, client.Prefs().followLinks ? kSwitchOn : kSwitchOff,
                         name, false);
}

// The entry of one file of the working folder, asked about by its name alone so that a
// queued row costs the same in a folder of ten files as in one of ten thousand. FTP lists
// the name itself (SIZE and MDTM give no modes, which the local copy takes); the others
// ask their own way. The folder's listing answers where that answer falls short.
const FileInfoClass* FindByName(ZIziClient& client, bool ftp, const char* name, CFileInfoList* listing,
                              FileInfoClass* looked) {
    const FileInfoClass* found = nullptr;
    if (ftp) {
        if (ListHere(client, listing, name)) found = listing->FileExist(name);
    } else if (client.LookUpItem(name, *looked) == TransferProtocol::ELookUp::kFound &&
               looked->modTime != plat::UTCDateTime{}) {
        found = looked;
    }
    if (found || client.UserStopRequest()) return found;
    client.fError = FtpNoErr;
    listing->RemoveAll();
    return ListHere(client, listing) ? listing->FileExist(name) : nullptr;
}

}  // namespace

bool ZIziClient::PrepareForDownload(CFileInfoList*& list) {
    FileInfoClass* header = EntryAt(list, 0);
    FileInfoClass* target = EntryAt(list, 1);
    if (!header || !target) {
        fError = FtpInitErr;
        return false;
    }
    XString path = target->name;
    path.RemoveFinishedSlash(fServer.pathType);
    const bool vms = fServer.pathType == kSrvTypeVMS || (fServer.pathType == kSrvTypeGuess && path.GuessPathType() == kSrvTypeVMS);
    XString parent, last;
    if (vms) {
        SplitVmsPath(path.str(), &parent, &last);
    } else {
        parent = path.SuperPathComponent();
        last = path.LastPathComponent();
    }
    fOp.resolvedParent = parent == path ? XString() : parent;
    fOp.resolvedName = last;
    fOp.resolvedFolder = false;
    auto copy = std::make_unique<FileInfoClass>(*header);
    copy->attributes = (header->attributes | kHeaderIsFolder) & ~(kHeaderFullPath | kHeaderChangeFolder);
    copy->name = last;
    copy->displayName = ConvertFileName(last.c_str());
    const bool isFolder = !(header->attributes & kHeaderNoTotal) && Cwd(path.c_str());
    auto resolved = std::make_unique<CFileInfoList>();
    CFileInfoList listing;
    if (!isFolder) {
        fError = FtpNoErr;
        const bool inParent = parent.IsEmpty() || parent == path || Cwd(parent.c_str());
        FileInfoClass looked;
        const FileInfoClass* found = inParent ? FindByName(*this, ListsItemByName(), last.c_str(), &listing, &looked) : nullptr;
        if (!found) {
            fCmd.resultText = path;
            fError = FtpFileIncompl;
            return false;
        }
        auto entry = std::make_unique<FileInfoClass>(*found);
        resolved->Add(copy.release());
        resolved->Add(entry.release());
        list = resolved.release();
        return true;
    }
    fOp.resolvedFolder = true;
    if (!ListHere(*this, &listing)) return false;
    plat::UString localName;
    if (last.IsEmpty() || last == "/") {
        CString root;
        // Never false for a key that is not null.
        (void)root.GetFromRes("RootFoldName");
        if (root.Get()) localName = *root.Get();
    } else if (copy->displayName.Get()) {
        localName = *copy->displayName.Get();
    }
    plat::FSRef destination;
    if (header->spec) destination.path = header->spec->path;
    plat::FSRef made;
    if (MakeLocalFolder(&localName, &destination, false, &made) != kFolderReady) return false;
    copy->SetInfo(nullptr);
    const plat::FSSpec spec{1, made.path};
    copy->SetInfo(&spec);
    resolved->Add(copy.release());
    FileInfoClass* entry = nullptr;
    int added = 0;
    for (int index = 0; listing.Get(entry, index);) {
        if (entry->name == "..") continue;
        resolved->Add(new FileInfoClass(*entry));
        ++added;
    }
    list = resolved.release();
    // The local folder stays; there is nothing to fetch into it.
    if (added == 0) fError = FtpEmptyFolder;
    return added > 0;
}
