// Sorting, column texts, kinds, the date column and the placard of a pane.
#include "browser/NFileBrowser.h"

#include <QFile>
#include <QMimeDatabase>

#include <cctype>
#include <cstdio>

#include "seams/Strings.h"
#include "browser/LocalListing.h"
#include "core/ProtocolFacts.h"
#include "core/XFileInfo.h"

namespace browser {

namespace {

// Kinds of files by name or content, looked up once per row.
const QMimeDatabase& Mimes() {
    static const QMimeDatabase database;
    return database;
}


}  // namespace

SSortContext NFileBrowser::SortContext() const {
    SSortContext context;
    context.column = fLayout.sortColumn > 0 ? fLayout.sortColumn : kColumnName;
    context.descending = iSortDescending;
    context.foldersFirst = fPrefs.foldersFirst;
    context.caseSensitive = fPrefs.caseSensitive;
    context.paneType = iType;
    return context;
}

void NFileBrowser::SortArray(NFileBrowserRow::List& rows) { SortRows(rows, SortContext()); }

void NFileBrowser::ReSortWithoutStoringSel() {
    Relayout([&] {
        SortArray(Nodes());
        if (pParentRow->iFilteredChildren) SortArray(*pParentRow->iFilteredChildren);
    });
    SetPlacardInfo();
}

void NFileBrowser::PrepareItemKind(NFileBrowserRow* row, int paneType) {
    if (!row || row->iKind) return;
    if (row->IsUpRow()) {
        row->iKind = QString();
        return;
    }
    const FileInfoClass* entry = row->iItemID;
    // A folder reads the same on both sides (the type database calls it "folder").
    if (entry && (entry->attributes & kEntryFolder)) {
        row->iKind = seams::DefaultStrings().Localized("BFolder");
        return;
    }
    if (paneType == kPaneLocal && entry && entry->spec) {
        // By the name and the listed bits, never by opening the file: the
        // column is filled while painting, and a slow or network folder
        // would hold the window for every row.
        const QString path = QFile::decodeName(entry->spec->path.c_str());
        row->iKind = Mimes().mimeTypeForFile(path, QMimeDatabase::MatchExtension).comment();
        return;
    }
    // By the name's extension alone: a remote file cannot be opened to look.
    const QList<QMimeType> types = Mimes().mimeTypesForFileName(row->iName);
    row->iKind = types.isEmpty() ? QString() : types.first().comment();
}

QVariant NFileBrowser::ColumnText(NFileBrowserRow* row, int column) const {
    if (column + 1 == kColumnKind) PrepareItemKind(row, iType);
    return NBrowser::ColumnText(row, column);
}

QString NFileBrowser::DateText(const FileInfoClass* entry) const {
    return entry ? DateText(entry->modTime) : QString();
}

QString NFileBrowser::DateText(const plat::UTCDateTime& time) const {
    SDateTextOptions options;
    options.column = fPrefs.col3;
    options.date = fPrefs.col3Date;
    options.time = fPrefs.col3Time;
    options.seconds = fPrefs.seconds;
    return ConvertDateTime(&time, options);
}

bool NFileBrowser::SizesAreDurations() const {
    return iType == kPaneRemote && ProtocolFacts(iConnectInfo->protocol).sizesAreDurations;
}

QVariant NFileBrowser::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section + 1) {
        case kColumnName: return fStrings->Localized("Name");
        case kColumnSize: return fStrings->Localized("Size");
        case kColumnDate:
            return fStrings->Localized(iDateColumnType == kDateColumnVolumeUse ? "DiscUsed" : "Date");
        case kColumnKind: return fStrings->Localized("Kind");
        case kColumnAttributes: return fStrings->Localized("Attributes");
        default: return {};
    }
}

void NFileBrowser::SetDateColumn(int type) {
    iDateColumnType = type;
    emit headerDataChanged(Qt::Horizontal, kColumnDate - 1, kColumnDate - 1);
}

void NFileBrowser::SetPlacardSize(int size) {
    if (iType >= kPaneRemoteFind || size == iCurrentPlacardSize) return;
    iCurrentPlacardSize = size;
}

