// The engine client for S3 buckets (protocol code 11), a subclass of
// ZIziClient over libs3. The top folder "/" lists the account's buckets,
// "/bucket" is a bucket and the folders below it are key prefixes (S3Paths.h).
//
// Every request is made on the client's own libs3 request context and driven
// step by step on the command's worker (WaitForS3Finish): between two steps
// the client waits on the request's sockets at most kStepMillis, waking at
// once on the stop and disconnect requests, so a stop ends any request
// without delay and leaves a fresh context behind.
//
// The client implements the engine's transfer primitives (TransferProtocol):
// the walks, the questions, resume and the completion check are the engine's.
// A read is a GET from an offset; a write is one PUT of the whole file, fed
// from the blocks the walk hands over (S3 cannot append, so uploads never
// resume).
#pragma once

#include <libs3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/FtpClient.h"
#include "engine/SlowTransfer.h"
#include "protocols/s3/S3BodyLimit.h"
#include "protocols/s3/S3Checksum.h"
#include "protocols/s3/S3Endpoint.h"
#include "protocols/s3/S3Paths.h"

class CAmazonS3 : public ZIziClient {
public:
    // The longest wait between two steps of a request when its sockets stay quiet.
    static constexpr int kStepMillis = 200;
    // An upload keeps this much of what the walk handed over waiting for the
    // request, so the request never asks for bytes that are not there yet
    // before the file's end.
    static constexpr std::size_t kUploadReserve = 1024 * 1024;
    // The bytes of an ETag returned by a copy.
    static constexpr int kETagCapacity = 256;

    explicit CAmazonS3(const char* resumeDatabasePath = nullptr);
    ~CAmazonS3() override;

    const s3::SEndpoint& Endpoint() const { return fEndpoint; }
    // The bucket of the current folder; empty at "/".
    std::string Bucket() const;
    // A link to `name` (a path or a name in the current folder) signed with
    // the key pair and valid until `expires` (seconds since 1970); empty
    // for a bucket, the top folder or a link that cannot be made.
    std::string QueryString(const char* name, std::int64_t expires) const;
    // Tests make the request loop's step shorter or longer.
    void SetStepMillis(int millis) { fStepMillis = millis; }
    // Tests make the low-speed limit's measure (SlowTransfer.h) shorter.
    void SetLowSpeedLimit(double seconds) { fLowSpeedLimit = seconds; }

    // ---- Session
    int ClientType() override { return 3; }
    bool Pwd(XString* folderOut) override;
    bool CheckSrv() override;
    using ZIziClient::Connect;
    bool Connect(int socket) override;
    bool Login() override;
    bool CwdPwd() override;
    bool Noop() override;
    bool GetFileSize() override;
    bool ExecRawCmd() override;

    // ---- Transfer primitives (TransferProtocol)
    SFeatures Features() const override;
    bool Cwd(const char* folder) override;
    bool Cdup() override;
    bool GetListing(bool useCache, CFileInfoList* list, std::FILE* cacheFile, const char* command,
                    const char* argument) override;
    bool GetSize(const char* name, unsigned long long& size) override;
    // For a download that surely reads: the object's GET starts here and its
    // headers give the size; OpenRead of the object from its start takes it
    // over, saving the HEAD. Any other request drops it first.
    bool GetSizeAndPasv(const char* name, unsigned long long& size) override;
    ELookUp LookUpItem(const char* name, FileInfoClass& entry) override;
    bool Mkd(const char* name) override;
    bool Rmd(const char* name) override;
    bool Dele(const char* name) override;
    // A key renamed onto itself is copied to a free " copy" name; any other
    // rename copies every key of the item and then deletes the originals.
    bool RenameItem(const char* oldName, const char* newName, bool isFolder) override;
    // The server's copy of the part replaces the key whole: the old object goes only with it.
    bool ReplaceWithPart(const char* part, const char* name) override;
    bool ChangeMode(const char* name, const char* mode) override;
    bool SetTransferMode(bool text, const char* folder) override;
    bool OpenRead(const char* name, unsigned long long offset, bool text, unsigned long long* start) override;
    int ReadBlock(char* buffer, int capacity) override;
    bool EndRead(EEnd end) override;
    bool ReadChecksumFailed() const override { return fChecksumFailed; }
    bool OpenWrite(const char* name, unsigned long long offset, bool text, const char* localPath,
                   unsigned long long* start) override;
    bool OpenRelayWrite(const char* name, unsigned long long size, bool text, unsigned long long* start) override;
    int WriteBlock(const char* data, int length) override;
    bool EndWrite(EEnd end) override;

protected:
    void CutSession() override;
    void EndSession() override;

private:
    // What the running request has told so far.
    struct SRequest {
        bool done = true;
        bool headers = false;  // the response's properties arrived
        S3Status status = S3StatusOK;
        std::string errorMessage;
        // libcurl's handle while the request runs, and the HTTP status of its answer (0: none came).
        void* handle = nullptr;
        long httpStatus = 0;
        std::uint64_t contentLength = 0;
        bool lengthAnnounced = false;  // the answer had a Content-Length (libs3 says 0 without one)
        std::uint64_t received = 0;    // the answer's bytes so far
        std::int64_t lastModified = -1;  // the answer's Last-Modified, seconds since 1970 (-1: none)
        std::string eTag;
        // A listing: its answer is the service's document, never a web page.
        bool document = false;
        // A folder listing's page.
        CFileInfoList* target = nullptr;
        std::string prefix;
        std::string nextMarker;
        int listed = 0;   // objects and prefixes the page held
        int skipped = 0;  // names that cannot stand for an item
        // What the listing holds so far (none: a look at one page, not counted); once it is
        // spent the page is given up.
        CListingBudget* budget = nullptr;
        bool overflowed = false;
        // Every key below a prefix, for a folder's rename.
        std::vector<std::string>* keys = nullptr;
    };

