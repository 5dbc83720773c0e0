// Items of a bucket: sizes (HEAD), buckets and folders made (a folder is its
// empty placeholder key "name/"), objects and placeholders deleted, and
// copies and renames done by the server (a copy, then the originals go).
#include "engine/Commands.h"
#include "engine/RemoteOpsSupport.h"
#include "protocols/s3/CAmazonS3.h"

namespace {

constexpr const char* kNoModesReply = "500 S3 objects have no permissions to change.";

}  // namespace

s3::SObjectPath CAmazonS3::ItemPath(const char* name) const {
    const std::string folder = fServer.currentFolder.IsEmpty() ? s3::kTopFolder : fServer.currentFolder.str();
    return s3::SplitPath(s3::ChangedFolder(folder, name ? name : ""));
}

void CAmazonS3::RecordItemEvent(EHistoryCode code, const std::string& item) {
    remoteops::RecordEvent(*this, code, item.c_str());
}

void CAmazonS3::DropListingOf(const std::string& folder) { ClearCachedListing(folder.c_str()); }

bool CAmazonS3::HeadObject(const std::string& bucket, const std::string& key, std::uint64_t* size,
                           std::int64_t* modified) {
    BeginRequest("HEAD", bucket, key);
    const S3BucketContext context = BucketContext(bucket);
    S3_head_object(&context, key.c_str(), fContext, &kResponseHandler, this);
    if (!WaitForS3Finish()) return false;
    if (size) *size = fRequest.contentLength;
    if (modified) *modified = fRequest.lastModified;
    return true;
}

bool CAmazonS3::GetSize(const char* name, unsigned long long& size) {
    const s3::SObjectPath path = ItemPath(name);
    fHeadPath.clear();
    if (path.bucket.empty() || path.key.empty()) {
        // The top folder and a bucket's root are folders, not files.
        fError = FtpReplyErr;
        fReply.Reset();
        return false;
    }
    std::uint64_t bytes = 0;
    if (!HeadObject(path.bucket, path.key, &bytes)) return false;
    size = bytes;
    fHeadPath = "/" + path.bucket + "/" + path.key;
    fHeadSize = bytes;
    return true;
}

// An object and a folder (a key prefix) of one name live side by side in a
// bucket: a file sent never covers a folder, so only the object is asked about.
// The HEAD gives what the folder's listing would (its size and time), so a
// download of one file by its path asks about that key alone.
TransferProtocol::ELookUp CAmazonS3::LookUpItem(const char* name, FileInfoClass& entry) {
    const s3::SObjectPath path = ItemPath(name ? name : "");
    if (path.bucket.empty() || path.key.empty()) return LookUpInListing(name ? name : "", entry);
    std::uint64_t bytes = 0;
    std::int64_t modified = -1;
    if (!HeadObject(path.bucket, path.key, &bytes, &modified)) {
        if (fRequest.status == S3StatusHttpErrorNotFound || fRequest.status == S3StatusErrorNoSuchKey) {
            fError = FtpNoErr;
            // No object of the name, but keys below it: a folder, and what it holds is there to
            // ask about (an upload would otherwise write over it unasked).
            const std::string current = fServer.currentFolder.IsEmpty() ? s3::kTopFolder : fServer.currentFolder.str();
            const std::string folder = s3::ChangedFolder(current, name);
            if (!FolderExists(folder)) return fError == FtpNoErr ? ELookUp::kAbsent : ELookUp::kFailed;
            entry = FileInfoClass();
            entry.name = name;
            entry.attributes = kFileAttrFolder;
            return ELookUp::kFound;
        }
        if (fError != FtpReplyErr) return ELookUp::kFailed;
        fError = FtpNoErr;
        return LookUpInListing(name, entry);
    }
    entry = FileInfoClass();
    entry.name = name;
    entry.size = bytes;
    if (modified > 0) entry.modTime = plat::UnixToUTCDateTime(modified);
    ShowFileName(entry);
    fError = FtpNoErr;
    return ELookUp::kFound;
}

int CAmazonS3::EmptyPutCallback(int, char*, void*) { return 0; }

bool CAmazonS3::PutEmpty(const std::string& bucket, const std::string& key) {
    BeginRequest("PUT", bucket, key);
    const S3BucketContext context = BucketContext(bucket);
    const S3PutObjectHandler handler = {kResponseHandler, &CAmazonS3::EmptyPutCallback};
    S3_put_object(&context, key.c_str(), 0, nullptr, fContext, &handler, this);
    return WaitForS3Finish();
}

