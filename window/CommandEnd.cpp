/*
 * Copies by value what a finished command left in its engine client, so the strings read here stay
 * unchanged when the client's fields change later.
 */
#include "window/CommandEnd.h"

#include "engine/FtpClient.h"

namespace window {

SCommandEnd CommandEndOf(ZIziClient& client) {
    SCommandEnd end;
    end.error = client.fError;
    end.replyClass = client.fReply.Class();
    end.replyText = client.fReply.Message();
    end.askedPath = client.fParam1.str();
    end.resultText = client.fResultText.str();
    end.pathType = client.fPathType;
    end.folderShortcut = client.fFolderOptimization;
    end.aborting = client.Aborting();
    return end;
}

}  // namespace window
