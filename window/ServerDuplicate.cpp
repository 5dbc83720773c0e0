/*
 * Duplicates the selected plain files on the server by sending them through the move command
 * behind an empty leading entry. While the list is built, the distinct parent folders are
 * collected, and after the command is begun a relist is requested for each of them.
 */
#include "window/ServerDuplicate.h"

#include <QStringList>

#include <memory>

#include "browser/BrowserTypes.h"
#include "browser/CommandParam.h"
#include "browser/NFileBrowser.h"
#include "browser/NFileBrowserRow.h"
#include "core/XFileInfo.h"
#include "engine/Commands.h"
#include "window/PaneLocation.h"

namespace window {

namespace {

QString ParentOf(const QString& relative) {
    // For docs/a.txt this gives docs; a.txt has no slash and gives an empty string, the pane's own
    // folder.
    const qsizetype slash = relative.lastIndexOf(u'/');
    return slash < 0 ? QString() : relative.left(slash);
}

}  // namespace

bool ServerDuplicate::Duplicate(browser::NFileBrowser& pane) {
    if (!LocationOf(pane).duplicatesOnServer || pane.Locked()) return false;
    // The list begins with its destination: none, so each copy stays in its own folder.
    auto list = std::make_shared<CFileInfoList>();
    list->Add(new FileInfoClass());
    QStringList folders;
    for (const browser::NFileBrowserRow* row : pane.SelectedRows()) {
        // Only plain files: folders, links and the ".." row carry attribute bits.
        if (!row->iItemID || row->iItemID->attributes != 0) continue;
        auto* item = new FileInfoClass(*row->iItemID);
        item->name = XString(pane.RealFileName(row->RelativePath()).c_str());
        list->Add(item);
        const QString folder = ParentOf(row->RelativePath());
        // Two files from one folder need a single relist.
        if (!folders.contains(folder)) folders << folder;
    }
    // The leading entry counts as one, so fewer than two means that no row qualified.
    if (list->GetCount() < 2) return false;
    browser::SCommandParam param;
    param.list = list;
    pane.SetRelistMark(true);
    const bool began = BeginAsyncCommand(cmdMoveFiles, param, &pane);
    for (const QString& folder : folders) pane.ListingRequest(QLatin1String(browser::kTagRelist) + folder);
    return began;
}

}  // namespace window
