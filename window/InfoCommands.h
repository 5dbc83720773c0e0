// Remote folder sizes, permission and owner changes that a window asks of a
// remote pane for a requester (the Get Info window): issuing them, and their
// ends, which tell the requester the result.
#pragma once

#include <utility>
#include <vector>

#include "window/CommandFamily.h"

namespace window {

class InfoCommands final : CommandFamily {
public:
    explicit InfoCommands(MainWndFtp& layer) : CommandFamily(layer) {}

    void ForgetRequester(InfoRequester* requester);
    bool CalcMultiDirSize(InfoRequester* requester, const CFileInfoList* folders, browser::NFileBrowser* pane);
    bool CalcSelectionSize(InfoRequester* requester, const CFileInfoList* items, browser::NFileBrowser* pane);
    bool CalcOneDirSize(InfoRequester* requester, const std::string& remoteName, const QString& shownName,
                        browser::NFileBrowser* pane);
    bool ChangeRemPerm(InfoRequester* requester, CFileInfoList* items, std::uint16_t setMask,
                       std::uint16_t clearMask, bool recurse, browser::NFileBrowser* pane);
    bool ChangeRemPerm(InfoRequester* requester, const std::string& path, const std::string& mode, bool recurse,
                       browser::NFileBrowser* pane);
    bool ChangeUserGroup(InfoRequester* requester, const std::string& path, const std::string& owner,
                         const std::string& group, bool recurse, browser::NFileBrowser* pane);

    void CompleteSize(browser::NFileBrowser* pane, int error, bool& followUp);
    void CompleteMultiSize(browser::NFileBrowser* pane);
    void CompletePermissions(browser::NFileBrowser* pane, int error, bool& followUp);
    // The pane's running command is being stopped: every folder still
    // counted ends as "-" and a waiting permission change as stopped, at
    // once, so no requester waits for an end the stop may never bring.
    void EndRequestersAtStop(browser::NFileBrowser* pane);

private:
    bool InfoCommandAllowed(browser::NFileBrowser* pane) const;
    bool BeginPermissionCommand(InfoRequester* requester, bool needRefresh, int command, const SCommandParam& param,
                                browser::NFileBrowser* pane);
    void StopSizes(browser::NFileBrowser* pane);
    // Tells each window still waiting on a stopped run of sizes, once, that it ended.
    static void EndWaitingRequesters(const FolderSizeQueue& sizes, InfoRequester* finished);
    // Issues the first size of the queue; refused, the rows get back their texts of `before`.
    bool BeginSizes(browser::NFileBrowser* pane, std::vector<std::pair<QString, QString>> before);
};

}  // namespace window
