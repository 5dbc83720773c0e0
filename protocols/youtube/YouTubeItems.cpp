// The account's videos as the items of "/Uploads": the listing page by page,
// the look-up of a video by its title, delete, rename, and the transfers: a
// download is the stream the video's page names, an upload one request that
// carries the metadata the sheet gave and then the file.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "core/LocalName.h"
#include "engine/EngineAccess.h"
#include "engine/Questions.h"
#include "platform/Value.h"
#include "protocols/youtube/CYouTube.h"
#include "engine/TransferLists.h"
#include "protocols/youtube/VideoFileName.h"

namespace {

// The size a listing shows is the duration's value, as the account's own pages count it.
constexpr std::uint32_t kDurationModulus = 3600;
constexpr std::uint32_t kVideoAttributes = 1024;
// GetListing cuts the id and the embed link to these lengths before filling the entry's fields.
constexpr std::size_t kGroupLimit = 31;
constexpr std::size_t kPermissionLimit = 1023;
// WriteBlock gathers data until it holds this much.
constexpr std::size_t kUploadPiece = 1024 * 1024;
// The window's answer that sends the sheet's records.
constexpr int kAnswerUpload = 1;

std::string EmbedLink(const dav::SAddress& service, const std::string& id) {
    return dav::Origin(service) + "/embed/" + id;
}

bool EndsWith(const std::string& text, const char* tail) {
    const std::size_t length = std::strlen(tail);
    // The length test comes first because the subtraction is unsigned and would wrap for a text
    // shorter than the tail.
    return text.size() >= length && text.compare(text.size() - length, length, tail) == 0;
}

}  // namespace

// Adds to fKnown without clearing it, so a look-up across pages keeps what earlier pages gave. The
// map is keyed by title; of two videos with the same title the later one stays.
void CYouTube::Remember(const std::vector<yt::SListedVideo>& videos) {
    // A title that cannot be an item's name is no item here, as in the listing.
    for (const yt::SListedVideo& listed : videos)
        if (IsUsableRemoteName(listed.video.title)) fKnown[listed.video.title] = listed.video;
}

// Fills the given list, or fListing when there is none, from the offline copy or from one page of
// the service. Successive calls walk through the account by way of fPageStart. The two text
// arguments are ignored.
bool CYouTube::GetListing(bool useCache, CFileInfoList* list, std::FILE* cacheFile, const char*, const char*) {
    CFileInfoList& target = list ? *list : fListing;
    if (useCache) {
        const bool read = cacheFile && ReadOffline(&target, cacheFile);
        // The cache file is closed here whether or not reading it worked, so the caller must not
        // close it again.
        if (cacheFile) std::fclose(cacheFile);
        return read;
    }
    fError = FtpNoErr;
    std::vector<yt::SListedVideo> videos;
    yt::SFailure failure;
    if (!fBridge.FetchPage(fPageStart, yt::kPageSize, &videos, &failure)) {
        // After a failure the next listing starts over at the first page.
        fPageStart = 1;
        return Failed(failure, true);
    }
    // A full page: the next listing shows the next one; a short page was the last.
    fPageStart = static_cast<int>(videos.size()) == yt::kPageSize ? fPageStart + yt::kPageSize : 1;
    // Cleared after the fetch succeeded, so a failed listing leaves the earlier titles to be
    // found.
    fKnown.clear();
    int unusable = 0;
    for (const yt::SListedVideo& listed : videos) {
        const yt::SVideo& v = listed.video;
        // A title is the name of the file a download writes: one that names a path is left out.
        if (!IsUsableRemoteName(v.title)) {
            ++unusable;
            continue;
        }
        // The 0 is a mere filler: without an upload date the entry below gets a null time.
        const plat::UTCDateTime time = plat::UnixToUTCDateTime(v.uploaded.value_or(0));
        const std::string group = v.id.substr(0, kGroupLimit);
        const std::string embed = EmbedLink(fBridge.Service(), v.id).substr(0, kPermissionLimit);
        // The size column shows the seconds past the last full hour: a video of 3,725 seconds
        // shows 125.
        auto* entry = new FileInfoClass(v.title.c_str(), v.duration % kDurationModulus, kVideoAttributes,
                                        v.uploaded ? &time : nullptr, fLink.userName.c_str(), group.c_str(),
                                        embed.c_str());
        entry->displayName = ConvertFileName(v.title.c_str());
        plat::Array data;
        data.emplace_back(plat::Data(listed.thumbnail.begin(), listed.thumbnail.end()));
        data.emplace_back(plat::Value(v.editLink.c_str()));
        entry->data = std::make_shared<const plat::Value>(std::move(data));
        target.Add(entry);
        // Keeps the id and edit link, so a later download, delete or rename by title needs no new
        // request.
        fKnown[v.title] = v;
    }
    if (unusable > 0) {
        const std::string line = unusable == 1
                                     ? std::string("A video whose title cannot be a file name was left out.\r")
                                     : std::to_string(unusable) + " videos whose titles cannot be file names were left out.\r";
        SendToTranscript(line.c_str(), kRTFWarning);
    }
    fCmd.resultText = kFolder;
    if (OfflineCacheService* cache = GetOB()) {
        if (std::FILE* file = cache->getTempFileID()) {
            // A half-written copy is removed instead of confirmed. Trouble with the cache does not
            // make the listing fail.
            if (WriteOffline(&target, file)) (void)cache->confirmFile(file);
            else cache->removeOldFile(file);
        }
    }
    fError = FtpNoErr;
    return true;
}

