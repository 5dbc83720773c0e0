// What a pane puts on the pasteboard when its rows are dragged, cut or
// copied, in the program's own formats (their names as other windows of
// the program read them) plus text/uri-list and text/plain for other
// programs. Local rows travel as file names (text/uri-list); remote rows are
// promised: the formats only mark them, and the rows stay with their pane.
#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <QStringList>

#include <memory>

class QMimeData;

namespace browser {

namespace pasteboard {
inline constexpr const char* kLocalDragType = "KWEL Local Drag Type";
inline constexpr const char* kPromiseDrag = "KWEL Promise Drag";  // "cut" or "copy"
inline constexpr const char* kPromiseDraggingType = "KWEL Promise Dragging Type";
inline constexpr const char* kPromiseZipType = "KWEL Promise Zip Type";
inline constexpr const char* kAddressBookDragInfo = "KWEL AB Drag Info";
inline constexpr const char* kTabType = "KWELTab";
inline constexpr const char* kFileNames = "text/uri-list";
inline constexpr const char* kText = "text/plain";
inline constexpr const char* kCut = "cut";
inline constexpr const char* kCopy = "copy";
}  // namespace pasteboard

enum class EPasteboardUse { kDrag, kCut, kCopy };

// The rows as the pasteboard needs them (".." left out by the caller).
struct SPasteboardRows {
    int paneType = 0;
    int protocol = 0;
    bool locked = false;
    bool showsArchive = false;
    // Local rows: the full paths of those with a file, in selection order.
    QStringList localPaths;
    // Remote rows: how many are promised.
    int remoteRows = 0;
    // An archive listing's dragged members, as the archive names them (folders with a "/").
    QStringList archiveMembers;
    // The rows' links as text, when the window makes them (empty: none).
    QString links;
    // Remote rows cut or copied: their addresses (without a password), so
    // other programs can paste them as a list of URLs and as text.
    QList<QUrl> remoteUrls;
};

// The pasteboard's content, or null when such rows are not written
// (a video account's pane, a burn list, WebDAV search results, an archive
// listing cut or copied or without members, no rows, a locked pane). An
// archive's members are dragged as "KWEL Promise Zip Type" alone: the
// drop asks the archive pane to unpack them where they land.
std::unique_ptr<QMimeData> WriteRows(const SPasteboardRows& rows, EPasteboardUse use);

// What the pasteboard holds, read back: the "KWEL Promise Drag" text, when there is one.
QString PromiseDragText(const QMimeData& data);

}  // namespace browser
