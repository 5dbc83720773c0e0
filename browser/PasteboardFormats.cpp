#include "browser/PasteboardFormats.h"

#include <QMimeData>
#include <QUrl>

#include "browser/BrowserTypes.h"
#include "core/ProtocolFacts.h"

namespace browser {

namespace {

bool Refused(const SPasteboardRows& rows) {
    if (rows.locked || rows.paneType == kPaneBurnList) return true;
    const SProtocolFacts& facts = ProtocolFacts(static_cast<std::int16_t>(rows.protocol));
    if (rows.paneType == kPaneRemote && !facts.rowsOnPasteboard) return true;
    if (rows.paneType == kPaneRemoteFind && !facts.hitsOnPasteboard) return true;
    return false;
}

// The members promised by an archive listing; they exist only once a drop unpacks them.
std::unique_ptr<QMimeData> WriteArchiveMembers(const SPasteboardRows& rows, EPasteboardUse use) {
    if (use != EPasteboardUse::kDrag || rows.archiveMembers.isEmpty()) return nullptr;
    auto data = std::make_unique<QMimeData>();
    data->setData(QLatin1String(pasteboard::kPromiseZipType), rows.archiveMembers.join(u'\n').toUtf8());
    return data;
}

void Mark(QMimeData& data, const char* format) { data.setData(QLatin1String(format), QByteArray()); }

}  // namespace

std::unique_ptr<QMimeData> WriteRows(const SPasteboardRows& rows, EPasteboardUse use) {
    if (Refused(rows)) return nullptr;
    if (rows.showsArchive) return WriteArchiveMembers(rows, use);
    const bool remote = rows.paneType == kPaneRemote || rows.paneType == kPaneRemoteFind;
    if (remote ? rows.remoteRows == 0 : rows.localPaths.isEmpty()) return nullptr;
    auto data = std::make_unique<QMimeData>();
    QStringList named;  // the text of the addresses
    if (remote) {
        Mark(*data, pasteboard::kPromiseDraggingType);
        // A drag offers its rows to other programs as files; a cut or copy names them.
        if (use != EPasteboardUse::kDrag && !rows.remoteUrls.isEmpty()) {
            data->setUrls(rows.remoteUrls);
            for (const QUrl& url : rows.remoteUrls) named << url.toString(QUrl::FullyEncoded);
        }
    } else {
        QList<QUrl> urls;
        for (const QString& path : rows.localPaths) urls << QUrl::fromLocalFile(path);
        data->setUrls(urls);
        if (use == EPasteboardUse::kDrag) Mark(*data, pasteboard::kLocalDragType);
    }
    if (use != EPasteboardUse::kDrag)
        data->setData(QLatin1String(pasteboard::kPromiseDrag),
                      use == EPasteboardUse::kCut ? pasteboard::kCut : pasteboard::kCopy);
    // Other programs get the links as text; without links, local rows give their paths.
    if (!rows.links.isEmpty()) data->setText(rows.links);
    else if (!remote) data->setText(rows.localPaths.join(u'\n'));
    else if (!named.isEmpty()) data->setText(named.join(u'\n'));
    return data;
}

QString PromiseDragText(const QMimeData& data) {
    return QString::fromUtf8(data.data(QLatin1String(pasteboard::kPromiseDrag)));
}

}  // namespace browser
