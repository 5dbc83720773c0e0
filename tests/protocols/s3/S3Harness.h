// Opening an S3 client of a download harness on an endpoint: connect (the
// address names the endpoint and its scheme) and log in with the key pair.
#pragma once

#include <string>

#include "engine/RetrieveHarness.h"
#include "protocols/s3/CAmazonS3.h"
#include "protocols/s3/S3TestBucket.h"

namespace s3test {

inline bool OpenS3(retrievetest::DownloadHarness& h, const std::string& address, const std::string& key,
                   const std::string& secret) {
    StartLibrary();
    bool ok = false;
    h.Run([&] {
        h.client->Disconnect();
        testsupport::LoadTexts(*h.client, cmdConnect, address, "");
        ok = h.client->Connect(-1);
        if (!ok) return;
        testsupport::LoadTexts(*h.client, cmdLogin, key, secret, "");
        ok = h.client->Login();
    });
    return ok;
}

inline CAmazonS3& S3Of(retrievetest::DownloadHarness& h) { return static_cast<CAmazonS3&>(*h.client); }

}  // namespace s3test
