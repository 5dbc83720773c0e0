/*
 * Gives tool windows a way into the command layer while holding nothing but a reference to it.
 * Tool commands go straight to the layer's BeginAsyncCommand; size, permission and owner requests
 * go to the object that Info() returns. Where a request yields a bool, it is the callee's own
 * answer, passed back unchanged. The end of a search travels the other way, through the signal
 * wired up in the constructor.
 */
#include "window/LayerTools.h"

#include "window/InfoCommands.h"
#include "window/MainWndFtp.h"

namespace window {

// Signal is chained to signal, so the layer's findEnded leaves this object with the same arguments
// and no slot in between. Qt drops the connection when either object is destroyed, but fLayer is a
// plain reference, so the layer must outlive every call made here.
LayerTools::LayerTools(MainWndFtp& layer) : fLayer(layer) {
    QObject::connect(&layer, &MainWndFtp::findEnded, this, &ToolCommands::findEnded);
}

bool LayerTools::BeginToolCommand(int command, const browser::SCommandParam& param, browser::NFileBrowser* pane) {
    return fLayer.BeginAsyncCommand(command, param, pane);
}

void LayerTools::ForgetRequester(InfoRequester* requester) { fLayer.Info().ForgetRequester(requester); }

bool LayerTools::CalcMultiDirSize(InfoRequester* requester, const CFileInfoList* folders,
                                  browser::NFileBrowser* pane) {
    return fLayer.Info().CalcMultiDirSize(requester, folders, pane);
}

bool LayerTools::CalcSelectionSize(InfoRequester* requester, const CFileInfoList* items,
                                   browser::NFileBrowser* pane) {
    return fLayer.Info().CalcSelectionSize(requester, items, pane);
}

bool LayerTools::CalcOneDirSize(InfoRequester* requester, const std::string& remoteName, const QString& shownName,
                                browser::NFileBrowser* pane) {
    return fLayer.Info().CalcOneDirSize(requester, remoteName, shownName, pane);
}

bool LayerTools::ChangeRemPerm(InfoRequester* requester, CFileInfoList* items, std::uint16_t setMask,
                               std::uint16_t clearMask, bool recurse, browser::NFileBrowser* pane) {
    return fLayer.Info().ChangeRemPerm(requester, items, setMask, clearMask, recurse, pane);
}

bool LayerTools::ChangeRemPerm(InfoRequester* requester, const std::string& path, const std::string& mode,
                               bool recurse, browser::NFileBrowser* pane) {
    return fLayer.Info().ChangeRemPerm(requester, path, mode, recurse, pane);
}

bool LayerTools::ChangeUserGroup(InfoRequester* requester, const std::string& path, const std::string& owner,
                                 const std::string& group, bool recurse, browser::NFileBrowser* pane) {
    return fLayer.Info().ChangeUserGroup(requester, path, owner, group, recurse, pane);
}

}  // namespace window
