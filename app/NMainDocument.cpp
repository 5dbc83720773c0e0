// Files opened with the program: a location file stands for its URL, and an
// unfinished segmented download's file is picked up again from its row in
// the segment database.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "app/LocationFile.h"
#include "app/NMain.h"
#include "app/ShellQueue.h"
#include "core/XFileInfo.h"
#include "engine/Commands.h"
#include "engine/SegmentParts.h"
#include "engine/TransferLists.h"
#include "seams/DocumentPane.h"
#include "seams/TransferQueue.h"
#include "transfer/SegmentResume.h"
#include "window/TransferList.h"

namespace {

plat::UString UStringOf(const std::string& text) { return plat::UString::FromUTF8(text).value_or(plat::UString()); }

// Until the download is whole the destination stands empty beside the hidden working
// file. Put back when it went, so that the download finds it and resumes
// into it instead of starting afresh.
void KeepPlaceholder(const std::string& destination) {
    struct stat info {};
    if (lstat(destination.c_str(), &info) == 0) return;
    if (lstat(segmentparts::WorkingPath(destination).c_str(), &info) != 0) return;
    const int fd = open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    // Nothing was written to it: closing has nothing to report.
    if (fd >= 0) (void)close(fd);
}

}  // namespace

bool NMain::OpenDocument(const std::string& path, std::string* why) {
    if (locationfile::NamesLocationFile(path)) {
        std::string reason;
        const std::optional<std::string> url = locationfile::ReadURL(path, &reason);
        if (url && IsServerURL(*url)) {
            GURLEvent(*url);
            return true;
        }
        if (url) reason = NotAServerURLText(*url);
        DropletLog(reason);
        if (why) *why = reason;
        return false;
    }
    return ReadSrvInfoAndDownload(path, why);
}

bool NMain::ReadSrvInfoAndDownload(const std::string& path, std::string* why) {
    std::string reason;
    const std::optional<segmentresume::SResume> resume =
        path.empty() ? std::nullopt : segmentresume::Find(path, &reason);
    if (!resume || !fStarted || !fQueue) {
        if (resume) reason = "not opened: the program is not ready to download " + path;
        if (reason.empty()) reason = "not opened: no file was named";
        DropletLog(reason);
        if (why) *why = reason;
        return false;
    }
    const std::filesystem::path destination(resume->destination);
    std::error_code error;
    if (!std::filesystem::is_directory(destination.parent_path(), error)) {
        reason = "not opened: the folder of " + resume->destination + " is gone";
        DropletLog(reason);
        if (why) *why = reason;
        return false;
    }

    KeepPlaceholder(resume->destination);
    // The one remote file under the destination's own name, with the size
    // the row recorded; binary, as every segmented download is.
    FileInfoClass file;
    file.name = resume->remoteName.c_str();
    file.size = resume->size;
    file.displayName = CString(UStringOf(destination.filename().string()));
    transferlist::SDownload download;
    download.items.push_back({&file, QString::fromStdString(resume->remoteName)});
    download.localFolder = QString::fromStdString(destination.parent_path().string());
    download.remotePath = QString::fromStdString(resume->remoteFolder);
    download.transferType = static_cast<int>(transferlist::download::kModeBinary);
    auto list = transferlist::MakeDownloadList(download);
    if (!list) {
        reason = "not opened: " + resume->destination + " cannot be downloaded into";
        DropletLog(reason);
        if (why) *why = reason;
        return false;
    }
    seams::TransferHandOver transfer;
    transfer.command = cmdGetOneItem;
    transfer.server = std::make_shared<const CServerInfo>(resume->server);
    transfer.items = std::shared_ptr<const CFileInfoList>(std::move(list->list));
    transfer.localFolder = list->localFolder;
    transfer.remoteFolder = list->remoteFolder;
    transfer.resumeExisting = true;
    transfer.segmented = true;
    transfer.resumedFile = resume->destination;
    if (!fQueue->HandOver().handOver(transfer)) {
        reason = "not opened: the download of " + path + " is in the queue already";
        DropletLog(reason);
        if (why) *why = reason;
        return false;
    }

    // A window on the server, showing the remote file's folder; the
    // download runs in the queue whether or not one opens.
    CServerInfo record = resume->server;
    record.remote = CString(UStringOf(resume->remoteFolder));
    record.local = plat::FSSpec{1, destination.parent_path().string()};
    record.localset = true;
    gDropletNow = true;
    DocumentPane* pane = MakeConnection(&record, resume->remoteFolder, true, true);
    gDropletNow = false;
    if (!pane) DropletLog("no window could be opened on the server of " + path);
    return true;
}