// Finds a video by the last part of the name, first among the remembered ones and then page by
// page. The pointer leads into fKnown, so copy what is still needed before the entry is erased or
// the map cleared. On null, fError and the reply are set.
const yt::SVideo* CYouTube::Lookup(const std::string& name) {
    const std::string title = LastComponent(name);
    if (const auto found = fKnown.find(title); found != fKnown.end()) return &found->second;
    // Beyond the last listing: the pages from the first on, until a short one.
    for (int page = 0; page < kMaxLookupPages; ++page) {
        // Asks from positions 1, 41, 81 and so on, up to kMaxLookupPages pages. fPageStart is left
        // alone, so a look-up does not disturb which page the next listing shows.
        std::vector<yt::SListedVideo> videos;
        yt::SFailure failure;
        if (!fBridge.FetchPage(1 + page * yt::kPageSize, yt::kPageSize, &videos, &failure)) {
            (void)Failed(failure, true);
            return nullptr;
        }
        Remember(videos);
        if (const auto found = fKnown.find(title); found != fKnown.end()) return &found->second;
        if (static_cast<int>(videos.size()) < yt::kPageSize) break;
    }
    fReply = ("550 The account holds no video named \"" + title + "\".").c_str();
    fError = FtpReplyErr;
    return nullptr;
}

bool CYouTube::GetSize(const char* name, unsigned long long& size) {
    fError = FtpNoErr;
    const yt::SVideo* video = name ? Lookup(name) : nullptr;
    if (!video) {
        if (!name) fError = FtpInitErr;
        return false;
    }
    // Must match the value GetListing shows; the byte length is known once a stream is open, see
    // GetSizeBeforeRead.
    size = video->duration % kDurationModulus;
    return true;
}

bool CYouTube::GetSizeBeforeRead(const char* name, unsigned long long& size) {
    // The stream's length is the file's: the download begins here and OpenRead takes it up.
    unsigned long long start = 0;
    // On success the stream stays open, and the caller's next OpenRead with the same name
    // continues with it instead of fetching again. If no length was announced, it is given up
    // here.
    if (!OpenRead(name, 0, false, &start)) return false;
    if (!fStreamLength) {
        (void)EndRead(EEnd::kAborted);
        fReply = "500 The video's stream announced no length.";
        fError = FtpReplyErr;
        return false;
    }
    size = *fStreamLength;
    return true;
}

// The requested offset is ignored and start is set to 0, which tells the caller that the data
// comes from the beginning.
bool CYouTube::OpenRead(const char* name, unsigned long long, bool, unsigned long long* start) {
    if (!name) {
        fError = FtpInitErr;
        return false;
    }
    *start = 0;
    // Begun by the size asked for just now.
    if (fReading && fReadName == name) return true;
    (void)EndRead(EEnd::kAborted);
    fError = FtpNoErr;
    fReply.Reset();
    const yt::SVideo* video = Lookup(name);
    if (!video) return false;
    const std::string id = video->id;
    yt::SFailure failure;
    if (!fBridge.StartVideo(id, 0, &fStreamLength, &failure)) return Failed(failure);
    // Set once the stream has started, so a failed start leaves nothing for EndRead to abandon.
    fReading = true;
    fReadName = name;
    return true;
}

