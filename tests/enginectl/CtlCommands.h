// The commands of enginectl: one small function each, found by name in a
// table that also says how many arguments each takes. A command whose
// function is still missing exits with the usage status ("not built yet").
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "enginectl/CtlOptions.h"

namespace enginectl {

class CEngineSession;

// What a command works with: the options, and for a server command the
// session, already connected and logged in.
struct SCommandContext {
    const SOptions& options;
    CEngineSession* session;  // null for commands that need no server
};

using CommandFn = int (*)(SCommandContext& context, const std::vector<std::string>& args);
// Looks at the arguments before any connection is made; false with *error
// for arguments that do not fit.
using CheckFn = bool (*)(const std::vector<std::string>& args, std::string* error);

inline constexpr std::size_t kAnyArgumentCount = static_cast<std::size_t>(-1);

struct SCommandSpec {
    const char* name;
    std::size_t minArgs;
    std::size_t maxArgs;  // kAnyArgumentCount: no upper limit
    bool needsServer;
    CommandFn run;  // null: not built yet
    CheckFn check = nullptr;  // null: the count is all there is to check
};

// The entry of the named command, or null.
const SCommandSpec* FindCommand(const std::string& name);

}  // namespace enginectl
