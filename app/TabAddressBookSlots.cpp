/*
 * Gives each wrapped pane a slot and follows the book through the slots' addressBookShown signal.
 * Showing swaps the tab's strip title for the book's and constrains the side; hiding undoes both.
 * One slot and one saved title are held at a time, so the hide of one tab has to arrive before the
 * show of the next.
 */
#include "app/TabAddressBookSlots.h"

#include <QLabel>

#include "app/DocumentPanes.h"
#include "app/PaneCommands.h"
#include "app/PaneTabSlot.h"
#include "app/SideTabs.h"
#include "browser/NFileBrowser.h"
#include "browser/ui/NTabs.h"
#include "seams/Required.h"
#include "seams/Strings.h"

TabAddressBookSlots::TabAddressBookSlots(DocumentPanes& panes, Hooks hooks, QObject* parent)
    : QObject(parent), fPanes(panes), fHooks(std::move(hooks)) {
    seams::Require(fHooks.side, "the address book's tab places", "the sides' strips");
    seams::Require(fHooks.constrain, "the address book's tab places", "the side constraint");
}

PaneTabSlot* TabAddressBookSlots::Wrap(browser::NFileBrowser& pane, QWidget* content, QLabel* heading, QWidget* place) {
    const bool left = pane.IsLeftSide();
    browser::NFileBrowser* own = &pane;
    // The target is worked out at each call: a left tab gives whatever pane Right() returns then,
    // a right tab gives its own.
    auto* slot = new PaneTabSlot(
        content, heading,
        [this, left, own]() -> DocumentPane* { return left ? &fPanes.Right() : own; }, place);
    // The first left tab's slot keeps the name it always had.
    if (!fSlots.empty()) slot->setObjectName(QStringLiteral("tabPaneSlot"));
    fSlots[own] = slot;
    connect(slot, &PaneTabSlot::addressBookShown, this, [this, own, slot](bool shown) { Shown(*own, slot, shown); });
    return slot;
}

// A destroyed slot gives null here too, because the map holds guarded pointers.
PaneTabSlot* TabAddressBookSlots::SlotOf(const browser::NFileBrowser& pane) const {
    const auto found = fSlots.find(&pane);
    return found == fSlots.end() ? nullptr : found->second.data();
}

void TabAddressBookSlots::Shown(browser::NFileBrowser& pane, PaneTabSlot* slot, bool shown) {
    const bool left = pane.IsLeftSide();
    SideTabs* side = fHooks.side(left);
    const int index = side ? side->IndexOf(&pane) : -1;
    if (shown) {
        fShowing = slot;
        fConstrained = true;
        fHooks.constrain(left);
        if (index < 0) return;
        // Read before the next line overwrites it; the strip holds no second copy.
        fTabTitle = side->Strip().Title(index);
        side->Strip().SetTitle(index, seams::DefaultStrings().Localized("ABook"));
        side->Select(index);
        // The tab's keys (Ctrl+W closes it) act on it while the book has the focus.
        fPanes.Commands().MakeCurrent(pane);
        return;
    }
    fShowing = nullptr;
    fConstrained = false;
    fHooks.constrain(std::nullopt);
    if (index >= 0) side->Strip().SetTitle(index, fTabTitle);
}

void TabAddressBookSlots::Retitled(const browser::NFileBrowser& pane) {
    // The first test matters: a pane without a slot would otherwise compare equal to a null
    // fShowing.
    if (!fShowing || SlotOf(pane) != fShowing) return;
    SideTabs* side = fHooks.side(pane.IsLeftSide());
    const int index = side ? side->IndexOf(&pane) : -1;
    if (index < 0) return;
    fTabTitle = side->Strip().Title(index);
    side->Strip().SetTitle(index, seams::DefaultStrings().Localized("ABook"));
}

// A destroyed slot turns fShowing null by itself but leaves fConstrained true; that pair tells a
// closed tab from a book that was hidden normally.
void TabAddressBookSlots::TabsChanged() {
    // The slot went with its tab while the book showed there.
    if (!fConstrained || fShowing) return;
    fConstrained = false;
    fHooks.constrain(std::nullopt);
}