bool CAmazonS3::Mkd(const char* name) {
    const std::string folder = name ? name : fCmd.param1.str();
    const s3::SObjectPath path = ItemPath(folder.c_str());
    if (path.bucket.empty()) {
        fError = FtpReplyErr;
        fReply.Reset();
        return false;
    }
    bool made;
    if (path.key.empty()) {
        BeginRequest("PUT", path.bucket, "");
        // New buckets are private: only the key pair that made one reaches it.
        S3_create_bucket(fEndpoint.protocol, fLink.userName.c_str(), fLink.password.c_str(), fEndpoint.host.c_str(),
                         path.bucket.c_str(), S3CannedAclPrivate, nullptr, fContext, &kResponseHandler, this);
        made = WaitForS3Finish();
    } else {
        made = PutEmpty(path.bucket, s3::FolderKey(path.key));
    }
    RecordItemEvent(kHistoryMkd, "/" + path.bucket + (path.key.empty() ? "" : "/" + path.key));
    if (made) DropListingOf(fServer.currentFolder.str());
    return made;
}

bool CAmazonS3::DeleteObject(const std::string& bucket, const std::string& key) {
    BeginRequest("DELETE", bucket, key);
    const S3BucketContext context = BucketContext(bucket);
    S3_delete_object(&context, key.c_str(), fContext, &kResponseHandler, this);
    return WaitForS3Finish();
}

bool CAmazonS3::Dele(const char* name) {
    const s3::SObjectPath path = ItemPath(name);
    if (path.bucket.empty() || path.key.empty()) {
        fError = FtpReplyErr;
        fReply.Reset();
        return false;
    }
    const bool deleted = DeleteObject(path.bucket, path.key);
    RecordItemEvent(kHistoryDelete, "/" + path.bucket + "/" + path.key);
    DropListingOf(fServer.currentFolder.str());
    return deleted;
}

bool CAmazonS3::Rmd(const char* name) {
    const s3::SObjectPath path = ItemPath(name);
    if (path.bucket.empty()) {
        fError = FtpReplyErr;
        fReply.Reset();
        return false;
    }
    bool removed;
    if (path.key.empty()) {
        BeginRequest("DELETE", path.bucket, "");
        S3_delete_bucket(fEndpoint.protocol, fEndpoint.style, fLink.userName.c_str(), fLink.password.c_str(),
                         fEndpoint.host.c_str(), path.bucket.c_str(), fContext, &kResponseHandler, this);
        removed = WaitForS3Finish();
    } else {
        removed = RemoveFolderKeys(path);
    }
    RecordItemEvent(kHistoryDelete, "/" + path.bucket + (path.key.empty() ? "" : "/" + path.key));
    DropListingOf(fServer.currentFolder.str());
    return removed;
}

bool CAmazonS3::RemoveFolderKeys(const s3::SObjectPath& path) {
    const std::string prefix = s3::FolderKey(path.key);
    // The walk removed what the folder's listing showed. A removal the user
    // asked for also takes the keys no listing can show (names with "..",
    // empty parts or line breaks), listed here without a delimiter; the
    // removal that ends a moving download leaves them, as it fetched none.
    const ECommands running = fCmd.current.Get();
    const bool sweep = running == cmdRemoveFiles || running == cmdNone;
    std::vector<std::string> keys;
    if (sweep && !ListKeysBelow(path.bucket, prefix, &keys)) return false;
    if (keys.empty()) keys.push_back(prefix);
    for (const std::string& key : keys) {
        if (UserStop()) return false;
        if (!DeleteObject(path.bucket, key)) return false;
        if (key != prefix) RecordItemEvent(kHistoryDelete, "/" + path.bucket + "/" + key);
    }
    // A key still there means the folder is not gone, whatever each delete answered.
    std::vector<std::string> left;
    fRequest.target = nullptr;
    fRequest.keys = &left;
    fRequest.budget = nullptr;
    if (!ListPage(path.bucket, prefix, "", nullptr, 1)) return false;
    if (left.empty()) return true;
    const std::string text = "A key remains in the folder (\"" + left.front() + "\"): the folder was not removed.";
    fError = FtpReplyErr;
    fReply.Reset();
    fReply = text.c_str();
    SendToTranscript((text + "\r").c_str(), kRTFWarning);
    return false;
}

