// One side of a document window: its tab strip above the places of its
// tabs, each tab one pane with its own view, path bar, back and forward
// buttons and column menu. Only the selected tab shows; the others keep
// their folders, connections and running commands (the command layer ends
// them as for the front pane). Selecting a tab makes its pane the side's
// front pane; closing one hands the selection to its right neighbour, or to
// its left one when it was the rightmost.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "app/PaneTabs.h"
#include "browser/TabStripRules.h"

class DocumentPanes;
class QMenu;
class QStackedWidget;
namespace seams { class Scheduler; }
namespace browser {
class NFileBrowser;
class NTabs;
}

class SideTabs final : public QWidget, public TabSide {
    Q_OBJECT
public:
    // What the window does for a tab; all required.
    struct Hooks {
        // The place a new tab's pane shows in (its view and buttons inside).
        std::function<QWidget*(browser::NFileBrowser& pane)> makePlace;
        // The window follows a new pane (its status, its title).
        std::function<void(browser::NFileBrowser& pane)> follow;
        // The side's front pane changed, or a tab came or went.
        std::function<void()> changed;
        // A tab is to close: `close` runs now, or once the user agreed (a server tab still at work).
        std::function<void(browser::NFileBrowser& pane, std::function<void()> close)> confirmClose;
    };

    // `firstPlace` shows the side's first pane, which the window made with the panes.
    SideTabs(bool left, DocumentPanes& panes, QWidget* firstPlace, Hooks hooks, seams::Scheduler& scheduler,
             QWidget* parent = nullptr);

    // A new tab at the end, selected: a local one on `path` (empty: the home
    // folder); a remote one keeps `path` for after its log-in. Its pane.
    browser::NFileBrowser* AddTab(const QString& title, bool local, const QString& path,
                                  std::optional<browser::STabColour> colour = std::nullopt);
    // False while the side has one tab only. A server tab running a command
    // asks first; it closes once the user agreed.
    bool CloseTab(int index);
    bool CloseSelected() { return CloseTab(Selected()); }
    void Select(int index);
    // The next tab, or the previous one, wrapping at both ends.
    void SelectNext(bool forward);
    int Count() const { return int(fPanes.size()); }
    int Selected() const;
    browser::NFileBrowser* PaneAt(int index) const;
    int IndexOf(const browser::NFileBrowser* pane) const;
    // The pane's tab shows `title` (a local pane gives its folder's path).
    void Retitle(browser::NFileBrowser* pane, const QString& title);
    // The server tabs with the titles Retitle gave them and their accounts, in the strip's order.
    std::vector<std::pair<browser::NFileBrowser*, browser::tabrules::SServerTitle>> ServerTitles() const;
    // The server tab of `pane` shows `title` (its given one, or its account beside a namesake).
    void ShowServerTitle(const browser::NFileBrowser* pane, const QString& title);
    // The pane's tab shows whether it runs a command and how far it got.
    void ShowActivity(const browser::NFileBrowser* pane);
    browser::NTabs& Strip() const { return *fStrip; }
    // One item per tab, in the strip's order, choosing which selects that
    // tab: its title, a computer or the server's protocol icon, and its
    // folder as the tool tip.
    void AddTabList(QMenu& menu);

    // TabSide: what the stored tabs read and open.
    std::vector<STab> Tabs() const override;
    browser::NFileBrowser* OpenTab(bool first, bool local, const QString& title, const QString& path,
                                   std::optional<browser::STabColour> colour) override;
    void SelectTab(int index) override { Select(index); }
    bool IsLeft() const { return fLeft; }

private:
    void Selected(int index);
    void Moved(int from, int to);
    void CloseNow(browser::NFileBrowser* pane);
    QString TitleFor(const browser::NFileBrowser& pane, const QString& given) const;

    const bool fLeft;
    DocumentPanes& fSidePanes;
    Hooks fHooks;
    browser::NTabs* fStrip = nullptr;
    QStackedWidget* fStack = nullptr;
    // The side's panes and their places, in the strip's order.
    std::vector<browser::NFileBrowser*> fPanes;
    std::vector<QWidget*> fPlaces;
    // The titles server tabs were given, before any namesake changed what they show.
    std::map<const browser::NFileBrowser*, QString> fServerTitles;
};
