// enginectl segget: a file fetched over as many connections as asked from
// each server, each connection's dialogue in the transcript with its "<n> "
// prefix and in step after its range's abort, and the
// arguments that do not fit refused with the usage status.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/EnginectlRun.h"
#include "support/ServerFolder.h"

namespace {

namespace fs = std::filesystem;
using namespace enginectltest;

std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    unsigned value = 7;
    for (char& c : bytes) {
        value = value * 1103515245u + 12345u;
        c = static_cast<char>(value >> 16);
    }
    return bytes;
}

// The dialogue of each connection stays in step: every QUIT is answered by
// its own 221, not by a reply left over from an abort, and no reply is
// waited for until the idle limit cuts the connection.
void ExpectDialoguesInStep(const std::string& lines) {
    EXPECT_EQ(lines.find("No data received"), std::string::npos) << lines;
    for (int n = 1; n <= 4; ++n) {
        const std::string prefix = "<" + std::to_string(n) + "> ";
        const std::size_t quit = lines.find(prefix + "QUIT");
        if (quit == std::string::npos) continue;
        const std::size_t answer = lines.find(prefix, quit + prefix.size());
        ASSERT_NE(answer, std::string::npos) << prefix << "\n" << lines;
        EXPECT_EQ(lines.compare(answer + prefix.size(), 3, "221"), 0) << prefix << "\n" << lines;
    }
}

class EnginectlSegGetOn : public ::testing::TestWithParam<const char*> {};

TEST_P(EnginectlSegGetOn, AFileComesOverTheConnectionsAskedFor) {
    OSTREL_REQUIRE_SERVER(GetParam());
    const testsupport::TestServer server = *testsupport::FindTestServer(GetParam());
    testsupport::ServerFolder folder(server, "segget");
    ASSERT_TRUE(folder.ok()) << folder.error();
    const std::string bytes = Pattern(12u << 20);
    ASSERT_TRUE(folder.writeFile("file.bin", bytes)) << folder.error();
    TempFolder local;
    // The program's cache (parts, segment rows) for this run alone.
    setenv("XDG_CACHE_HOME", local.File("cache").c_str(), 1);
    const std::string transcript = local.File("transcript");
    fs::create_directory(local.File("into"));
    const SRun run = RunEnginectl({"--transcript", transcript, ServerURL(server, false, folder.name()), "segget",
                                   "file.bin", local.File("into"), "--segments", "3", "--min-segment", "1048576"});
    ASSERT_EQ(run.status, 0) << Describe(run);
    EXPECT_EQ(ReadWhole(local.File("into/file.bin")), bytes);
    const std::string lines = ReadWhole(transcript);
    for (const char* prefix : {"<1> RETR file.bin", "<2> RETR file.bin", "<3> RETR file.bin"})
        EXPECT_NE(lines.find(prefix), std::string::npos) << prefix << "\n" << lines;
    EXPECT_EQ(lines.find("<4>"), std::string::npos) << lines;
    ExpectDialoguesInStep(lines);
}

INSTANTIATE_TEST_SUITE_P(Servers, EnginectlSegGetOn, ::testing::Values("vsftpd", "pureftpd", "proftpd"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

TEST(EnginectlSegGet, ArgumentsThatDoNotFitAreRefused) {
    const std::vector<std::vector<std::string>> cases = {
        {"file.bin"},
        {"file.bin", "/tmp", "--segments", "5"},
        {"file.bin", "/tmp", "--segments", "0"},
        {"file.bin", "/tmp", "--segments"},
        {"file.bin", "/tmp", "--min-segment", "-3"},
        {"file.bin", "/tmp", "extra"},
    };
    for (const std::vector<std::string>& arguments : cases) {
        std::vector<std::string> args{"ftp://u:p@127.0.0.1:1/", "segget"};
        args.insert(args.end(), arguments.begin(), arguments.end());
        const SRun run = RunEnginectl(args);
        EXPECT_EQ(run.status, 125) << arguments.size() << " arguments\n" << Describe(run);
    }
}

}  // namespace
