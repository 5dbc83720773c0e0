#include "window/CommandEnd.h"

#include "engine/FtpClient.h"

namespace window {

SCommandEnd CommandEndOf(ZIziClient& client) {
    const std::shared_ptr<const CommandResult> result = client.LastResult();
    SCommandEnd end;
    end.error = result->error;
    end.replyClass = result->reply.Class();
    end.replyText = result->reply.Message();
    end.askedPath = result->request.str();
    end.resultText = result->resultText.str();
    end.pathType = result->pathType;
    end.folderShortcut = result->folderOptimization;
    end.aborting = client.Aborting();
    return end;
}

}  // namespace window
