/*
 * Fills the preview drawer for the one row selected in a pane. The row's name, date and kind show
 * at once; a picture, the facts of a sound or movie, or a folder's size is then read by fLoader,
 * whose signals bring the result into the views. A server's file needs a copy first: after a delay
 * DelayedPreview starts a quiet download into a new temporary folder, and FtpTask_CommandFinished
 * hands the copy to the pane and shows it. Each pane has its own record in fPanes, while the
 * drawer, progress text and stop button are shared, with fCurrentPVBrowser naming the pane they
 * serve.
 */
#include "app/DocumentPreview.h"

#include <grp.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QDir>
#include <QDockWidget>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QMimeDatabase>
#include <QProgressBar>
#include <QStorageInfo>
#include <QToolButton>

#include <string>

#include "app/NClientManager.h"
#include "app/PreviewViews.h"
#include "browser/BrowserFormat.h"
#include "browser/NFileBrowser.h"
#include "browser/NFileBrowserRow.h"
#include "core/PortComm.h"
#include "core/ProgressWord.h"
#include "core/XFileInfo.h"
#include "engine/Commands.h"
#include "engine/FtpClient.h"
#include "engine/FtpErrors.h"
#include "queue/NFtpTask.h"
#include "seams/Strings.h"
#include "services/NAppHelp.h"
#include "tools/ToolEnvironment.h"
#include "tools/ui/NImageLoader.h"
#include "tools/ui/PreviewContent.h"
#include "window/ClientFacts.h"
#include "window/QuestionRules.h"
#include "window/TransferList.h"
#include "window/TransferTexts.h"
#include "window/PaneLocation.h"

namespace {

constexpr int kIconSide = 128;
// Pictures and sounds must arrive byte for byte; a text transfer could change line ends in them.
constexpr int kBinaryTransfer = 2;
// The room a picture gets beside the drawer's texts.
constexpr int kPictureMargin = 16;

// lstat looks at a link itself, so the owner is the link's and not its target's. An id without a
// name in the user or group database shows as "?", as in "root/?"; a path that cannot be read
// gives an empty text.
QString OwnerGroupOf(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return QString();
    const passwd* user = ::getpwuid(info.st_uid);
    const QString owner = user ? QString::fromLocal8Bit(user->pw_name) : QStringLiteral("?");
    const group* grp = ::getgrgid(info.st_gid);
    const QString groupName = grp ? QString::fromLocal8Bit(grp->gr_name) : QStringLiteral("?");
    return QStringLiteral("%1/%2").arg(owner, groupName);
}

QString PermissionsOf(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return QString();
    return QString::fromStdString(NAppHelp::GetPermString(info.st_mode));
}

// The name alone decides, as a server's file is not on this disk. The theme is asked for the exact
// type's icon, then for the generic one, and the plain file icon stands in when it has neither.
QPixmap KindIcon(const QString& name, bool folder) {
    if (folder) return QFileIconProvider().icon(QFileIconProvider::Folder).pixmap(kIconSide, kIconSide);
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(mime.iconName(), QIcon::fromTheme(mime.genericIconName()));
    if (icon.isNull()) icon = QFileIconProvider().icon(QFileIconProvider::File);
    return icon.pixmap(kIconSide, kIconSide);
}

}  // namespace

// One pane's preview fetch: its task, the row waiting for its delay, and the
// row whose copy is on its way.
struct DocumentPreview::SPanePreview {
    QPointer<browser::NFileBrowser> pane;
    std::unique_ptr<NFtpTask> task;
    seams::Scheduler::TimerId timer = seams::Scheduler::kNoTimer;
    QString scheduled;  // the relative path waiting for the delay
    QString fetching;   // the relative path being fetched
    QString folder;     // its temporary folder
};

