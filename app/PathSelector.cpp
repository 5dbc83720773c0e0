/*
 * Fills a combo box from a path model and writes the user's choice back to it. Refill adds one row
 * per entry in the model's order, so a row's index is also its entry's index. An activated row is
 * stored with Model().Select before folderChosen goes out, so listeners find the model up to date.
 */
#include "app/PathSelector.h"

#include <QFileIconProvider>
#include <QFileInfo>

#include "seams/Strings.h"
#include "services/ui/AppHelpUi.h"

namespace {

QIcon EntryIcon(const PathEntry& entry) {
    switch (entry.icon) {
        case PathEntry::kIconComputer: return AppHelpUi::NamedIcon(QStringLiteral("comp"));
        case PathEntry::kIconFile: {
            // A file that no longer exists leaves the switch and gets the folder icon.
            const QFileInfo file(QString::fromStdString(entry.iconFile));
            if (file.exists()) return QFileIconProvider().icon(file);
            break;
        }
        case PathEntry::kIconFolder: break;
    }
    return AppHelpUi::NamedIcon(QStringLiteral("fldr"));
}

}  // namespace

PathSelector::PathSelector(QWidget* parent)
    : QComboBox(parent), fOwnModel(seams::DefaultStrings().Localized("MsgDisksView")) {
    setIconSize(QSize(AppHelpUi::kSmallIconSize, AppHelpUi::kSmallIconSize));
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(12);
    // The combo box sends activated for the user's choices, even of the row already shown, and not
    // for Refill's setCurrentIndex.
    connect(this, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        Model().Select(index);
        emit folderChosen(index);
    });
}

void PathSelector::SetModel(PathSelectorModel* model) {
    fModel = model;
    Refill();
}

void PathSelector::Refill() {
    // Blocks index signals while the rows are half built.
    const QSignalBlocker quiet(this);
    clear();
    for (const PathEntry& entry : Model().Entries()) {
        addItem(EntryIcon(entry), entry.title);
        if (entry.packed) setItemData(count() - 1, fPackedColour, Qt::ForegroundRole);
    }
    setCurrentIndex(Model().Selected());
}
