#include "window/DragOutCopies.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>

#include "engine/Commands.h"
#include "engine/FtpErrors.h"
#include "window/MainWndFtp.h"

namespace window {

namespace {

constexpr const char* kUriList = "text/uri-list";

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

DragOutMime::DragOutMime(const QMimeData& formats, Fetch fetch, Into into)
    : fFetch(std::move(fetch)), fInto(std::move(into)) {
    for (const QString& format : formats.formats()) setData(format, formats.data(format));
}

QStringList DragOutMime::formats() const {
    QStringList all = QMimeData::formats();
    if (!all.contains(QLatin1String(kUriList))) all << QLatin1String(kUriList);
    return all;
}

bool DragOutMime::hasFormat(const QString& mimeType) const {
    return mimeType == QLatin1String(kUriList) || QMimeData::hasFormat(mimeType);
}

QVariant DragOutMime::retrieveData(const QString& mimeType, QMetaType type) const {
    if (mimeType != QLatin1String(kUriList)) return QMimeData::retrieveData(mimeType, type);
    // The program's own panes read the rows themselves; only another program gets files.
    if (DragOutCopies::DragInside()) return {};
    if (!fUrls) fUrls = fFetch ? fFetch() : QList<QUrl>();
    if (type.id() == QMetaType::QByteArray) {
        QByteArray list;
        for (const QUrl& url : *fUrls) list += url.toEncoded() + "\r\n";
        return list;
    }
    QVariantList urls;
    for (const QUrl& url : *fUrls) urls << url;
    return urls;
}

DragOutCopies::DragOutCopies(MainWndFtp& layer, seams::Scheduler& scheduler) : fLayer(layer), fScheduler(scheduler) {
    Watch();
}

DragOutCopies::~DragOutCopies() {
    // A fetch still waiting (the window closed under it) ends without touching this.
    *fAlive = false;
    if (fWaiting) fWaiting->quit();
    for (const QString& folder : fFolders) QDir(folder).removeRecursively();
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
    auto stop = [this, source] {
        if (source) fLayer.Stop(source, false, [](browser::NFileBrowser*) {});
    };
    return std::make_unique<DragOutMime>(
        *data,
        [this, source, begin = Download(source, std::move(start)), stop, names] {
            return Fetch(source, begin, stop, names);
        },
        std::move(intoFolder));
}

std::unique_ptr<QMimeData> DragOutCopies::OfferMade(std::unique_ptr<QMimeData> data, browser::NFileBrowser& pane,
                                                    Begin begin, std::function<void()> stop, const QStringList& names) {
    if (!data || names.isEmpty() || !begin) return data;
    QPointer<browser::NFileBrowser> source(&pane);
    return std::make_unique<DragOutMime>(*data, [this, source, begin = std::move(begin), stop = std::move(stop), names] {
        return Fetch(source, begin, stop, names);
    });
}

DragOutCopies::Begin DragOutCopies::Download(const QPointer<browser::NFileBrowser>& pane, Start start) {
    return [this, pane, start = std::move(start)](const QString& folder, Ended ended) {
        if (!pane) return false;
        // The connection goes with its first end.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(&fLayer, &MainWndFtp::commandFinished, &fLayer,
                                       [target = pane.data(), ended, connection](browser::NFileBrowser* p, int command, int e) {
                                           if (p != target || command != cmdGetFiles) return;
                                           QObject::disconnect(*connection);
                                           ended(e == FtpNoErr);
                                       });
        if (start(folder)) return true;
        QObject::disconnect(*connection);
        return false;
    };
}

QList<QUrl> DragOutCopies::Fetch(const QPointer<browser::NFileBrowser>& pane, const Begin& begin,
                                 const std::function<void()>& stop, const QStringList& names) {
    if (!pane || pane->Locked()) return {};
    QByteArray made = QFile::encodeName(QDir(QDir::tempPath()).filePath(QStringLiteral("ostrel-drag-XXXXXX")));
    if (!::mkdtemp(made.data())) return {};
    const QString destination = QFile::decodeName(made);
    fFolders << destination;
    // The job may end after this wait has given up; what it tells then goes nowhere.
    struct SWait {
        QPointer<QEventLoop> loop;
        bool ended = false;
        bool whole = false;
    };
    QEventLoop loop;
    auto wait = std::make_shared<SWait>();
    wait->loop = &loop;
    if (!begin(destination, [wait](bool whole) {
            wait->ended = true;
            wait->whole = whole;
            if (wait->loop) wait->loop->quit();
        }))
        return {};
    if (!wait->ended) {
        const seams::Scheduler::TimerId limit = fScheduler.after(kFetchLimit, [waiting = QPointer<QEventLoop>(&loop)] {
            if (waiting) waiting->quit();
        });
        // The drop target waits for the list; the window keeps serving meanwhile.
        const std::shared_ptr<bool> alive = fAlive;
        fWaiting = &loop;
        loop.exec();
        if (!*alive) return {};
        fWaiting = nullptr;
        fScheduler.cancel(limit);
    }
    wait->loop = nullptr;
    if (!wait->ended) {
        if (stop) stop();
        return {};
    }
    if (!wait->whole) return {};
    QList<QUrl> urls;
    for (const QString& name : names) {
        const QString copy = QDir(destination).filePath(name);
        if (QFileInfo::exists(copy)) urls << QUrl::fromLocalFile(copy);
    }
    return urls;
}

}  // namespace window
