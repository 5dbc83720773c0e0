// Drags, drops, cut, copy and paste on a window's panes: rows dragged (or
// cut or copied) out of a pane go on
// the pasteboard in the program's formats (remote rows are promised and
// stay with their pane until the drop asks for them); a drop is checked by
// the drop rules and carried out through the window's transfers: local files
// (from the other pane or from another program's text/uri-list) onto a
// remote pane upload through the queue, remote rows onto a local pane
// download through it, rows between two remote panes copy from server to
// server (into the folder row they land on, if any), rows dropped onto a
// folder of their own FTP or SFTP pane move into it, and local files dropped onto a local pane go through its local copier.
// Rows of a place that copies its items out itself (an archive's members) are copied by its
// command into the local folder they are dropped on; files dropped onto a place that adds them
// itself join it through the place (PlaceItems).
#pragma once

#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

#include "browser/NFileBrowser.h"
#include "browser/OutlineDrops.h"

class PaneTransfers;

namespace window {

class PlaceItems;

class MainWndFtp;

class DragOutCopies;
class DragOutMime;

class PaneDrops final : public browser::OutlineDrops {
public:
    PaneDrops(MainWndFtp& layer, PaneTransfers& transfers) : fLayer(layer), fTransfers(transfers) {}
    // The places that copy their items out and in themselves (none: their rows are not dragged,
    // nothing is dropped on them).
    void SetPlaceItems(PlaceItems* items) { fItems = items; }
    // Who offers dragged remote rows to other programs as files, and the
    // pane's download of rows into a folder (none: only inside the program).
    using Download = std::function<bool(const QStringList& paths, const QString& folder, browser::NFileBrowser* pane)>;
    void SetDragOut(DragOutCopies* out, Download download) {
        fDragOut = out;
        fDownload = std::move(download);
    }

    std::unique_ptr<QMimeData> WriteRows(browser::NFileBrowser& pane,
                                         const std::vector<browser::NFileBrowserRow*>& rows,
                                         browser::EPasteboardUse use) override;
    browser::SDropDecision ValidateDrop(browser::NFileBrowser& pane, const QMimeData& data,
                                        browser::NFileBrowser* source, browser::NFileBrowserRow* row,
                                        bool moveKey) override;
    bool AcceptDrop(browser::NFileBrowser& pane, const QMimeData& data, browser::NFileBrowser* source,
                    browser::NFileBrowserRow* row, bool moveKey) override;
    void DragEnded(browser::NFileBrowser& pane) override;
    bool Paste(browser::NFileBrowser& pane, const QMimeData& data) override;
    bool CanPaste(browser::NFileBrowser& pane, const QMimeData& data) override;
    // The remote pane whose rows are being dragged now, if any, in any window.
    browser::NFileBrowser* DragSource() const { return Dragged().source; }

private:
    // Remote rows of a pane, by their paths below the folder it showed then
    // (for a place that copies its rows out itself: below the level it showed).
    struct SPromise {
        QPointer<browser::NFileBrowser> source;
        QStringList paths;
        QString folder;
        bool placeCopies = false;
        explicit operator bool() const { return source != nullptr; }
    };
    // Items dragged from elsewhere in the program that are fetched straight
    // into the local folder they are dropped on (a server's Find hits).
    struct SFolderDrop {
        const DragOutMime* mime = nullptr;
        QString folder;
        browser::SDropDecision decision;
    };
    static std::optional<SFolderDrop> FetchedIntoFolder(browser::NFileBrowser& pane, const QMimeData& data,
                                                        browser::NFileBrowserRow* row);
    // The drag of a place that copies its rows out itself, offering them to other programs as
    // files copied out into a temporary folder when they ask.
    std::unique_ptr<QMimeData> OfferMembers(std::unique_ptr<QMimeData> data, browser::NFileBrowser& pane,
                                            const SPromise& promise);
    // The rows found again; none when the pane shows another folder now.
    static std::vector<browser::NFileBrowserRow*> RowsOf(const SPromise& promise);
    // The facts the drop rules decide on.
    browser::SDropFacts Facts(browser::NFileBrowser& pane, const QMimeData& data, const SPromise& promise,
                              browser::NFileBrowserRow* row, bool moveKey) const;
    // Command 15: the rows move into one of the pane's folders on the server.
    bool MoveIntoFolder(browser::NFileBrowser& pane, const std::vector<browser::NFileBrowserRow*>& rows,
                        browser::NFileBrowserRow& folder);
    bool Carry(browser::NFileBrowser& pane, const QMimeData& data, const SPromise& promise,
               browser::NFileBrowserRow* row, bool moveKey);

    MainWndFtp& fLayer;
    PaneTransfers& fTransfers;
    PlaceItems* fItems = nullptr;
    // The remote rows being dragged, and those the last cut or copy took: one
    // of each for the program, so a drag or a paste reaches another window.
    static SPromise& Dragged();
    static SPromise& Copied();
    // The last cut or copy, when the pasteboard still holds what it wrote.
    static SPromise PastedPromise(const QMimeData& data);
    DragOutCopies* fDragOut = nullptr;
    Download fDownload;
};

}  // namespace window
