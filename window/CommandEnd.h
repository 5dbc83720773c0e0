// What the end of a command reads of its engine client. The worker has sent
// its end message, so the fields stand still; they are read here in one
// place so the completion never reaches into the client elsewhere.
#pragma once

#include <string>

#include "core/XString.h"

class ZIziClient;

namespace window {

struct SCommandEnd {
    int error = 0;
    int replyClass = 0;
    std::string replyText;
    // The folder the command was asked to open, in the server's encoding.
    std::string askedPath;
    // A size command's result ("bytes files folders flag").
    std::string resultText;
    ESrvTypes pathType = kSrvTypeGuess;
    // The client knows its folder after a change without asking the server.
    bool folderShortcut = false;
    // The person stopped the command.
    bool aborting = false;
};

SCommandEnd CommandEndOf(ZIziClient& client);

}  // namespace window
