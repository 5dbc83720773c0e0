#include "window/DragOutCopies.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSysInfo>
#include <QTimer>


namespace window {

namespace {

// Whether a drag hovers over one of the program's windows: Qt sends them a
// drag-enter when it comes in and a drag-leave when it goes out to another program.
class DragWatch final : public QObject {
public:
    using QObject::QObject;
    bool inside = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) inside = true;
        else if (event->type() == QEvent::DragLeave) inside = false;
        // A drop ends the drag once the window it lands in has taken it.
        else if (event->type() == QEvent::Drop)
            QMetaObject::invokeMethod(this, [this] { inside = false; }, Qt::QueuedConnection);
        return QObject::eventFilter(watched, event);
    }
};

DragWatch* gWatch = nullptr;

void Watch() {
    if (gWatch || !qApp) return;
    gWatch = new DragWatch(qApp);
    QObject::connect(gWatch, &QObject::destroyed, [] { gWatch = nullptr; });
    qApp->installEventFilter(gWatch);
}

}  // namespace

DragOutMime::DragOutMime(const QMimeData& formats, Into save, seams::DirectSave* direct, const QString& offeredName,
                         Into into)
    : fSave(std::move(save)), fDirect(direct), fInto(std::move(into)) {
    for (const QString& format : formats.formats()) setData(format, formats.data(format));
    // The name goes up once the drag runs and owns its selection: the first turn of its loop.
    if (OffersDirectSave())
        QTimer::singleShot(0, this, [this, offeredName] {
            if (!fDirect->Offer(offeredName)) fDirect = nullptr;
        });
}

QStringList DragOutMime::formats() const {
    QStringList all = QMimeData::formats();
    if (OffersDirectSave() && !all.contains(QLatin1String(seams::DirectSave::kFormat)))
        all << QLatin1String(seams::DirectSave::kFormat);
    return all;
}

bool DragOutMime::hasFormat(const QString& mimeType) const {
    return (OffersDirectSave() && mimeType == QLatin1String(seams::DirectSave::kFormat)) ||
           QMimeData::hasFormat(mimeType);
}

QVariant DragOutMime::retrieveData(const QString& mimeType, QMetaType type) const {
    if (mimeType != QLatin1String(seams::DirectSave::kFormat) || !OffersDirectSave())
        return QMimeData::retrieveData(mimeType, type);
    // The program's own panes read the rows themselves.
    if (DragOutCopies::DragInside()) return {};
    if (!fAnswer) {
        const std::optional<QString> chosen = fDirect->Chosen();
        const std::optional<QString> folder =
            chosen ? seams::DirectSaveFolder(*chosen, QSysInfo::machineHostName()) : std::nullopt;
        // The copy runs on as a command of its pane; the drop ends now.
        const bool started = folder && fSave(*folder);
        fAnswer = QByteArray(started ? seams::DirectSave::kStarted : seams::DirectSave::kFailed);
    }
    return *fAnswer;
}

DragOutCopies::DragOutCopies(seams::DirectSave* direct) : fDirect(direct) {
    Watch();
}

bool DragOutCopies::DragInside() { return gWatch && gWatch->inside; }

std::unique_ptr<QMimeData> DragOutCopies::Offer(std::unique_ptr<QMimeData> data, browser::NFileBrowser& pane,
                                                Start start, const QStringList& names, Start into) {
    if (!data || names.isEmpty() || !start) return data;
    QPointer<browser::NFileBrowser> source(&pane);
    DragOutMime::Into intoFolder;
    if (into)
        intoFolder = [source, into = std::move(into)](const QString& folder) {
            return source && !source->Locked() && into(folder);
        };
    auto save = [source, start = std::move(start)](const QString& folder) {
        return source && !source->Locked() && start(folder);
    };
    return std::make_unique<DragOutMime>(*data, std::move(save), fDirect, names.front(), std::move(intoFolder));
}

std::unique_ptr<QMimeData> DragOutCopies::OfferMade(std::unique_ptr<QMimeData> data, browser::NFileBrowser& pane,
                                                    Begin begin, const QStringList& names) {
    if (!data || names.isEmpty() || !begin) return data;
    QPointer<browser::NFileBrowser> source(&pane);
    auto save = [source, begin = std::move(begin)](const QString& folder) {
        return source && !source->Locked() && begin(folder);
    };
    return std::make_unique<DragOutMime>(*data, std::move(save), fDirect, names.front());
}

}  // namespace window
