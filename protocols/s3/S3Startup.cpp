#include "protocols/s3/S3Startup.h"

#include <libs3.h>

#include <cstdio>

namespace s3 {

namespace {

// libs3 keeps the pointer it is given: the text lives as long as the process.
std::string& AgentText() {
    static std::string text;
    return text;
}

}  // namespace

std::string UserAgent(const std::string& version) { return "Ostrel/" + version; }

bool StartLibrary(const std::string& version) {
    AgentText() = UserAgent(version);
    const S3Status status = S3_initialize(AgentText().c_str(), S3_INIT_ALL, nullptr);
    if (status == S3StatusOK) return true;
    std::fprintf(stderr, "libs3 initialization error: %d - %s\n", static_cast<int>(status), S3_get_status_name(status));
    return false;
}

void StopLibrary() { S3_deinitialize(); }

}  // namespace s3
