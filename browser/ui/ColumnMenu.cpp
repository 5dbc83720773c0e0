/*
 * Shows a check-marked menu when the column heading is right-clicked, built afresh each time so
 * its marks match the stored switches; choosing an item flips that switch, then runs the callback
 * that redraws the panes.
 */
#include "browser/ui/ColumnMenu.h"

#include <QHeaderView>
#include <QMenu>

#include "browser/BrowserPrefs.h"
#include "seams/Required.h"
#include "seams/Strings.h"

namespace browser {

namespace {

const char* LabelKey(int tag) {
    switch (tag) {
        case kSwitchSize: return "Size";
        case kSwitchDate: return "ColMenuDate";
        case kSwitchKind: return "Kind";
        case kSwitchAttributes: return "Attributes";
        case kSwitchTime: return "ColMenuTime";
        default: return "";
    }
}

}  // namespace

// The header becomes the parent and deletes this object with itself, so the header reference
// cannot dangle; the strings must outlive it.
ColumnMenu::ColumnMenu(QHeaderView& header, const seams::Strings& strings, std::function<void()> changed)
    : QObject(&header), fHeader(header), fStrings(strings), fChanged(std::move(changed)) {
    seams::Require(fChanged, "a pane's column menu", "the windows' redraw");
    fHeader.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&fHeader, &QHeaderView::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu* menu = Build();
        // popup() returns at once, so the menu has to delete itself when it closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(fHeader.mapToGlobal(at));
    });
}

QMenu* ColumnMenu::Build() {
    auto* menu = new QMenu(&fHeader);
    menu->setObjectName(QStringLiteral("columnMenu"));
    for (int tag : kColumnSwitches) {
        QAction* item = menu->addAction(fStrings.Localized(LabelKey(tag)));
        item->setCheckable(true);
        item->setChecked(ColumnSwitchOn(tag));
        item->setData(tag);
        connect(item, &QAction::triggered, this, [this, tag] { Toggle(tag); });
    }
    return menu;
}

void ColumnMenu::Toggle(int tag) {
    SetColumnSwitch(tag, !ColumnSwitchOn(tag));
    // Runs after the switch is written, so a redraw reads the new value.
    fChanged();
}

}  // namespace browser
