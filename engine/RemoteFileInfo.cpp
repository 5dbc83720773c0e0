// The listing entry of one remote item, read with a listing of the item
// itself or, failing that, of the current folder.
#include "engine/RemoteOpsSupport.h"

namespace {

// The item's entry in a listing of it: the first entry, or the second when
// the first is the folder's "..".
bool TakeItsEntry(CFileInfoList& list, FileInfoClass& entry) {
    FileInfoClass* first = nullptr;
    int i = 0;
    if (!list.Get(first, i)) return false;
    if (first->name != "..") {
        entry = *first;
        return true;
    }
    FileInfoClass* second = nullptr;
    if (!list.Get(second, i)) return false;
    entry = *second;
    return true;
}

}  // namespace

bool ZIziClient::GetFileInfo(const char* name, FileInfoClass& entry) {
    const bool longListing = fServer.longListing;
    fServer.longListing = false;
    remoteops::CProgressNote note(*this, "Getting file info... ");
    CFileInfoList list;
    bool found = DoList(&list, kSwitchOn, kSwitchOn, kSwitchOff, name, false) &&
                 TakeItsEntry(list, entry);
    if (!found) {
        list.RemoveAll();
        if (DoList(&list, kSwitchOn, kSwitchOn, kSwitchOff, nullptr, false)) {
            if (const FileInfoClass* item = list.FileExist(name)) {
                entry = *item;
                found = true;
            }
        }
    }
    fServer.longListing = longListing;
    note.End(found);
    return found;
}
