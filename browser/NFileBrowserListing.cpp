// Rows from listings: replacing and merging a pane's listing, folder sizes,
// local folders and the volume list, and the folder watcher's changes.
#include "browser/NFileBrowser.h"

#include <sys/stat.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <QFile>
#include <QHash>
#include <QMetaObject>
#include <QThreadPool>
#include <QSet>
#include <QFileInfo>

#include <algorithm>
#include <mutex>
#include <utility>

#include "seams/Strings.h"
#include "browser/LocalListing.h"
#include "browser/UnitsText.h"
#include "core/MacFS.h"
#include "services/NAppHelp.h"

namespace browser {

namespace {

QString DisplayNameOf(const FileInfoClass* entry) {
    if (const plat::UString* name = entry->displayName.Get()) return QStringOf(*name);
    return QString::fromUtf8(entry->name.c_str());
}

bool IsUpName(const QString& name) { return name.compare(QLatin1String(kUpName), Qt::CaseInsensitive) == 0; }

bool SameTime(const plat::UTCDateTime& a, const plat::UTCDateTime& b) { return a == b; }

// The entries of a listing in one walk: the rows are made from a snapshot,
// never by reading the list once per row.
std::vector<FileInfoClass*> Snapshot(CFileInfoList& listing) {
    std::vector<FileInfoClass*> entries;
    entries.reserve(std::size_t(listing.GetCount()));
    FileInfoClass* entry = nullptr;
    for (int index = 0; listing.Get(entry, index);) entries.push_back(entry);
    return entries;
}

// Large listings are made into rows, and the rows they replace freed, on
// this one thread: each job is short, and one at a time keeps the order in
// which they were asked. Never destroyed, so a job still running cannot hold up the exit.
QThreadPool& ListingThreads() {
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(1);
        return made;
    }();
    return *pool;
}

SLocalListingOptions ListingOptions(const SBrowserPrefs& prefs) {
    SLocalListingOptions options;
    options.showHidden = prefs.showHidden;
    options.permissions = prefs.col5;
    return options;
}

}  // namespace

// ---------------------------------------------------------------- rows

NFileBrowserRow::Ptr NFileBrowser::AddRow(FileInfoClass* entry, NFileBrowserRow::List& into) {
    if (!entry) return nullptr;
    const QString name = DisplayNameOf(entry);
    if (IsUpName(name)) return nullptr;
    auto row = std::make_shared<NFileBrowserRow>(this);
    row->setIItemID(entry);
    row->iName = name;
    row->SetSizeDatePermFromFileInfo(entry);
    if ((entry->attributes & kEntryVolume) && entry->ref) {
        std::uint64_t capacity = 0, freeBytes = 0;
        if (VolumeCapacity(entry->ref->path, &capacity, &freeBytes))
            row->SetDate(VolumeUseText(capacity, freeBytes));
    }
    into.push_back(row);
    return row;
}

NFileBrowserRow::Ptr NFileBrowser::AddRow(FileInfoClass* entry) {
    auto row = AddRow(entry, Nodes());
    if (row) row->pParent = pParentRow.get();
    return row;
}

bool NFileBrowser::RemoveRow(NFileBrowserRow* row) {
    if (!row || !row->pParent || !row->pParent->iChildren) return false;
    NFileBrowserRow* owner = row->pParent;
    auto& children = *owner->iChildren;
    auto it = std::find_if(children.begin(), children.end(), [&](const auto& c) { return c.get() == row; });
    if (it == children.end()) return false;
    ResetRows([&] {
        (*it)->fInTree = false;
        children.erase(it);
        if (owner->iFilteredChildren) std::erase_if(*owner->iFilteredChildren, [&](const auto& c) { return c.get() == row; });
    });
    return true;
}

void NFileBrowser::AddAndEditNewItem(FileInfoClass* entry) {
    if (!entry) return;
    // The pane's listing owns the entry the row points at, as for listed ones.
    if (!iListing->Add(entry)) {
        delete entry;
        return;
    }
    NFileBrowserRow::Ptr row;
    ResetRows([&] { row = AddRow(entry); });
    if (row) RefreshAndEditNewItem(row->iName);
}

NFileBrowserRow* NFileBrowser::AppendEntry(FileInfoClass* entry) {
    return AppendEntries({entry}).front();
}

std::vector<NFileBrowserRow*> NFileBrowser::AppendEntries(const std::vector<FileInfoClass*>& entries, bool sorted) {
    std::vector<NFileBrowserRow*> out(entries.size(), nullptr);
    NFileBrowserRow::List rows;
    rows.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        FileInfoClass* entry = entries[i];
        if (!entry) continue;
        NFileBrowserRow::List made;
        NFileBrowserRow::Ptr row = AddRow(entry, made);
        if (!row || !iListing->Add(entry)) {
            delete entry;
            continue;
        }
        row->pParent = pParentRow.get();
        row->iExpandable = false;
        out[i] = row.get();
        rows.push_back(std::move(row));
    }
    if (rows.empty()) return out;
    if (sorted) SortArray(rows);
    if (!iFilter.isEmpty()) {
        ResetRows([&] {
            for (NFileBrowserRow::Ptr& row : rows) Nodes().push_back(std::move(row));
            pParentRow->ApplyFilter(iFilter);
        });
        return out;
    }
    const int first = int(Nodes().size());
    beginInsertRows(QModelIndex(), first, first + int(rows.size()) - 1);
    // The view asks every row's flags on each layout: the new rows' come from the array too.
    const bool numbered = fTopFlags.size() == std::size_t(first);
    for (NFileBrowserRow::Ptr& row : rows) {
        row->fRowInParent = int(Nodes().size());
        if (numbered) fTopFlags.push_back(STopFlags{row.get(), FlagBitsOf(*row)});
        Nodes().push_back(std::move(row));
    }
    endInsertRows();
    return out;
}

