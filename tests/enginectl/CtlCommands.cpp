#include "enginectl/CtlCommands.h"

#include <iostream>
#include <string_view>

#include "engine/FtpClient.h"
#include "enginectl/CtlSession.h"

namespace enginectl {
namespace {

// Reply texts end their lines in CR; the terminal wants LF.
std::string WithLineFeeds(std::string_view text) {
    std::string out;
    for (const char c : text) out += c == '\r' ? '\n' : c;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// DoCommand takes a one-string parameter as a const char* behind a void*.
void* StringParam(const std::string& text) { return const_cast<char*>(text.c_str()); }

int PrintCurrentFolder(CEngineSession& session) {
    const int status = session.Run(cmdPwd, nullptr);
    if (status == kExitSuccess) std::cout << session.Client().fResultText.str() << "\n";
    return status;
}

int Login(SCommandContext&, const std::vector<std::string>&) {
    // The session has connected and logged in before any command runs.
    return kExitSuccess;
}

int Pwd(SCommandContext& context, const std::vector<std::string>&) {
    return PrintCurrentFolder(*context.session);
}

int Cd(SCommandContext& context, const std::vector<std::string>& args) {
    const int status = context.session->Run(cmdCwd, StringParam(args[0]));
    return status == kExitSuccess ? PrintCurrentFolder(*context.session) : status;
}

int Raw(SCommandContext& context, const std::vector<std::string>& args) {
    const int status = context.session->Run(cmdRawCommand, StringParam(args[0]));
    const CReply& reply = context.session->Client().fReply;
    // The reply is shown also when it refused the command: it says why.
    if (reply.Code() != 0) std::cout << reply.Code() << " " << WithLineFeeds(reply.Message()) << "\n";
    return status;
}

// Later commands fill their entries here as their engine parts arrive.
const SCommandSpec kCommands[] = {
    {"login", 0, 0, true, &Login},
    {"pwd", 0, 0, true, &Pwd},
    {"cd", 1, 1, true, &Cd},
    {"list", 0, 1, true, nullptr},
    {"get", 2, kAnyArgumentCount, true, nullptr},
    {"put", 2, kAnyArgumentCount, true, nullptr},
    {"mkdir", 1, 1, true, nullptr},
    {"rm", 1, kAnyArgumentCount, true, nullptr},
    {"rename", 2, 2, true, nullptr},
    {"chmod", 2, kAnyArgumentCount, true, nullptr},
    {"size", 1, 1, true, nullptr},
    {"raw", 1, 1, true, &Raw},
    {"parse-listing", 1, 1, false, nullptr},
};

}  // namespace

const SCommandSpec* FindCommand(const std::string& name) {
    for (const SCommandSpec& spec : kCommands)
        if (name == spec.name) return &spec;
    return nullptr;
}

}  // namespace enginectl
