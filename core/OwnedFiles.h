// Files a running program keeps beside those of other instances in one
// folder (trace files, resume tables): the name carries the process id of
// its owner after the prefix ("trace.4711.a1B2c3"), so that a start clears
// what ended runs left and never what a running instance still uses.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

enum class EFileOwner {
    kRunning,  // the process of the name runs (this one included)
    kEnded,    // no process of that id runs
    kUnnamed,  // the name carries no process id (made before names carried one)
};

// `prefix` followed by this process's id and a dot: the start of the names it makes.
std::string OwnedFilePrefix(std::string_view prefix);

// Whose file `name` (a file name, no folder) is, when it starts with `prefix`.
EFileOwner OwnerOfFile(std::string_view name, std::string_view prefix);

// True when a process with this id runs (one of another user's counts too).
bool ProcessRuns(pid_t pid);
