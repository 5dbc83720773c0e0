// enginectl segget: a file fetched over as many connections as asked, each
// connection's dialogue in the transcript with its "<n> " prefix, and the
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

TEST(EnginectlSegGet, AFileComesOverTheConnectionsAskedFor) {
    OSTREL_REQUIRE_SERVER("vsftpd");
    const testsupport::TestServer server = *testsupport::FindTestServer("vsftpd");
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
}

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