DocumentPreview::DocumentPreview(Services services, QObject* parent)
    : QObject(parent),
      fServices(services),
      fPool(std::make_unique<NClientManager>(services.scheduler, services.factory)),
      fLoader(std::make_unique<NImageLoader>()) {
    connect(fLoader.get(), &NImageLoader::imageLoaded, this, &DocumentPreview::ImageLoaded);
    connect(fLoader.get(), &NImageLoader::folderSized, this, &DocumentPreview::FolderSized);
    connect(fLoader.get(), &NImageLoader::mediaRead, this, &DocumentPreview::MediaRead);
    // The stop button acts on whatever pane the drawer serves when it is clicked, not on the one
    // at construction.
    connect(&fServices.stop, &QToolButton::clicked, this, [this] { StopPVInProgress(fCurrentPVBrowser); });
    ShowBusy(false);
}

DocumentPreview::~DocumentPreview() {
    fLoader->Abort();
    // The tasks report to this object, so each is stopped and destroyed while the object is still
    // whole.
    for (auto& [pane, preview] : fPanes) {
        fServices.scheduler.cancel(preview->timer);
        if (preview->task) preview->task->AbortCurrentCommand();
        preview->task.reset();
    }
    fPanes.clear();
}

// Only the last suffix counts, in upper or lower case: "trip.old.JPG" gives "jpg" and so a
// picture. A name without a suffix, or with an unlisted one, is kOther, for which no content is
// fetched from a server or read by the loader.
DocumentPreview::EKind DocumentPreview::KindOf(const QString& name) {
    const QString suffix = QFileInfo(name).suffix().toLower();
    static const QStringList pictures = {"png", "jpg", "jpeg", "gif", "bmp", "tif", "tiff", "webp",
                                         "ico", "xpm", "xbm", "pbm", "pgm", "ppm", "tga"};
    static const QStringList sounds = {"mp3", "wav", "aif", "aiff", "aifc", "aac", "m4a", "flac",
                                       "ogg", "oga", "opus", "wma", "au", "snd", "caf"};
    static const QStringList movies = {"mp4", "m4v", "mov", "avi", "mkv", "webm", "mpg", "mpeg",
                                       "wmv", "flv", "3gp", "ogv", "ts", "mts", "dv"};
    if (pictures.contains(suffix)) return EKind::kPicture;
    if (sounds.contains(suffix)) return EKind::kSound;
    if (movies.contains(suffix)) return EKind::kMovie;
    return EKind::kOther;
}

bool DocumentPreview::Fetching() const {
    for (const auto& [pane, preview] : fPanes)
        if (!preview->fetching.isEmpty() || !preview->scheduled.isEmpty()) return true;
    return false;
}

// Null for no selection and for several rows alike, so the drawer then shows nothing.
browser::NFileBrowserRow* DocumentPreview::SelectedRow(browser::NFileBrowser& pane) {
    const std::vector<browser::NFileBrowserRow*> rows = pane.SelectedRows();
    return rows.size() == 1 ? rows.front() : nullptr;
}

// Makes the record on a pane's first use. The map is keyed by the pane's address, so the record
// has to go with the pane, or a later pane at the same address would take it over.
DocumentPreview::SPanePreview& DocumentPreview::PreviewOf(browser::NFileBrowser& pane) {
    auto& slot = fPanes[&pane];
    if (!slot) {
        slot = std::make_unique<SPanePreview>();
        slot->pane = &pane;
        // A pane that goes takes its fetch with it.
        connect(&pane, &QObject::destroyed, this, [this, key = &pane] {
            // The pane is being destroyed, so `key` serves for the lookup only and is not called
            // through.
            const auto found = fPanes.find(key);
            if (found == fPanes.end()) return;
            fServices.scheduler.cancel(found->second->timer);
            if (found->second->task) found->second->task->AbortCurrentCommand();
            if (!found->second->folder.isEmpty()) QDir(found->second->folder).removeRecursively();
            fPanes.erase(found);
        });
    }
    return *slot;
}

