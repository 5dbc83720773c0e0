// A private home for one test: HOME and the XDG folders point into a fresh
// folder (mkdtemp), removed again at the end.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "services/NAppHelp.h"

namespace testsupport {

class TempHome {
public:
    TempHome() {
        char pattern[] = "/tmp/ostrel-home-XXXXXX";
        if (mkdtemp(pattern)) fBase = pattern;
        setenv("HOME", fBase.c_str(), 1);
        setenv("XDG_DATA_HOME", (fBase + "/data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (fBase + "/cache").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (fBase + "/config").c_str(), 1);
        std::filesystem::create_directory(fBase + "/run");
        std::filesystem::permissions(fBase + "/run", std::filesystem::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", (fBase + "/run").c_str(), 1);
        NAppHelp::ResetFolderCacheForTesting();
    }
    ~TempHome() {
        std::error_code ignored;  // a leftover folder in /tmp harms no later test
        std::filesystem::remove_all(fBase, ignored);
        NAppHelp::ResetFolderCacheForTesting();
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::string& path() const { return fBase; }
    std::string defaultsFile() const { return fBase + "/config/Ostrel/Defaults.plist"; }

private:
    std::string fBase;
};

}  // namespace testsupport