// Returns the number of bytes read, or -1 with fError set. A failure leaves fReading on, so
// EndRead must still be called to let go of the transfer.
int CYouTube::ReadBlock(char* buffer, int capacity) {
    if (!fReading || capacity <= 0) {
        fError = FtpInitErr;
        return -1;
    }
    yt::SFailure failure;
    const int got = fBridge.ReadVideo(buffer, capacity, &failure);
    if (got >= 0) return got;
    (void)Failed(failure);
    return -1;
}

bool CYouTube::EndRead(EEnd end) {
    if (!fReading) return false;
    fReading = false;
    fReadName.clear();
    // The caller's word is not enough: the bridge must have seen the stream's end too, or a
    // download cut short would pass as complete.
    const bool whole = end == EEnd::kWhole && fBridge.VideoEnded();
    if (!whole) fBridge.AbandonTransfer();
    return whole && fError == FtpNoErr;
}

bool CYouTube::GetFiles(bool synchronise) {
    // A video is saved as its title with ".mp4"; the walk writes the entry's shown name.
    // A synchronisation names its copy itself and pairs it with the listed name next time.
    if (fCmd.paramList && !synchronise) {
        // One item saved under a name of its own (a queue row names the file it writes): that name takes it too.
        FileInfoClass* header = transferlist::DownloadHeader(const_cast<CFileInfoList*>(fCmd.paramList.get()));
        if (header && !(header->attributes & transferlist::download::kHeaderIsFolder)) {
            if (const plat::UString* shown = header->displayName.Get()) {
                const std::string name = shown->ToUTF8();
                const std::string saved = yt::DownloadFileName(name);
                // If the new name is not valid UTF-8, the shown one stays.
                if (saved != name) header->displayName = CString(plat::UString::FromUTF8(saved).value_or(*shown));
            }
        }
        // Item 0 is the header handled above, so the files start at 1.
        for (int i = 1; i < fCmd.paramList->GetCount(); ++i) {
            FileInfoClass* entry = const_cast<FileInfoClass*>(fCmd.paramList->At(i));
            if (!entry || (entry->attributes & kFileAttrFolder)) continue;
            const std::string name = entry->name.str();
            const std::string saved = yt::DownloadFileName(name);
            if (saved == name) continue;
            entry->displayName = ConvertFileName(saved.c_str());
        }
    }
    return ZIziClient::GetFiles(synchronise);
}

bool CYouTube::Dele(const char* name) {
    fError = FtpNoErr;
    fReply.Reset();
    // OpenWrite notes its target name here, and a completed upload clears it. After a broken
    // upload no video exists, so deleting the remains under that name succeeds without asking the
    // service. It works once, and for the identical name.
    if (name && !fNoVideoLeft.empty() && fNoVideoLeft == name) {
        fNoVideoLeft.clear();
        return true;
    }
    const yt::SVideo* video = name ? Lookup(name) : nullptr;
    if (!video) return false;
    // Copied because erasing the entry from fKnown destroys what video points at, while the
    // history line still needs the title.
    const std::string title = video->title;
    yt::SFailure failure;
    const bool deleted = fBridge.Delete(*video, &failure);
    if (!deleted) (void)Failed(failure);
    else fKnown.erase(title);
    // Recorded for failures as well, after Failed, so the event carries the error and reply.
    RecordEvent(kHistoryDelete, title);
    if (deleted) ClearCachedListing(kFolder);
    return deleted;
}

bool CYouTube::RenameItem(const char* oldName, const char* newName, bool isFolder) {
    fError = FtpNoErr;
    fReply.Reset();
    if (!oldName || !newName || isFolder) {
        fReply = "550 Only a video can be renamed.";
        fError = FtpReplyErr;
        return false;
    }
    // The target may come as a path: "/Uploads/New" makes the title "New".
    const std::string title = LastComponent(newName);
    if (title.empty()) {
        fReply = "550 A video needs a title.";
        fError = FtpReplyErr;
        return false;
    }
    const yt::SVideo* video = Lookup(oldName);
    if (!video) return false;
    // A copy that keeps the old title until the service agreed; the history line and the erase
    // below rely on it.
    yt::SVideo renamed = *video;
    yt::SFailure failure;
    const bool done = fBridge.Rename(renamed, title, &failure);
    if (!done) (void)Failed(failure);
    RecordEvent(kHistoryRename, renamed.title + " --> " + title);
    if (!done) return false;
    // Erase first, then insert: if old and new title are equal, the other order would remove the
    // entry just stored.
    fKnown.erase(renamed.title);
    renamed.title = title;
    fKnown[title] = renamed;
    ClearCachedListing(kFolder);
    return true;
}

