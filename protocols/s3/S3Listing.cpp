// Listings: the account's buckets at "/", a folder of a bucket page by page
// (the service gives at most 1,000 names a page) with "/" as the delimiter,
// every key below a prefix for renames, the look whether a folder is there,
// and the cached listing files.
#include <cstdio>
#include <string_view>

#include "engine/OfflineCacheService.h"
#include "protocols/s3/CAmazonS3.h"
#include "protocols/s3/S3Entries.h"

namespace {

constexpr const char* kDelimiter = "/";
// The service's own page size; asking for more gives no more.
constexpr int kPageKeys = 1000;
constexpr const char* kSkippedNote = "A name the server listed cannot be used and was left out.\r";
constexpr const char* kStuckNote = "The server's listing does not move on; the listing stops.\r";
// Far beyond a page of the service's (1,000 names of at most 1 KiB each, with their facts).
constexpr std::uint64_t kListingBodyBytes = 32u << 20;
constexpr const char* kTooLongNote = "The server's listing is longer than 32 MiB a page; the listing stops.\r";
constexpr const char* kTooManyNote = "The folder lists more than %zu names; the listing stops.\r";

}  // namespace

S3Status CAmazonS3::ListServiceCallback(const char*, const char* ownerName, const char* bucket, std::int64_t created,
                                        void* data) {
    auto* client = static_cast<CAmazonS3*>(data);
    if (!client || !client->fRequest.target) return S3StatusInternalError;
    client->fRequest.target->Add(s3::BucketEntry(bucket, ownerName, created,
                                                 [client](FileInfoClass& entry) { client->ShowFileName(entry); }));
    return S3StatusOK;
}

S3Status CAmazonS3::ListBucketCallback(int truncated, const char* nextMarker, int contentsCount,
                                       const S3ListBucketContent* contents, int prefixCount, const char** prefixes,
                                       void* data) {
    auto* client = static_cast<CAmazonS3*>(data);
    if (!client) return S3StatusInternalError;
    SRequest& request = client->fRequest;
    const auto count = static_cast<std::size_t>(contentsCount) + static_cast<std::size_t>(prefixCount);
    if (count > request.room) {
        request.overflowed = true;
        return S3StatusAbortedByCallback;
    }
    request.room -= count;
    request.listed += contentsCount + prefixCount;
    if (request.target)
        request.skipped += s3::AddFolderPage(*request.target, request.prefix, contentsCount, contents, prefixCount,
                                             prefixes,
                                             [client](FileInfoClass& entry) { client->ShowFileName(entry); });
    // A key not below the prefix is another folder's, whatever the server says: it is never
    // removed, moved or counted as this folder's.
    if (request.keys)
        for (int i = 0; i < contentsCount; ++i)
            if (contents[i].key && std::string_view(contents[i].key).starts_with(request.prefix))
                request.keys->push_back(contents[i].key);
    const std::string next = s3::NextMarker(truncated != 0, nextMarker, contentsCount, contents, prefixCount, prefixes);
    // libs3 hands a page over in parts: the marker is the furthest of them.
    if (!truncated) request.nextMarker.clear();
    else if (next > request.nextMarker) request.nextMarker = next;
    return S3StatusOK;
}

void CAmazonS3::BoundListing() {
    // What the last listing moved stays counted: the count only grows.
    fListedBytes += fListingBodyLimit.received;
    fListingBodyLimit = s3::SBodyLimit{kListingBodyBytes, false, 0};
    s3::SetNextBodyLimit(&fListingBodyLimit);
}

bool CAmazonS3::ListingFinished() {
    // Taken by the request, unless libs3 refused it before sending.
    s3::SetNextBodyLimit(nullptr);
    const bool finished = WaitForS3Finish();
    if (finished || !fListingBodyLimit.exceeded) return finished;
    SendToTranscript(kTooLongNote, kRTFWarning);
    fReply = "The server's listing is longer than 32 MiB a page.";
    fError = FtpListErr;
    return false;
}

bool CAmazonS3::ListPage(const std::string& bucket, const std::string& prefix, const std::string& marker,
                         const char* delimiter, int maxKeys) {
    CFileInfoList* target = fRequest.target;
    std::vector<std::string>* keys = fRequest.keys;
    const std::size_t room = fRequest.room;
    std::string query = prefix.empty() ? "" : "prefix=" + prefix;
    if (!marker.empty()) query += (query.empty() ? "" : "&") + std::string("marker=") + marker;
    BeginRequest("GET", bucket, query.empty() ? "" : "?" + query);
    fRequest.target = target;
    fRequest.keys = keys;
    fRequest.room = room;
    fRequest.prefix = prefix;
    fRequest.document = true;
    const S3BucketContext context = BucketContext(bucket);
    const S3ListBucketHandler handler = {kResponseHandler, &CAmazonS3::ListBucketCallback};
    BoundListing();
    S3_list_bucket(&context, prefix.empty() ? nullptr : prefix.c_str(), marker.empty() ? nullptr : marker.c_str(),
                   delimiter, maxKeys, fContext, &handler, this);
    return ListingFinished();
}

