/*
 * Turns the chosen rows of a pane into the entry list that a remote delete or copy command takes.
 * RowsWithoutNested drops the rows below another chosen row, RemoveListFor copies and renames the
 * entries of those left, and CopyParamFor puts a target folder beside that same list.
 * RemoveFailureKey picks the message for the end of such a command.
 */
#include "window/RemoveList.h"

#include <algorithm>

#include "browser/NFileBrowser.h"
#include "browser/NFileBrowserRow.h"
#include "core/XFileInfo.h"
#include "engine/FtpErrors.h"

using browser::NFileBrowserRow;

std::vector<NFileBrowserRow*> RowsWithoutNested(const std::vector<NFileBrowserRow*>& rows) {
    std::vector<NFileBrowserRow*> kept;
    for (NFileBrowserRow* row : rows) {
        if (!row) continue;
        bool nested = false;
        // Climbs through all ancestors, not just the direct parent: with a and a/b/c chosen, c is
        // dropped although b is not chosen.
        for (const NFileBrowserRow* up = row->pParent; up && !nested; up = up->pParent)
            nested = std::find(rows.begin(), rows.end(), up) != rows.end();
        if (!nested) kept.push_back(row);
    }
    return kept;
}

std::shared_ptr<CFileInfoList> RemoveListFor(const browser::NFileBrowser& pane,
                                             const std::vector<NFileBrowserRow*>& rows) {
    auto list = std::make_shared<CFileInfoList>();
    for (NFileBrowserRow* row : RowsWithoutNested(rows)) {
        if (!row->iItemID) continue;
        const std::string name = pane.RealFileName(row->RelativePath());
        if (name.empty()) continue;
        // A copy, since the name set next is the whole relative path, while the row's own entry
        // must keep its own name.
        auto* entry = new FileInfoClass(*row->iItemID);
        entry->name = name.c_str();
        list->Add(entry);
    }
    if (list->Empty()) return nullptr;
    return list;
}

browser::SCommandParam CopyParamFor(const browser::NFileBrowser& pane, const std::vector<NFileBrowserRow*>& rows,
                                    const std::string& folder) {
    browser::SCommandParam param;
    param.texts = {folder};
    param.list = RemoveListFor(pane, rows);
    return param;
}

const char* RemoveFailureKey(int error) {
    if (error == FtpNoErr || error == FtpUserErr) return nullptr;
    return "MsgCantRmFD";
}
