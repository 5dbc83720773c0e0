// Raw commands typed by the user: LIST, CDUP and CWD go through the
// client's own operations so that its listing and folder stay right; any
// other line goes to the server as it stands.
#include <strings.h>

#include <cstring>

#include "engine/FtpSession.h"
#include "engine/LoginSupport.h"

namespace {

constexpr int kListPrefix = 4;          // "LIST"
constexpr int kListArgumentStart = 5;   // after "LIST "
constexpr int kCwdPrefix = 4;           // "CWD "

bool StartsWithNoCase(const XString& line, const char* prefix) {
    return strncasecmp(line.c_str(), prefix, std::strlen(prefix)) == 0;
}

}  // namespace

bool CFtpSession::ExecRawCmd() {
    XString line = fCmd.param1;
    line.TrimWhite();
    if (static_cast<int>(line.Length()) > kListPrefix - 1 && StartsWithNoCase(line, "LIST")) {
        const bool hasArgument = static_cast<int>(line.Length()) > kListArgumentStart;
        const XString argument = hasArgument ? line.Mid(kListArgumentStart) : XString();
        // The user typed the command: the listing bytes go to the transcript too.
        fListingEcho = true;
        const bool listed = List(nullptr, hasArgument ? argument.c_str() : nullptr, false);
        fListingEcho = false;
        if (listed) return true;
    } else if (StartsWithNoCase(line, "CDUP")) {
        return Cdup();
    } else if (StartsWithNoCase(line, "CWD ")) {
        return Cwd(line.Mid(kCwdPrefix).c_str());
    }
    // Whatever the line did, the folder and the data type the client
    // remembers may be stale now.
    fServer.folderOptimization = false;
    fDataTypeSent = kDataTypeNone;
    if (SendCmd(line.c_str(), nullptr) < 1) return false;
    if (StartsWithNoCase(line, "ABOR")) return GetReply(0) >= 1 && fReply.Class() < 3;
    return FinishControlCommand();
}

bool ZIziClient::ExecFolderRawCmd(const char* protocol) {
    XString line = fCmd.param1;
    line.TrimWhite();
    const std::string text = line.str();
    auto is = [&text](const char* verb) {
        const std::size_t length = std::strlen(verb);
        return strncasecmp(text.c_str(), verb, length) == 0 && (text.size() == length || text[length] == ' ');
    };
    // The few lines that name an operation of this client are carried out.
    if (is("LIST")) {
        fListingEcho = true;
        const bool listed = List(nullptr, nullptr, false);
        fListingEcho = false;
        return listed;
    }
    if (is("CWD") && text.size() > 4) return Cwd(text.c_str() + 4);
    if (is("CDUP")) return Cdup();
    if (is("PWD")) return Pwd(nullptr);
    fReply = ("500 error: " + std::string(protocol) +
              " servers take no command lines; of raw commands only LIST, CWD, CDUP and PWD are carried out (not \"" +
              text + "\").").c_str();
    fError = FtpReplyErr;
    return false;
}
