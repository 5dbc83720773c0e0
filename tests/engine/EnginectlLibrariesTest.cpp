// The libraries an enginectl run loads: those of a protocol (libcurl and libxml2 for WebDAV,
// libs3 for S3) and ICU load only when a run uses them, so an FTP run starts without them.
// The loader itself reports each library it opens (LD_DEBUG=files, on standard error).
#include <gtest/gtest.h>

#include <stdlib.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/EnginectlRun.h"
#include "support/TestServers.h"

namespace {

using enginectltest::Describe;
using enginectltest::RunEnginectl;
using enginectltest::SRun;

// The run with the loader's report of every library it opens.
SRun RunReportingLibraries(const std::vector<std::string>& args) {
    setenv("LD_DEBUG", "files", 1);
    SRun run = RunEnginectl(args);
    unsetenv("LD_DEBUG");
    return run;
}

bool Loaded(const SRun& run, const std::string& library) {
    return run.err.find("file=" + library) != std::string::npos;
}

std::string Url(const char* scheme, const testsupport::TestServer& server, const std::string& path) {
    return std::string(scheme) + "://" + server.user + ":" + server.password + "@127.0.0.1:" +
           std::to_string(server.port) + path;
}

struct SCase {
    const char* server;
    const char* scheme;
    std::vector<const char*> loads;
    std::vector<const char*> leaves;
};

class EnginectlLibraries : public ::testing::TestWithParam<SCase> {};

TEST_P(EnginectlLibraries, ARunLoadsTheLibrariesOfItsOwnProtocolOnly) {
    const SCase& c = GetParam();
    OSTREL_REQUIRE_SERVER(c.server);
    const testsupport::TestServer server = *testsupport::FindTestServer(c.server);
    const SRun run = RunReportingLibraries({Url(c.scheme, server, server.path.empty() ? "/" : server.path), "list"});
    ASSERT_EQ(run.status, 0) << Describe(run);
    // Every run needs the C library: a report without it would show nothing.
    ASSERT_TRUE(Loaded(run, "libc.so")) << Describe(run);
    for (const char* library : c.loads) EXPECT_TRUE(Loaded(run, library)) << library << "\n" << Describe(run);
    for (const char* library : c.leaves) EXPECT_FALSE(Loaded(run, library)) << library << "\n" << Describe(run);
}

INSTANTIATE_TEST_SUITE_P(Protocols, EnginectlLibraries,
                         ::testing::Values(SCase{"vsftpd", "ftp", {}, {"libcurl", "libxml2", "libs3", "libicu"}},
                                           SCase{"davbasic", "dav", {"libcurl.so", "libxml2"}, {"libs3", "libcurl-gnutls"}},
                                           SCase{"s3rver", "s3+http", {"libs3"}, {}}),
                         [](const ::testing::TestParamInfo<SCase>& info) { return std::string(info.param.server); });

}  // namespace
