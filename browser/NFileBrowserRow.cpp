/*
 * Keeps the rows of a pane's tree: binds them to listing entries, makes their texts, and lists and
 * filters their children. Asking an unlisted row for its children sends a request to the pane, and
 * the reply is merged back through UpdateChildren. Shown and ChildAtIndex read what is already
 * there and start nothing. Entries are borrowed from a listing, so a row that deletes its listing
 * first detaches its children from it.
 */
#include "browser/NFileBrowserRow.h"

#include "browser/BrowserFormat.h"
#include "browser/BrowserTypes.h"
#include "browser/NFileBrowser.h"
#include "browser/UnitsText.h"
#include "core/CString.h"
#include "core/MacFS.h"
#include "core/XFileInfo.h"

#include <string>
#include <string_view>

namespace browser {

namespace {

// Shown returns a reference, so the empty answer needs a list that outlives the call.
const NFileBrowserRow::List& NoRows() {
    static const NFileBrowserRow::List none;
    return none;
}

// Neighbouring rows mostly show the same permissions: the text is shared with
// the last row this thread made rather than made again for each.
const QString& PermissionsText(std::string_view permissions) {
    // Held per thread, since rows may be filled off the pane's thread. The null test covers the
    // first call: an empty permission string would otherwise match the empty start value and
    // return a text never made. The reference is overwritten by the next differing call, so
    // callers must copy it.
    thread_local std::string last;
    thread_local QString text;
    if (permissions != last || text.isNull()) {
        last.assign(permissions);
        text = QString::fromLatin1(permissions.data(), qsizetype(permissions.size()));
    }
    return text;
}

}  // namespace

NFileBrowserRow::NFileBrowserRow(NFileBrowser* pane) : iFBrowser(pane) {}

NFileBrowserRow::Ptr NFileBrowserRow::MakeTopParent(NFileBrowser* pane) {
    auto top = std::make_shared<NFileBrowserRow>(pane);
    // An empty but present list counts as listed, so Children does not ask the pane to list the
    // top row.
    top->iChildren.emplace();
    top->iRoot = true;
    top->iExpandable = true;
    top->iExpanded = true;
    top->fOwnsListing = false;
    return top;
}

NFileBrowserRow::Ptr NFileBrowserRow::CopyOf(const NFileBrowserRow& source) {
    auto copy = std::make_shared<NFileBrowserRow>(source.iFBrowser);
    // The copy has no parent, so its own RelativePath returns this stored path unchanged.
    copy->iName = source.RelativePath();
    copy->iSize = source.iSize;
    copy->SetDate(source.Date());
    copy->iAttr = source.iAttr;
    copy->iKind = source.iKind;
    copy->iItemID = source.iItemID;
    copy->fInTree = false;
    return copy;
}

// Children held elsewhere survive this row, so their parent pointer is cleared. Their entries are
// cleared before the listing is deleted, and only when the row owns it; entries in the pane's
// listing may live on.
NFileBrowserRow::~NFileBrowserRow() {
    if (iChildren) {
        for (const auto& child : *iChildren) {
            child->fInTree = false;
            child->pParent = nullptr;
            // A walk may still hold the child; its entry goes with this row's listing.
            if (fOwnsListing) child->iItemID = nullptr;
        }
    }
    if (fOwnsListing) delete iListing;
}

// Unbinding with null leaves no bits set, so the row can no longer be opened.
void NFileBrowserRow::setIItemID(FileInfoClass* entry) {
    iItemID = entry;
    const std::uint32_t bits = entry ? entry->attributes : 0;
    iExpandable = (bits & (kEntryFolder | kEntryVolume)) != 0 && (bits & kEntryInArchive) == 0;
}

void NFileBrowserRow::SetSizeDatePermFromFileInfo(const FileInfoClass* entry) {
    SetSizeDatePermFromFileInfo(entry, iFBrowser && iFBrowser->SizesAreDurations());
}

void NFileBrowserRow::SetSizeDatePermFromFileInfo(const FileInfoClass* entry, bool durations) {
    // Without an entry the old texts stay; likewise, empty permissions leave the earlier attribute
    // text in place.
    if (!entry) return;
    if (!entry->permissions.IsEmpty()) iAttr = PermissionsText(entry->permissions.View());
    fDate.clear();
    fDateTime = entry->modTime;
    // Only a row with a pane can format a listed time later. Without one the date counts as made
    // and stays empty, so Date does not reach for a missing pane.
    fDateListed = iFBrowser != nullptr;
    fDateMade = !fDateListed;
    const std::uint32_t bits = entry->attributes;
    // A folder of size 0 shows a dash, but one whose entry carries a counted size shows that size.
    // A link to a folder shows a dash whatever its size.
    if ((bits & (kEntryFolder | kEntryServer)) && entry->size == 0) {
        iSize = QStringLiteral("-");
    } else if ((bits & kEntryFolder) && (bits & kEntryLink)) {
        iSize = QStringLiteral("-");
    } else if (durations) {
        // A video account's listing keeps the duration in seconds there.
        iSize = ConvertSizeToTime(static_cast<std::int32_t>(entry->size & 0xFFFFFFFFu));
    } else {
        iSize = ConvertSize(entry->size);
    }
}

const QString& NFileBrowserRow::Date() const {
    if (!fDateMade) {
        fDate = iFBrowser->DateText(fDateTime);
        fDateMade = true;
    }
    return fDate;
}

void NFileBrowserRow::SetDate(const QString& text) {
    fDate = text;
    fDateMade = true;
    fDateListed = false;
}

void NFileBrowserRow::ForgetDateText() {
    // Only a text made from a listed time is made again; a given one stays.
    if (!fDateListed) return;
    fDate.clear();
    fDateMade = false;
}

bool NFileBrowserRow::IsUpRow() const {
    // Asked twice per comparison of a sort: kept to two character tests.
    return iName.size() == 2 && iName[0] == u'.' && iName[1] == u'.';
}

bool NFileBrowserRow::InArchive() const {
    // The cache goes by the entry's address alone: a changed archive bit in the same entry is not
    // noticed. Both pointers start null, so a row without an entry answers false.
    if (fInArchiveOf != iItemID) {
        fInArchive = iItemID && (iItemID->attributes & kEntryInArchive);
        fInArchiveOf = iItemID;
    }
    return fInArchive;
}

bool NFileBrowserRow::IsFolder() const {
    return iItemID != nullptr && (iItemID->attributes & kEntryFolder) != 0;
}

// Climbs to the row without a parent and joins the names on the way back, so renaming or moving a
// row changes the path of everything below it.
QString NFileBrowserRow::RelativePath() const {
    if (!pParent) return iName;
    const QString base = pParent->RelativePath();
    // A volume contributes its full path instead of its shown name; if the conversion fails, the
    // name is used.
    if (iItemID && (iItemID->attributes & kEntryVolume) && iItemID->spec) {
        CString full;
        if (CMacFS::SpecToNSPath(*iItemID->spec, full)) return JoinPathComponent(base, QStringOf(full));
    }
    return JoinPathComponent(base, iName);
}

const NFileBrowserRow::List* NFileBrowserRow::Children() {
    if (!iChildren && iFBrowser) {
        // A remote request may leave iChildren empty for now, and the caller then gets null. For a
        // local row the pending test keeps a second call from starting the same listing again.
        if (iFBrowser->Type() != kPaneLocal) {
            iFBrowser->ListingRequest(RelativePath());
        } else if (!iFBrowser->LocalChildrenPending(this)) {
            iFBrowser->ListLocalChildren(this);
        }
    }
    // The filter is applied anew on each call. Without one, the old result must be dropped, or
    // Shown would go on returning it.
    if (iFBrowser && !iFBrowser->Filter().isEmpty() && iChildren) ApplyFilter(iFBrowser->Filter());
    else iFilteredChildren.reset();
    if (iFilteredChildren) return &*iFilteredChildren;
    return iChildren ? &*iChildren : nullptr;
}

const NFileBrowserRow::List& NFileBrowserRow::Shown() const {
    if (iFilteredChildren) return *iFilteredChildren;
    return iChildren ? *iChildren : NoRows();
}

void NFileBrowserRow::UpdateChildren(CFileInfoList* listing) {
    // The list and the row's listing must both exist before the merge; creating them here also
    // marks the row as listed.
    ChildrenArray();
    Listing();
    if (iFBrowser) iFBrowser->MergeRow(this, listing);
}

int NFileBrowserRow::NumberOfFilteredChildren() {
    // Returning early keeps a mere count from listing every closed folder.
    if (!iExpanded) return 0;
    const List* shown = Children();
    return shown ? int(shown->size()) : 0;
}

NFileBrowserRow* NFileBrowserRow::ChildAtIndex(int index) const {
    const List& shown = Shown();
    return index >= 0 && index < int(shown.size()) ? shown[index].get() : nullptr;
}

NFileBrowserRow::List& NFileBrowserRow::ChildrenArray() {
    if (!iChildren) {
        iChildren.emplace();
        // Told once, when the list is first created, not on later calls.
        if (iFBrowser) iFBrowser->NoteRowListed();
    }
    return *iChildren;
}

CFileInfoList& NFileBrowserRow::Listing() {
    if (!iListing) {
        iListing = new CFileInfoList;
        // Ownership is taken together with creation, so the destructor deletes this listing even
        // if the row did not own one before.
        fOwnsListing = true;
    }
    return *iListing;
}

void NFileBrowserRow::ApplyFilter(const QString& filter) {
    if (filter.isEmpty()) {
        iFilteredChildren.reset();
        // Clearing goes down only through children that hold a filtered list of their own.
        if (iChildren)
            for (const auto& child : *iChildren)
                if (child->iFilteredChildren) child->ApplyFilter(filter);
        return;
    }
    List kept;
    if (iChildren) {
        for (const auto& child : *iChildren) {
            // An open child filters its own children first: it stays when
            // any of them is shown.
            int shownBelow = 0;
            // A closed child is judged by its name alone. With the filter "txt", an open folder
            // "docs" holding "a.txt" stays because one child is shown below it; closed, it drops
            // out.
            if (child->iExpanded && child->iChildren) {
                child->ApplyFilter(filter);
                shownBelow = int(child->Shown().size());
            }
            if (child->iName.contains(filter, Qt::CaseInsensitive) || shownBelow > 0)
                kept.push_back(child);
        }
    }
    // Set even when nothing matched: an empty result means "show no rows", while a missing one
    // means "not filtered". The kept rows stay in the order of iChildren.
    iFilteredChildren = std::move(kept);
}

}  // namespace browser
