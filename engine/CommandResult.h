// What a command left for its window, taken on the worker just before the
// end-of-command message (message 4). A window reads this when the message
// arrives instead of the client's own fields: the next command cannot change
// it under the reader, and the window couples to these values only.
#pragma once

#include <cstdint>
#include <string>

#include "core/Reply.h"
#include "core/XFileInfo.h"
#include "core/XString.h"
#include "engine/Commands.h"
#include "engine/FtpErrors.h"
#include "engine/FtpTypes.h"

struct CommandResult {
    ECommands command = cmdNone;  // the command that ended

    // The failure (FtpNoErr on success), its text key and the last reply.
    ZOvaError error = FtpNoErr;
    const char* errorKey = ErrorKey(FtpNoErr);
    CReply reply{true};
    // The lowest code whose question the user answered with cancel; 0 when none.
    int cancelledCode = 0;
    // The error as the window words it (the reply itself for a reply error).
    std::string errorText;
    // A stop was asked for while the command ran.
    bool stopped = false;
    // A copy-in's source holds what it cannot give as it is: nothing was copied, the caller's
    // own way serves.
    bool sourceDeclined = false;

    // The command's first parameter: for a listing, its folder with the
    // "*#sta1#poz#*" or "*#sta2#poz#*" tag in front when it had one.
    XString request;
    // The current path text; the result text of the size, search and raw commands.
    XString resultText;
    // The listing this command filled; empty for a command that filled none.
    CFileInfoList listing;

    // The connection as the command left it.
    XString currentFolder;
    ESrvTypes pathType = kSrvTypeGuess;
    XString userName;  // the user name and password last sent
    XString password;
    XString accountUsed;  // the account sent at the log-in (ACCT)
    bool folderOptimization = true;  // folder changes reuse the remembered folder
    bool computerToComputer = false;  // the greeting had reply code 223

    // A command refused while the keep-alive ran: the waiting flag and the
    // stored number that command 24 re-runs.
    bool waitingCommand = false;
    int storedCommand = cmdNone;
    // The umask of the default-permission command; -1 when none.
    long umask = -1;

    // Counters of the job: bytes moved (the current file-size counter), and
    // the files and folders the size, search and upload commands counted.
    double jobBytes = 0;
    unsigned int fileCount = 0;
    unsigned int folderCount = 0;
    unsigned long long uploadBytes = 0;
    unsigned int uploadFiles = 0;
    unsigned int uploadFolders = 0;
};