    // The log-in's request (S3Session.cpp); false with the service's or the system's reason.
    bool FirstRequest();
    // A working session, kept while a new connect and log-in on this client
    // are tried: a failed one gives it back, still logged in.
    struct SSession {
        s3::SEndpoint endpoint;
        XString userName;
        XString password;
        std::string fixedBucket;
        XString folder;
    };
    void RestorePreviousSession();
    void NoteUnreachedEndpoint(S3Status status);

    // ---- The request loop (S3Requests.cpp)
    bool MakeContext();
    void DropContext();
    // The running request is abandoned: the context is made anew.
    void ResetContext(S3Status why);
    S3BucketContext BucketContext(const std::string& bucket) const;
    // A new request: its transcript line, its state cleared.
    void BeginRequest(const char* method, const std::string& bucket, const std::string& key);
    bool StartGet(const s3::SObjectPath& path, unsigned long long offset);
    // The GET GetSizeAndPasv left open ends, unread.
    void DropReadAhead();
    // Runs the request to its end; false with the error set (see TransferProtocol.h).
    bool WaitForS3Finish();
    // One step of the context; false once the request ended or was cut off.
    bool Step(double* lastActivity);
    bool WaitForActivity(double* lastActivity);
    // The end of a request that ran to its end: error 0, or 16 with the status as the reply.
    bool Finished();
    void ReplyFromStatus();
    // What a failed request's status says, in words; `answered`: its answer had begun.
    static const char* FailureWords(S3Status status, long httpStatus, bool answered);
    static S3Status PropertiesCallback(const S3ResponseProperties* properties, void* data);
    static void CompleteCallback(S3Status status, const S3ErrorDetails* details, void* data);
    static const S3ResponseHandler kResponseHandler;

    // ---- Requests (S3Items.cpp, S3Listing.cpp)
    s3::SObjectPath ItemPath(const char* name) const;
    // The object's size and, where `modified` is given, its time (-1: the answer gave none).
    bool HeadObject(const std::string& bucket, const std::string& key, std::uint64_t* size,
                    std::int64_t* modified = nullptr);
    bool PutEmpty(const std::string& bucket, const std::string& key);
    bool DeleteObject(const std::string& bucket, const std::string& key);
    bool CopyObject(const std::string& bucket, const std::string& key, const std::string& toBucket,
                    const std::string& toKey);
    // Whether a folder's prefix holds anything (a bucket: whether it exists).
    bool FolderExists(const std::string& folder);
    // A listing's request takes the bound on its answer's bytes, and ends with its own error past it.
    void BoundListing();
    bool ListingFinished();
    bool ListPage(const std::string& bucket, const std::string& prefix, const std::string& marker,
                  const char* delimiter, int maxKeys);
    bool ListFolder(CFileInfoList* list);
    bool ListBuckets(CFileInfoList* list);
    bool ListKeysBelow(const std::string& bucket, const std::string& prefix, std::vector<std::string>* keys);
    // Runs a listing page by page from `marker` on, each page through
    // ListPage; false with the error set, also for a marker that does not
    // move on and for more names than the listing's budget holds.
    bool ListPages(const std::string& bucket, const std::string& prefix, const char* delimiter, CFileInfoList* list,
                   std::vector<std::string>* keys, int* skipped);
    // The free copy name of a key onto itself; false when the search was cut off.
    bool DuplicateKey(const std::string& bucket, std::string* key);
    bool RenameFolder(const s3::SObjectPath& from, const s3::SObjectPath& to);
    // A folder's keys and placeholder removed; false when a key remains.
    bool RemoveFolderKeys(const s3::SObjectPath& path);
    void RecordItemEvent(EHistoryCode code, const std::string& item);
    void DropListingOf(const std::string& folder);
    static S3Status ListServiceCallback(const char* ownerId, const char* ownerName, const char* bucket,
                                        std::int64_t created, void* data);
    static S3Status ListBucketCallback(int truncated, const char* nextMarker, int contentsCount,
                                       const S3ListBucketContent* contents, int prefixCount,
                                       const char** prefixes, void* data);
    static int EmptyPutCallback(int size, char* buffer, void* data);

