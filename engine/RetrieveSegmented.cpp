// The parent's side of a segmented download (RetriveSegmentFile): the size,
// the destination and the space it needs are settled on the parent's
// connection, then the coordinator fetches the ranges over up to four
// connections, each into its place in the destination's working file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "engine/EngineAccess.h"
#include "engine/FtpClient.h"
#include "engine/NameTemplates.h"
#include "engine/SegmentParts.h"

namespace {

std::string ParentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string LastComponent(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name of the list in the folder the connection works in; one that is a
// whole path stays as it is.
std::string RemoteFilePath(const std::string& folder, const std::string& name) {
    if (!name.empty() && name.front() == '/') return name;
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool IsConnectionLost(ZOvaError error) { return error == FtpRecvErr || error == FtpClosedErr; }

// The trace level of the parent while its segments run: only the level
// that shows the segments keeps the parent's own lines too.
class CSegmentTrace {
public:
    CSegmentTrace(ZIziClient& client, const char* remoteName) : fClient(client), fSaved(EngineAccess::Conn(client).traceLevel) {
        const std::string line = std::string("Segment downloading ") + remoteName + "... ";
        fClient.SendToTranscript(line.c_str(), kRTFNotice);
        if (fSaved == kTraceWithSegments) fClient.SendToTranscript("\r", kRTFNotice);
        else fClient.SetSendToTranscript(kTraceNone);
    }
    ~CSegmentTrace() { fClient.SetSendToTranscript(fSaved); }
    void End(bool done) {
        fClient.SetSendToTranscript(fSaved);
        fClient.SendToTranscript(done ? "completed\r" : "failed\r", kRTFNotice);
    }
    ETraceType Saved() const { return fSaved; }

private:
    ZIziClient& fClient;
    ETraceType fSaved;
};

// Makes the file the download writes until it is whole (see
// segmentparts::WorkingPath): empty for a fresh download, kept for a resumed
// one. A resumed download that wrote into the destination itself moves on in
// it, with an empty destination left in its place until it is whole.
int OpenWorkingFile(const ZIziClient::SDestFile& dest) {
    const std::string working = segmentparts::WorkingPath(dest.file.path);
    struct stat info {};
    if (dest.resume && lstat(working.c_str(), &info) != 0 && errno == ENOENT) {
        if (rename(dest.file.path.c_str(), working.c_str()) == 0) {
            const int placeholder = open(dest.file.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            // Nothing was written to it: closing has nothing to report.
            if (placeholder >= 0) (void)close(placeholder);
        }
    }
    return open(working.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (dest.resume ? 0 : O_TRUNC), 0666);
}

// Reserves the working file's blocks so a full disk shows before any range
// moves. kAnswerYes: go on; kAnswerNo: skipped; anything else: failed.
int ReserveDestination(ZIziClient& client, const ZIziClient::SDestFile& dest, std::uint64_t size,
                       const plat::UString& shown) {
    const int fd = OpenWorkingFile(dest);
    if (fd < 0) {
        client.fError = FtpFileWriteErr;
        EngineAccess::Cmd(client).answerMask = question::kMaskOkCancelYesToAll;
        return kAnswerCancel;
    }
    struct stat info {};
    int answer = kAnswerYes;
    if (fstat(fd, &info) == 0 && static_cast<std::uint64_t>(info.st_size) < size) {
        const int err = fallocate(fd, FALLOC_FL_KEEP_SIZE, info.st_size,
                                  static_cast<off_t>(size - static_cast<std::uint64_t>(info.st_size)));
        if (err != 0 && segmentparts::IsDiskFull(errno)) {
            // A partial reservation is given back; the end of the download cuts the file anyway.
            (void)ftruncate(fd, info.st_size);
            answer = question::Ask(client, FtpDiskFullErr, question::kMaskOkCancelNo, &shown);
            if (answer != kAnswerCancel && answer != kAnswerNo) answer = kAnswerYes;
            client.fError = FtpNoErr;
        }
    }
    // Nothing was written: closing has nothing to report.
    (void)close(fd);
    return answer;
}

}  // namespace

bool ZIziClient::RetriveSegmentFile(FileInfoClass* entry, const CServerInfo* record, const plat::UString* localName,
                                    const plat::FSRef* folder, bool more, const plat::UTCDateTime* date,
                                    const char* remoteFolder) {
    fSegmentingRefused = true;
    if (!fSegmentCoordinator || !entry || !record || !folder) {
        fError = FtpCantSegment;
        return false;
    }
    const char* remoteName = entry->name.c_str();
    unsigned long long size = entry->size;
    if (!GetSize(remoteName, size)) {
        if (fError == FtpSendErr || IsConnectionLost(fError)) {
            fSegmentingRefused = false;
            return false;
        }
        fError = FtpNoErr;
        size = entry->size;
    }
    entry->size = size;
    // Text is converted on the way: its ranges would not line up with the server's.
    if (fTransferType == 'A' ||
        (fTransferType == 'X' && NameTemplates::MatchFileNameTemplates(fTextTemplates.get(), remoteName))) {
        fError = FtpCantSegment;
        return false;
    }
    fSegmentingRefused = false;

    if (AnnouncesItsOwnSize(*this, size)) {
        // A single file: its size is the job's total.
        fStats.jobTotal = static_cast<double>(size);
        CFileInfoList notice;
        notice.Add(new FileInfoClass());
        notice.Add(new FileInfoClass("", size, 0, static_cast<const plat::UTCDateTime*>(nullptr), nullptr, nullptr,
                                     nullptr));
        if (question::Ask(*this, FtpSetSize, question::kMaskOk, &notice) == kAnswerCancel) return false;
        fError = FtpNoErr;
    }
    SDestFile dest;
    const int created = CreateDestFile(localName, folder, more, size, date, true, &dest);
    if (created == kDestFailed) return false;
    if (created == kDestSkipped) return true;
    fOp.recordedForTM = true;
    StoreFileNameForTM(ParentOf(dest.file.path).c_str(), LastComponent(dest.file.path).c_str(), false);

    CServerInfo copy(*record);
    copy.user = fLink.userName;
    copy.pass = fLink.password;
    copy.acc = fServer.accountUsed;
    copy.local = plat::FSSpec{1, dest.file.path};
    const std::string shownUtf8 = !fNewName.IsEmpty() ? fNewName.str() : LastComponent(dest.file.path);
    const plat::UString shown = plat::UString::FromUTF8(shownUtf8).value_or(plat::UString());
    fShownName = shown;
    entry->displayName = shown;

    CSegmentTrace trace(*this, remoteName);
    const int reserved = ReserveDestination(*this, dest, size, shown);
    if (reserved != kAnswerYes) {
        if (reserved == kAnswerNo) CorrectSize(size);
        // A file this download made goes again; one that was there stays.
        if (!dest.existed) (void)unlink(dest.file.path.c_str());
        if (!dest.resume) (void)unlink(segmentparts::WorkingPath(dest.file.path).c_str());
        trace.End(reserved == kAnswerNo);
        return reserved == kAnswerNo;
    }
    // New connections go to the folder this one works in (a relative name of
    // the list may have led it below the list's folder); names are relative to it.
    XString workFolder;
    if (!Pwd(&workFolder) || workFolder.IsEmpty()) {
        fError = FtpNoErr;
        workFolder = remoteFolder ? remoteFolder : "";
    }
    // The segment row keeps the remote file's whole path: opening the
    // unfinished destination later resumes the download from it alone.
    copy.remote = ConvertFileName(RemoteFilePath(workFolder.str(), remoteName).c_str());
    SegmentCoordinatorService::SRequest request;
    request.entry = entry;
    request.record = &copy;
    request.resume = dest.resume;
    request.remoteFolder = workFolder;
    request.trace = trace.Saved();
    request.displayName = shown;
    SetSegmentMode(true);
    const bool done = fSegmentCoordinator->runSegmenting(*this, request);
    SetSegmentMode(false);
    if (done) {
        SetCreatorAndType(dest.file, entry->permissions.c_str(), false);
        PreserveDateIfNeeded(dest.file, date);
    }
    trace.End(done);
    return done;
}
