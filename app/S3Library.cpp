#include "app/S3Library.h"

#include <libs3.h>

#include <cstdio>

std::string S3UserAgent(const std::string& version) { return "Ostrel/" + version; }

bool InitializeS3Library(const std::string& version) {
    const S3Status status = S3_initialize(S3UserAgent(version).c_str(), S3_INIT_ALL, nullptr);
    if (status == S3StatusOK) return true;
    std::fprintf(stderr, "libs3 initialization error: %d - %s\n", static_cast<int>(status), S3_get_status_name(status));
    return false;
}

void DeinitializeS3Library() { S3_deinitialize(); }
