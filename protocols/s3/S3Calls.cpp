// libs3's functions as the S3 client calls them, each resolved the first time
// it is called: libs3 brings a second libcurl with the GnuTLS stack, which a
// run that never speaks S3 would otherwise load (and initialise) at start.
// Built with hidden visibility, so these names never leave the program.
//
// Every call runs in the C locale on the calling thread: libs3 writes its
// Date header with strftime, and a service refuses "Do, 24 Dez 2026".
#include <libs3.h>
#include <locale.h>

#include "platform/LazyLibrary.h"

namespace {

// One library object serves all the wrappers below; as a function-local static it is built on the
// first call, and threads arriving together wait for that one construction.
plat::CLazyLibrary& LibS3() {
    static plat::CLazyLibrary library(OSTREL_LIBS3_SONAME);
    return library;
}

// The C locale for this thread while it is in scope; the process's locale
// stays as it is for every other thread.
class CLibraryLocale {
public:
    // A null from Classic() (newlocale failed) skips the switch and leaves fPrevious null, so the
    // call then runs in the thread's own locale.
    CLibraryLocale() : fPrevious(Classic() ? uselocale(Classic()) : static_cast<locale_t>(nullptr)) {}
    ~CLibraryLocale() {
        // A thread that never chose a locale got LC_GLOBAL_LOCALE from uselocale, which is not
        // null, so it too goes back to following the process's locale.
        if (fPrevious) uselocale(fPrevious);
    }
    CLibraryLocale(const CLibraryLocale&) = delete;
    CLibraryLocale& operator=(const CLibraryLocale&) = delete;

private:
    static locale_t Classic() {
        // Made once and not freed, since a thread may have it installed at any moment; a failure
        // is kept as well and not tried again.
        static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        return c;
    }
    locale_t fPrevious;
};

}  // namespace