bool CAmazonS3::ListBuckets(CFileInfoList* list) {
    BeginRequest("GET", "", "");
    fRequest.target = list;
    fRequest.document = true;
    const S3ListServiceHandler handler = {kResponseHandler, &CAmazonS3::ListServiceCallback};
    BoundListing();
    S3_list_service(fEndpoint.protocol, fLink.userName.c_str(), fLink.password.c_str(), fEndpoint.host.c_str(), fContext,
                    &handler, this);
    return ListingFinished();
}

bool CAmazonS3::ListPages(const std::string& bucket, const std::string& prefix, const char* delimiter,
                          CFileInfoList* list, std::vector<std::string>* keys, int* skipped) {
    std::string marker;
    std::size_t listed = 0;
    for (;;) {
        if (UserStopRequest()) {
            fError = FtpUserErr;
            return false;
        }
        fRequest.target = list;
        fRequest.keys = keys;
        fRequest.room = fListedKeysLimit - listed;
        const bool paged = ListPage(bucket, prefix, marker, delimiter, kPageKeys);
        if (fRequest.overflowed) {
            char line[160];
            std::snprintf(line, sizeof line, kTooManyNote, fListedKeysLimit);
            SendToTranscript(line, kRTFWarning);
            fError = FtpListErr;
            return false;
        }
        if (!paged) return false;
        listed += static_cast<std::size_t>(fRequest.listed);
        if (skipped) *skipped += fRequest.skipped;
        const std::string next = fRequest.nextMarker;
        if (next.empty()) return true;
        // A marker that does not move on would list the same page forever.
        if (next <= marker) {
            SendToTranscript(kStuckNote, kRTFWarning);
            fError = FtpListErr;
            return false;
        }
        marker = next;
    }
}

bool CAmazonS3::ListFolder(CFileInfoList* list) {
    const std::string folder = fServer.currentFolder.str();
    int skipped = 0;
    if (!ListPages(s3::SplitPath(folder).bucket, s3::FolderPrefix(folder), kDelimiter, list, nullptr, &skipped))
        return false;
    if (skipped > 0) SendToTranscript(kSkippedNote, kRTFWarning);
    return true;
}

bool CAmazonS3::ListKeysBelow(const std::string& bucket, const std::string& prefix, std::vector<std::string>* keys) {
    return ListPages(bucket, prefix, nullptr, nullptr, keys, nullptr);
}

bool CAmazonS3::FolderExists(const std::string& folder) {
    if (folder == s3::kTopFolder) return true;
    const s3::SObjectPath path = s3::SplitPath(folder);
    fRequest.target = nullptr;
    fRequest.keys = nullptr;
    fRequest.room = SRequest{}.room;
    // A bucket is there when it can be listed; a folder when a key begins with its prefix.
    if (!ListPage(path.bucket, path.key.empty() ? "" : s3::FolderKey(path.key), "", kDelimiter, 1)) return false;
    return path.key.empty() || fRequest.listed > 0;
}

bool CAmazonS3::GetListing(bool useCache, CFileInfoList* list, std::FILE* cacheFile, const char*, const char*) {
    if (!list) {
        fError = FtpInitErr;
        return false;
    }
    if (useCache) {
        const bool read = cacheFile && ReadOffline(list, cacheFile);
        if (!read) fError = FtpListErr;
        return read;
    }
    OfflineCacheService* cache = GetOB();
    std::FILE* file = cache ? cache->getTempFileID() : nullptr;
    fServer.pathType = kSrvTypeUnix;
    CFileInfoList fresh;
    const bool top = fServer.currentFolder.IsEmpty() || fServer.currentFolder == s3::kTopFolder;
    const bool listed = top ? ListBuckets(&fresh) : ListFolder(&fresh);
    if (listed) {
        FileInfoClass* entry = nullptr;
        for (int i = 0; fresh.AreMoreFiles(i);)
            if (fresh.Get(entry, i) && entry) list->Add(new FileInfoClass(*entry));
    }
    if (cache && file) {
        if (listed && WriteOffline(&fresh, file)) (void)cache->confirmFile(file);
        else cache->removeOldFile(file);
    }
    return listed;
}
