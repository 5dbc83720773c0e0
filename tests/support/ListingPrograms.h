#pragma once

// Stand-ins for the archive listing programs (zipinfo, tar) first on PATH for the holder's life,
// which count the runs that list an archive.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "tools/ToolEnvironment.h"

namespace testsupport {

// The folder of stand-ins for the archive programs: each run is written down in `runs` with its
// arguments, then the real program does the work; `gate`, while it is missing, holds each run
// before it starts.
class ListingPrograms {
public:
    explicit ListingPrograms(const std::filesystem::path& folder) : fFolder(folder), fRuns(folder / "runs"), fGate(folder / "gate") {
        std::filesystem::create_directories(folder);
        std::ofstream(fGate) << "";
        const SToolEnvironment tools = SToolEnvironment::FromProcess();
        for (const char* program : {"zipinfo", "tar"}) {
            const std::optional<std::string> real = tools.Find(program);
            EXPECT_TRUE(real) << program;
            const std::filesystem::path script = folder / program;
            std::ofstream(script) << "#!/bin/sh\n"
                                  << "echo " << program << " \"$*\" >> '" << fRuns.string() << "'\n"
                                  << "while [ ! -e '" << fGate.string() << "' ]; do sleep 0.01; done\n"
                                  << "exec '" << real.value_or(program) << "' \"$@\"\n";
            std::filesystem::permissions(script, std::filesystem::perms::owner_all);
            fReal[program] = real.value_or(program);
        }
        const char* path = std::getenv("PATH");
        fPath = path ? path : "";
        setenv("PATH", (folder.string() + ":" + fPath).c_str(), 1);
    }
    ~ListingPrograms() { setenv("PATH", fPath.c_str(), 1); }
    // The runs that listed an archive: every zipinfo, and tar with its listing flags.
    int Runs() const {
        std::ifstream in(fRuns);
        int runs = 0;
        for (std::string line; std::getline(in, line);)
            if (line.starts_with("zipinfo ") || line.find(" -tvf ") != std::string::npos) ++runs;
        return runs;
    }
    void Hold() { std::filesystem::remove(fGate); }
    void Release() { std::ofstream(fGate) << ""; }
    const std::string& Real(const std::string& program) { return fReal[program]; }

private:
    std::filesystem::path fFolder, fRuns, fGate;
    std::string fPath;
    std::map<std::string, std::string> fReal;
};

}  // namespace testsupport
