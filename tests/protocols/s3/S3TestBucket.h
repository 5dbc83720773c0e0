// A bucket of the test's own on the S3 test server (s3rver), filled and read
// with libs3's blocking requests, never through the client under test, so
// tests running in parallel never see each other's keys. The destructor
// deletes every key and the bucket.
//
//   OSTREL_REQUIRE_SERVER("s3rver");
//   s3test::CTestBucket bucket(*testsupport::FindTestServer("s3rver"), "listing");
//   ASSERT_TRUE(bucket.ok()) << bucket.error();
//   bucket.Put("docs/a.txt", "bytes");
//   ... list "/" + bucket.name() + "/docs" with the client, compare with bucket.Keys() ...
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/TestServers.h"

namespace s3test {

// libs3 is set up once for the test program (idempotent).
void StartLibrary();

class CTestBucket {
public:
    CTestBucket(const testsupport::TestServer& server, std::string_view label);
    ~CTestBucket();
    CTestBucket(const CTestBucket&) = delete;
    CTestBucket& operator=(const CTestBucket&) = delete;

    bool ok() const { return fOk; }
    const std::string& error() const { return fError; }
    // "<label>-<pid>-<random>", lower case as bucket names must be.
    const std::string& name() const { return fName; }
    // "/<name>" or "/<name>/<relative>": the client's path of a key.
    std::string path(std::string_view relative = {}) const;
    // The enginectl URL of the bucket: "s3+http://KEY:SECRET@127.0.0.1:PORT/<name>/".
    std::string url() const;
    // The address the client connects to: "http://127.0.0.1:PORT".
    std::string address() const;
    const testsupport::TestServer& server() const { return fServer; }

    bool Put(const std::string& key, std::string_view bytes);
    std::optional<std::string> Get(const std::string& key);
    bool Delete(const std::string& key);
    // Every key that begins with `prefix`, in order (no delimiter: placeholders included).
    std::vector<std::string> Keys(const std::string& prefix = "");

    // The tree below the folder `relative` as a disk tree reads: each file's
    // path after the folder with its bytes, each folder (a placeholder or a
    // prefix of a key) as "<folder>".
    std::map<std::string, std::string> Tree(const std::string& relative);

private:
    testsupport::TestServer fServer;
    std::string fName;
    std::string fHost;
    std::string fError;
    bool fOk = false;
};

}  // namespace s3test