void NFileBrowser::RemoveNewItem(NFileBrowserRow* row) {
    if (!row) return;
    FileInfoClass* entry = row->iItemID;
    if (!RemoveRow(row)) return;
    if (entry) iListing->RemoveItem(entry);
    SetPlacardInfo();
}

NFileBrowserRow* NFileBrowser::GetRowWithSpec(const plat::FSSpec& folder) const {
    if (CMacFS::EqualFSSpec(folder, iCurrentDirSpec)) return pParentRow.get();
    for (NFileBrowserRow* row : VisibleRows()) {
        if (!row->iItemID || !row->iItemID->spec) continue;
        if (CMacFS::EqualFSSpec(*row->iItemID->spec, folder)) return row->iExpanded ? row : nullptr;
    }
    return nullptr;
}

bool NFileBrowser::MergeRowWithSpec(const plat::FSSpec& folder, CFileInfoList* listing) {
    NFileBrowserRow* row = GetRowWithSpec(folder);
    if (!row) return false;
    MergeRow(row, listing);
    return true;
}

void NFileBrowser::RemoveAllRows() {
    SupersedePreparedListing();
    fMergedWaiting.clear();
    // Child folders still read belong to rows that go now.
    fChildReads.clear();
    ++fChildReadGeneration;
    LetGo(TakeAllRows());
}

void NFileBrowser::AddFileListToBrowser(CFileInfoList* listing, const QString& select) {
    if (!listing) return;
    const std::vector<FileInfoClass*> entries = Snapshot(*listing);
    RemoveAllRows();
    ClearWaitingForList();
    beginResetModel();
    if (!entries.empty()) {
        const bool volumes = (entries.front()->attributes & kEntryVolume) != 0;
        SetPlacardSize(volumes ? kPlacardWide : kPlacardNarrow);
        SetDateColumn(volumes ? kDateColumnVolumeUse : kDateColumnDates);
    }
    Nodes().reserve(entries.size());
    for (FileInfoClass* entry : entries) AddRow(entry);
    if (!iFilter.isEmpty()) pParentRow->ApplyFilter(iFilter);
    Renumber(pParentRow.get());
    endResetModel();
    RefreshAndSelect(select.isNull() ? QString() : select);
    iDelegate->ShowFileListing(false);
    SetPlacardInfo();
    if (fLocalShowAwaitsRows) FinishLocalShow(ELocalShow::kShown);
}

bool NFileBrowser::Prepares(const CFileInfoList& listing) const {
    const FileInfoClass* first = listing.At(0);
    // A volume list asks each disk for its use as its rows are made: it is never this large.
    return listing.GetCount() >= fPreparedListingSize && first && !(first->attributes & kEntryVolume);
}

void NFileBrowser::ReplaceListing(std::shared_ptr<const CFileInfoList> listing, const QString& select) {
    if (!listing) return;
    if (!Prepares(*listing)) {
        ReplaceListing(CFileInfoList(*listing), select);
        return;
    }
    fTypeAhead.Clear();
    PrepareListing(CFileInfoList(), select, std::move(listing));
}

void NFileBrowser::ReplaceListing(CFileInfoList&& listing, const QString& select) {
    fTypeAhead.Clear();
    if (Prepares(listing)) {
        PrepareListing(std::move(listing), select);
        return;
    }
    RemoveAllRows();
    LetGo({}, std::exchange(*iListing, std::move(listing)));
    AddFileListToBrowser(iListing.get(), select);
}

struct NFileBrowser::SListingMailbox {
    std::mutex mutex;
    NFileBrowser* receiver = nullptr;
};

namespace {

// What a merge compares of a shown row, read before the worker starts.
struct SShownFacts {
    QString name;
    std::uint64_t size = 0;
    plat::UTCDateTime modTime;
    std::uint32_t attributes = 0;
    CListedText permissions;
    bool listed = false;
};

std::uint64_t Scrambled(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// One number for what a row shows of its entry, so two sets of rows compare
// as two sorted arrays of numbers.
std::uint64_t DigestOf(const QString& name, std::uint64_t size, const plat::UTCDateTime& time, std::uint32_t attributes,
                       std::string_view permissions) {
    std::uint64_t digest = Scrambled(qHash(name, 0));
    digest = Scrambled(digest ^ size);
    digest = Scrambled(digest ^ (std::uint64_t(time.highSeconds) << 48 | std::uint64_t(time.lowSeconds) << 16 |
                                 time.fraction));
    digest = Scrambled(digest ^ attributes);
    return Scrambled(digest ^ qHash(QByteArrayView(permissions.data(), qsizetype(permissions.size())), 0));
}

// The digests of the rows a listing makes, sorted.
std::vector<std::uint64_t> DigestsOf(const CFileInfoList& listing) {
    std::vector<std::uint64_t> digests;
    digests.reserve(std::size_t(listing.GetCount()));
    for (int at = 0; const FileInfoClass* entry = listing.At(at); ++at) {
        const QString name = DisplayNameOf(entry);
        if (IsUpName(name)) continue;
        digests.push_back(DigestOf(name, entry->size, entry->modTime, entry->attributes, entry->permissions.View()));
    }
    std::sort(digests.begin(), digests.end());
    return digests;
}

}  // namespace

struct NFileBrowser::SPreparedListing {
    CFileInfoList listing;
    // Copied into `listing` on the worker, when given.
    std::shared_ptr<const CFileInfoList> source;
    // What the listing's rows show, one number a row (DigestsOf).
    std::vector<std::uint64_t> digests;
    NFileBrowserRow::List rows;
    // What the worker needs of the pane, read before it starts.
    NFileBrowserRow* top = nullptr;
    NFileBrowser* pane = nullptr;
    bool durations = false;
    SSortContext order;
    bool sorted = false;
    // The sorted rows' places and flags, as Renumber makes them for the top level.
    std::vector<STopFlags> flags;
    QString select;
    // What the pane showed before, freed on the worker.
    NFileBrowserRow::List oldRows;
    CFileInfoList oldListing;
    int generation = 0;

