/*
 * Lays a borrowed view over the pane's content and takes it away again, keeping the heading's text
 * meanwhile. The lost callback runs only if the slot is destroyed while the view shows; closing
 * drops it uncalled.
 */
#include "app/PaneTabSlot.h"

#include <QLabel>

#include <utility>

#include "seams/Strings.h"

PaneTabSlot::PaneTabSlot(QWidget* paneContent, QLabel* heading, std::function<DocumentPane*()> pane, QWidget* parent)
    : QStackedWidget(parent), fContent(paneContent), fHeading(heading), fPane(std::move(pane)) {
    setObjectName(QStringLiteral("leftPaneSlot"));
    addWidget(fContent);
}

PaneTabSlot::~PaneTabSlot() {
    // The view belongs to the address book, which outlives every window.
    if (!fView) return;
    removeWidget(fView);
    fView->setParent(nullptr);
    fView = nullptr;
    // Emptied before the call, so it cannot run twice.
    if (auto lost = std::exchange(fLost, nullptr)) lost();
}

void PaneTabSlot::ShowAddressBook(QWidget* view, std::function<void()> lost) {
    if (!view) return;
    if (fView && fView != view) CloseAddressBook();
    // Saved only on the first showing; a repeated call would otherwise keep the address book's own
    // heading as the pane's title.
    if (!fView && fHeading) {
        fTitle = fHeading->text();
        fHeading->setText(seams::DefaultStrings().Localized("ABook"));
    }
    fView = view;
    fLost = std::move(lost);
    if (indexOf(view) < 0) addWidget(view);
    view->show();
    setCurrentWidget(view);
    view->setFocus();
    emit addressBookShown(true);
}

void PaneTabSlot::CloseAddressBook() {
    if (!fView) return;
    removeWidget(fView);
    fView = nullptr;
    fLost = nullptr;
    if (fHeading) fHeading->setText(fTitle);
    setCurrentWidget(fContent);
    emit addressBookShown(false);
}
