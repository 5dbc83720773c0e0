// enginectl: drives the real engine from a shell, for the integration tests
// and for reviewers. See CtlOptions.h for the command line.
#include <malloc.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "enginectl/CtlCommands.h"
#include "enginectl/CtlOptions.h"
#include "enginectl/CtlSession.h"
#include "platform/RunLoop.h"
#include "transfer/ClientDatabaseFactory.h"

namespace {

using namespace enginectl;

int UsageError(const std::string& message) {
    std::cerr << "enginectl: " << message << "\n" << UsageText();
    return kExitUsage;
}

// The command's argument count, or why it does not fit.
bool ArgumentsFit(const SCommandSpec& spec, std::size_t count) {
    return count >= spec.minArgs && (spec.maxArgs == kAnyArgumentCount || count <= spec.maxArgs);
}

int RunServerCommand(const SCommandSpec& spec, const SOptions& options) {
    SServerTarget target;
    std::string error;
    if (!SplitServerURL(options.url, &target, &error)) return UsageError(error);
    CEngineSession session(options, target);
    if (!session.Start(&error)) return UsageError(error);
    int status = session.Open();
    if (status == kExitSuccess) {
        SCommandContext context{options, &session};
        status = spec.run(context, options.arguments);
    }
    // A transcript that could not be written fails a run that went well.
    if (!session.Finish() && status == kExitSuccess) status = kExitUsage;
    return status;
}

int RunEngineCtl(const std::vector<std::string>& args) {
    const SParseResult parsed = ParseArguments(args);
    if (!parsed.options) return UsageError(parsed.error);
    const SOptions& options = *parsed.options;
    const SCommandSpec* spec = FindCommand(options.command);
    if (!spec) return UsageError("unknown command \"" + options.command + "\"");
    if (!ArgumentsFit(*spec, options.arguments.size()))
        return UsageError("wrong number of arguments for " + options.command);
    std::string why;
    if (spec->check && !spec->check(options.arguments, &why)) return UsageError(options.command + ": " + why);
    if (!spec->run) {
        std::cerr << "enginectl: " << options.command << ": not built yet\n";
        return kExitUsage;
    }
    if (!spec->needsServer) {
        SCommandContext context{options, nullptr};
        return spec->run(context, options.arguments);
    }
    return RunServerCommand(*spec, options);
}

// Heap room taken from the system at a time beyond what a request needs.
constexpr int kHeapTopPad = 64 << 20;

// A listing of a million entries is built on an engine thread, whose own heap the allocator grows
// one page at a time (tens of thousands of system calls); one heap for every thread, grown in
// large steps, leaves those out. Only here: the window program keeps the allocator's defaults.
void GrowTheHeapInLargeSteps() {
    (void)mallopt(M_ARENA_MAX, 1);
    (void)mallopt(M_TOP_PAD, kHeapTopPad);
}

}  // namespace

int main(int argc, char** argv) {
    // Asked for, the usage is the answer: on standard output, and no error.
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::cout << UsageText();
        return 0;
    }
    GrowTheHeapInLargeSteps();
    // The engine's messages arrive on the main run loop, as in the program.
    plat::RunLoop::MarkAsMain();
    // A reader that closes our output early must not kill the run before it disconnects.
    std::signal(SIGPIPE, SIG_IGN);
    // The resume table and segment rows live in the cache folder, as in the program.
    InstallClientDatabases();
    // ssh asks its questions through the program's prompt helper, built beside the program;
    // a helper named by the caller is kept.
    setenv("SSH_ASKPASS", OSTREL_PASSFETCH, 0);
    std::vector<std::string> args(argv + 1, argv + argc);
    return RunEngineCtl(args);
}
