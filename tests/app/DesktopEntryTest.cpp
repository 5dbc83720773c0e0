// The handler step of the README on a fresh account: the install script puts
// the desktop entry in the user's data folder with the program's absolute
// path and makes it the default for the three schemes, so xdg-open of a
// server URL runs the program with that URL. A stand-in program records what
// it was started with; no display is needed.
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TempHome.h"
#include "support/WaitFor.h"

extern char** environ;

namespace {

constexpr double kScriptSeconds = 30.0;

// Runs a program with an argument list (no shell); its exit code, -1 when it
// did not end normally.
int RunCommand(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = -1;
    if (waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string ExecLine(const std::string& entry) {
    std::istringstream lines(entry);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("Exec=", 0) == 0) return line;
    return {};
}

// A program that writes its arguments, one a line, beside itself.
std::string MakeStandIn(const std::string& folder) {
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/ostrel";
    std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/started-with\"\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

TEST(DesktopEntry, TheInstalledEntryNamesTheProgramByItsAbsolutePath) {
    const struct {
        const char* folder;
        const char* exec;  // after the home folder
    } cases[] = {{"/bin", "Exec=%s/bin/ostrel %U"}, {"/my programs", "Exec=\"%s/my programs/ostrel\" %U"}};
    for (const auto& c : cases) {
        testsupport::TempHome home;
        const std::string program = MakeStandIn(home.path() + c.folder);
        ASSERT_EQ(RunCommand({OSTREL_SOURCE_ROOT "/scripts/install-desktop-entry.sh", program}), 0) << c.folder;
        const std::string entry = ReadAll(home.path() + "/data/applications/ostrel.desktop");
        char expected[512];
        std::snprintf(expected, sizeof expected, c.exec, home.path().c_str());
        EXPECT_EQ(ExecLine(entry), expected);
        EXPECT_NE(entry.find("MimeType=x-scheme-handler/ftp;x-scheme-handler/ftps;x-scheme-handler/sftp;"
                             "x-scheme-handler/dav;x-scheme-handler/davs;"),
                  std::string::npos);
        // The entry's icon is the program's own, found through the user's hicolor theme.
        EXPECT_NE(entry.find("\nIcon=ostrel\n"), std::string::npos);
        for (const char* size : {"16x16", "32x32", "48x48", "128x128", "256x256"})
            EXPECT_TRUE(std::filesystem::exists(home.path() + "/data/icons/hicolor/" + size + "/apps/ostrel.png")) << size;
        EXPECT_TRUE(std::filesystem::exists(home.path() + "/data/icons/hicolor/scalable/apps/ostrel.svg"));
        const std::string defaults = ReadAll(home.path() + "/config/mimeapps.list");
        for (const char* scheme : {"ftp", "ftps", "sftp", "dav", "davs"})
            EXPECT_NE(defaults.find(std::string("x-scheme-handler/") + scheme + "=ostrel.desktop"), std::string::npos)
                << scheme;
    }
}

TEST(DesktopEntry, XdgOpenOfAServerURLStartsTheInstalledProgram) {
    testsupport::TempHome home;
    const std::string program = MakeStandIn(home.path() + "/bin");
    ASSERT_EQ(RunCommand({OSTREL_SOURCE_ROOT "/scripts/install-desktop-entry.sh", program}), 0);
    // xdg-open's own lookup, as on a desktop without a session of its own.
    for (const char* variable : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"})
        unsetenv(variable);
    // Only asked whether one is set; the stand-in opens no window.
    const char* display = std::getenv("DISPLAY");
    const std::string formerDisplay = display ? display : "";
    setenv("DISPLAY", ":99", 1);
    const std::string url = "sftp://user@127.0.0.1:2222/some/folder/";
    ASSERT_EQ(RunCommand({"xdg-open", url}), 0);
    const std::string record = home.path() + "/bin/started-with";
    ASSERT_TRUE(testsupport::WaitFor([&] { return std::filesystem::exists(record); }, kScriptSeconds));
    EXPECT_EQ(ReadAll(record), url + "\n");
    if (formerDisplay.empty()) unsetenv("DISPLAY");
    else setenv("DISPLAY", formerDisplay.c_str(), 1);
}

}  // namespace
