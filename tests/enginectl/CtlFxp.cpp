#include "enginectl/CtlFxp.h"

#include <algorithm>
#include <iostream>
#include <memory>

#include "engine/FtpClient.h"
#include "engine/TransferLists.h"
#include "enginectl/CtlGet.h"
#include "enginectl/CtlSession.h"

namespace enginectl {
namespace {

void* StringParam(const std::string& text) { return const_cast<char*>(text.c_str()); }

// One item: the destination runs command 37, and the source, asked for by it, command 38.
// `listed`: the source's folder was just listed (its listing is the last result); `move`: the
// source removes the item once all of it arrived.
int CopyOne(CEngineSession& source, CEngineSession& destination, const SRemoteItem& item,
            const std::string& destinationFolder, bool listed, bool move) {
    if (!listed) {
        if (const int status = source.Run(cmdList, StringParam(""))) return status;
    }
    CFileInfoList list;
    auto* header = new FileInfoClass();
    header->name = SiteDestinationName(destinationFolder).c_str();
    // Binary: the copies are the source server's bytes.
    header->size = transferlist::sitetosite::kModeBinary;
    if (move) header->attributes |= transferlist::sitetosite::kHeaderMove;
    list.Add(header);
    list.Add(ListedEntry(item, source.Result().listing));
    const int status = destination.Run(cmdSiteToSite, &list);
    const int sourceStatus = source.AwaitHandedOver();
    return status ? status : sourceStatus;
}

}  // namespace

std::string SiteDestinationName(const std::string& folder) {
    std::string bare = folder;
    while (!bare.empty() && bare.back() == '/') bare.pop_back();
    // The root stays "/": the part before the last "/" of "/" is the root itself.
    return bare.empty() ? std::string("/") : bare + "/";
}

int CopySiteToSite(const SOptions& options, const std::vector<std::string>& given) {
    const bool move = !given.empty() && given.front() == "--move";
    const std::vector<std::string> args(given.begin() + (move ? 1 : 0), given.end());
    if (args.size() < 4) {
        std::cerr << "enginectl: fxp: a source, a destination, an item and a folder are needed\n" << UsageText();
        return kExitUsage;
    }
    SServerTarget sourceTarget, destinationTarget;
    std::string error;
    if (!SplitServerURL(args[0], &sourceTarget, &error) || !SplitServerURL(args[1], &destinationTarget, &error)) {
        std::cerr << "enginectl: " << error << "\n" << UsageText();
        return kExitUsage;
    }
    std::vector<SRemoteItem> items;
    for (std::size_t i = 2; i + 1 < args.size(); ++i) {
        SRemoteItem item;
        if (!SplitRemotePath(args[i], &item)) {
            std::cerr << "enginectl: fxp: \"" << args[i] << "\" names no file or folder\n";
            return kExitUsage;
        }
        items.push_back(item);
    }
    CEngineSession source(options, sourceTarget, "source");
    CEngineSession destination(options, destinationTarget);
    if (!source.Start(&error) || !destination.Start(&error)) {
        std::cerr << "enginectl: " << error << "\n";
        return kExitUsage;
    }
    // The folder to come back to after an item in a folder of its own, asked for only when an
    // item needs it: each command costs a worker's start and an end message.
    std::string start;
    const bool inFolders =
        std::any_of(items.begin(), items.end(), [](const SRemoteItem& item) { return !item.folder.empty(); });
    // Both servers log in at once: the slower of the two sets the wait, not their sum. When every
    // item lies in the start folder, the source lists it as soon as it is in, beside the other's
    // log-in.
    bool listed = !inFolders && !items.empty();
    const std::string everything;
    std::vector<CEngineSession::SStep> then;
    if (listed) then.push_back({cmdList, StringParam(everything)});
    int status = source.OpenBeside(destination, then);
    destination.ServeSiteSource(&source);
    if (status == kExitSuccess && inFolders) {
        status = source.Run(cmdPwd, nullptr);
        start = source.Result().resultText.str();
    }
    for (const SRemoteItem& item : items) {
        if (status != kExitSuccess) break;
        if (!item.folder.empty()) status = source.Run(cmdCwd, StringParam(item.folder));
        if (status == kExitSuccess) status = CopyOne(source, destination, item, args.back(), listed, move);
        listed = false;
        if (status == kExitSuccess && !item.folder.empty()) status = source.Run(cmdCwd, StringParam(start));
    }
    // A transcript that could not be written fails a run that went well.
    const bool sourceWritten = source.Finish();
    const bool destinationWritten = destination.Finish();
    if ((!sourceWritten || !destinationWritten) && status == kExitSuccess) status = kExitUsage;
    return status;
}

}  // namespace enginectl