DocumentPreview::SPanePreview* DocumentPreview::PreviewOf(const QueueTask& task) {
    for (auto& [pane, preview] : fPanes)
        if (preview->task.get() == &task) return preview.get();
    return nullptr;
}

// ---- Filling

void DocumentPreview::FillPreviewInfo(browser::NFileBrowser* pane) {
    fLoader->Abort();
    if (!pane) return;
    const bool onServer = window::LocationOf(*pane).onServer;
    // Has to come before fCurrentPVBrowser is set below, because stopping clears it for this pane.
    // It also comes before the drawer is looked at, so a wait or a download of this pane ends even
    // when the drawer is hidden.
    if (onServer) StopPVInProgress(pane);
    if (fServices.drawer.isHidden()) return;
    browser::NFileBrowserRow* row = SelectedRow(*pane);
    fCurrentPVBrowser = pane;
    if (!row || row->IsUpRow() || !row->ItemID()) {
        ShowNothing();
        return;
    }
    if (onServer) FillPreviewRemoteInfo(row, *pane);
    else FillPreviewLocalInfo(row, *pane);
}

void DocumentPreview::SetShownPath(const QString& path) {
    if (fPVPath == path) return;
    fPVPath = path;
    emit shownPathChanged(path);
}

void DocumentPreview::ShowNothing() {
    SetShownPath(QString());
    fShownKind = EKind::kOther;
    fServices.views.SetPreView(preview::kNone);
    fServices.views.SetPreviewImage(QPixmap(), PreviewViews::Texts{}, QString());
}

void DocumentPreview::FillPreviewLocalInfo(browser::NFileBrowserRow* row, browser::NFileBrowser& pane) {
    const FileInfoClass& entry = *row->ItemID();
    const QString path = entry.spec ? QString::fromStdString(entry.spec->path) : QString();
    if (path.isEmpty()) {
        FillPreviewGeneralInfo(*row, QString(), QString(), QString(), pane);
        return;
    }
    // A listing that brought no permissions, or only blanks, is filled from the disk instead.
    const QString own = QString::fromUtf8(entry.permissions.c_str());
    FillPreviewGeneralInfo(*row, path, own.trimmed().isEmpty() ? PermissionsOf(path) : own, OwnerGroupOf(path), pane);
    if (window::LocationOf(pane).kind == window::ELocationKind::kVolumes) return;
    if (row->IsFolder()) {
        fLoader->CalculateFolderSize(path);
        return;
    }
    // Despite its name this takes a path on the local disk, here the file itself.
    FillPreviewRemotePath(path);
}

// The general facts come first, so the drawer has something to show whichever way this ends. Then
// a copy already fetched is shown, a file over the limit gets a note, and the rest waits for the
// delay. FillPreviewInfo has stopped the pane's earlier wait by now; without that, overwriting
// preview.timer would leave the old timer running with no id to cancel it.
void DocumentPreview::FillPreviewRemoteInfo(browser::NFileBrowserRow* row, browser::NFileBrowser& pane) {
    const FileInfoClass& entry = *row->ItemID();
    const QString owner = QStringLiteral("%1/%2").arg(QString::fromUtf8(entry.user.c_str()).trimmed(),
                                                      QString::fromUtf8(entry.group.c_str()).trimmed());
    FillPreviewGeneralInfo(*row, QString(), QString::fromUtf8(entry.permissions.c_str()), owner, pane);
    const EKind kind = row->IsFolder() ? EKind::kOther : KindOf(row->iName);
    if (kind == EKind::kOther || pane.Locked()) return;
    const QString relative = row->RelativePath();
    const QString copy = pane.FileExistsInOffline(relative);
    if (!copy.isEmpty()) {
        FillPreviewRemotePath(copy);
        return;
    }
    if (entry.size > kRemotePreviewLimit) {
        fServices.views.ExchangePreview(preview::kGeneral, KindIcon(row->iName, false),
                                        fServices.strings.Localized("PreviewTooLarge")
                                            .replace(QLatin1String("%@"), browser::ConvertSize(kRemotePreviewLimit)),
                                        QString());
        return;
    }
    SPanePreview& preview = PreviewOf(pane);
    preview.scheduled = relative;
    // A new selection in the pane cancels this wait, so moving quickly through a list fetches only
    // the row it stops at. The pane may go meanwhile, hence the QPointer.
    preview.timer = fServices.scheduler.after(fDelay, [this, target = QPointer<browser::NFileBrowser>(&pane), relative] {
        DelayedPreview(target, relative);
    });
}