bool CAmazonS3::CopyObject(const std::string& bucket, const std::string& key, const std::string& toBucket,
                           const std::string& toKey) {
    BeginRequest("COPY", toBucket, toKey);
    const S3BucketContext context = BucketContext(bucket);
    std::int64_t modified = 0;
    char etag[kETagCapacity] = {};
    // libs3 sends the source's key in its header as it gets it: the header needs it %-encoded.
    const std::string source = s3::UrlEncoded(key, s3::kCopySourceKept);
    S3_copy_object(&context, source.c_str(), toBucket.c_str(), toKey.c_str(), nullptr, &modified, sizeof etag, etag,
                   fContext, &kResponseHandler, this);
    return WaitForS3Finish();
}

bool CAmazonS3::DuplicateKey(const std::string& bucket, std::string* key) {
    for (int attempt = 1; attempt <= s3::kCopyCandidates; ++attempt) {
        const std::string candidate = s3::CopyCandidate(*key, attempt);
        if (HeadObject(bucket, candidate, nullptr)) continue;
        if (fRequest.status == S3StatusHttpErrorNotFound || fRequest.status == S3StatusErrorNoSuchKey) {
            *key = candidate;
            fError = FtpNoErr;
            fReply.Reset();
            return true;
        }
        return false;
    }
    // Every candidate is taken: no copy replaces one of them.
    fError = FtpReplyErr;
    fReply.Reset();
    return false;
}

bool CAmazonS3::RenameItem(const char* oldName, const char* newName, bool isFolder) {
    const s3::SObjectPath from = ItemPath(oldName);
    s3::SObjectPath to = ItemPath(newName && *newName ? newName : oldName);
    if (from.bucket.empty() || from.key.empty() || to.bucket.empty() || to.key.empty()) {
        fError = FtpReplyErr;
        fReply.Reset();
        return false;
    }
    const std::string item = "/" + from.bucket + "/" + from.key + " --> /" + to.bucket + "/" + to.key;
    bool done;
    if (from.bucket == to.bucket && from.key == to.key) {
        // Onto itself: a copy under a free name, the original stays.
        done = !isFolder && DuplicateKey(to.bucket, &to.key) && CopyObject(from.bucket, from.key, to.bucket, to.key);
        if (isFolder) {
            fError = FtpReplyErr;
            fReply.Reset();
        }
    } else if (isFolder) {
        done = RenameFolder(from, to);
    } else {
        done = CopyObject(from.bucket, from.key, to.bucket, to.key) && DeleteObject(from.bucket, from.key);
    }
    RecordItemEvent(kHistoryRename, item);
    DropListingOf(fServer.currentFolder.str());
    DropListingOf(s3::ParentFolder("/" + to.bucket + "/" + to.key));
    return done;
}

bool CAmazonS3::ReplaceWithPart(const char* part, const char* name) {
    // A copy that failed leaves the name as it was; removing the old object first, as a server
    // that keeps a taken name needs, would lose it for nothing.
    return RenameItem(part, name, false);
}

bool CAmazonS3::RenameFolder(const s3::SObjectPath& from, const s3::SObjectPath& to) {
    const std::string fromPrefix = s3::FolderKey(from.key);
    const std::string toPrefix = s3::FolderKey(to.key);
    if (from.bucket == to.bucket && toPrefix.compare(0, fromPrefix.size(), fromPrefix) == 0) {
        // Into itself: the copies would be listed and copied again.
        fError = FtpReplyErr;
        fReply.Reset();
        return false;
    }
    std::vector<std::string> keys;
    if (!ListKeysBelow(from.bucket, fromPrefix, &keys)) return false;
    // Every key is copied first; the originals go only once all copies are there.
    for (const std::string& key : keys) {
        if (UserStop()) return false;
        if (!CopyObject(from.bucket, key, to.bucket, toPrefix + key.substr(fromPrefix.size()))) return false;
    }
    if (keys.empty() && !PutEmpty(to.bucket, toPrefix)) return false;
    for (const std::string& key : keys) {
        if (UserStop()) return false;
        if (!DeleteObject(from.bucket, key)) return false;
    }
    return true;
}

bool CAmazonS3::ChangeMode(const char*, const char*) {
    fReply.Reset();
    fReply = kNoModesReply;
    fError = FtpReplyErr;
    return false;
}