    // ---- Transfers (S3ReadFile.cpp, S3WriteFile.cpp)
    static S3Status GetCallback(int size, const char* buffer, void* data);
    static int PutCallback(int size, char* buffer, void* data);
    int TakePending(int size, char* buffer);
    // Runs the upload while more than `keep` bytes wait for it.
    bool FeedUpload(std::size_t keep);
    bool StartPut(const s3::SObjectPath& path, std::uint64_t size, unsigned long long* start);
    void EndTransfer();
    // At the end of a whole transfer: false, with the error set, when the
    // last request's ETag is a single-part one and not `got`, the MD5 of the
    // bytes that went.
    bool ChecksumMatches(const char* direction, const std::string& got);
    // After a whole PUT: whether the object stored holds the bytes sent.
    bool UploadMatches();

    S3RequestContext* fContext = nullptr;
    SRequest fRequest;
    s3::SEndpoint fEndpoint;
    // The bucket named at log-in; its root is then the top of the pane.
    std::string fFixedBucket;
    std::optional<SSession> fPrevious;
    int fStepMillis = kStepMillis;
    // The running listing's bound on its answer's bytes, and the bytes of the listings before it.
    s3::SBodyLimit fListingBodyLimit;
    std::uint64_t fListedBytes = 0;
    // Every byte moved, a listing's too, for the low-speed limit.
    std::uint64_t PacedBytes() const { return fMovedBytes + fListedBytes + fListingBodyLimit.received; }
    // Bytes the request's callbacks moved, so that a step that moved some goes
    // back to its caller at once, before waiting for more.
    std::uint64_t fMovedBytes = 0;
    // The low-speed limit's measure: time spent waiting on the network since it began, and
    // the bytes moved by then.
    double fLowSpeedLimit = kLowSpeedLimit;
    double fPaceWaited = 0;
    std::uint64_t fPaceMoved = 0;
    // The buckets the log-in's listing named, while no request followed it: entering one of them
    // right after the log-in (the bucket the address names) needs no look of its own.
    std::vector<std::string> fLoggedInBuckets;
    // The size the last HEAD (or a GET's headers) gave, and for which path, for the read that follows.
    std::string fHeadPath;
    std::uint64_t fHeadSize = 0;
    // The path whose GET from the first byte GetSizeAndPasv left open, or empty.
    std::string fReadAhead;
    // The path whose GET GetSizeAndPasv saw fail, with its error and reply, so
    // that the read that follows reports that answer instead of asking again.
    std::string fReadAheadFailed;
    ZOvaError fReadAheadError = FtpNoErr;
    CReply fReadAheadReply;

    // The read under way: the bytes received and not handed out yet.
    bool fReading = false;
    std::string fReadBuffer;
    std::size_t fReadAt = 0;
    // While a read steps the request: its buffer, which received bytes fill before any are held.
    char* fReadTarget = nullptr;
    std::size_t fReadTargetRoom = 0;
    std::size_t fReadTargetGot = 0;
    // The write under way: the bytes handed over and not sent yet.
    bool fWriting = false;
    std::string fPending;
    std::size_t fPendingAt = 0;
    std::uint64_t fWriteLeft = 0;  // bytes the request still takes
    // The MD5 of the bytes of the transfer under way, when it is the whole object.
    s3::CMd5 fDigest;
    bool fDigesting = false;
    bool fChecksumFailed = false;
    s3::SObjectPath fWritePath;
};
