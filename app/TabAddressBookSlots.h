// The places of a window's tabs where the one address book can show, over
// the tab's pane: every tab's place holds one. While the book shows in a tab
// that tab comes in front, its strip title says "Address Book" (its own
// title comes back afterwards) and its side keeps its wider minimum and
// never collapses; closing the tab closes the book. A server chosen in the
// book connects the right side's front pane from a left tab (the left side
// is the local one) and the tab's own pane from a right tab.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <optional>

class DocumentPanes;
class PaneTabSlot;
class QLabel;
class QWidget;
class SideTabs;
namespace browser { class NFileBrowser; }

class TabAddressBookSlots final : public QObject {
    Q_OBJECT
public:
    // All required. `side`: a side's strip (none while the window builds
    // its first tabs); `constrain`: the side that shows the book (left:
    // true), none once it shows nowhere.
    struct Hooks {
        std::function<SideTabs*(bool left)> side;
        std::function<void(std::optional<bool> left)> constrain;
    };
    TabAddressBookSlots(DocumentPanes& panes, Hooks hooks, QObject* parent);

    // The slot over `content` (the tab's buttons and view) in the tab's
    // place; `heading` is the place's title line.
    PaneTabSlot* Wrap(browser::NFileBrowser& pane, QWidget* content, QLabel* heading, QWidget* place);
    // The slot of a pane's tab; none for a pane without one.
    PaneTabSlot* SlotOf(const browser::NFileBrowser& pane) const;
    // A tab came or went: a tab closed under the book leaves no side constrained.
    void TabsChanged();
    // The pane's tab took a new title: under the book it is kept for afterwards.
    void Retitled(const browser::NFileBrowser& pane);

private:
    void Shown(browser::NFileBrowser& pane, PaneTabSlot* slot, bool shown);

    DocumentPanes& fPanes;
    Hooks fHooks;
    std::map<const browser::NFileBrowser*, QPointer<PaneTabSlot>> fSlots;
    // Where the book shows now, and the tab's own title meanwhile.
    QPointer<PaneTabSlot> fShowing;
    bool fConstrained = false;
    QString fTabTitle;
};