void DocumentPreview::FillPreviewGeneralInfo(const browser::NFileBrowserRow& row, const QString& path,
                                             const QString& permissions, const QString& owner,
                                             browser::NFileBrowser& pane) {
    const FileInfoClass& entry = *row.ItemID();
    PreviewViews::Texts texts;
    texts.name = row.iName;
    texts.date = browser::ConvertDateTimeFull(entry.modTime);
    texts.ownerUsage = owner;
    texts.permissions = permissions;
    // Empty for a server's file until its copy is on the disk.
    SetShownPath(path);
    fShownKind = EKind::kOther;
    if (window::LocationOf(pane).kind == window::ELocationKind::kVolumes && !path.isEmpty()) {
        const QStorageInfo volume(path);
        const double total = double(volume.bytesTotal());
        // The used share in percent: 200 GB in all with 50 GB free gives (200 - 50) / 200 * 100,
        // shown as "75.0". A volume that reports no size gives "0" and no division by zero.
        texts.ownerUsage = total > 0 ? QString::number((total - double(volume.bytesFree())) / total * 100.0, 'f', 1)
                                     : QStringLiteral("0");
        texts.size = browser::ConvertSize(std::uint64_t(volume.bytesTotal()));
        fServices.views.SetPreView(preview::kVolume);
        fServices.views.SetPreviewImage(QFileIconProvider().icon(QFileIconProvider::Drive).pixmap(kIconSide, kIconSide),
                                        texts, path);
        return;
    }
    const bool folder = row.IsFolder();
    if (!folder) texts.size = browser::ConvertSize(entry.size);
    // The kind stands where a picture's pixel size goes.
    if (folder) texts.dimensions = fServices.strings.Localized("BFolder");
    else if (!path.isEmpty()) texts.dimensions = QMimeDatabase().mimeTypeForFile(path).comment();
    else texts.dimensions = QMimeDatabase().mimeTypeForFile(row.iName, QMimeDatabase::MatchExtension).comment();
    fServices.views.SetPreView(preview::kGeneral);
    const QPixmap icon = path.isEmpty() ? KindIcon(row.iName, folder)
                                        : QFileIconProvider().icon(QFileInfo(path)).pixmap(kIconSide, kIconSide);
    fServices.views.SetPreviewImage(icon, texts, path);
}

void DocumentPreview::FillPreviewRemotePath(const QString& path) {
    SetShownPath(path);
    fShownKind = KindOf(path);
    // The result comes later through ImageLoaded or MediaRead; for kOther the general facts stay
    // as they are.
    switch (fShownKind) {
        case EKind::kPicture: fLoader->LoadImageFromFile(path); break;
        case EKind::kSound:
        case EKind::kMovie: fLoader->ReadMediaFacts(path); break;
        case EKind::kOther: break;
    }
}

void DocumentPreview::ImageLoaded(const QImage& image, const QString& dimensions) {
    // With views 300 wide and 500 high the picture gets 284 by 250; views only 100 wide still give
    // it 128.
    const QSize room(std::max(kIconSide, fServices.views.width() - kPictureMargin),
                     std::max(kIconSide, fServices.views.height() / 2));
    fServices.views.ExchangePreview(preview::kImage, preview::FittedPicture(image, room), dimensions, fPVPath);
}