// Each function that expands this has its own static `real`. It stands before the locale object,
// so the first lookup still runs in the thread's own locale. The locale object lives to the end of
// the function, past the evaluation of the return expression. Inside decltype the name is not
// evaluated: the wrapper takes its type from libs3.h and does not call itself.
#define OSTREL_S3(name)                                                                 \
    static const auto real = plat::LazyFunction<decltype(&::name)>(LibS3(), #name); \
    const CLibraryLocale inClassicLocale

extern "C" {

S3Status S3_initialize(const char* userAgentInfo, int flags, const char* defaultS3HostName) {
    OSTREL_S3(S3_initialize);
    return real(userAgentInfo, flags, defaultS3HostName);
}

// Even this call resolves the library, so it belongs only after an S3_initialize, not in a run
// that never spoke S3.
void S3_deinitialize() {
    OSTREL_S3(S3_deinitialize);
    real();
}

const char* S3_get_status_name(S3Status status) {
    OSTREL_S3(S3_get_status_name);
    return real(status);
}

S3Status S3_validate_bucket_name(const char* bucketName, S3UriStyle uriStyle) {
    OSTREL_S3(S3_validate_bucket_name);
    return real(bucketName, uriStyle);
}

S3Status S3_create_request_context(S3RequestContext** requestContextReturn) {
    OSTREL_S3(S3_create_request_context);
    return real(requestContextReturn);
}

// Requests still in the context are ended by this call and their completion callbacks run inside
// it, so their callback data must still be alive.
void S3_destroy_request_context(S3RequestContext* requestContext) {
    OSTREL_S3(S3_destroy_request_context);
    real(requestContext);
}

S3Status S3_get_request_context_fdsets(S3RequestContext* requestContext, fd_set* readFdSet, fd_set* writeFdSet,
                                       fd_set* exceptFdSet, int* maxFd) {
    OSTREL_S3(S3_get_request_context_fdsets);
    return real(requestContext, readFdSet, writeFdSet, exceptFdSet, maxFd);
}

int64_t S3_get_request_context_timeout(S3RequestContext* requestContext) {
    OSTREL_S3(S3_get_request_context_timeout);
    return real(requestContext);
}

// Transfers advance here and the handlers' callbacks run inside this call, so they see the C
// locale too. A wrapper called from a callback saves and restores that same locale, which leaves
// it in place for the rest of this call.
S3Status S3_runonce_request_context(S3RequestContext* requestContext, int* requestsRemainingReturn) {
    OSTREL_S3(S3_runonce_request_context);
    return real(requestContext, requestsRemainingReturn);
}

S3Status S3_generate_authenticated_query_string(char* buffer, const S3BucketContext* bucketContext, const char* key,
                                                int64_t expires, const char* resource) {
    OSTREL_S3(S3_generate_authenticated_query_string);
    return real(buffer, bucketContext, key, expires, resource);
}

// With a request context this returns before the answer is there: the outcome reaches the handler
// while S3_runonce_request_context runs, and callbackData has to live until then. The same holds
// for the request functions below.
void S3_list_service(S3Protocol protocol, const char* accessKeyId, const char* secretAccessKey, const char* hostName,
                     S3RequestContext* requestContext, const S3ListServiceHandler* handler, void* callbackData) {
    OSTREL_S3(S3_list_service);
    real(protocol, accessKeyId, secretAccessKey, hostName, requestContext, handler, callbackData);
}

void S3_create_bucket(S3Protocol protocol, const char* accessKeyId, const char* secretAccessKey, const char* hostName,
                      const char* bucketName, S3CannedAcl cannedAcl, const char* locationConstraint,
                      S3RequestContext* requestContext, const S3ResponseHandler* handler, void* callbackData) {
    OSTREL_S3(S3_create_bucket);
    real(protocol, accessKeyId, secretAccessKey, hostName, bucketName, cannedAcl, locationConstraint, requestContext,
         handler, callbackData);
}

void S3_delete_bucket(S3Protocol protocol, S3UriStyle uriStyle, const char* accessKeyId, const char* secretAccessKey,
                      const char* hostName, const char* bucketName, S3RequestContext* requestContext,
                      const S3ResponseHandler* handler, void* callbackData) {
    OSTREL_S3(S3_delete_bucket);
    real(protocol, uriStyle, accessKeyId, secretAccessKey, hostName, bucketName, requestContext, handler,
         callbackData);
}

// A null delimiter lists every key below the prefix; with "/" the deeper keys are gathered into
// common prefixes.
void S3_list_bucket(const S3BucketContext* bucketContext, const char* prefix, const char* marker,
                    const char* delimiter, int maxkeys, S3RequestContext* requestContext,
                    const S3ListBucketHandler* handler, void* callbackData) {
    OSTREL_S3(S3_list_bucket);
    real(bucketContext, prefix, marker, delimiter, maxkeys, requestContext, handler, callbackData);
}

void S3_put_object(const S3BucketContext* bucketContext, const char* key, uint64_t contentLength,
                   const S3PutProperties* putProperties, S3RequestContext* requestContext,
                   const S3PutObjectHandler* handler, void* callbackData) {
    OSTREL_S3(S3_put_object);
    real(bucketContext, key, contentLength, putProperties, requestContext, handler, callbackData);
}

// lastModifiedReturn and eTagReturn are filled when the answer comes, so with a request context
// they must outlive this call. The source `key` has to come %-encoded, destinationKey plain.
void S3_copy_object(const S3BucketContext* bucketContext, const char* key, const char* destinationBucket,
                    const char* destinationKey, const S3PutProperties* putProperties, int64_t* lastModifiedReturn,
                    int eTagReturnSize, char* eTagReturn, S3RequestContext* requestContext,
                    const S3ResponseHandler* handler, void* callbackData) {
    OSTREL_S3(S3_copy_object);
    real(bucketContext, key, destinationBucket, destinationKey, putProperties, lastModifiedReturn, eTagReturnSize,
         eTagReturn, requestContext, handler, callbackData);
}

// A byteCount of 0 asks for everything from startByte on.
void S3_get_object(const S3BucketContext* bucketContext, const char* key, const S3GetConditions* getConditions,
                   uint64_t startByte, uint64_t byteCount, S3RequestContext* requestContext,
                   const S3GetObjectHandler* handler, void* callbackData) {
    OSTREL_S3(S3_get_object);
    real(bucketContext, key, getConditions, startByte, byteCount, requestContext, handler, callbackData);
}

void S3_head_object(const S3BucketContext* bucketContext, const char* key, S3RequestContext* requestContext,
                    const S3ResponseHandler* handler, void* callbackData) {
    OSTREL_S3(S3_head_object);
    real(bucketContext, key, requestContext, handler, callbackData);
}

// S3 reports success for a key that was not there, so success does not show that an object
// existed.
void S3_delete_object(const S3BucketContext* bucketContext, const char* key, S3RequestContext* requestContext,
                      const S3ResponseHandler* handler, void* callbackData) {
    OSTREL_S3(S3_delete_object);
    real(bucketContext, key, requestContext, handler, callbackData);
}

}  // extern "C"
