// Navigation and listing: the ends of the listing, folder and rename
// commands (4 to 9, 12, 14, 17, 20, 21, 25, 26, 29), the listing that follows
// a change of folder, the folder the server answers, and the re-listing of a
// pane (F5, a changed server folder).
#pragma once

#include "window/CommandFamily.h"

namespace window {

class NavigationCommands final : CommandFamily {
public:
    explicit NavigationCommands(MainWndFtp& layer) : CommandFamily(layer) {}

    void CompleteListing(browser::NFileBrowser*& pane, int command, int error, bool& followUp);
    void CompleteFolderChange(browser::NFileBrowser*& pane, int command, int error, bool& followUp);
    void CompleteCwd(browser::NFileBrowser* pane, int error, bool& followUp);
    void CompleteCwdItem(browser::NFileBrowser* pane, int error, bool& followUp);
    void ListingStep(browser::NFileBrowser* pane, int error, bool& followUp);
    void CompleteRename(browser::NFileBrowser* pane, int& error, bool& followUp);
    // Puts the listing into the pane; true when no next command was begun.
    // `listing` is merged into the rows for a re-list; a listing that replaces them comes from the result.
    bool FinishLISTCommand(browser::NFileBrowser* pane, bool* nextCommand, int command, CFileInfoList& listing);
    void FinishPwdCommand(browser::NFileBrowser* pane, int error);

    void RefreshBrowser(browser::NFileBrowser* pane, bool force);
    void RefreshRemoteBrowsersForServer(const CServerInfo& server, const std::string& folder);

private:
    void AfterChange(browser::NFileBrowser* pane, int command, bool failed, int error, bool& followUp);
    void SelectMarkedItem(browser::NFileBrowser* pane);
    void ShowDriveLetter(browser::NFileBrowser* pane);
    void EndLogInWhenIdle(browser::NFileBrowser* pane);
};

}  // namespace window
