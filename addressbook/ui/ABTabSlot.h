// The place in a document window's pane where the address book shows over
// the pane, as in the pane's tab, and gives the pane its place back. The
// document window offers it; the address book's program places its view.
#pragma once

#include <functional>

class DocumentPane;
class QWidget;

class IABTabSlot {
public:
    virtual ~IABTabSlot() = default;
    // Shows `view` in the pane's place. `lost` runs when the place goes away
    // (its window closes) while the view shows; the view is unparented first.
    virtual void ShowAddressBook(QWidget* view, std::function<void()> lost) = 0;
    // The pane shows again; the view stays a child until someone adopts it.
    virtual void CloseAddressBook() = 0;
    // The pane underneath: a double click connects there.
    virtual DocumentPane* Pane() const = 0;
};
