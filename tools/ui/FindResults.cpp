/*
 * Lists search hits as rows of a file pane that it owns, shown by an outline placed in the parent
 * widget. Hits come in through Add, which gives the pane copies of entries the window keeps, or
 * through Adopt, which hands over the entries themselves. For copies, fKept leads from the pane's
 * entry to the window's, and HitOf uses it whenever a row is opened, selected or written out. Only
 * addresses are stored there, so kept hits must outlive their rows.
 */
#include "tools/ui/FindResults.h"

#include <QMimeData>

#include "browser/NFileBrowser.h"
#include "browser/NFileBrowserRow.h"
#include "browser/ui/NBrowserOutline.h"
#include "browser/ui/PaneGestures.h"
#include "core/XFileInfo.h"
#include "seams/UStringQt.h"

namespace {

// The results keep no transcript.
const browser::STranscriptSetup kNoTranscripts{};
// The name column shows whole paths: wider than a pane's.
constexpr double kPathColumnWidth = 360;

}  // namespace

FindResults::FindResults(bool local, seams::Scheduler& scheduler, seams::SettingsStore& settings,
                         const seams::Strings& strings, Hooks hooks, QWidget* parent)
    : QObject(parent), fHooks(std::move(hooks)) {
    // fOwner is declared before fPane, so it is constructed before the pane and destroyed after
    // it.
    fPane = std::make_unique<browser::NFileBrowser>(
        browser::NFileBrowser::Services{fOwner, scheduler, strings, settings, kNoTranscripts});
    fPane->SetType(local ? browser::kPaneLocalFind : browser::kPaneRemoteFind);
    // Results are not renamed here.
    fPane->SetupBrowser(false);
    fPane->SetNewColumnsView();
    // The hits come sorted by name, and the header says so: a first click on it turns the order.
    fPane->SortByColumnId(browser::kColumnName, false);
    for (browser::SColumn& column : fPane->Layout().shown)
        if (column.id == browser::kColumnName) column.width = kPathColumnWidth;
    fOutline = new browser::NBrowserOutline(fPane.get(), parent);
    fOutline->setObjectName(QStringLiteral("iTBrowser"));
    fOutline->setRootIsDecorated(false);
    fOutline->SetDrops(this);
    new browser::PaneGestures(fOutline, {[this](browser::NFileBrowserRow* row) {
                                  // What is opened is the window's hit found by HitOf, not the
                                  // row's copy.
                                  if (fHooks.open && row) fHooks.open(HitOf(row));
                              },
                                         {}, {}, {}});
    connect(fPane->selectionModel(), &QItemSelectionModel::selectionChanged, this, &FindResults::selectionChanged);
}

FindResults::~FindResults() {
    // The outline shares the pane's rows and selection: it goes first.
    delete fOutline;
}

std::size_t FindResults::Add(const std::vector<SAdded>& hits) {
    std::vector<FileInfoClass*> entries;
    entries.reserve(hits.size());
    for (const SAdded& added : hits) {
        // The kept hit is const and must not be null; the copy can be given a display name of its
        // own.
        auto* entry = new FileInfoClass(*added.kept);
        // The shown path is UTF-16 already: its units are taken as they are, not through UTF-8.
        entry->displayName =
            plat::UString(std::u16string_view(reinterpret_cast<const char16_t*>(added.shown.utf16()),
                                              std::size_t(added.shown.size())));
        entries.push_back(entry);
    }
    fKept.reserve(fKept.size() + qsizetype(hits.size()));
    // The loop relies on rows[i] belonging to hits[i], with null where no row was made. If rows[2]
    // of five is null, four hits are recorded and 4 is returned.
    const std::vector<browser::NFileBrowserRow*> rows = fPane->AppendEntries(entries, true);
    std::size_t made = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i]) continue;  // the pane freed that entry
        // Keyed by the entry the row holds, since that is all HitOf has to start from.
        fKept.insert(rows[i]->iItemID, hits[i].kept);
        ++made;
    }
    return made;
}

std::size_t FindResults::Adopt(std::vector<std::unique_ptr<FileInfoClass>> hits) {
    std::vector<FileInfoClass*> entries;
    entries.reserve(hits.size());
    // Room was reserved above, so push_back does not allocate and a released entry cannot be lost
    // on the way. No fKept record is made: HitOf falls back to the row's own entry.
    for (std::unique_ptr<FileInfoClass>& hit : hits) entries.push_back(hit.release());
    std::size_t made = 0;
    for (const browser::NFileBrowserRow* row : fPane->AppendEntries(entries, true)) made += row != nullptr;
    return made;
}

const CFileInfoList& FindResults::Listed() const { return fPane->Listing(); }

void FindResults::Clear() {
    // The rows go before the map: with fKept emptied first, HitOf would give the pane's copies for
    // rows still standing.
    fPane->ReplaceListing(CFileInfoList(), QString());
    fKept.clear();
}

void FindResults::Resort() { fPane->ReSortWithoutStoringSel(); }

void FindResults::ApplyPreferences(const browser::SBrowserPrefs& prefs) { fPane->ApplyPreferences(prefs); }

FindResults::SHit FindResults::HitOf(const browser::NFileBrowserRow* row) const {
    // A missing row, or one without an entry, gives an SHit whose `hit` is null; callers test that
    // field.
    if (!row || !row->iItemID) return {};
    // The second argument is the fallback for an entry without a record, as after Adopt.
    return {fKept.value(row->iItemID, row->iItemID), row->iName, row->Date()};
}

FindResults::Hits FindResults::HitsOf(const std::vector<browser::NFileBrowserRow*>& rows) const {
    Hits hits;
    // The order of `rows` is kept, and rows without a hit are left out.
    for (const browser::NFileBrowserRow* row : rows)
        if (SHit hit = HitOf(row); hit.hit) hits.push_back(std::move(hit));
    return hits;
}

FindResults::Hits FindResults::Selected() const { return HitsOf(fPane->SelectedRows()); }

QStringList FindResults::Shown() const {
    QStringList shown;
    for (const browser::NFileBrowserRow* row : fPane->VisibleRows()) shown << row->iName;
    return shown;
}

FindResults::SHit FindResults::At(int row) const {
    const std::vector<browser::NFileBrowserRow*> rows = fPane->VisibleRows();
    // The bounds are checked before the cast to an unsigned index, so -1 gives an empty hit.
    return row >= 0 && row < int(rows.size()) ? HitOf(rows[std::size_t(row)]) : SHit{};
}

std::unique_ptr<QMimeData> FindResults::WriteRows(browser::NFileBrowser&,
                                                  const std::vector<browser::NFileBrowserRow*>& rows,
                                                  browser::EPasteboardUse use) {
    // A cut would move a found item out from under its row.
    if (use == browser::EPasteboardUse::kCut || !fHooks.write) return nullptr;
    const Hits hits = HitsOf(rows);
    // The hook is not called for an empty selection. Its flag is true for a drag and false for
    // other uses, such as a copy.
    return hits.empty() ? nullptr : fHooks.write(hits, use == browser::EPasteboardUse::kDrag);
}
