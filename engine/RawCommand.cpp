// Raw commands typed by the user: LIST, CDUP and CWD go through the
// client's own operations so that its listing and folder stay right; any
// other line goes to the server as it stands.
#include <strings.h>

#include <cstring>

#include "engine/LoginSupport.h"

namespace {

constexpr int kListPrefix = 4;          // "LIST"
constexpr int kListArgumentStart = 5;   // after "LIST "
constexpr int kCwdPrefix = 4;           // "CWD "

bool StartsWithNoCase(const XString& line, const char* prefix) {
    return strncasecmp(line.c_str(), prefix, std::strlen(prefix)) == 0;
}

}  // namespace

bool ZIziClient::ExecRawCmd() {
    XString line = fParam1;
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
    fFolderOptimization = false;
    fDataTypeSent = kDataTypeNone;
    if (SendCmd(line.c_str(), nullptr) < 1) return false;
    if (StartsWithNoCase(line, "ABOR")) return GetReply(0) >= 1 && fReply.Class() < 3;
    return FinishControlCommand();
}
