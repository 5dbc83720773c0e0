/*
 * Makes a text edit read-only while leaving its text selectable by mouse and keyboard.
 */
#include "controls/NSTextViewWrapper.h"

NSTextViewWrapper::NSTextViewWrapper(QWidget* parent) : QTextEdit(parent) {
    setReadOnly(true);
    // setReadOnly chooses interaction flags of its own, so these must be set after it.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setAcceptDrops(false);
}