void DocumentPreview::FolderSized(std::uint64_t bytes) { fServices.views.SetSizeText(browser::ConvertSize(bytes)); }

void DocumentPreview::MediaRead(int seconds, QSize frame) {
    // The time text carries its own units.
    QString text = window::ConvertTimeLeft(std::uint16_t(seconds));
    if (!frame.isEmpty()) text += QStringLiteral(" (%1x%2)").arg(frame.width()).arg(frame.height());
    // The frame decides, not the suffix: a file named like a movie but without a picture size
    // shows as a sound.
    const bool movie = !frame.isEmpty();
    const QPixmap icon = KindIcon(fPVPath, false);
    fServices.views.ExchangePreview(movie ? preview::kMovie : preview::kSound, icon, text, fPVPath);
    if (movie) fServices.views.SetMovieSize(frame);
}

// ---- The quiet fetch of a server's file

void DocumentPreview::DelayedPreview(QPointer<browser::NFileBrowser> pane, const QString& relativePath) {
    // The pane, its selection, its lock or the drawer may have changed during the delay, so each
    // is checked again; a row no longer selected drops the fetch without a word.
    if (!pane) return;
    SPanePreview& preview = PreviewOf(*pane);
    preview.timer = seams::Scheduler::kNoTimer;
    if (preview.scheduled != relativePath) return;
    preview.scheduled.clear();
    if (fServices.drawer.isHidden() || pane->Locked() || !pane->Ftp()) return;
    browser::NFileBrowserRow* row = SelectedRow(*pane);
    if (!row || !row->ItemID() || row->RelativePath() != relativePath) return;
    // A stopped fetch whose end has not come yet is left to end unheard: its copy goes now.
    if (!preview.folder.isEmpty()) QDir(std::exchange(preview.folder, QString())).removeRecursively();
    preview.fetching.clear();
    // mkdtemp writes the chosen name over the X's in this buffer, so it must be writable, and
    // creates the folder new and open to this user only.
    std::string pattern = TemporaryFolder() + "/ostrel-preview-XXXXXX";
    if (!::mkdtemp(pattern.data())) return;
    const QString folder = QString::fromStdString(pattern);
    transferlist::SDownload download;
    download.items.push_back({row->ItemID(), relativePath});
    download.localFolder = folder;
    download.folderLookedAt = true;  // made just now
    download.transferType = kBinaryTransfer;
    download.remotePath = pane->RemotePath();
    browser::NFileBrowser* source = pane;
    download.toServer = [source](const QString& name) { return source->RealFileName(name); };
    auto list = transferlist::MakeDownloadList(download);
    if (!list) {
        QDir(folder).removeRecursively();
        return;
    }
    // The password and account the pane's last command left, not the live client's.
    const window::SClientFacts facts = window::ClientFactsOf(*pane);
    const auto record = transferlist::QueueServerRecord(pane->ConnectInfo(), facts.password, facts.account);
    // One task per pane, kept for the next file; a command it still runs is told to stop before
    // the new server record and list go in.
    if (!preview.task) preview.task = std::make_unique<NFtpTask>(static_cast<QueueTaskDelegate&>(*this), fServices.scheduler);
    preview.task->AbortCurrentCommand();
    preview.task->SetServerInfo(*record);
    // preview.folder is not set yet, so no end message would remove the folder: that has to happen
    // here.
    if (!preview.task->BeginAsyncCommand(cmdGetOneItem, list->list.get())) {
        QDir(folder).removeRecursively();
        return;
    }
    ++fFetchesBegun;
    // Noted only once the command has started; FtpTask_CommandFinished takes both to know which
    // row and folder ended.
    preview.fetching = relativePath;
    preview.folder = folder;
    fServices.progress.setText(QStringLiteral("0%"));
    ShowBusy(true);
}

