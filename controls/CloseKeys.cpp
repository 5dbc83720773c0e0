#include "controls/CloseKeys.h"

#include <QKeySequence>
#include <QList>
#include <QShortcut>
#include <QWidget>

void CloseWithKeys(QWidget& window) {
    // Ctrl+W whatever the desktop's key scheme, beside its own Close keys; a
    // sequence bound twice would be ambiguous and act for neither.
    QList<QKeySequence> keys{QKeySequence(Qt::Key_Escape), QKeySequence(Qt::ControlModifier | Qt::Key_W)};
    for (const QKeySequence& own : QKeySequence::keyBindings(QKeySequence::Close))
        if (!keys.contains(own)) keys << own;
    for (const QKeySequence& sequence : keys) {
        auto* shortcut = new QShortcut(sequence, &window);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, &window, &QWidget::close);
    }
}
