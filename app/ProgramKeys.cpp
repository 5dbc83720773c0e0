/*
 * Makes one action per program key and shares those actions among windows as they show. A filter
 * on the application sees the Show events, Takes() decides whether a window gets the keys, and
 * AddTo() hangs them on it. The constructor and destructor both use qApp, so this object must live
 * within the application's lifetime.
 */
#include "app/ProgramKeys.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QKeySequence>
#include <QWidget>

ProgramKeys::ProgramKeys(Handlers handlers, QObject* parent) : QObject(parent), fHandlers(std::move(handlers)) {
    // The same keys as the document windows' menus.
    const struct {
        const char* name;
        QKeySequence key;
        std::function<void()> act;
    } keys[] = {
        {"programQuitKey", QKeySequence(Qt::CTRL | Qt::Key_Q), fHandlers.quit},
        {"programNewWindowKey", QKeySequence(QKeySequence::New), fHandlers.newWindow},
        {"programPreferencesKey", QKeySequence(Qt::CTRL | Qt::Key_Comma), fHandlers.preferences},
        {"programTransfersKey", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T), fHandlers.transfers},
        {"programHistoryKey", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H), fHandlers.history},
    };
    for (const auto& key : keys) {
        auto* action = new QAction(this);
        action->setObjectName(QLatin1String(key.name));
        action->setShortcut(key.key);
        // Window scope ties a key to the windows its action was added to, so a window that Takes()
        // refuses is not given it.
        action->setShortcutContext(Qt::WindowShortcut);
        // Run from the event loop: a quit or a new window does not start inside the key's delivery.
        connect(action, &QAction::triggered, this, [act = key.act] {
            // A handler left empty makes its key do nothing.
            if (act) act();
        }, Qt::QueuedConnection);
        fActions.push_back(action);
    }
    qApp->installEventFilter(this);
}

ProgramKeys::~ProgramKeys() { qApp->removeEventFilter(this); }

QAction* ProgramKeys::ActionNamed(const char* name) const {
    for (QAction* action : fActions)
        if (action->objectName() == QLatin1String(name)) return action;
    return nullptr;
}

bool ProgramKeys::Takes(const QWidget& window) const {
    switch (window.windowType()) {
        case Qt::Popup:
        case Qt::ToolTip:
        case Qt::SplashScreen:
        case Qt::Desktop: return false;
        default: break;
    }
    // A modal window waits for its answer; the program goes on only once it has it.
    if (window.windowModality() != Qt::NonModal) return false;
    // Without hasOwnMenus no window is held back here. A window whose menus carry the same key
    // would otherwise have two actions for it, and Qt runs neither when a shortcut is ambiguous.
    return !(fHandlers.hasOwnMenus && fHandlers.hasOwnMenus(window));
}

void ProgramKeys::AddTo(QWidget& window) {
    for (QAction* action : fActions)
        if (!window.actions().contains(action)) window.addAction(action);
}

bool ProgramKeys::eventFilter(QObject* watched, QEvent* event) {
    // Show also reaches child widgets, so only top-level ones go on; a window shown again comes
    // here again, and AddTo() skips the actions it already has.
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow() && Takes(*widget)) AddTo(*widget);
    }
    return QObject::eventFilter(watched, event);
}