// ---- Uploads

yt::SUploadRecord CYouTube::DefaultRecord(const std::string& path, const std::vector<yt::SCategory>& categories) {
    yt::SUploadRecord record;
    record.path = path;
    std::string name = LastComponent(path);
    const std::size_t dot = name.rfind('.');
    // Removes the last extension: "Trip.2011.mov" gives "Trip.2011". A dot in first place is kept,
    // so ".clip" does not end up empty.
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    record.info.title = name;
    record.info.description = "My movie";
    record.info.keywords = "movie";
    record.info.category = categories.empty() ? std::string() : categories.front().term;
    record.info.isPrivate = false;
    return record;
}

std::string CYouTube::MimeTypeOf(const std::string& path) {
    static const struct {
        const char* extension;
        const char* type;
    } kTypes[] = {{".mp4", "video/mp4"},        {".m4v", "video/x-m4v"},     {".mov", "video/quicktime"},
                  {".avi", "video/x-msvideo"},  {".mpg", "video/mpeg"},      {".mpeg", "video/mpeg"},
                  {".wmv", "video/x-ms-wmv"},   {".flv", "video/x-flv"},     {".3gp", "video/3gpp"},
                  {".mkv", "video/x-matroska"}, {".webm", "video/webm"},     {".ogv", "video/ogg"}};
    std::string lower = path;
    // The lambda takes unsigned char because tolower is undefined for negative values, which bytes
    // of UTF-8 names can be. Lower case lets "CLIP.MOV" match ".mov".
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const auto& known : kTypes)
        if (EndsWith(lower, known.extension)) return known.type;
    return "video/mp4";
}

bool CYouTube::PutFiles(bool all) {
    // The sheet's metadata holds for one command, so it is cleared before and after.
    fUploads.clear();
    // The files of the command; folders are walked, and the account takes no folder.
    std::vector<std::string> paths;
    if (fCmd.paramList) {
        // One item saved under a name of its own (a queue row names the file it writes): that name takes it too.
        FileInfoClass* header = transferlist::DownloadHeader(const_cast<CFileInfoList*>(fCmd.paramList.get()));
        if (header && !(header->attributes & transferlist::download::kHeaderIsFolder)) {
            if (const plat::UString* shown = header->displayName.Get()) {
                const std::string name = shown->ToUTF8();
                const std::string saved = yt::DownloadFileName(name);
                if (saved != name) header->displayName = CString(plat::UString::FromUTF8(saved).value_or(*shown));
            }
        }
        for (int i = 1; i < fCmd.paramList->GetCount(); ++i) {
            const FileInfoClass* entry = fCmd.paramList->At(i);
            // The parent folder's row and entries without a local file get no record.
            if (!entry || !entry->spec || entry->name == "..") continue;
            paths.push_back(entry->spec->path);
        }
    }
    if (!paths.empty()) {
        // Fetched once per session. A failed fetch stores an empty list, so the upload goes on
        // without categories and the service is not asked again until the session is reset.
        if (!fCategories) {
            std::vector<yt::SCategory> categories;
            yt::SFailure failure;
            if (!fBridge.FetchCategories(&categories, &failure))
                SendToTranscript(("Category fetch failed: " + failure.text + "\r").c_str(), kRTFWarning);
            fCategories = std::move(categories);
        }
        yt::SUploadQuestion question;
        question.categories = *fCategories;
        for (const std::string& path : paths) question.records.push_back(DefaultRecord(path, question.categories));
        XString text;
        const int answer = question::Ask(*this, FtpAborArr, question::kMaskOkCancel, &question, &text,
                                         question::EMemory::kForget);
        fError = FtpNoErr;
        // Any other answer cancels the whole command before a file is opened.
        if (answer != kAnswerUpload) {
            fReply = "Abort by User ";
            fError = FtpUserErr;
            return false;
        }
        // Keyed by local path, which is how OpenWrite finds a file's metadata again.
        for (yt::SUploadRecord& record : yt::SplitUploadRecords(text.str())) fUploads[record.path] = record.info;
    }
    const bool done = ZIziClient::PutFiles(all);
    fUploads.clear();
    return done;
}