QString NFileBrowser::PlacardText() const {
    if (iCanCrash) return QString();
    int count = 0;
    bool upSelected = false;
    std::uint64_t total = 0;
    const FileInfoClass* last = nullptr;
    for (NFileBrowserRow* row : SelectedRows()) {
        ++count;
        if (row->IsUpRow()) {
            upSelected = true;
            continue;
        }
        if (row->iItemID) {
            total += row->iItemID->size;
            last = row->iItemID;
        }
    }
    if (upSelected) --count;
    if (count == 1 && last && (last->attributes & kEntryVolume) && last->ref) {
        std::uint64_t capacity = 0, freeBytes = 0;
        if (VolumeCapacity(last->ref->path, &capacity, &freeBytes))
            return QStringLiteral("%1 %2 %3 %4")
                .arg(fStrings->Localized("FreeSpace"), ConvertSize(freeBytes), fStrings->Localized("Capacity"),
                     ConvertSize(capacity));
    }
    if (Empty()) return QString();
    // The ".." row is neither counted nor shown as a row of the folder. One pass over
    // the rows: every change of the selection of a long folder counts them again.
    const std::size_t rows = CountRowsButUp();
    return QStringLiteral("%1 %2 %3 (%4)")
        .arg(count)
        .arg(fStrings->Localized("OfStr"))
        .arg(rows)
        .arg(ConvertSize(total));
}

void NFileBrowser::SetPlacardInfo() { emit placardChanged(PlacardText()); }

bool NFileBrowser::SetNewColumnsView() {
    const bool shown[4] = {fPrefs.col2, fPrefs.col3, fPrefs.col4, fPrefs.col5};
    const bool changed = ApplyColumnPreferences(fLayout, shown);
    if (changed) emit layoutRestored();
    return changed;
}

namespace {

void ForgetDateTexts(const NFileBrowserRow& row) {
    if (!row.iChildren) return;
    for (const auto& child : *row.iChildren) {
        child->ForgetDateText();
        ForgetDateTexts(*child);
    }
}

}  // namespace

void NFileBrowser::ApplyPreferences(const SBrowserPrefs& prefs) {
    ResetRows([&] {
        fPrefs = prefs;
        // Every listed date follows the new format, the ones made already too.
        ForgetDateTexts(*pParentRow);
    });
    SetNewColumnsView();
    emit appearanceChanged();
}

void NFileBrowser::SetFilter(const QString& text) {
    if (text == iFilter) return;
    // Only what is shown changes: a merge on the worker still fits the rows.
    const int edits = fRowEdits;
    ResetRows([&] {
        iFilter = text;
        pParentRow->ApplyFilter(text);
    });
    fRowEdits = edits;
    SetPlacardInfo();
}

}  // namespace browser

namespace browser {

namespace {

// A count that did not cover everything marks itself with a lower-case flag letter.
constexpr char kFirstIncompleteFlag = 'a';
// This byte count means the count failed.
constexpr std::uint64_t kNoCount = 4294967295ull;

}  // namespace

void NFileBrowser::ChangeSizeItem(const QString& name, const QString& text, bool isSize) {
    // By the row itself: a display index counts the open folders' rows too.
    NFileBrowserRow* row = GetMainRowNamed(name);
    if (!row) return;
    if (!isSize) {
        row->iSize = text;
        if (row->iItemID) row->iItemID->size = 0;
    } else {
        unsigned long long bytes = 0;
        unsigned files = 0;
        unsigned folders = 0;
        char flag = 0;
        const QByteArray latin = text.toLatin1();
        const int read = std::sscanf(latin.constData(), "%llu %u %u %c", &bytes, &files, &folders, &flag);
        if (read >= 1 && !latin.isEmpty() && std::isdigit(static_cast<unsigned char>(latin[0])) && bytes != kNoCount) {
            row->iSize = (read == 4 && flag >= kFirstIncompleteFlag ? QStringLiteral("~") : QString()) + ConvertSize(bytes);
            if (row->iItemID) row->iItemID->size = bytes;
        } else {
            row->iSize = QStringLiteral("-");
            if (row->iItemID) row->iItemID->size = 0;
        }
    }
    const QModelIndex first = IndexOfRow(row, 0);
    if (first.isValid()) emit dataChanged(first, IndexOfRow(row, columnCount() - 1));
    SetPlacardInfo();
}

}  // namespace browser
