// The preview drawer's content: what the current pane selects, shown as its
// icon or picture, name, size or pixel size, date, owner and permissions,
// kind, and for a sound or a movie its duration and frame. Pictures, folder
// sizes and a sound's or movie's facts are read by the image loader on its
// own thread, which every new selection abandons.
//
// A server's picture, sound or movie is fetched quietly, half a second after
// it was selected (moving through a list starts no transfer), by the pane's
// own preview task on an engine of the drawer's pool, into a fresh temporary
// folder; the copy is registered with the pane, so the next selection shows
// it at once. A file above kRemotePreviewLimit is not fetched: the drawer
// says so.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>

#include "queue/QueueTask.h"
#include "seams/Scheduler.h"

class FileInfoClass;
class NClientManager;
class NFtpTask;
class NImageLoader;
class PreviewViews;
class QDockWidget;
class QLabel;
class QProgressBar;
class QToolButton;
namespace browser {
class NFileBrowser;
class NFileBrowserRow;
}
namespace seams {
class ClientFactory;
class Strings;
}

class DocumentPreview final : public QObject, private QueueTaskDelegate {
    Q_OBJECT
public:
    // The pause after a selection before a server's file is fetched.
    static constexpr std::chrono::milliseconds kPreviewDelay{500};
    // The largest server file fetched for a preview.
    static constexpr std::uint64_t kRemotePreviewLimit = 20ull * 1024 * 1024;

    struct Services {
        seams::Scheduler& scheduler;
        seams::ClientFactory& factory;
        const seams::Strings& strings;
        PreviewViews& views;
        QDockWidget& drawer;
        QLabel& progress;    // the fetch's percentage
        QProgressBar& busy;  // shown while a fetch runs
        QToolButton& stop;   // stops the fetch
    };

    DocumentPreview(Services services, QObject* parent);
    ~DocumentPreview() override;

    // The pane's selection changed, or the pane became the current one.
    void FillPreviewInfo(browser::NFileBrowser* pane);
    // Cancels the pane's scheduled or running fetch, and the loader's job.
    void StopPVInProgress(browser::NFileBrowser* pane);

    // For tests.
    NImageLoader& Loader() { return *fLoader; }
    void SetPreviewDelay(std::chrono::milliseconds delay) { fDelay = delay; }
    int FetchesBegun() const { return fFetchesBegun; }
    // Fetches whose end has come, shown or not.
    int FetchesEnded() const { return fFetchesEnded; }
    bool Fetching() const;
    const QString& PreviewPath() const { return fPVPath; }

signals:
    // The local file or folder the drawer shows (a server's item once its copy arrived); empty for none.
    void shownPathChanged(const QString& path);

public:

private:
    struct SPanePreview;
    enum class EKind { kOther, kPicture, kSound, kMovie };
    static EKind KindOf(const QString& name);

    void FillPreviewLocalInfo(browser::NFileBrowserRow* row, browser::NFileBrowser& pane);
    void FillPreviewRemoteInfo(browser::NFileBrowserRow* row, browser::NFileBrowser& pane);
    void FillPreviewGeneralInfo(const browser::NFileBrowserRow& row, const QString& path, const QString& permissions,
                                const QString& owner, browser::NFileBrowser& pane);
    void FillPreviewRemotePath(const QString& path);
    void DelayedPreview(QPointer<browser::NFileBrowser> pane, const QString& relativePath);
    void ShowNothing();
    void ShowBusy(bool busy);
    SPanePreview* PreviewOf(const QueueTask& task);
    SPanePreview& PreviewOf(browser::NFileBrowser& pane);
    // The pane's one selected row, or null.
    static browser::NFileBrowserRow* SelectedRow(browser::NFileBrowser& pane);

    // The loader's results, for the item still shown.
    void ImageLoaded(const QImage& image, const QString& dimensions);
    void FolderSized(std::uint64_t bytes);
    void MediaRead(int seconds, QSize frame);

    // QueueTaskDelegate: the panes' preview tasks.
    seams::ClientPool* CM() override;
    void FtpTask_Progress(const SProgressReading& progress, QueueTask& sender) override;
    void FtpTask_ProgressTO(QueueTask&) override {}
    void FtpTask_SegmentHandler(unsigned, QueueTask&, const plat::Data*) override {}
    void FtpTask_Trace(const QByteArray&, QueueTask&) override {}
    void FtpTask_TraceCode(int, const QString&, QueueTask&) override {}
    void FtpTask_WFRMessage(const SWorkerQuestion& question, QueueTask& sender) override;
    bool FtpTask_CommandFinished(int code, QueueTask& sender) override;
    void FtpTask_CommandRefused(QueueTask& sender) override;

    Services fServices;
    std::chrono::milliseconds fDelay = kPreviewDelay;
    std::unique_ptr<NClientManager> fPool;
    std::unique_ptr<NImageLoader> fLoader;
    std::map<const browser::NFileBrowser*, std::unique_ptr<SPanePreview>> fPanes;
    QPointer<browser::NFileBrowser> fCurrentPVBrowser;
    void SetShownPath(const QString& path);
    QString fPVPath;  // the local file or folder shown, empty for a server's item
    EKind fShownKind = EKind::kOther;
    int fFetchesBegun = 0;
    int fFetchesEnded = 0;
};
