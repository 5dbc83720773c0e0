// The menu bar of a document window beyond what the window makes itself:
// the View, Server and Help menus, the Go menu's moves, the File menu's
// rename, and the availability of every item. Each menu is made by a builder
// of its own, so later actions go into the menu they belong to; before a
// menu opens, each of its items is enabled and titled by the document's
// rules for the current pane and its selection.
#pragma once

#include <QObject>

#include <functional>
#include <memory>

#include "app/MenuValidation.h"
#include "seams/SheetRequest.h"

class DocumentPane;
class DocumentPanes;
class NDocument;
class QAction;
class QMainWindow;
class QMenu;
class QPoint;
class TextEditTraceView;
class WndController;
namespace browser {
class NFileBrowser;
}
namespace window {
class MainWndFtp;
}

class DocumentMenus final : public QObject {
    Q_OBJECT
public:
    // The window's menu bar holds File, Edit and Window already.
    DocumentMenus(QMainWindow& window, NDocument& document, DocumentPanes& panes, WndController& controller);
    ~DocumentMenus() override;

    // Enables and titles the menu's items as they stand now (also before it opens).
    void Validate(QMenu* menu);
    // A pane's context menu: that of its selected rows, or that of the folder it shows.
    QMenu* ContextMenu(bool onRow) const { return onRow ? fRowMenu : fFolderMenu; }
    // The menu closed: its items answer their keys again, whatever it showed.
    void Release(QMenu* menu);
    // Fills `menu` with the programs running on the desktop now (none but this one: empty).
    static void UpdateGoToApp(QMenu& menu);

signals:
    // Help > Check for Updates: the program's, not the window's.
    void checkForUpdatesRequested();
    // Help > About: the program's one About window.
    void aboutRequested();
    // Help > Ostrel Help (an empty anchor) and the help items that open the manual at their part.
    void helpRequested(const QString& anchor);
    // A menu's items were decided as it opens, or enabled for their keys again as it closes: the
    // window then decides again the items it keeps for their keys (Close Tab only with a tab to
    // close; else its Ctrl+W is the window's, and two items of one key would both stay deaf).
    void itemsDecided();

private:
    QMenu* MenuNamed(const char* name) const;
    // A menu inserted before the menu named `before`, else before the Window menu.
    QMenu* InsertMenu(const char* textKey, const char* name, const char* before = "windowMenu");
    QAction* AddItem(QMenu* menu, const char* textKey, const char* name, const QKeySequence& key, EMenuAction action,
                     int tag, std::function<void()> handler);
    // An item whose key belongs to the panes: the menu shows the key, the pane's own action answers it.
    QAction* AddPaneKeyItem(QMenu* menu, const char* textKey, const char* name, const QKeySequence& key,
                            EMenuAction action, int tag, std::function<void()> handler);
    // A pane-key item whose rule is its row of the menus' table.
    QAction* AddTableItem(QMenu* menu, const char* textKey, const char* name, const QKeySequence& key,
                          std::function<void()> handler);
    static void Rule(QAction* action, EMenuAction rule, int tag);
    bool CanPasteInto(const DocumentPane& pane) const;
    QAction* ItemNamed(const char* name) const;
    void BuildContextMenus();
    void ShowContextMenu(browser::NFileBrowser& pane, const QPoint& at, bool onRow);
    // The title the rules give the item for the pane, else its own.
    static void ShowTitle(QAction* action, const MenuDecision& decision);

    void AddFileItems();
    // The save panel for a droplet of the current pane's address-book server and folder.
    void AskMakeDroplet();
    void AddEditItems();
    void BuildViewMenu();
    void BuildGoMenu();
    // Go > Go to Application: the desktop's other programs, each brought to the front when chosen.
    void AddGoToAppMenu(QMenu& go);
    void BuildServerMenu();
    void BuildHelpMenu();
    // Server > Transfer Type: automatic, binary or text, for every transfer of the program.
    void AddTransferTypeMenu(QMenu& server);
    // Server > Download Item…: a remote path downloaded into the folder the sheet
    // names (the other local pane's folder at first).
    void AskForDownload();
    // File > New File…: the name asked, then the file made and edited.
    void AddNewFileItem(QMenu& file);
    void AskForNewFile();
    // The window's transcript view shows the current pane's transcript.
    void ShowTranscriptOf(browser::NFileBrowser* pane);
    // The stop and disconnect items and toolbar buttons follow the panes.
    void ShowStopButton();
    browser::NFileBrowser& Current() const;
    void RenameSelected();

    QMainWindow& fWindow;
    NDocument& fDocument;
    DocumentPanes& fPanes;
    WndController& fController;
    std::unique_ptr<TextEditTraceView> fTranscript;
    QMenu* fRowMenu = nullptr;
    QMenu* fFolderMenu = nullptr;
};
