#include "browser/ui/PaneGestures.h"

#include "browser/NFileBrowser.h"
#include "browser/ui/NBrowserOutline.h"
#include "seams/SettingsStore.h"

#include <string_view>

namespace browser {

namespace {
constexpr std::string_view kReturnRenames = "retSelect";
}  // namespace

PaneGestures::PaneGestures(NBrowserOutline* outline, Handlers handlers)
    : QObject(outline), fOutline(outline), fHandlers(std::move(handlers)) {
    auto make = [this](const char* name, const QString& text, QList<QKeySequence> keys) {
        auto* action = new QAction(text, fOutline);
        action->setObjectName(QLatin1String(name));
        action->setShortcuts(keys);
        // Only while the pane has the focus: the other pane has its own.
        action->setShortcutContext(Qt::WidgetShortcut);
        fOutline->addAction(action);
        return action;
    };
    // With Alt, as with an Alt double click, the row's other action (a download, an edit).
    fOpen = make("actionOpenItem", tr("Open"), {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter),
                                                QKeySequence(Qt::CTRL | Qt::Key_Down), QKeySequence(Qt::ALT | Qt::Key_Return),
                                                QKeySequence(Qt::ALT | Qt::Key_Enter)});
    // Backspace goes up unless letters are being typed (the outline then takes it first).
    fParent = make("actionParentFolder", tr("Enclosing Folder"),
                   {QKeySequence(Qt::ALT | Qt::Key_Up), QKeySequence(Qt::Key_Backspace)});
    fCopy = make("actionCopyToOtherPane", tr("Copy to the Other Side"), {QKeySequence(Qt::Key_F6)});
    fGoTo = make("actionGoToFolder", tr("Go to Folder..."), {QKeySequence(Qt::CTRL | Qt::Key_L)});
    connect(fGoTo, &QAction::triggered, this, [this] {
        if (fHandlers.goToFolder) fHandlers.goToFolder();
    });
    connect(fOpen, &QAction::triggered, this, &PaneGestures::OpenCurrent);
    connect(fParent, &QAction::triggered, this, [this] {
        if (fHandlers.up) fHandlers.up();
    });
    connect(fCopy, &QAction::triggered, this, [this] {
        if (fHandlers.copyToOther) fHandlers.copyToOther();
    });
    connect(fOutline, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (NFileBrowserRow* row = fOutline->Pane()->RowOf(index); row && fHandlers.open) fHandlers.open(row);
    });
}

void PaneGestures::OpenCurrent() {
    // With the user default "retSelect" Return renames the selected row instead.
    const plat::Value renames = fOutline->Pane()->Settings().value(kReturnRenames);
    if (renames.AsBool() && *renames.AsBool()) {
        fOutline->StartRename(fOutline->currentIndex());
        return;
    }
    NFileBrowserRow* row = fOutline->Pane()->RowOf(fOutline->currentIndex());
    if (row && fHandlers.open) fHandlers.open(row);
}

}  // namespace browser
