// Remote rows and archive members dragged out of the program, to the
// desktop's file manager: the drag offers text/uri-list beside the program's
// own formats, and only when a program outside asks for it at the drop are
// the rows fetched, by their pane's own command (on the engine's worker), or
// the members extracted by the pane's archive program, into temporary copies
// that the list then names. Inside the program the list stays empty, so a drop on
// one of its own panes goes the usual way and fetches nothing.
//
// The window goes on serving events while the copies arrive (the drop target
// waits for its answer); a fetch that outlasts kFetchLimit is stopped. The
// copies' folders go when the window does, once the file manager has long
// since taken them.
#pragma once

#include <QList>
#include <QMimeData>
#include <QPointer>
#include <QStringList>
#include <QUrl>

class QEventLoop;

#include <functional>
#include <memory>
#include <optional>

#include "browser/NFileBrowser.h"
#include "seams/Scheduler.h"

namespace window {

class MainWndFtp;

// The drag's pasteboard: the program's formats as written, and a list of
// files made on demand.
class DragOutMime final : public QMimeData {
public:
    using Fetch = std::function<QList<QUrl>()>;
    using Into = std::function<bool(const QString& folder)>;
    // `into`: the items fetched straight into a folder of a local pane this
    // program shows (none: its panes take them the usual way).
    DragOutMime(const QMimeData& formats, Fetch fetch, Into into = {});

    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;
    bool CanDropIntoFolder() const { return bool(fInto); }
    bool DropIntoFolder(const QString& folder) const { return fInto && fInto(folder); }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    Fetch fFetch;
    Into fInto;
    mutable std::optional<QList<QUrl>> fUrls;
};

class DragOutCopies {
public:
    static constexpr seams::Scheduler::Duration kFetchLimit{120000};
    // Starts the pane's download (its command 10) into the folder; false when nothing began.
    using Start = std::function<bool(const QString& folder)>;

    DragOutCopies(MainWndFtp& layer, seams::Scheduler& scheduler);
    ~DragOutCopies();
    DragOutCopies(const DragOutCopies&) = delete;
    DragOutCopies& operator=(const DragOutCopies&) = delete;

    // The pasteboard of a drag of the pane's items, offering them to other
    // programs as the files `names` that `start` fetches into a folder; with
    // `into`, a local pane of the program takes them by that download instead.
    std::unique_ptr<QMimeData> Offer(std::unique_ptr<QMimeData> data, browser::NFileBrowser& pane, Start start,
                                     const QStringList& names, Start into = {});
    // Begins filling a folder; `ended` is to be called once, on the main
    // thread, with whether the job ran to its end. False when nothing began.
    using Ended = std::function<void(bool whole)>;
    using Begin = std::function<bool(const QString& folder, Ended ended)>;
    // The same for items that `begin` puts into a folder and `stop` stops
    // (an archive's members).
    std::unique_ptr<QMimeData> OfferMade(std::unique_ptr<QMimeData> data, browser::NFileBrowser& pane, Begin begin,
                                         std::function<void()> stop, const QStringList& names);
    // Whether a drag hovers over a window of this program now.
    static bool DragInside();

private:
    // The copies `begin` made in a new temporary folder, waiting (serving
    // events) for it to end, at most kFetchLimit, after which `stop` runs.
    QList<QUrl> Fetch(const QPointer<browser::NFileBrowser>& pane, const Begin& begin,
                      const std::function<void()>& stop, const QStringList& names);
    // The pane's download into the folder, ending at its command's end.
    Begin Download(const QPointer<browser::NFileBrowser>& pane, Start start);

    MainWndFtp& fLayer;
    seams::Scheduler& fScheduler;
    QStringList fFolders;
    std::shared_ptr<bool> fAlive = std::make_shared<bool>(true);
    QEventLoop* fWaiting = nullptr;  // the loop a fetch waits in
};

}  // namespace window
