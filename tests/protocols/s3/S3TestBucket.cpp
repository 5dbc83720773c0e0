#include "protocols/s3/S3TestBucket.h"

#include <libs3.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <random>

#include "protocols/s3/S3Startup.h"

namespace s3test {

namespace {

struct SBlocking {
    S3Status status = S3StatusInternalError;
    std::string message;
    std::string body;
    std::string_view sending;
    std::size_t sent = 0;
    std::vector<std::string>* keys = nullptr;
    std::string marker;
    bool truncated = false;
};

S3Status Properties(const S3ResponseProperties*, void*) { return S3StatusOK; }

void Complete(S3Status status, const S3ErrorDetails* details, void* data) {
    auto* request = static_cast<SBlocking*>(data);
    request->status = status;
    if (details && details->message) request->message = details->message;
}

constexpr S3ResponseHandler kHandler = {&Properties, &Complete};

int Send(int size, char* buffer, void* data) {
    auto* request = static_cast<SBlocking*>(data);
    const std::size_t count = std::min(static_cast<std::size_t>(size), request->sending.size() - request->sent);
    std::memcpy(buffer, request->sending.data() + request->sent, count);
    request->sent += count;
    return static_cast<int>(count);
}

S3Status Receive(int size, const char* buffer, void* data) {
    static_cast<SBlocking*>(data)->body.append(buffer, static_cast<std::size_t>(size));
    return S3StatusOK;
}

S3Status Listed(int truncated, const char*, int count, const S3ListBucketContent* contents, int, const char**,
                void* data) {
    auto* request = static_cast<SBlocking*>(data);
    request->truncated = truncated != 0;
    for (int i = 0; i < count; ++i) {
        request->keys->push_back(contents[i].key);
        request->marker = contents[i].key;
    }
    return S3StatusOK;
}

std::string RandomSuffix() {
    std::random_device device;
    return std::to_string(device() % 1000000);
}

}  // namespace

void StartLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { (void)s3::StartLibrary("tests"); });
}

CTestBucket::CTestBucket(const testsupport::TestServer& server, std::string_view label) : fServer(server) {
    StartLibrary();
    fHost = server.host + ":" + std::to_string(server.port);
    fName = std::string(label) + "-" + std::to_string(getpid()) + "-" + RandomSuffix();
    SBlocking request;
    S3_create_bucket(S3ProtocolHTTP, server.user.c_str(), server.password.c_str(), fHost.c_str(), fName.c_str(),
                     S3CannedAclPrivate, nullptr, nullptr, &kHandler, &request);
    fOk = request.status == S3StatusOK;
    if (!fOk) fError = std::string("bucket not made: ") + S3_get_status_name(request.status) + " " + request.message;
}

CTestBucket::~CTestBucket() {
    if (!fOk) return;
    for (const std::string& key : Keys()) (void)Delete(key);
    SBlocking request;
    S3_delete_bucket(S3ProtocolHTTP, S3UriStylePath, fServer.user.c_str(), fServer.password.c_str(), fHost.c_str(),
                     fName.c_str(), nullptr, &kHandler, &request);
}

std::string CTestBucket::path(std::string_view relative) const {
    return relative.empty() ? "/" + fName : "/" + fName + "/" + std::string(relative);
}

std::string CTestBucket::url() const {
    return "s3+http://" + fServer.user + ":" + fServer.password + "@" + fHost + "/" + fName + "/";
}

std::string CTestBucket::address() const { return "http://" + fHost; }

bool CTestBucket::Put(const std::string& key, std::string_view bytes) {
    const S3BucketContext context{fHost.c_str(), fName.c_str(), S3ProtocolHTTP, S3UriStylePath,
                                  fServer.user.c_str(), fServer.password.c_str()};
    SBlocking request;
    request.sending = bytes;
    const S3PutObjectHandler handler = {kHandler, &Send};
    S3_put_object(&context, key.c_str(), bytes.size(), nullptr, nullptr, &handler, &request);
    return request.status == S3StatusOK;
}

std::optional<std::string> CTestBucket::Get(const std::string& key) {
    const S3BucketContext context{fHost.c_str(), fName.c_str(), S3ProtocolHTTP, S3UriStylePath,
                                  fServer.user.c_str(), fServer.password.c_str()};
    SBlocking request;
    const S3GetObjectHandler handler = {kHandler, &Receive};
    S3_get_object(&context, key.c_str(), nullptr, 0, 0, nullptr, &handler, &request);
    if (request.status != S3StatusOK) return std::nullopt;
    return request.body;
}

bool CTestBucket::Delete(const std::string& key) {
    const S3BucketContext context{fHost.c_str(), fName.c_str(), S3ProtocolHTTP, S3UriStylePath,
                                  fServer.user.c_str(), fServer.password.c_str()};
    SBlocking request;
    S3_delete_object(&context, key.c_str(), nullptr, &kHandler, &request);
    return request.status == S3StatusOK;
}

std::vector<std::string> CTestBucket::Keys(const std::string& prefix) {
    const S3BucketContext context{fHost.c_str(), fName.c_str(), S3ProtocolHTTP, S3UriStylePath,
                                  fServer.user.c_str(), fServer.password.c_str()};
    std::vector<std::string> keys;
    std::string marker;
    for (;;) {
        SBlocking request;
        request.keys = &keys;
        const S3ListBucketHandler handler = {kHandler, &Listed};
        S3_list_bucket(&context, prefix.empty() ? nullptr : prefix.c_str(), marker.empty() ? nullptr : marker.c_str(),
                       nullptr, 1000, nullptr, &handler, &request);
        if (request.status != S3StatusOK || !request.truncated || request.marker.empty()) return keys;
        marker = request.marker;
    }
}

std::map<std::string, std::string> CTestBucket::Tree(const std::string& relative) {
    const std::string prefix = relative.empty() ? "" : relative + "/";
    std::map<std::string, std::string> tree;
    for (const std::string& key : Keys(prefix)) {
        const std::string rest = key.substr(prefix.size());
        if (rest.empty()) continue;
        // Every folder on the way is a folder of the tree.
        for (std::size_t slash = rest.find('/'); slash != std::string::npos; slash = rest.find('/', slash + 1))
            tree[rest.substr(0, slash)] = "<folder>";
        if (rest.back() != '/') tree[rest] = Get(key).value_or("<unreadable>");
    }
    return tree;
}

}  // namespace s3test
