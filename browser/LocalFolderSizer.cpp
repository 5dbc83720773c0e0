/*
 * Sizes queued folders one at a time with a single counter and writes each outcome into the pane's
 * row. The folder being counted stays at the front until RemoveFirstWaiting moves it to fRemoved,
 * which the two calls that show a removed folder's size then use up.
 */
#include "browser/LocalFolderSizer.h"

#include "browser/BrowserFormat.h"
#include "browser/NFileBrowser.h"
#include "transfer/local/LocalCounter.h"

namespace browser {

namespace {

constexpr const char* kNoSize = "-";
constexpr int kSizeColumn = 2;

}  // namespace

LocalFolderSizer::LocalFolderSizer(NFileBrowser& pane) : fPane(pane), fCounter(std::make_shared<CLocalCounter>()) {}

LocalFolderSizer::~LocalFolderSizer() = default;

void LocalFolderSizer::Add(const plat::FSSpec& folder, const QString& shownName) {
    fWaiting.push_back({folder, shownName});
}

bool LocalFolderSizer::Start() {
    if (fWaiting.empty() || fRunning) return false;
    CalculateSize(fWaiting.front().folder);
    return fRunning;
}

// True once per count: taking the end clears fRunning, so the next poll does not see the same
// result again.
bool LocalFolderSizer::TakeFinished() {
    if (!fRunning || !fCounter->IsFinished()) return false;
    fRunning = false;
    return true;
}

std::uint64_t LocalFolderSizer::Result() const {
    const std::uint64_t size = fCounter->Size();
    return size == CLocalCounter::kSizeUnknown ? kNoResult : size;
}

void LocalFolderSizer::CalculateSize(const plat::FSSpec& folder) {
    fRunning = fCounter->CalculateSize(folder, kSizeDataLogical);
    // This empties the list, and Start passes a reference into that list, so the folder must not
    // be used after this call.
    if (!fRunning) ShowUnknownSizeOfWaiting();
}

std::optional<plat::FSSpec> LocalFolderSizer::FirstWaiting() const {
    if (fWaiting.empty()) return std::nullopt;
    return fWaiting.front().folder;
}

void LocalFolderSizer::RemoveFirstWaiting() {
    if (fWaiting.empty()) return;
    fRemoved = fWaiting.front();
    fWaiting.pop_front();
}

void LocalFolderSizer::ShowSizeOfRemoved(std::uint64_t size) {
    if (!fRemoved) return;
    // As a count's result text: bytes, files, folders and a complete count's flag.
    const QString result = QStringLiteral("%1 %2 %3 D").arg(size).arg(fCounter->Files()).arg(fCounter->Folders());
    fPane.ChangeSizeItem(fRemoved->shownName, result, true);
    fRemoved.reset();
}

void LocalFolderSizer::ShowUnknownSizeOfRemoved() {
    if (!fRemoved) return;
    fPane.ChangeSizeItem(fRemoved->shownName, QString::fromLatin1(kNoSize));
    fRemoved.reset();
}

void LocalFolderSizer::ShowUnknownSizeOfWaiting() {
    for (const Waiting& waiting : fWaiting) fPane.ChangeSizeItem(waiting.shownName, QString::fromLatin1(kNoSize));
    fWaiting.clear();
}

void LocalFolderSizer::ReSortIfSortedBySize() { fPane.ReSortIfSortedBy(kSizeColumn); }

}  // namespace browser
