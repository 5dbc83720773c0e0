// The droplet helper: the program installs it as the droplet template, and a
// saved droplet is a copy of it with the droplet's index name written over
// the marker its slot holds, started by the droplet's desktop entry. Files
// given to it are uploaded to the droplet's server folder; started without
// files it shows that folder; "--version" prints the program's droplet
// interface version. Each goes to the running program over its event
// socket, and the program is started when none runs.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "app/AppEvent.h"

namespace droplethelper {

// The helper's file name beside the program.
inline constexpr const char* kHelperName = "ostrel-droplet";
// Names the program to start when none runs (the desktop entry passes it).
inline constexpr const char* kProgramOption = "--program";
inline constexpr const char* kVersionOption = "--version";

// How long a started program is waited for, and how often it is asked.
inline constexpr std::chrono::milliseconds kStartWait{20000};
inline constexpr std::chrono::milliseconds kStartPoll{200};

struct Request {
    bool version = false;
    std::string program;             // "" : "ostrel" through the search path
    std::vector<std::string> files;  // absolute paths
};
Request ReadArguments(const std::vector<std::string>& arguments);

// The event for a request with the droplet's index name.
appevent::Event EventFor(const Request& request, const std::string& indexName);

}  // namespace droplethelper
