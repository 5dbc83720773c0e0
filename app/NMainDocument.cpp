// Files opened with the program: a location file stands for its URL, and an
// unfinished segmented download's file is picked up again from its row in
// the segment database.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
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

// What the disk holds of a file opened with the program. Read on a worker: the
// file, its download's folder and the segment database may lie on a mount that hangs.
struct NMain::OpenedFile {
    std::string reason;                  // why it cannot be opened, when it cannot
    std::optional<std::string> url;      // a location file's address
    std::optional<segmentresume::SResume> resume;
    bool folderThere = false;            // the resumed download's folder
};

namespace {

// `ready`: the program can take a download, so its placeholder is put back.
NMain::OpenedFile LookAtOpenedFile(const std::string& path, bool ready) {
    NMain::OpenedFile found;
    if (locationfile::NamesLocationFile(path)) {
        found.url = locationfile::ReadURL(path, &found.reason);
        return found;
    }
    if (path.empty()) {
        found.reason = "not opened: no file was named";
        return found;
    }
    found.resume = segmentresume::Find(path, &found.reason);
    if (!found.resume) return found;
    std::error_code error;
    found.folderThere = std::filesystem::is_directory(std::filesystem::path(found.resume->destination).parent_path(), error);
    if (found.folderThere && ready) KeepPlaceholder(found.resume->destination);
    return found;
}

}  // namespace

void NMain::OpenDocument(const std::string& path, DocumentOpened done) {
    const bool ready = fStarted && fQueue;
    LookInOrder([this, path, ready, done = std::move(done)]() -> std::function<void()> {
        auto found = std::make_shared<const OpenedFile>(LookAtOpenedFile(path, ready));
        return [this, path, found, done] {
            std::string why;
            const bool opened = OpenLookedAtDocument(path, *found, &why);
            if (!opened) DropletLog(why);
            if (done) done(opened, why);
        };
    });
}

bool NMain::OpenLookedAtDocument(const std::string& path, const OpenedFile& found, std::string* why) {
    if (locationfile::NamesLocationFile(path)) {
        if (found.url && IsServerURL(*found.url)) {
            GURLEvent(*found.url);
            return true;
        }
        *why = found.url ? NotAServerURLText(*found.url) : found.reason;
        return false;
    }
    return ResumeSegmentedDownload(path, found, why);
}

bool NMain::ResumeSegmentedDownload(const std::string& path, const OpenedFile& found, std::string* why) {
    const std::optional<segmentresume::SResume>& resume = found.resume;
    if (!resume || !fStarted || !fQueue) {
        *why = resume ? "not opened: the program is not ready to download " + path : found.reason;
        if (why->empty()) *why = "not opened: no file was named";
        return false;
    }
    const std::filesystem::path destination(resume->destination);
    if (!found.folderThere) {
        *why = "not opened: the folder of " + resume->destination + " is gone";
        return false;
    }

    // The one remote file under the destination's own name, with the size
    // the row recorded; binary, as every segmented download is.
    FileInfoClass file;
    file.name = resume->remoteName.c_str();
    file.size = resume->size;
    file.displayName = CString(UStringOf(destination.filename().string()));
    transferlist::SDownload download;
    download.items.push_back({&file, QString::fromStdString(resume->remoteName)});
    download.localFolder = QString::fromStdString(destination.parent_path().string());
    // Found there on the worker.
    download.folderLookedAt = true;
    download.remotePath = QString::fromStdString(resume->remoteFolder);
    download.transferType = static_cast<int>(transferlist::download::kModeBinary);
    auto list = transferlist::MakeDownloadList(download);
    if (!list) {
        *why = "not opened: " + resume->destination + " cannot be downloaded into";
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
        *why = "not opened: the download of " + path + " is in the queue already";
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
