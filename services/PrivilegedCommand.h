// The privileged commands: the small tool "authtool" (built with the program
// and installed beside it) changes an item's owner or group with the
// system's rights. A program that is not root starts it through pkexec,
// which asks for an administrator's password; root starts it directly.
// Argument lists only, never a shell.
#pragma once

#include <functional>
#include <string>
#include <vector>

inline constexpr const char* kAuthToolName = "authtool";
inline constexpr const char* kRightsHelper = "pkexec";
// The tool's choices: the pop-up that changed.
inline constexpr const char* kAuthChoiceOwner = "1";
inline constexpr const char* kAuthChoiceGroup = "2";

// The full path of `tool` beside the running program; empty unless it is
// an executable file.
std::string PathForTool(const std::string& tool);

// Called on a worker with the tool's exit status once it ended (-1 when it
// did not run to its end).
using SuperCommandEnded = std::function<void(int status)>;

// Starts the tool at `toolPath` (empty: PathForTool("authtool")) with
// `arguments` (choice, path, numeric id), with administrator rights; does
// not wait for it. 0 when it was started, -1 otherwise (no tool, an
// argument holding a NUL, nothing could be started).
int PerformSuperCommand(const std::vector<std::string>& arguments, SuperCommandEnded ended = {},
                        const std::string& toolPath = std::string());
