// Listings: the account's buckets at "/", a folder of a bucket page by page
// (the service gives at most 1,000 names a page) with "/" as the delimiter,
// every key below a prefix for renames, the look whether a folder is there,
// and the cached listing files.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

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

// Counts a page against the listing's budget: the entries it added to `target` from `held` on,
// the keys kept, and every other name as an entry of its own, so that a listing whose names
// are all left out still ends. False once the budget is spent.
bool CountPage(CListingBudget& budget, const CFileInfoList* target, int held, bool keptKeys, int contentsCount,
               const S3ListBucketContent* contents, int prefixCount) {
    int counted = 0;
    if (target)
        for (int i = held; i < target->GetCount(); ++i, ++counted) (void)budget.AddEntry(*target->At(i));
    if (keptKeys && !target)
        for (int i = 0; i < contentsCount; ++i, ++counted)
            if (contents[i].key) (void)budget.AddText(sizeof(std::string), std::strlen(contents[i].key));
    for (; counted < contentsCount + prefixCount; ++counted) (void)budget.AddBytes(CListingBudget::EntryBytes(0));
    return !budget.Exceeded();
}

}  // namespace

S3Status CAmazonS3::ListServiceCallback(const char*, const char* ownerName, const char* bucket, std::int64_t created,
                                        void* data) {
    auto* client = static_cast<CAmazonS3*>(data);
    if (!client || !client->fRequest.target) return S3StatusInternalError;
    CFileInfoList& target = *client->fRequest.target;
    target.Add(s3::BucketEntry(bucket, ownerName, created,
                               [client](FileInfoClass& entry) { client->ShowFileName(entry); }));
    CListingBudget* budget = client->fRequest.budget;
    if (budget && !budget->AddEntry(*target.At(target.GetCount() - 1))) {
        client->fRequest.overflowed = true;
        return S3StatusAbortedByCallback;
    }
    return S3StatusOK;
}

S3Status CAmazonS3::ListBucketCallback(int truncated, const char* nextMarker, int contentsCount,
                                       const S3ListBucketContent* contents, int prefixCount, const char** prefixes,
                                       void* data) {
    auto* client = static_cast<CAmazonS3*>(data);
    if (!client) return S3StatusInternalError;
    SRequest& request = client->fRequest;
    request.listed += contentsCount + prefixCount;
    const int held = request.target ? request.target->GetCount() : 0;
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
    if (request.budget && !CountPage(*request.budget, request.target, held, request.keys != nullptr, contentsCount,
                                     contents, prefixCount)) {
        request.overflowed = true;
        return S3StatusAbortedByCallback;
    }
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
    CListingBudget* budget = fRequest.budget;
    std::string query = prefix.empty() ? "" : "prefix=" + prefix;
    if (!marker.empty()) query += (query.empty() ? "" : "&") + std::string("marker=") + marker;
    BeginRequest("GET", bucket, query.empty() ? "" : "?" + query);
    fRequest.target = target;
    fRequest.keys = keys;
    fRequest.budget = budget;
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
    CListingBudget budget = NewListingBudget();
    fRequest.target = list;
    fRequest.document = true;
    fRequest.budget = &budget;
    const S3ListServiceHandler handler = {kResponseHandler, &CAmazonS3::ListServiceCallback};
    BoundListing();
    S3_list_service(fEndpoint.protocol, fLink.userName.c_str(), fLink.password.c_str(), fEndpoint.host.c_str(), fContext,
                    &handler, this);
    const bool listed = ListingFinished();
    fRequest.budget = nullptr;
    if (fRequest.overflowed) {
        FailOversizedListing(budget);
        return false;
    }
    return listed;
}

bool CAmazonS3::ListPages(const std::string& bucket, const std::string& prefix, const char* delimiter,
                          CFileInfoList* list, std::vector<std::string>* keys, int* skipped) {
    std::string marker;
    CListingBudget budget = NewListingBudget();
    // The pages count in this listing's budget while it runs, and no request does after it.
    struct SForget {
        SRequest& request;
        ~SForget() { request.budget = nullptr; }
    } forget{fRequest};
    for (;;) {
        if (UserStopRequest()) {
            fError = FtpUserErr;
            return false;
        }
        fRequest.target = list;
        fRequest.keys = keys;
        fRequest.budget = &budget;
        const bool paged = ListPage(bucket, prefix, marker, delimiter, kPageKeys);
        if (fRequest.overflowed) {
            FailOversizedListing(budget);
            return false;
        }
        if (!paged) return false;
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
    fRequest.budget = nullptr;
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
    if (cache && file) {
        if (listed && WriteOffline(&fresh, file)) (void)cache->confirmFile(file);
        else cache->removeOldFile(file);
    }
    if (listed) {
        // The entries move over behind what the list held, never copied: a listing of a million
        // entries is held once.
        while (!list->Empty()) (void)fresh.InsertAtTop(list->ReleaseLast().release());
        *list = std::move(fresh);
    }
    return listed;
}
