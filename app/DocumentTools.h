// The file tools a document window opens on its current pane: Get Info
// (Ctrl+I) on the pane's selection, and the raw command console
// (Ctrl+Shift+R), a drawer that talks to the current pane's server. Kept
// apart from the window's own menus so that each tool's wiring stays in one
// place.
#pragma once

#include <QObject>

class DocumentPanes;
class NRawTextView;
class QDockWidget;
class QMainWindow;
class QMenu;
namespace browser {
class NFileBrowser;
}
namespace seams {
class Scheduler;
class Strings;
}

class DocumentTools final : public QObject {
    Q_OBJECT
public:
    DocumentTools(QMainWindow& window, DocumentPanes& panes, seams::Scheduler& scheduler,
                  const seams::Strings& strings);

    // The tools' items, added to the window's File menu.
    void AddItems(QMenu& file);
    // Opens Get Info on the current pane's selection; false when nothing is selected.
    bool GetInfo();
    // The console drawer and its text view.
    QDockWidget* ConsoleDrawer() const { return fConsoleDrawer; }
    NRawTextView* Console() const { return fConsole; }

private:
    void MakeConsole();
    // The console talks to this pane from now on.
    void AttachConsole(browser::NFileBrowser* pane);

    QMainWindow& fWindow;
    DocumentPanes& fPanes;
    seams::Scheduler& fScheduler;
    const seams::Strings& fStrings;
    QDockWidget* fConsoleDrawer = nullptr;
    NRawTextView* fConsole = nullptr;
    browser::NFileBrowser* fConsolePane = nullptr;
};
