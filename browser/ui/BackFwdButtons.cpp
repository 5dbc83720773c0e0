/*
 * Connects two tool buttons and their menus to a navigation history that makes the decisions.
 * Clicks, shortcuts and menu entries all end in the history's Action with a tag, and the history
 * calls back into SyncButtons when the buttons' state changes. The menus are filled only when they
 * are about to show or are asked for through MenuFor. The history is held by reference and is used
 * in the destructor too, so it must outlive this widget.
 */
#include "browser/ui/BackFwdButtons.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QStyle>

#include "browser/ui/BrowserIcons.h"

namespace browser {

namespace {

// The volumes entry is tested first, then an entry without a path gets the plain folder; only the
// rest ask the platform for the icon of the actual path.
QIcon IconFor(const NBackFwd::MenuItem& item) {
    if (item.kind == NBackFwd::MenuItem::kVolumes) return NamedIcon(QStringLiteral("comp"));
    if (item.iconPath.isEmpty()) return NamedIcon(QStringLiteral("fldr"));
    static QFileIconProvider provider;
    return provider.icon(QFileInfo(item.iconPath));
}

}  // namespace

BackFwdButtons::BackFwdButtons(NBackFwd& history, bool localPane, const QString& disksText, QWidget* parent)
    : QWidget(parent), fHistory(history), fLocal(localPane), fDisksText(disksText) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    fBackAction = new QAction(QIcon::fromTheme(QStringLiteral("go-previous"), style()->standardIcon(QStyle::SP_ArrowBack)), tr("Back"), this);
    fBackAction->setObjectName(QStringLiteral("actionBack"));
    fBackAction->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Left));
    fForwardAction = new QAction(QIcon::fromTheme(QStringLiteral("go-next"), style()->standardIcon(QStyle::SP_ArrowForward)), tr("Forward"), this);
    fForwardAction->setObjectName(QStringLiteral("actionForward"));
    fForwardAction->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Right));
    // A shortcut works only for an action that belongs to a widget; these start with Qt's
    // window-wide context until BindKeysTo narrows it.
    addAction(fBackAction);
    addAction(fForwardAction);
    connect(fBackAction, &QAction::triggered, this, [this] { fHistory.Action(NBackFwd::kBackTag); });
    connect(fForwardAction, &QAction::triggered, this, [this] { fHistory.Action(NBackFwd::kFwdTag); });

    auto makeButton = [this, layout](QAction* action, QMenu* menu, int tag, const char* name) {
        auto* button = new QToolButton(this);
        button->setObjectName(QLatin1String(name));
        button->setDefaultAction(action);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        // A click steps; a long press shows the menu.
        button->setPopupMode(QToolButton::DelayedPopup);
        // The button does not take ownership: both menus are members and go with this widget.
        button->setMenu(menu);
        connect(menu, &QMenu::aboutToShow, this, [this, menu, tag] { Fill(*menu, tag); });
        layout->addWidget(button);
        return button;
    };
    fBack = makeButton(fBackAction, &fBackMenu, NBackFwd::kBackTag, "backButton");
    fForward = makeButton(fForwardAction, &fForwardMenu, NBackFwd::kFwdTag, "forwardButton");
    fBackMenu.setObjectName(QStringLiteral("BackFwdMenu"));
    fForwardMenu.setObjectName(QStringLiteral("BackFwdMenu"));
    fHistory.SetButtonsChanged([this] { SyncButtons(); });
    // The callback reports later changes only, so the starting state is fetched once here.
    SyncButtons();
}

// The callback captured `this`; left in place, the history would call into a destroyed widget.
BackFwdButtons::~BackFwdButtons() { fHistory.SetButtonsChanged({}); }

void BackFwdButtons::BindKeysTo(QWidget& pane) {
    // Two panes share one window: the keys step the pane that has the focus,
    // where window-wide keys would be ambiguous and step neither.
    for (QAction* action : {fBackAction, fForwardAction}) {
        // The context belongs to the action, so it applies to the buttons as well as to `pane`,
        // and the keys act when the focus is in either of them.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        pane.addAction(action);
    }
}

// Disabling the action greys its button and stops its shortcut together.
void BackFwdButtons::SyncButtons() {
    fBackAction->setEnabled(fHistory.BackEnabled());
    fForwardAction->setEnabled(fHistory.FwdEnabled());
}

void BackFwdButtons::Fill(QMenu& menu, int buttonTag) {
    // Clearing deletes the menu's own actions and with them their connections, so repeated fills
    // don't pile up entries or handlers.
    menu.clear();
    for (const auto& item : fHistory.GetButtonMenuFor(buttonTag, fLocal, fDisksText)) {
        QAction* action = menu.addAction(IconFor(item), item.text);
        action->setData(item.tag);
        // Copied for the handler, which runs long after `item` and the list it came from are gone.
        const int tag = item.tag;
        connect(action, &QAction::triggered, this, [this, tag] { fHistory.Action(tag); });
    }
}

// Any tag other than the back tag gets the forward menu. The pointer is to a member, so the caller
// must not delete it.
QMenu* BackFwdButtons::MenuFor(int buttonTag) {
    QMenu* menu = buttonTag == NBackFwd::kBackTag ? &fBackMenu : &fForwardMenu;
    Fill(*menu, buttonTag);
    return menu;
}

}  // namespace browser
