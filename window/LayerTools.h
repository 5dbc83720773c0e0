// The command layer as its pane's tool windows see it (browser/ToolCommands):
// each request goes to the layer or its info commands, and the end of a
// server search is passed on.
#pragma once

#include "browser/ToolCommands.h"

namespace window {

class MainWndFtp;

class LayerTools final : public browser::ToolCommands {
    Q_OBJECT
public:
    explicit LayerTools(MainWndFtp& layer);

    bool BeginToolCommand(int command, const browser::SCommandParam& param, browser::NFileBrowser* pane) override;
    void ForgetRequester(InfoRequester* requester) override;
    bool CalcMultiDirSize(InfoRequester* requester, const CFileInfoList* folders, browser::NFileBrowser* pane) override;
    bool CalcSelectionSize(InfoRequester* requester, const CFileInfoList* items, browser::NFileBrowser* pane) override;
    bool CalcOneDirSize(InfoRequester* requester, const std::string& remoteName, const QString& shownName,
                        browser::NFileBrowser* pane) override;
    bool ChangeRemPerm(InfoRequester* requester, CFileInfoList* items, std::uint16_t setMask, std::uint16_t clearMask,
                       bool recurse, browser::NFileBrowser* pane) override;
    bool ChangeRemPerm(InfoRequester* requester, const std::string& path, const std::string& mode, bool recurse,
                       browser::NFileBrowser* pane) override;
    bool ChangeUserGroup(InfoRequester* requester, const std::string& path, const std::string& owner,
                         const std::string& group, bool recurse, browser::NFileBrowser* pane) override;

private:
    MainWndFtp& fLayer;
};

}  // namespace window
