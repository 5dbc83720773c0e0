// Loads a command's parameters into a client in the forms DoCommand takes
// them (one text, a CCmdParam of two or three, a list), for tests that run
// one operation on their own thread instead of through the dispatcher.
#pragma once

#include <string>

#include "core/CmdParam.h"
#include "core/XFileInfo.h"
#include "engine/FtpClient.h"

namespace testsupport {

// Commands of one text parameter (4 to 7, 12, 16, 20, 25 to 31).
inline bool LoadText(ZIziClient& client, ECommands command, const std::string& text) {
    return client.PrepareCommand(command, const_cast<char*>(text.c_str()));
}

// Commands of two or three texts (1, 2, 3, 17 to 19, 39).
inline bool LoadTexts(ZIziClient& client, ECommands command, const std::string& first,
                      const std::string& second, const std::string& third = "") {
    CCmdParam texts(first.c_str(), second.c_str(), third.c_str());
    return client.PrepareCommand(command, &texts);
}

// Commands of a list (10, 11, 13 to 15, 22, 23, 34 to 38, 40 to 43); the client copies it.
inline bool LoadList(ZIziClient& client, ECommands command, const CFileInfoList& list) {
    return client.PrepareCommand(command, const_cast<CFileInfoList*>(&list));
}

// A list command as command 24 runs it again: the stored parameters, marked as a re-run.
inline bool LoadRerun(ZIziClient& client, ECommands command, const CFileInfoList& list) {
    if (!LoadList(client, command, list)) return false;
    client.StoreCommandParams();
    return client.PrepareCommand(cmdRepeat, nullptr);
}

// A list command, run again or for the first time.
inline bool LoadList(ZIziClient& client, ECommands command, const CFileInfoList& list, bool rerun) {
    return rerun ? LoadRerun(client, command, list) : LoadList(client, command, list);
}

}  // namespace testsupport
