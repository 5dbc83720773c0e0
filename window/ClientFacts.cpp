#include "window/ClientFacts.h"

#include "browser/NFileBrowser.h"
#include "engine/CommandResult.h"
#include "engine/FtpClient.h"

namespace window {

SClientFacts ClientFactsOf(const browser::NFileBrowser& pane) {
    SClientFacts facts;
    if (!pane.Ftp()) return facts;
    std::shared_ptr<const CommandResult> result = pane.CommandState().result;
    // Before the window took a result, the engine's last one (kept under its own lock).
    if (!result) result = pane.Ftp()->LastResult();
    if (!result || result->command == cmdNone) {
        // No command ever ended: an engine that runs none is read as it stands.
        ZIziClient& engine = *pane.Ftp();
        if (!engine.CommandFinished()) return facts;
        facts.pathType = engine.PathType();
        facts.password = engine.Password();
        facts.account = engine.AccountUsed();
        return facts;
    }
    facts.pathType = result->pathType;
    facts.password = result->password;
    facts.account = result->accountUsed;
    return facts;
}

}  // namespace window