// Starts the request for one file, after giving up any download or upload still open. The offset
// is ignored, as an upload begins at 0.
bool CYouTube::OpenWrite(const char* name, unsigned long long, bool, const char* localPath, unsigned long long* start) {
    (void)EndRead(EEnd::kAborted);
    fNoVideoLeft.clear();
    if (fWriting) {
        fBridge.AbandonTransfer();
        fWriting = false;
    }
    fError = FtpNoErr;
    fReply.Reset();
    struct stat info {};
    if (!name || !localPath || stat(localPath, &info) != 0) {
        // Missing arguments are a caller's error; a failed stat means the local file cannot be
        // read.
        fError = name && localPath ? FtpFileReadErr : FtpInitErr;
        return false;
    }
    yt::SUploadInfo metadata;
    // A file the sheet did not cover gets the default record.
    if (const auto given = fUploads.find(localPath); given != fUploads.end()) metadata = given->second;
    else metadata = DefaultRecord(localPath, fCategories.value_or(std::vector<yt::SCategory>())).info;
    // A title left blank in the sheet falls back to the target's name.
    if (metadata.title.empty()) metadata.title = LastComponent(name);
    // The title is the name the video goes by from now on.
    SendToTranscript(("Uploading \"" + metadata.title + "\"\r").c_str(), kRTFNotice);
    yt::SFailure failure;
    // The size is announced up front, as stat just gave it, so the blocks that follow should add
    // up to it.
    if (!fBridge.StartUpload(LastComponent(localPath), metadata, MimeTypeOf(localPath),
                             static_cast<unsigned long long>(info.st_size), &failure))
        return Failed(failure);
    *start = 0;
    fWriting = true;
    // From here until the service accepts the upload, Dele treats this name as having no video
    // behind it.
    fNoVideoLeft = name;
    fUploadPiece.clear();
    return true;
}

int CYouTube::WriteBlock(const char* data, int length) {
    if (!fWriting || length < 0) {
        fError = FtpInitErr;
        return -1;
    }
    // Blocks are gathered to 1 MiB before sending: with blocks of 256 KiB, the fourth one triggers
    // a send. The full length is returned even when the data is merely held, so a network error
    // may show at a later block or in EndWrite.
    fUploadPiece.append(data, static_cast<std::size_t>(length));
    if (fUploadPiece.size() >= kUploadPiece) {
        yt::SFailure failure;
        const bool sent = fBridge.WriteUpload(fUploadPiece.data(), static_cast<int>(fUploadPiece.size()), &failure);
        fUploadPiece.clear();
        if (!sent) {
            // With this off, EndWrite returns false at once instead of trying to finish.
            fWriting = false;
            (void)Failed(failure);
            return -1;
        }
    }
    return length;
}

bool CYouTube::EndWrite(EEnd end) {
    if (!fWriting) return false;
    // Cleared first, so no return below leaves an upload marked as open.
    fWriting = false;
    yt::SFailure failure;
    if (end != EEnd::kWhole) {
        fUploadPiece.clear();
        fBridge.AbandonTransfer();
        return false;
    }
    // Sends the rest that never filled a piece: of 2.5 MiB, written in blocks of 256 KiB, the last
    // 0.5 MiB goes here.
    if (!fUploadPiece.empty() &&
        !fBridge.WriteUpload(fUploadPiece.data(), static_cast<int>(fUploadPiece.size()), &failure)) {
        fUploadPiece.clear();
        return Failed(failure);
    }
    fUploadPiece.clear();
    // Sending the bytes is not enough; the upload counts as done when the service confirms it. On
    // failure fNoVideoLeft stays set for Dele.
    if (!fBridge.FinishUpload(&failure)) return Failed(failure);
    // The service took it: the video stands under its title now.
    fNoVideoLeft.clear();
    ClearCachedListing(kFolder);
    // The listing starts again at the first page.
    fPageStart = 1;
    return fError == FtpNoErr;
}
