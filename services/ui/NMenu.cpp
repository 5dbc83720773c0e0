/*
 * Hooks aboutToShow so that the active window refreshes the items, found by a cross-cast to the
 * updater for the menu's tag; with no active window nothing changes.
 */
#include "services/ui/NMenu.h"

#include <QApplication>

NMenu::NMenu(const QString& title, QWidget* parent) : QMenu(title, parent) {
    connect(this, &QMenu::aboutToShow, this, &NMenu::UpdateItems);
}

void NMenu::UpdateItems() {
    QWidget* key = QApplication::activeWindow();
    if (!key) return;
    if (fTag == kTraceStateTag) {
        if (auto* updater = dynamic_cast<NTraceStateUpdater*>(key)) updater->UpdateTraceState(*this);
    } else if (fTag == kTransferTypeTag) {
        if (auto* updater = dynamic_cast<NTransferTypeUpdater*>(key)) updater->UpdateTT(*this);
    }
}
