// Remote rows and archive members dragged out of the program, to the
// desktop's file manager. The drag offers a direct save beside the program's
// own formats: the file manager names the folder the drop landed in, and the
// rows go there by their pane's own download (or the members by the pane's
// archive program), with the usual progress and errors. Nothing waits for the
// items inside the drop: the drop ends at once and the copy runs on.
// Inside the program the drag's own formats are read, so a drop on one of
// its panes goes the usual way.
#pragma once

#include <QList>
#include <QMimeData>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

#include "browser/NFileBrowser.h"
#include "seams/DirectSave.h"
#include "seams/Scheduler.h"

namespace window {

// The drag's pasteboard: the program's formats as written, and the direct
// save that starts the items' copy into the folder the drop chose.
class DragOutMime final : public QMimeData {
public:
    using Into = std::function<bool(const QString& folder)>;
    // `save`: the items copied into a folder outside the program, when a
    // file manager asks (`direct` reads its answer); `into`: the same into a
    // folder of a local pane this program shows (none: its panes take them
    // the usual way).
    DragOutMime(const QMimeData& formats, Into save, seams::DirectSave* direct, const QString& offeredName,
                Into into = {});

    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;
    bool CanDropIntoFolder() const { return bool(fInto); }
    bool DropIntoFolder(const QString& folder) const { return fInto && fInto(folder); }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    bool OffersDirectSave() const { return fSave && fDirect; }

    Into fSave;
    seams::DirectSave* fDirect;
    Into fInto;
    // A file manager may ask again: the copy starts once.
    mutable std::optional<QByteArray> fAnswer;
};

class DragOutCopies {
public:
    // Starts the pane's download (its command 10) into the folder; false when nothing began.
    using Start = std::function<bool(const QString& folder)>;

    // `direct`: the desktop's direct-save drops (none: nothing is offered outside).
    explicit DragOutCopies(seams::DirectSave* direct);
    DragOutCopies(const DragOutCopies&) = delete;
    DragOutCopies& operator=(const DragOutCopies&) = delete;

    // The pasteboard of a drag of the pane's items `names`, which `start`
    // copies into a folder outside the program; with `into`, a local pane
    // of the program takes them by that download instead.
    std::unique_ptr<QMimeData> Offer(std::unique_ptr<QMimeData> data, browser::NFileBrowser& pane, Start start,
                                     const QStringList& names, Start into = {});
    // The same for items that `begin` puts into a folder (an archive's members).
    using Begin = std::function<bool(const QString& folder)>;
    std::unique_ptr<QMimeData> OfferMade(std::unique_ptr<QMimeData> data, browser::NFileBrowser& pane, Begin begin,
                                         const QStringList& names);
    // The desktop's direct-save drops that later drags offer.
    void SetDirectSave(seams::DirectSave* direct) { fDirect = direct; }
    // Whether a drag hovers over a window of this program now.
    static bool DragInside();

private:
    seams::DirectSave* fDirect;
};

}  // namespace window
