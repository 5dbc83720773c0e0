/*
 * Turns the plain facts of a drop into an operation and a target, without touching a widget or the
 * disk's contents. ValidateDrop first refuses panes that cannot take a drop now, then settles
 * whether the row or the list is the target, has KindOfDrop name the pair of source and pane, and
 * passes the harder pairs to OntoLocal and RemoteOntoRemote. No state is kept between calls, so
 * the answer depends on the facts alone.
 */
#include "browser/DropRules.h"

#include <QFileInfo>

#include "browser/BrowserTypes.h"
#include "core/ProtocolFacts.h"

namespace browser {

namespace {

constexpr int kArchiveTar = 1;
constexpr int kArchiveZip = 4;

const SProtocolFacts& Facts(int protocol) { return ProtocolFacts(static_cast<std::int16_t>(protocol)); }

// Makes two spellings of a folder comparable: "/a/b/" and "/a/b" both give "/a/b", while "/" stays
// as it is. Symbolic links are not resolved.
QString Clean(const QString& path) {
    QString clean = QFileInfo(path).absoluteFilePath();
    while (clean.size() > 1 && clean.endsWith(u'/')) clean.chop(1);
    return clean;
}

// The added slash keeps "/a/bc" from counting as inside "/a/b". The root already ends in one, and
// "//" would match no ordinary path.
bool Inside(const QString& path, const QString& folder) {
    return path == folder || path.startsWith(folder == QLatin1String("/") ? folder : folder + u'/');
}

int OntoLocal(const SDropFacts& f, EDropKind kind, bool ontoRow) {
    if (f.showsArchive) {
        if (kind != EDropKind::kFilesOntoLocal) return kDropNone;
        return f.archiveType == kArchiveTar || f.archiveType == kArchiveZip ? kDropCopy : kDropNone;
    }
    QString target;
    if (ontoRow) {
        if (f.rowFolderPath.isEmpty()) return kDropNone;
        target = f.rowFolderPath;
    } else {
        if (f.showsVolumeList || f.currentFolder.isEmpty()) return kDropNone;
        target = f.currentFolder;
    }
    if (f.targetReadOnly) return kDropNone;
    if (kind == EDropKind::kFilesOntoLocal && !f.paths.isEmpty()) {
        const QString folder = Clean(target);
        // Back into the folder they came from: nothing would change.
        if (Clean(QFileInfo(f.paths.first()).absolutePath()) == folder) return kDropNone;
        // A folder never goes into itself or below itself.
        for (const QString& path : f.paths)
            if (Inside(folder, Clean(path))) return kDropNone;
    }
    return f.moveKey ? kDropMove : kDropCopy;
}

int RemoteOntoRemote(const SDropFacts& f, bool ontoRow) {
    if (f.sourceType != kPaneRemote || f.promisedRows.empty()) return kDropNone;
    const SProtocolFacts& facts = Facts(f.protocol);
    if (f.sameAsThisPane && !facts.takesOwnDrops) return kDropNone;
    // Within one folder a drop has a meaning only onto a row, and the loop below refuses the whole
    // drop if a single promised row fails.
    if (f.sourceIsThisPane || f.sameAsThisPane) {
        // Onto the folder the rows are in already: nothing to move.
        if (!ontoRow) return kDropNone;
        for (const SPromisedRow& row : f.promisedRows) {
            if (row.name == f.rowName) return kDropNone;
            // Kept keys are copied, and a folder of them is only their prefix: files alone go.
            if (facts.keepsKeys && (row.attributes & (kEntryFolder | kEntryServer))) return kDropNone;
        }
        return facts.keepsKeys ? kDropCopy : kDropMove;
    }
    if (!f.sourcePairs || !f.pairs) return kDropNone;
    return kDropCopy;
}

}  // namespace

// The order of the tests is the precedence: file names win over promised rows, and those over an
// address book entry. A promise without a known source pane falls through to the last two.
EDropKind KindOfDrop(const SDropFacts& f) {
    const bool local = f.paneType == kPaneLocal;
    if (f.fileNames) return local ? EDropKind::kFilesOntoLocal : EDropKind::kFilesOntoRemote;
    if (f.promised && f.sourceType == kPaneLocal)
        return local ? EDropKind::kLocalPromiseOntoLocal : EDropKind::kLocalPromiseOntoRemote;
    if (f.promised && f.sourceType == kPaneRemote)
        return local ? EDropKind::kRemotePromiseOntoLocal : EDropKind::kRemotePromiseOntoRemote;
    if (f.addressBook) return EDropKind::kAddressBook;
    return EDropKind::kOther;
}

SDropDecision ValidateDrop(const SDropFacts& f) {
    SDropDecision decision;
    if (f.paneType != kPaneRemote && f.paneType != kPaneLocal) return decision;
    if (f.locked || (f.paneType == kPaneLocal && f.localJob)) return decision;
    if (f.onRow && !f.rowHasEntry) return decision;
    // Onto a file, the drop goes to the list: only folders and volumes take drops themselves.
    const bool ontoRow = f.onRow && (f.rowAttributes & (kEntryFolder | kEntryVolume));
    // Set before the operation is known, so it can be true in a refused drop; the operation has to
    // be read first.
    decision.ontoRow = ontoRow;
    const EDropKind kind = KindOfDrop(f);
    switch (kind) {
        case EDropKind::kFilesOntoLocal:
        case EDropKind::kLocalPromiseOntoLocal:
        case EDropKind::kRemotePromiseOntoLocal:
            decision.operation = OntoLocal(f, kind, ontoRow);
            break;
        case EDropKind::kFilesOntoRemote:
            // Files have no bucket to go into in a list of buckets.
            decision.operation = Facts(f.protocol).bucketsAtTop && f.bucketsView ? kDropNone : kDropCopy;
            break;
        case EDropKind::kRemotePromiseOntoRemote:
            decision.operation = RemoteOntoRemote(f, ontoRow);
            break;
        case EDropKind::kLocalPromiseOntoRemote:
            decision.operation = kDropNone;
            break;
        case EDropKind::kAddressBook:
        case EDropKind::kOther:
            decision.operation = kDropCopy;
            break;
    }
    return decision;
}

}  // namespace browser
