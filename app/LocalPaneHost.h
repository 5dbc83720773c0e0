// The window's left pane: a file pane on the local disk with its view,
// opened on the folder the side showed last (the home folder at first).
#pragma once

#include <memory>
#include <string>

class QWidget;
namespace browser {
class BrowserPaneView;
class NFileBrowser;
}
namespace seams {
class Scheduler;
}

class LocalPaneHost {
public:
    LocalPaneHost(QWidget* window, seams::Scheduler& scheduler, const std::string& folder);
    ~LocalPaneHost();
    LocalPaneHost(const LocalPaneHost&) = delete;
    LocalPaneHost& operator=(const LocalPaneHost&) = delete;

    browser::NFileBrowser& Pane() { return *fPane; }
    browser::BrowserPaneView* View() const { return fView; }

private:
    std::unique_ptr<browser::NFileBrowser> fPane;
    browser::BrowserPaneView* fView = nullptr;
};