// Ends the wait at once, but a running download is only told to stop: `fetching` and `folder` are
// left set for FtpTask_CommandFinished, which needs them to clear up. A null pane, as when the
// button is clicked with no pane served, only stops the loader and hides the busy items.
void DocumentPreview::StopPVInProgress(browser::NFileBrowser* pane) {
    fLoader->Abort();
    ShowBusy(false);
    if (!pane) return;
    if (fCurrentPVBrowser == pane) fCurrentPVBrowser = nullptr;
    const auto found = fPanes.find(pane);
    if (found == fPanes.end()) return;
    SPanePreview& preview = *found->second;
    fServices.scheduler.cancel(preview.timer);
    preview.timer = seams::Scheduler::kNoTimer;
    preview.scheduled.clear();
    if (preview.fetching.isEmpty()) return;
    // The stopped command's end message removes its partial copy.
    if (preview.task) preview.task->AbortCurrentCommand();
}

void DocumentPreview::ShowBusy(bool busy) {
    fServices.progress.setVisible(busy);
    fServices.busy.setVisible(busy);
    fServices.stop.setVisible(busy);
}

seams::ClientPool* DocumentPreview::CM() { return fPool.get(); }

void DocumentPreview::FtpTask_Progress(const SProgressReading& reading, QueueTask&) {
    if (reading.percent != kUnknown) fServices.progress.setText(QStringLiteral("%1%").arg(reading.percent));
}

void DocumentPreview::FtpTask_WFRMessage(const SWorkerQuestion& question, QueueTask&) {
    const seams::AnswerTokenPtr& token = question.token;
    if (!token) return;
    // Answered as the queue's rows are, without ever asking.
    const window::SQuestionRule rule = window::QuestionRuleFor(window::EAsker::kQueueRow, question.error);
    switch (rule.action) {
        case window::EQuestionAction::kAnswer: token->answer(rule.answer); return;
        case window::EQuestionAction::kSetSize:
        // The target is the fetch's own fresh folder: nothing of the user's is replaced.
        case window::EQuestionAction::kItemExists: token->answer(kAnswerYes); return;
        case window::EQuestionAction::kItemName: return;
        default: token->answer(kAnswerCancel); return;  // a quiet fetch asks nobody
    }
}

// Takes the row and folder out of the record first, so a second end for the same fetch finds them
// empty and touches no file. Each failure, a stop and a refusal included, leads to the same
// removal of the folder.
bool DocumentPreview::FtpTask_CommandFinished(int code, QueueTask& sender) {
    SPanePreview* preview = PreviewOf(sender);
    if (!preview) return false;
    const QString relative = std::exchange(preview->fetching, QString());
    const QString folder = std::exchange(preview->folder, QString());
    ShowBusy(false);
    ++fFetchesEnded;
    QString copy;
    if (!folder.isEmpty()) {
        const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        // Exactly one file counts as the copy; none or several are treated as a failed fetch.
        if (files.size() == 1) copy = files.front().absoluteFilePath();
    }
    browser::NFileBrowser* pane = preview->pane;
    if (code != FtpNoErr || copy.isEmpty() || !pane) {
        // A stopped fetch ends here too, after the next selection took the drawer: that one stays.
        if (!folder.isEmpty()) QDir(folder).removeRecursively();
        return false;
    }
    // From here the copy is one of the pane's offline files and its folder stays on the disk;
    // FillPreviewRemoteInfo asks FileExistsInOffline for it before it thinks of a new download.
    pane->SetFileIntoOffline(relative, copy);
    // Shown only while the pane still selects the row it was fetched for.
    browser::NFileBrowserRow* row = SelectedRow(*pane);
    const bool shown = row && row->RelativePath() == relative && fCurrentPVBrowser == pane && !fServices.drawer.isHidden();
    if (shown) FillPreviewRemotePath(copy);
    return false;
}

// A command that was refused ends as an aborted one, so its folder and the busy items are cleared
// the same way.
void DocumentPreview::FtpTask_CommandRefused(QueueTask& sender) { FtpTask_CommandFinished(FtpAbortErr, sender); }
