/*
 * Builds the local file pane and its view, and winds the pane down again. The pane is configured
 * and given a folder before the view is created on it.
 */
#include "app/LocalPaneHost.h"

#include <QWidget>

#include "seams/Strings.h"
#include "browser/NFileBrowser.h"
#include "browser/ui/BrowserPaneView.h"

LocalPaneHost::LocalPaneHost(QWidget* window, seams::Scheduler& scheduler, const std::string& folder)
    : fPane(std::make_unique<browser::NFileBrowser>(nullptr, &scheduler)) {
    fPane->SetStrings(&seams::DefaultStrings());
    fPane->SetType(browser::kPaneLocal);
    fPane->SetupBrowser(true);
    // A folder that went away since leaves the pane on the home folder.
    if (!fPane->ShowLocalFolder(plat::FSSpec{1, folder})) {
        // Without HOME the pane falls back to the root folder.
        const char* home = std::getenv("HOME");
        fPane->ShowLocalFolder(plat::FSSpec{1, home ? home : "/"});
    }
    fView = new browser::BrowserPaneView(fPane.get(), window);
    fView->setObjectName(QStringLiteral("leftPaneView"));
}

// Runs before the fPane member is destroyed, so the pane still exists while its timers and threads
// are let go.
LocalPaneHost::~LocalPaneHost() { fPane->ReleaseTimersAndThreads(); }
