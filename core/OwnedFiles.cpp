/*
 * Puts the process id into file names and reads it back to tell whether the owner of a file still
 * runs. A name whose id cannot be parsed counts as unnamed, not as ended.
 */
#include "core/OwnedFiles.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

std::string OwnedFilePrefix(std::string_view prefix) {
    return std::string(prefix) + std::to_string(getpid()) + ".";
}

EFileOwner OwnerOfFile(std::string_view name, std::string_view prefix) {
    if (name.substr(0, prefix.size()) != prefix) return EFileOwner::kUnnamed;
    const std::string_view rest = name.substr(prefix.size());
    const std::size_t dot = rest.find('.');
    if (dot == 0 || dot == std::string_view::npos) return EFileOwner::kUnnamed;
    long long pid = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + dot, pid);
    // The digits must fill everything up to the dot, so "12x." is refused, as is a number that
    // pid_t cannot hold.
    if (error != std::errc() || end != rest.data() + dot || pid <= 0 || pid != static_cast<pid_t>(pid))
        return EFileOwner::kUnnamed;
    return ProcessRuns(static_cast<pid_t>(pid)) ? EFileOwner::kRunning : EFileOwner::kEnded;
}

bool ProcessRuns(pid_t pid) {
    // kill would take zero or a negative id as a process group.
    if (pid <= 0) return false;
    if (pid == getpid()) return true;
    // EPERM: the process is there, only not ours to signal.
    return kill(pid, 0) == 0 || errno == EPERM;
}