    // A merge: the rows it is compared with, stay shown meanwhile.
    bool merge = false;
    std::vector<SShownFacts> shown;
    // The shown rows' digests when they have not changed since they were made: then `shown` is not needed.
    std::shared_ptr<const std::vector<std::uint64_t>> shownDigests;
    int edits = 0;
    bool unchanged = false;
    // The selected and current names, and their rows among the made ones; in a local pane their
    // inodes too, so a file renamed meanwhile stays chosen.
    QSet<QString> selected;
    QString current;
    QSet<std::uint64_t> selectedInodes;
    std::uint64_t currentInode = 0;
    std::vector<NFileBrowserRow*> chosen;
    NFileBrowserRow* currentRow = nullptr;
    // The folder's size as its rows add up (none when one is unknown).
    std::uint64_t total = 0;
    bool totalKnown = true;
};

void NFileBrowser::MakePreparedRows(SPreparedListing& job) {
    for (FileInfoClass* entry : Snapshot(job.listing)) {
        QString name = DisplayNameOf(entry);
        if (IsUpName(name)) continue;
        auto row = std::make_shared<NFileBrowserRow>(job.pane);
        row->setIItemID(entry);
        row->iName = std::move(name);
        row->pParent = job.top;
        row->SetSizeDatePermFromFileInfo(entry, job.durations);
        if (row->iSize == QLatin1String("-")) job.totalKnown = false;
        job.total += entry->size;
        job.rows.push_back(std::move(row));
    }
    // Kinds come from the type database, which the pane's thread asks.
    if (job.order.column == kColumnKind) return;
    SortRows(job.rows, job.order);
    job.sorted = true;
    job.flags.reserve(job.rows.size());
    for (std::size_t at = 0; at < job.rows.size(); ++at) {
        NFileBrowserRow* row = job.rows[at].get();
        row->fRowInParent = int(at);
        job.flags.push_back(STopFlags{row, FlagBitsOf(*row)});
    }
}

void NFileBrowser::ChooseRows(SPreparedListing& job) {
    job.chosen.clear();
    job.currentRow = nullptr;
    for (const NFileBrowserRow::Ptr& row : job.rows) {
        const std::uint64_t inode = row->iItemID ? row->iItemID->fileNumber : 0;
        if (job.selected.contains(row->iName) || (inode != 0 && job.selectedInodes.contains(inode)))
            job.chosen.push_back(row.get());
        if (!job.currentRow && ((!job.current.isNull() && row->iName == job.current) ||
                                (inode != 0 && inode == job.currentInode)))
            job.currentRow = row.get();
    }
}

bool NFileBrowser::SameAsShown(SPreparedListing& job) {
    if (job.shownDigests) return *job.shownDigests == job.digests;
    std::vector<std::uint64_t> shown;
    shown.reserve(job.shown.size());
    for (const SShownFacts& row : job.shown) {
        // A row without an entry is never what a listing shows.
        if (!row.listed) return false;
        shown.push_back(DigestOf(row.name, row.size, row.modTime, row.attributes, row.permissions.View()));
    }
    std::sort(shown.begin(), shown.end());
    return shown == job.digests;
}

void NFileBrowser::TidyHeaps() {
#if defined(__GLIBC__)
    (void)malloc_trim(0);
#endif
}

void NFileBrowser::FreeOnWorker(std::shared_ptr<SPreparedListing> job) {
    ListingThreads().start([job = std::move(job)]() mutable {
        const std::size_t held = job->rows.size() + job->oldRows.size() + std::size_t(job->listing.GetCount()) +
                                 std::size_t(job->oldListing.GetCount());
        job.reset();
        if (held >= std::size_t(2 * kPreparedListingSize)) TidyHeaps();
    });
}

void NFileBrowser::OnListingWorker(std::function<void()> job) { ListingThreads().start(std::move(job)); }

void NFileBrowser::LetGo(NFileBrowserRow::List rows, CFileInfoList listing) {
    if (rows.size() + std::size_t(listing.GetCount()) < std::size_t(fPreparedListingSize)) return;
    auto job = std::make_shared<SPreparedListing>();
    // Rows with children went where TakeAllRows was called; the rest go on the worker.
    job->oldRows = std::move(rows);
    job->oldListing = std::move(listing);
    FreeOnWorker(std::move(job));
}

void NFileBrowser::StartPrepared(std::shared_ptr<SPreparedListing> job) {
    job->pane = this;
    job->top = pParentRow.get();
    job->durations = SizesAreDurations();
    job->order = SortContext();
    job->generation = ++fPreparedGeneration;
    fListingPending = true;
    if (!fListingMailbox) {
        fListingMailbox = std::make_shared<SListingMailbox>();
        fListingMailbox->receiver = this;
    }
    ListingThreads().start([mailbox = fListingMailbox, job]() mutable {
        const bool freesMany = job->oldRows.size() + std::size_t(job->oldListing.GetCount()) >=
                               std::size_t(2 * kPreparedListingSize);
        job->oldRows.clear();
        job->oldListing.RemoveAll();
        // Rows the main thread made leave their memory in its heap as many small free
        // pieces, which its next allocation would gather first, for a long while: they
        // are gathered here.
        if (freesMany) TidyHeaps();
        if (job->source) {
            job->listing = *job->source;
            job->source.reset();
        }
        job->digests = DigestsOf(job->listing);
        if (job->merge) job->unchanged = SameAsShown(*job);
        job->shown.clear();
        job->shownDigests.reset();
        if (!job->unchanged) MakePreparedRows(*job);
        if (job->merge && !job->rows.empty() && (!job->selected.isEmpty() || !job->current.isNull())) ChooseRows(*job);
        std::lock_guard<std::mutex> lock(mailbox->mutex);
        if (!mailbox->receiver) return;
        NFileBrowser* pane = mailbox->receiver;
        QMetaObject::invokeMethod(
            pane,
            [pane, job = std::move(job)]() mutable {
                const int generation = job->generation;
                pane->TakePreparedListing(generation, std::move(job));
            },
            Qt::QueuedConnection);
    });
}

void NFileBrowser::PrepareListing(CFileInfoList&& listing, const QString& select,
                                  std::shared_ptr<const CFileInfoList> source) {
    SupersedePreparedListing();
    fMergedWaiting.clear();
    fChildReads.clear();
    ++fChildReadGeneration;
    auto job = std::make_shared<SPreparedListing>();
    // Rows with children let go of them here (TakeAllRows); the rest go on the worker.
    job->oldRows = TakeAllRows();
    job->oldListing = std::move(*iListing);
    job->listing = std::move(listing);
    job->source = std::move(source);
    job->select = select;
    StartPrepared(std::move(job));
    SetPlacardInfo();
}

void NFileBrowser::MergeListing(std::shared_ptr<const CFileInfoList> listing, std::vector<std::function<void()>> merged) {
    if (!listing) return;
    const auto mergeHere = [&] {
        CFileInfoList copy(*listing);
        MergeRow(pParentRow.get(), &copy);
        for (const auto& each : merged) each();
    };
    // An open name editor keeps its row.
    if (!Prepares(*listing) || fEditing) {
        mergeHere();
        return;
    }
    // The rows of a listing still being made are not there to merge with: this one replaces it.
    if (fListingPending && Nodes().empty()) {
        std::vector<std::function<void()>> waiting = std::move(fMergedWaiting);
        ReplaceListing(std::move(listing), QString());
        fMergedWaiting = std::move(waiting);
        for (auto& each : merged) fMergedWaiting.push_back(std::move(each));
        return;
    }
    auto job = std::make_shared<SPreparedListing>();
    job->merge = true;
    // Rows unchanged since they were made are compared through their digests, without a look at each here.
    const bool asMade = fRowsDigests && fRowsDigestEdits == fRowEdits;
    if (asMade) job->shownDigests = fRowsDigests;
    else job->shown.reserve(Nodes().size());
    for (const NFileBrowserRow::Ptr& row : Nodes()) {
        if (asMade) break;
        // Open folders keep their rows below: those merge here.
        if (row->iExpanded || (row->iChildren && !row->iChildren->empty())) {
            mergeHere();
            return;
        }
        SShownFacts facts;
        facts.name = row->iName;
        if (const FileInfoClass* entry = row->iItemID) {
            facts.listed = true;
            facts.size = entry->size;
            facts.modTime = entry->modTime;
            facts.attributes = entry->attributes;
            facts.permissions = entry->permissions;
        }
        job->shown.push_back(std::move(facts));
    }
    SupersedePreparedListing();
    KeepChosen(*job);
    job->source = std::move(listing);
    job->edits = fRowEdits;
    for (auto& each : merged) fMergedWaiting.push_back(std::move(each));
    StartPrepared(std::move(job));
}

void NFileBrowser::KeepChosen(SPreparedListing& job) const {
    const bool local = iType == kPaneLocal;
    job.selected.clear();
    job.selectedInodes.clear();
    for (NFileBrowserRow* row : SelectedRows()) {
        job.selected.insert(row->iName);
        if (local && row->iItemID && row->iItemID->fileNumber != 0) job.selectedInodes.insert(row->iItemID->fileNumber);
    }
    job.current = QString();
    job.currentInode = 0;
    if (const NFileBrowserRow* current = RowOf(fSelection.currentIndex())) {
        job.current = current->iName;
        if (local && current->iItemID) job.currentInode = current->iItemID->fileNumber;
    }
}

void NFileBrowser::RunMergedWaiting() {
    const std::vector<std::function<void()>> waiting = std::move(fMergedWaiting);
    fMergedWaiting.clear();
    for (const auto& each : waiting) each();
}

void NFileBrowser::TakePreparedListing(int generation, std::shared_ptr<SPreparedListing> job) {
    if (generation != fPreparedGeneration || !fListingPending) {
        // Superseded: its rows go where they were made.
        FreeOnWorker(std::move(job));
        return;
    }
    fListingPending = false;
    if (fLocalShowAwaitsRows) fLocalShowPending = false;
    if (job->merge) {
        TakeMergedListing(std::move(job));
        return;
    }
    // Rows added meanwhile (a new folder's placeholder) stay, their entries with them.
    const bool added = !Nodes().empty();
    while (std::unique_ptr<FileInfoClass> entry = iListing->ReleaseLast()) job->listing.Add(entry.release());
    *iListing = std::move(job->listing);
    NFileBrowserRow::List rows = std::move(job->rows);
    for (NFileBrowserRow::Ptr& row : Nodes()) rows.push_back(std::move(row));
    // The order may have changed meanwhile (a click on a column): then it is sorted here.
    const bool inOrder = job->sorted && !added && job->order == SortContext();
    beginResetModel();
    Nodes() = std::move(rows);
    SetPlacardSize(kPlacardNarrow);
    SetDateColumn(kDateColumnDates);
    if (!iFilter.isEmpty()) pParentRow->ApplyFilter(iFilter);
    // Unfiltered rows in the worker's order were numbered there.
    if (inOrder && iFilter.isEmpty()) {
        fTopFlags = std::move(job->flags);
        TopFlagsMade();
    } else {
        Renumber(pParentRow.get());
    }
    endResetModel();
    if (inOrder) SelectNamed(job->select);
    else RefreshAndSelect(job->select.isNull() ? QString() : job->select);
    iDelegate->ShowFileListing(false);
    SetPlacardInfo();
    if (!added) KeepRowsDigests(std::move(job->digests));
    // What is left of it (the buffers that held the old rows) goes on the worker too.
    FreeOnWorker(std::move(job));
    if (fLocalShowAwaitsRows) FinishLocalShow(ELocalShow::kShown);
    RunMergedWaiting();
}

void NFileBrowser::KeepRowsDigests(std::vector<std::uint64_t> digests) {
    fRowsDigests = std::make_shared<const std::vector<std::uint64_t>>(std::move(digests));
    fRowsDigestEdits = fRowEdits;
}

void NFileBrowser::TakeMergedListing(std::shared_ptr<SPreparedListing> job) {
    if (job->edits != fRowEdits) {
        // The rows changed since they were read: the listing merges with them as they are now.
        MergeRow(pParentRow.get(), &job->listing);
        fRowsDigests.reset();
        FreeOnWorker(std::move(job));
        RunMergedWaiting();
        return;
    }
    if (job->unchanged) {
        FreeOnWorker(std::move(job));
        RunMergedWaiting();
        return;
    }
    // The selection may have moved meanwhile: then its rows are looked up here.
    const QSet<QString> selected = job->selected;
    const QString current = job->current;
    KeepChosen(*job);
    if (selected != job->selected || current != job->current) ChooseRows(*job);
    const QPoint scroll = ScrollPosition();
    fTypeAhead.Clear();
    const bool inOrder = job->sorted && job->order == SortContext();
    beginResetModel();
    LeaveTree(Nodes(), nullptr);
    job->oldRows.swap(Nodes());
    Nodes() = std::move(job->rows);
    fRowsOpened = false;
    job->oldListing = std::move(*iListing);
    *iListing = std::move(job->listing);
    if (pParentRow->iFilteredChildren) pParentRow->iFilteredChildren->clear();
    if (!inOrder) SortArray(Nodes());
    if (!iFilter.isEmpty()) pParentRow->ApplyFilter(iFilter);
    if (inOrder && iFilter.isEmpty()) {
        fTopFlags = std::move(job->flags);
        TopFlagsMade();
    } else {
        Renumber(pParentRow.get());
    }
    endResetModel();
    if (!job->chosen.empty())
        fSelection.select(RangesOf(job->chosen), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    if (job->currentRow) fSelection.setCurrentIndex(IndexOfRow(job->currentRow), QItemSelectionModel::NoUpdate);
    SetScrollPosition(scroll);
    if (job->totalKnown) pParentRow->iSize = ConvertSize(job->total);
    SetPlacardInfo();
    KeepRowsDigests(std::move(job->digests));
    FreeOnWorker(std::move(job));
    RunMergedWaiting();
}

void NFileBrowser::SupersedePreparedListing() {
    if (!fListingPending) return;
    fListingPending = false;
    ++fPreparedGeneration;
}

void NFileBrowser::CloseListingMailbox() {
    if (!fListingMailbox) return;
    std::lock_guard<std::mutex> lock(fListingMailbox->mutex);
    fListingMailbox->receiver = nullptr;
}

void NFileBrowser::MergeFileListToBrowser(CFileInfoList* listing, const QString& select) {
    if (!listing) return;
    const std::vector<FileInfoClass*> entries = Snapshot(*listing);
    ResetRows([&] {
        bool first = true;
        for (FileInfoClass* entry : entries) {
            if (first) SetPlacardSize((entry->attributes & kEntryVolume) ? kPlacardWide : kPlacardNarrow);
            first = false;
            auto* copy = new FileInfoClass(*entry);
            if (AddRow(copy)) iListing->Add(copy);
            else delete copy;
        }
        if (!iFilter.isEmpty()) pParentRow->ApplyFilter(iFilter);
    });
    if (!SelectedRow()) RefreshAndSelectFirstElement();
    else RefreshMergeFiles(true);
    iDelegate->ShowFileListing(false);
    SetPlacardInfo();
}

bool NFileBrowser::MergeRow(NFileBrowserRow* row, CFileInfoList* listing) {
    if (!row || !listing) return false;
    // A fresh listing of the folder itself takes the place of one still being prepared.
    if (row == pParentRow.get() && fListingPending) {
        SupersedePreparedListing();
        if (fLocalShowAwaitsRows) FinishLocalShow(ELocalShow::kShown);
    }
    const bool wasListed = row->Listed();
    auto& children = row->ChildrenArray();
    bool changed = false;
    std::vector<NFileBrowserRow*> refreshed;
    std::vector<NFileBrowserRow::Ptr> gone;
    // One walk of the fresh listing into look-up tables, so a large folder
    // merges in one pass instead of one list search per row.
    const std::vector<FileInfoClass*> fresh = Snapshot(*listing);
    QHash<QString, FileInfoClass*> byName;
    QHash<std::uint64_t, FileInfoClass*> byInode;
    byName.reserve(qsizetype(fresh.size()));
    for (FileInfoClass* entry : fresh) {
        // The first of equal names or inodes is the one a list search finds.
        const QString name = DisplayNameOf(entry);
        if (!byName.contains(name)) byName.insert(name, entry);
        if (entry->fileNumber != 0 && !byInode.contains(entry->fileNumber)) byInode.insert(entry->fileNumber, entry);
    }
    QSet<FileInfoClass*> matched;
    for (const auto& child : children) {
        FileInfoClass* match = byName.value(child->iName, nullptr);
        if (match && matched.contains(match)) match = nullptr;
        if (match) {
            if (child->iItemID) {
                if (!changed) changed = child->iItemID->size != match->size ||
                                        !SameTime(child->iItemID->modTime, match->modTime);
                child->iItemID->size = match->size;
                child->iItemID->modTime = match->modTime;
                child->iItemID->permissions = match->permissions;
            }
            child->SetSizeDatePermFromFileInfo(match);
            matched.insert(match);
            refreshed.push_back(child.get());
            continue;
        }
        FileInfoClass* renamed = nullptr;
        if (iType == kPaneLocal && child->iItemID && child->iItemID->fileNumber != 0)
            renamed = byInode.value(child->iItemID->fileNumber, nullptr);
        if (renamed && !matched.contains(renamed)) {
            // Same inode, new name: the row stays and takes the new name.
            child->iItemID->size = renamed->size;
            child->iItemID->modTime = renamed->modTime;
            child->iItemID->permissions = renamed->permissions;
            child->iItemID->SetInfo(renamed->spec.get());
            child->iItemID->name = renamed->name;
            child->iItemID->displayName = renamed->displayName;
            child->SetSizeDatePermFromFileInfo(renamed);
            child->iName = DisplayNameOf(renamed);
            matched.insert(renamed);
            refreshed.push_back(child.get());
            changed = true;
            continue;
        }
        gone.push_back(child);
        changed = true;
    }
    std::vector<FileInfoClass*> added;
    for (FileInfoClass* entry : fresh)
        if (!matched.contains(entry) && !IsUpName(DisplayNameOf(entry))) added.push_back(entry);
    if (!added.empty()) changed = true;

    const QModelIndex parentIndex = IndexOfRow(row);
    const bool signalled = (row == pParentRow.get() || parentIndex.isValid()) && iFilter.isEmpty();
    auto removeGone = [&] {
        for (const auto& child : gone) {
            if (child->iItemID) row->Listing().RemoveItem(child->iItemID);
            child->iItemID = nullptr;
            child->fInTree = false;
            std::erase(children, child);
        }
    };
    auto addNew = [&] {
        for (FileInfoClass* entry : added) {
            auto* copy = new FileInfoClass(*entry);
            auto made = AddRow(copy, children);
            if (!made) {
                delete copy;
                continue;
            }
            made->pParent = row;
            row->Listing().Add(copy);
        }
    };
    if (signalled && wasListed) {
        for (const auto& child : gone) {
            auto it = std::find(children.begin(), children.end(), child);
            const int at = int(it - children.begin());
            beginRemoveRows(parentIndex, at, at);
            if (child->iItemID) row->Listing().RemoveItem(child->iItemID);
            child->iItemID = nullptr;
            child->fInTree = false;
            children.erase(it);
            endRemoveRows();
        }
        Renumber(row);
        if (!added.empty()) {
            const int first = int(children.size());
            beginInsertRows(parentIndex, first, first + int(added.size()) - 1);
            addNew();
            Renumber(row);
            endInsertRows();
        }
        for (NFileBrowserRow* child : refreshed) {
            const QModelIndex left = IndexOfRow(child, 0);
            if (left.isValid()) emit dataChanged(left, IndexOfRow(child, kColumnCount - 1));
        }
    } else if (signalled) {
        // First listing of the row: its children appear at once.
        NFileBrowserRow::List fresh;
        removeGone();
        addNew();
        fresh.swap(children);
        row->iChildren.reset();
        InsertChildren(row, std::move(fresh));
    } else {
        ResetRows([&] {
            removeGone();
            addNew();
            // The shown rows come from the sorted ones: new rows take their place first.
            SortArray(children);
            if (!iFilter.isEmpty()) pParentRow->ApplyFilter(iFilter);
        });
    }

    if (!changed && row->iSize != QLatin1String("-")) return false;
    const QString oldSize = row->iSize;
    UpdateFolderSize(row);
    UpdateParentFoldersSize(row);
    if (!changed && row->iSize == oldSize) return false;
    SaveSelectionInternally();
    Relayout([&] { SortArray(children); });
    RestoreSelectionInternally();
    SetPlacardInfo();
    return true;
}

void NFileBrowser::InsertChildren(NFileBrowserRow* row, NFileBrowserRow::List fresh) {
    for (const auto& child : fresh) child->pParent = row;
    const QModelIndex parentIndex = IndexOfRow(row);
    const bool signalled = (row == pParentRow.get() || parentIndex.isValid()) && iFilter.isEmpty();
    NoteRowListed();
    if (!signalled || fresh.empty()) {
        row->iChildren = std::move(fresh);
        Renumber(row);
        return;
    }
    beginInsertRows(parentIndex, 0, int(fresh.size()) - 1);
    row->iChildren = std::move(fresh);
    Renumber(row);
    endInsertRows();
}

bool NFileBrowser::UpdateFolderSize(NFileBrowserRow* row) {
    if (!row || !row->iChildren) return false;
    std::uint64_t total = 0;
    for (const auto& child : *row->iChildren) {
        // One unknown size anywhere below leaves the total unknown.
        if (!child->iItemID || child->iSize == QLatin1String("-")) return false;
        total += child->iItemID->size;
    }
    if (row->iItemID) row->iItemID->size = total;
    row->iSize = ConvertSize(total);
    const QModelIndex index = IndexOfRow(row, kColumnSize - 1);
    if (index.isValid()) emit dataChanged(index, index);
    return true;
}

void NFileBrowser::UpdateParentFoldersSize(NFileBrowserRow* row) {
    for (NFileBrowserRow* up = row ? row->pParent : nullptr; up && up != pParentRow.get(); up = up->pParent)
        if (!UpdateFolderSize(up)) break;
}

void NFileBrowser::UpdateNames() {
    for (const auto& row : Nodes()) {
        if (!row->iItemID) continue;
        const QString name = DisplayNameOf(row->iItemID);
        if (name == row->iName) continue;
        row->iName = name;
        const QModelIndex index = IndexOfRow(row.get());
        if (index.isValid()) emit dataChanged(index, index);
    }
}

NFileBrowserRow* NFileBrowser::RowForPath(const QString& path) const {
    if (path == iCurrentPathString) return pParentRow.get();
    const QString base = iCurrentPathString.endsWith(u'/') ? iCurrentPathString : iCurrentPathString + u'/';
    if (!path.startsWith(base)) return nullptr;
    QString rest = path.mid(base.size());
    while (rest.endsWith(u'/')) rest.chop(1);
    // Names here are the file names themselves, so the rest of the path is
    // the relative path of the row.
    return GetRowNamed(rest);
}

// ---------------------------------------------------------------- local disk

void NFileBrowser::ListLocalChildren(NFileBrowserRow* row) {
    if (!row || row->Listed()) return;
    if (!row->iItemID || !row->iItemID->spec) {
        // No usable reference: no children, and the empty list stays.
        row->iChildren.emplace();
        NoteRowListed();
        return;
    }
    TakeChildListing(row, ListChildFolder(row, row->Listing()));
}

void NFileBrowser::TakeChildListing(NFileBrowserRow* row, const SListingResult& result) {
    NFileBrowserRow::List fresh;
    if (result.ok) {
        for (FileInfoClass* entry : Snapshot(row->Listing())) AddRow(entry, fresh);
        for (const auto& child : fresh) child->pParent = row;
    } else {
        // The row stays open and empty, so it is not read again at every
        // paint; the user is told why it shows nothing.
        iDelegate->ShowListingFailure(this, FailureText(*row->iItemID->spec, result.message));
    }
    SortArray(fresh);
    InsertChildren(row, std::move(fresh));
    // A folder that could not be read has no size to tell.
    if (result.ok) {
        UpdateFolderSize(row);
        UpdateParentFoldersSize(row);
    }
    SyncWatches();
}

void NFileBrowser::fetchMore(const QModelIndex& parent) {
    NFileBrowserRow* row = RowOf(parent);
    if (!row || iType != kPaneLocal || row->Listed() || !row->iItemID || !row->iItemID->spec) {
        NBrowser::fetchMore(parent);
        return;
    }
    // The view unfolds the row: its folder is read on a worker, once.
    if (fChildReads.contains(row)) return;
    fChildReads.insert(row);
    const QString relative = row->RelativePath();
    const std::string folder = row->iItemID->spec->path;
    const int generation = fChildReadGeneration;
    fFolderReads->Read(folder, ListingOptions(fPrefs), [this, row, relative, folder, generation](const SLocalFolderRead& read) {
        if (generation != fChildReadGeneration || !fChildReads.remove(row)) return;
        // The row must still be the one asked for: found again by its path, not yet listed.
        if (GetRowNamed(relative) != row || row->Listed() || !row->iItemID || !row->iItemID->spec ||
            row->iItemID->spec->path != folder)
            return;
        row->Listing() = *read.listing;
        TakeChildListing(row, read.result);
    });
}

SListingResult NFileBrowser::ListChildFolder(NFileBrowserRow* row, CFileInfoList& out) const {
    return GetListing(out, row->iItemID->spec->path, ListingOptions(fPrefs));
}

void NFileBrowser::TakeVolumeList(const SLocalFolderRead& read) {
    CanGoUp(false);
    iCurrentDirSpec = plat::FSSpec{0, {}};
    fFolderReadOnly = false;
    fReadOnlyVolumes = read.readOnlyVolumes;
    iDelegate->SetTabTitle(this, fStrings->Localized("MyMac"));
}

QString NFileBrowser::FailureText(const plat::FSSpec& folder, const QString& reason) const {
    QString text = fStrings->Localized("MsgCantReadFolder");
    const QString path = QFile::decodeName(folder.path.c_str());
    qsizetype at = text.indexOf(QLatin1String("%@"));
    if (at >= 0) text.replace(at, 2, path);
    at = text.indexOf(QLatin1String("%@"), at < 0 ? 0 : at + path.size());
    if (at >= 0) text.replace(at, 2, reason);
    return text;
}

bool NFileBrowser::DropTargetReadOnly(const std::string& path) const {
    if (ShowsVolumeList()) return std::find(fReadOnlyVolumes.begin(), fReadOnlyVolumes.end(), path) != fReadOnlyVolumes.end();
    return fFolderReadOnly;
}

std::string NFileBrowser::ReadPathOf(const plat::FSSpec& folder) {
    return folder.volume == 0 ? std::string(kVolumeListPath) : folder.path;
}

bool NFileBrowser::TakeLocalFolder(const plat::FSSpec& folder, const SLocalFolderRead& read) {
    if (folder.volume == 0) {
        TakeVolumeList(read);
        return true;
    }
    if (!read.result.ok) {
        // Never an empty folder in place of one that cannot be read.
        iDelegate->ShowListingFailure(this, FailureText(folder, read.result.message));
        return false;
    }
    CanGoUp(folder.path != "/");
    // The folder is the pane's before its title goes out: the tab names it by it.
    iCurrentDirSpec = folder;
    iCurrentDirTime = plat::UnixToUTCDateTime(read.modSeconds);
    fDirTimeRecorded = true;
    fFolderReadOnly = read.readOnly;
    fReadOnlyVolumes.clear();
    iDelegate->SetTabTitle(this, QFile::decodeName(folder.path.c_str()));
    return true;
}

void NFileBrowser::ShowFilledFolder(const SLocalFolderRead& read, const QString& select) {
    fShowsArchive = false;
    // The volume list goes by the name the disks' root has everywhere else.
    SetCurrentPathString(ShowsVolumeList() ? fStrings->Localized("MsgDisksView")
                                           : QFile::decodeName(iCurrentDirSpec.path.c_str()));
    // The read is this pane's alone: its listing is taken, not copied. The rows it
    // replaces go before their entries do, a large folder's on the worker.
    ReplaceListing(std::move(*read.listing), select);
    SyncWatches();
    SetLocalComboSpec(iCurrentDirSpec, read.levels);
}

bool NFileBrowser::ShowLocalFolder(const plat::FSSpec& folder, const QString& select) {
    SupersedeLocalShow();
    const SLocalFolderRead read = ReadLocalFolder(ReadPathOf(folder), ListingOptions(fPrefs));
    if (!TakeLocalFolder(folder, read)) return false;
    ShowFilledFolder(read, select);
    return true;
}

void NFileBrowser::ShowLocalFolderAsync(const plat::FSSpec& folder, const QString& select, LocalShown done) {
    SupersedeLocalShow();
    const int generation = ++fLocalShowGeneration;
    fLocalShowPending = true;
    fLocalShowDone = std::move(done);
    fFolderReads->Read(ReadPathOf(folder), ListingOptions(fPrefs), [this, folder, select, generation](const SLocalFolderRead& read) {
        // A newer request, another kind of listing or a server took the pane meanwhile.
        if (generation != fLocalShowGeneration) return;
        if (iType != kPaneLocal) {
            SupersedeLocalShow();
            return;
        }
        if (!TakeLocalFolder(folder, read)) {
            FinishLocalShow(ELocalShow::kFailed);
            return;
        }
        // What the window asks of the pane while the folder takes its place sees it listed.
        fLocalShowPending = false;
        ShowFilledFolder(read, select);
        if (generation != fLocalShowGeneration) return;
        // A large folder's rows are still being made: it is shown once they come.
        if (fListingPending) {
            fLocalShowPending = true;
            fLocalShowAwaitsRows = true;
        } else {
            FinishLocalShow(ELocalShow::kShown);
        }
    });
}

void NFileBrowser::FinishLocalShow(ELocalShow how) {
    fLocalShowAwaitsRows = false;
    fLocalShowPending = false;
    LocalShown finished = std::move(fLocalShowDone);
    fLocalShowDone = nullptr;
    if (finished) finished(how);
}

void NFileBrowser::SupersedeLocalShow() {
    ++fLocalShowGeneration;
    fLocalShowPending = false;
    fLocalShowAwaitsRows = false;
    LocalShown superseded = std::move(fLocalShowDone);
    fLocalShowDone = nullptr;
    if (superseded) superseded(ELocalShow::kSuperseded);
}

void NFileBrowser::ShowArchiveListing(std::shared_ptr<const CFileInfoList> listing, const std::string& archivePath,
                                      const std::string& level, const QString& select, int type) {
    SupersedeLocalShow();
    fShowsArchive = true;
    fArchiveType = type;
    const QString title = QFile::decodeName(archivePath.c_str()) + QLatin1Char('/') + QFile::decodeName(level.c_str());
    SetCurrentPathString(title);
    ReplaceListing(std::move(listing), select);
    // The tab goes by the last name of the path: the level, or the archive at its top.
    iDelegate->SetTabTitle(this, title.endsWith(QLatin1Char('/')) ? title.chopped(1) : title);
    // The archive's top carries the archive file, whose icon it shows.
    const plat::FSSpec archive{1, archivePath};
    iPathSelector.FillZipFolder(archivePath, level, &archive);
    emit pathSelectorChanged();
}

void NFileBrowser::SetEditing(bool editing) {
    fEditing = editing;
    if (!editing && iNeedRefresh2) {
        iNeedRefresh2 = false;
        FolderChanged(iCurrentPathString);
    }
}

NFileBrowserRow* NFileBrowser::ChangedRow(const QString& path, std::string* folder) {
    // A change of a local folder means nothing to a pane that shows a server.
    if (iType != kPaneLocal) return nullptr;
    // The rows are an archive's: the folder's own entries do not belong among them.
    if (fShowsArchive) return nullptr;
    if (fEditing || iNeedRefresh2) {
        iNeedRefresh2 = true;
        return nullptr;
    }
    NFileBrowserRow* row = ShowsVolumeList() ? GetRowNamed(path) : RowForPath(path);
    if (!row || !row->Listed()) return nullptr;
    if (row == pParentRow.get()) {
        if (ShowsVolumeList()) return nullptr;
        *folder = iCurrentDirSpec.path;
    } else if (row->iItemID && row->iItemID->spec) {
        *folder = row->iItemID->spec->path;
    } else {
        return nullptr;
    }
    return row;
}

void NFileBrowser::FolderChanged(const QString& path, FolderMerged merged) {
    std::string folder;
    if (!ChangedRow(path, &folder)) {
        if (merged) merged();
        return;
    }
    if (merged) fFolderMerged[path].push_back(std::move(merged));
    // Only the latest read of a folder is merged: an older one may end last.
    const int generation = ++fFolderReadGeneration[path];
    fFolderReads->Read(folder, ListingOptions(fPrefs), [this, path, folder, generation](const SLocalFolderRead& read) {
        if (fFolderReadGeneration.value(path) != generation) return;
        fFolderReadGeneration.remove(path);
        const std::vector<FolderMerged> done = fFolderMerged.take(path);
        if (!read.result.ok) {
            CheckParents(folder, read);
            return;
        }
        // The pane may have moved on while the folder was read.
        std::string now;
        NFileBrowserRow* row = ChangedRow(path, &now);
        if (!row || now != folder) return;
        // The folder itself merges as a server's F5 does: a large one on the worker.
        if (row == pParentRow.get()) {
            MergeListing(read.listing, done);
            return;
        }
        CFileInfoList fresh(*read.listing);
        MergeRow(row, &fresh);
        for (const FolderMerged& each : done) each();
    });
}

}  // namespace browser
