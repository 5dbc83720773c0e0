#include "window/PaneDrops.h"
#include "window/PaneLocation.h"

#include <QFile>
#include <QMimeData>
#include <QUrl>

#include "browser/BrowserTypes.h"
#include "browser/NFileBrowserRow.h"
#include "core/ProtocolFacts.h"
#include "core/ServerInfo.h"
#include "core/XFileInfo.h"
#include "engine/Commands.h"
#include "window/DragOutCopies.h"
#include "window/MainWndFtp.h"
#include "window/PaneTransfers.h"
#include "window/PlaceItems.h"
#include "window/RemoveList.h"

using browser::NFileBrowser;
using browser::NFileBrowserRow;
using browser::SDropDecision;
using browser::SDropFacts;

namespace window {

namespace {

// The local files a pasteboard names; empty when it names anything else too.
QStringList LocalPaths(const QMimeData& data) {
    QStringList paths;
    if (!data.hasUrls()) return paths;
    for (const QUrl& url : data.urls()) {
        if (!url.isLocalFile()) return {};
        paths << url.toLocalFile();
    }
    return paths;
}

QString LocalPathOf(const NFileBrowserRow* row) {
    return row && row->iItemID && row->iItemID->spec ? QFile::decodeName(row->iItemID->spec->path.c_str()) : QString();
}

bool SameServerAndFolder(NFileBrowser& source, NFileBrowser& pane) {
    if (!LocationOf(source).onServer || !LocationOf(pane).onServer) return false;
    const CServerInfo& a = source.ConnectInfo();
    const CServerInfo& b = pane.ConnectInfo();
    // A text the source lacks counts as the same.
    const bool addr = a.addr.IsEmpty() || a.addr == b.addr;
    const bool user = a.user.IsEmpty() || a.user == b.user;
    return addr && user && source.RemotePath() == pane.RemotePath();
}

// The address of a remote pane's item for other programs: scheme, user, host,
// port and path, never the password.
QUrl RemoteUrl(NFileBrowser& pane, const NFileBrowserRow& row) {
    const CServerInfo& record = pane.ConnectInfo();
    const QString address = QString::fromUtf8(record.addr.c_str());
    const SProtocolFacts& facts = ProtocolFacts(record.protocol);
    const QString scheme = QString::fromLatin1(facts.urlScheme);
    QUrl url;
    if (facts.client == EProtocolClient::kWebDav) {
        // The record holds a web address: its scheme says whether the secure form is meant.
        const QUrl web(address.contains(QLatin1String("://")) ? address : QLatin1String("http://") + address);
        url.setScheme(web.scheme() == QLatin1String("https") ? scheme + u's' : scheme);
        url.setHost(web.host());
        url.setPort(web.port());
    } else {
        const QUrl server(scheme + QLatin1String("://") + address);
        url.setScheme(scheme);
        url.setHost(server.host());
        url.setPort(server.port());
    }
    url.setUserName(QString::fromUtf8(record.user.c_str()));
    QString path = pane.RemotePath();
    if (!path.endsWith(u'/')) path += u'/';
    path += row.RelativePath();
    if (row.iItemID && (row.iItemID->attributes & browser::kEntryFolder)) path += u'/';
    if (!path.startsWith(u'/')) path.prepend(u'/');
    url.setPath(path, QUrl::DecodedMode);
    return url;
}

}  // namespace

PaneDrops::SPromise& PaneDrops::Dragged() {
    static SPromise promise;
    return promise;
}

PaneDrops::SPromise& PaneDrops::Copied() {
    static SPromise promise;
    return promise;
}

std::unique_ptr<QMimeData> PaneDrops::WriteRows(NFileBrowser& pane, const std::vector<NFileBrowserRow*>& rows,
                                                browser::EPasteboardUse use) {
    browser::SPasteboardRows facts;
    facts.paneType = pane.Type();
    facts.protocol = pane.ConnectInfo().protocol;
    facts.locked = pane.Locked();
    // The pasteboard's member form: names the place's own copy finds again.
    facts.showsArchive = LocationOf(pane).dragsOutCopies;
    QStringList promised;
    const bool onServer = LocationOf(pane).onServer;
    for (const NFileBrowserRow* row : rows) {
        if (!row || row->IsUpRow()) continue;
        if (const QString path = LocalPathOf(row); !path.isEmpty()) facts.localPaths << path;
        if (row->iItemID) promised << row->RelativePath();
        if (row->iItemID && use != browser::EPasteboardUse::kDrag && onServer)
            facts.remoteUrls << RemoteUrl(pane, *row);
        if (row->iItemID && facts.showsArchive && fItems)
            facts.archiveMembers << row->iName + ((row->iItemID->attributes & browser::kEntryFolder) ? "/" : "");
    }
    const bool remote = facts.paneType == browser::kPaneRemote || facts.paneType == browser::kPaneRemoteFind;
    facts.remoteRows = remote ? int(promised.size()) : 0;
    if (remote) facts.localPaths.clear();
    auto data = browser::WriteRows(facts, use);
    if (!data) return data;
    SPromise promise{remote || facts.showsArchive ? QPointer<NFileBrowser>(&pane) : nullptr, promised,
                     facts.showsArchive ? pane.CurrentPathString() : pane.RemotePath(), facts.showsArchive};
    // A cut or copy lasts until the next one; a drag until it ends.
    if (use == browser::EPasteboardUse::kDrag) Dragged() = promise;
    else Copied() = promise;
    if (remote && use == browser::EPasteboardUse::kDrag && fDragOut && fDownload) {
        // The rows are looked up by path in the folder they were dragged from.
        QPointer<NFileBrowser> source(&pane);
        const QString folder = pane.RemotePath();
        QStringList names;
        for (const QString& path : promised) names << path.section(QLatin1Char('/'), -1);
        auto start = [this, source, promised, folder](const QString& into) {
            return source && source->RemotePath() == folder && fDownload(promised, into, source);
        };
        return fDragOut->Offer(std::move(data), pane, std::move(start), names);
    }
    if (facts.showsArchive && use == browser::EPasteboardUse::kDrag && fDragOut && fItems)
        return OfferMembers(std::move(data), pane, promise);
    return data;
}

std::unique_ptr<QMimeData> PaneDrops::OfferMembers(std::unique_ptr<QMimeData> data, NFileBrowser& pane,
                                                   const SPromise& promise) {
    QStringList names;
    for (const QString& path : promise.paths) names << path.section(QLatin1Char('/'), -1);
    QPointer<MainWndFtp> layer(&fLayer);
    // The rows are found again in the level they were dragged from and
    // copied out by the source pane's command, with its progress, stop and errors.
    auto begin = [layer, promise](const QString& folder) {
        const std::vector<NFileBrowserRow*> rows = RowsOf(promise);
        if (!layer || rows.empty()) return false;
        const browser::SCommandParam param = CopyParamFor(*promise.source, rows, QFile::encodeName(folder).toStdString());
        return browser::WillRun(layer->Issue(cmdGetFiles, param, promise.source));
    };
    return fDragOut->OfferMade(std::move(data), pane, std::move(begin), names);
}

std::vector<NFileBrowserRow*> PaneDrops::RowsOf(const SPromise& promise) {
    std::vector<NFileBrowserRow*> rows;
    if (!promise) return rows;
    if (promise.placeCopies ? !window::LocationOf(*promise.source).dragsOutCopies ||
                                  promise.source->CurrentPathString() != promise.folder
                            : promise.source->RemotePath() != promise.folder)
        return rows;
    for (const QString& path : promise.paths)
        if (NFileBrowserRow* row = promise.source->GetRowNamed(path)) rows.push_back(row);
    return rows;
}

SDropFacts PaneDrops::Facts(NFileBrowser& pane, const QMimeData& data, const SPromise& promise, NFileBrowserRow* row,
                            bool moveKey) const {
    SDropFacts f;
    f.paths = LocalPaths(data);
    f.fileNames = !f.paths.isEmpty();
    f.promised = (data.hasFormat(QLatin1String(browser::pasteboard::kPromiseDraggingType)) ||
                  data.hasFormat(QLatin1String(browser::pasteboard::kPromiseZipType))) &&
                 promise;
    f.addressBook = data.hasFormat(QLatin1String(browser::pasteboard::kAddressBookDragInfo));
    if (f.promised) {
        NFileBrowser& from = *promise.source;
        f.sourceType = from.Type();
        f.sourceProtocol = from.ConnectInfo().protocol;
        for (const NFileBrowserRow* promised : RowsOf(promise))
            f.promisedRows.push_back({promised->iName, promised->iItemID ? promised->iItemID->attributes : 0u});
        f.sourceIsThisPane = &from == &pane;
        f.sameAsThisPane = f.sourceIsThisPane || SameServerAndFolder(from, pane);
        f.sourcePairs = PaneTransfers::PairsSiteToSite(from);
        f.pairs = PaneTransfers::PairsSiteToSite(pane);
    }
    f.paneType = pane.Type();
    f.protocol = pane.ConnectInfo().protocol;
    f.locked = pane.Locked();
    f.localJob = pane.LocalCopyInProgress() || pane.LocalZipInProgress();
    // The drop rules take only files onto such a place, and as its kind allows.
    f.showsArchive = LocationOf(pane).addsDroppedItems;
    f.archiveType = LocationOf(pane).archiveType;
    f.showsVolumeList = pane.ShowsVolumeList();
    f.bucketsView = pane.ShowsS3Buckets();
    const PaneLocation place = LocationOf(pane);
    if (place.showsLocalFolders && place.kind != ELocationKind::kVolumes)
        f.currentFolder = QFile::decodeName(pane.CurrentDirSpec().path.c_str());
    f.onRow = row && !row->IsUpRow();
    if (f.onRow) {
        f.rowHasEntry = row->iItemID != nullptr;
        f.rowAttributes = row->iItemID ? row->iItemID->attributes : 0u;
        f.rowName = row->iName;
        f.rowFolderPath = LocalPathOf(row);
    }
    const QString target = f.onRow && (f.rowAttributes & (browser::kEntryFolder | browser::kEntryVolume))
                               ? f.rowFolderPath
                               : f.currentFolder;
    // From the listing: each move of a drag must not ask a file system that may hang.
    if (place.showsLocalFolders && !target.isEmpty())
        f.targetReadOnly = pane.DropTargetReadOnly(QFile::encodeName(target).toStdString());
    f.moveKey = moveKey;
    return f;
}

std::optional<PaneDrops::SFolderDrop> PaneDrops::FetchedIntoFolder(NFileBrowser& pane, const QMimeData& data,
                                                                      NFileBrowserRow* row) {
    const auto* out = dynamic_cast<const DragOutMime*>(&data);
    if (!out || !out->CanDropIntoFolder()) return std::nullopt;
    SFolderDrop drop{out, {}, {}};
    if (!window::LocationOf(pane).diskFolder || pane.Locked()) return drop;
    const bool onFolder = row && !row->IsUpRow() && row->iItemID && (row->iItemID->attributes & browser::kEntryFolder);
    drop.folder = onFolder ? LocalPathOf(row) : QFile::decodeName(pane.CurrentDirSpec().path.c_str());
    if (!drop.folder.isEmpty()) drop.decision = SDropDecision{browser::kDropCopy, onFolder};
    return drop;
}

SDropDecision PaneDrops::ValidateDrop(NFileBrowser& pane, const QMimeData& data, NFileBrowser*, NFileBrowserRow* row,
                                      bool moveKey) {
    // A server's Find hit goes straight into a local folder.
    if (const std::optional<SFolderDrop> drop = FetchedIntoFolder(pane, data, row)) return drop->decision;
    return browser::ValidateDrop(Facts(pane, data, Dragged(), row, moveKey));
}

bool PaneDrops::AcceptDrop(NFileBrowser& pane, const QMimeData& data, NFileBrowser* source, NFileBrowserRow* row,
                           bool moveKey) {
    (void)source;  // a drag between the panes names its files like any other program's
    if (const std::optional<SFolderDrop> drop = FetchedIntoFolder(pane, data, row)) {
        if (drop->decision.operation == browser::kDropNone) return false;
        return drop->mime->DropIntoFolder(drop->folder);
    }
    return Carry(pane, data, Dragged(), row, moveKey);
}

bool PaneDrops::Paste(NFileBrowser& pane, const QMimeData& data) {
    // A cut asks for a move; the pasted items go into the folder the pane shows.
    const bool cut = browser::PromiseDragText(data) == QLatin1String(browser::pasteboard::kCut);
    return Carry(pane, data, PastedPromise(data), nullptr, cut);
}

bool PaneDrops::CanPaste(NFileBrowser& pane, const QMimeData& data) {
    // The rules Carry goes by, for a paste: into the folder the pane shows, never onto a row.
    const bool cut = browser::PromiseDragText(data) == QLatin1String(browser::pasteboard::kCut);
    const SPromise promise = PastedPromise(data);
    const SDropFacts facts = Facts(pane, data, promise, nullptr, cut);
    if (browser::ValidateDrop(facts).operation == browser::kDropNone) return false;
    switch (browser::KindOfDrop(facts)) {
        case browser::EDropKind::kFilesOntoRemote:
        case browser::EDropKind::kRemotePromiseOntoLocal: return true;
        case browser::EDropKind::kRemotePromiseOntoRemote: return !facts.sourceIsThisPane;
        case browser::EDropKind::kLocalPromiseOntoLocal:
            return promise.placeCopies && fItems && &promise.source->Delegate() == &fLayer;
        case browser::EDropKind::kFilesOntoLocal:
            return !window::LocationOf(pane).addsDroppedItems || fItems;
        default: return false;
    }
}

PaneDrops::SPromise PaneDrops::PastedPromise(const QMimeData& data) {
    const bool fromCopy = data.hasFormat(QLatin1String(browser::pasteboard::kPromiseDraggingType));
    return fromCopy ? Copied() : SPromise{};
}

bool PaneDrops::Carry(NFileBrowser& pane, const QMimeData& data, const SPromise& promise, NFileBrowserRow* row,
                      bool moveKey) {
    const SDropFacts facts = Facts(pane, data, promise, row, moveKey);
    const SDropDecision decision = browser::ValidateDrop(facts);
    if (decision.operation == browser::kDropNone) return false;
    const bool move = decision.operation == browser::kDropMove;
    NFileBrowserRow* target = decision.ontoRow ? row : nullptr;
    switch (browser::KindOfDrop(facts)) {
        case browser::EDropKind::kFilesOntoRemote: {
            std::optional<transferlist::SDestinationRow> destination;
            if (target) destination = transferlist::SDestinationRow{pane.RealFileName(target->RelativePath()),
                                                                    target->RelativePath(), false};
            // Files go up as copies unless a cut (or Alt) asks for a move.
            return fTransfers.CopyLocalFilesToRemoteFromArray(facts.paths, destination, pane, move || moveKey);
        }
        case browser::EDropKind::kRemotePromiseOntoLocal: {
            const QString folder = target ? facts.rowFolderPath : facts.currentFolder;
            return fTransfers.CopyRemoteFilesToLocal(RowsOf(promise), *promise.source, folder, std::nullopt, move);
        }
        case browser::EDropKind::kRemotePromiseOntoRemote:
            // Within the pane, onto one of its folders: the rows always move there on the server,
            // also where the cursor said copy (objects that keep their keys are copied to the new
            // ones and the old removed).
            if (facts.sourceIsThisPane) return target && MoveIntoFolder(pane, RowsOf(promise), *target);
            // Between two panes the rows go into the folder row under the pointer, or the
            // folder the destination shows; a cut (or Alt) moves them.
            return fTransfers.CopyRemoteFilesToRemote(RowsOf(promise), *promise.source, pane, move || moveKey, target);
        case browser::EDropKind::kLocalPromiseOntoLocal: {
            // Rows of a place of this window that copies them out itself: copied by its command
            // into the folder they land on.
            const QString folder = target ? facts.rowFolderPath : facts.currentFolder;
            if (!promise.placeCopies || &promise.source->Delegate() != &fLayer) return false;
            const browser::SCommandParam param =
                CopyParamFor(*promise.source, RowsOf(promise), QFile::encodeName(folder).toStdString());
            return browser::WillRun(fLayer.Issue(cmdGetFiles, param, promise.source));
        }
        case browser::EDropKind::kFilesOntoLocal: {
            if (window::LocationOf(pane).addsDroppedItems) {
                std::vector<std::string> paths;
                for (const QString& path : facts.paths) paths.push_back(QFile::encodeName(path).toStdString());
                return fItems && fItems->AddPaths(pane, paths);
            }
            // The files go into the folder row under the pointer, or the folder the pane shows.
            const QString folder = target ? facts.rowFolderPath : facts.currentFolder;
            return fLayer.CopyLocalPaths(facts.paths, pane, QFile::encodeName(folder).toStdString(), move);
        }
        default:
            return false;
    }
}

bool PaneDrops::MoveIntoFolder(NFileBrowser& pane, const std::vector<NFileBrowserRow*>& rows, NFileBrowserRow& folder) {
    if (rows.empty() || !folder.iItemID) return false;
    // The move command's list: the destination folder first, then the items, by their
    // paths below the pane's folder in the server's encoding.
    auto list = std::make_shared<CFileInfoList>();
    auto* destination = new FileInfoClass();
    destination->name = XString(pane.RealFileName(folder.RelativePath()).c_str());
    list->Add(destination);
    for (const NFileBrowserRow* row : rows) {
        if (!row->iItemID) continue;
        auto* item = new FileInfoClass(*row->iItemID);
        item->name = XString(pane.RealFileName(row->RelativePath()).c_str());
        list->Add(item);
    }
    browser::SCommandParam param;
    param.list = list;
    // Where objects keep their keys no folder stays to list again; elsewhere both ends of the move
    // are listed once the pane is free.
    if (!ProtocolFacts(pane.ConnectInfo().protocol).keepsKeys) pane.SetRelistMark(true);
    const bool began = browser::WillRun(fLayer.Issue(cmdMoveFiles, param, &pane));
    auto parentOf = [](const QString& relative) {
        const qsizetype slash = relative.lastIndexOf(u'/');
        return slash < 0 ? QString() : relative.left(slash);
    };
    QStringList folders;
    for (const NFileBrowserRow* row : rows)
        if (!folders.contains(parentOf(row->RelativePath()))) folders << parentOf(row->RelativePath());
    if (!folders.contains(folder.RelativePath())) folders << folder.RelativePath();
    for (const QString& listed : folders) pane.ListingRequest(QLatin1String(browser::kTagRelist) + listed);
    return began;
}

void PaneDrops::DragEnded(NFileBrowser& pane) {
    if (Dragged().source == &pane) Dragged() = SPromise{};
}

}  // namespace window
