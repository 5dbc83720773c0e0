// Pieces every sheet is built of: buttons that carry their answer code as a
// tag, the alert icons of the style, and bringing a window to the front.
#pragma once

#include <QPixmap>

#include "services/ui/logic/QuestionLayout.h"

class QAbstractButton;
class QLabel;
class QPushButton;
class QString;
class QWidget;

namespace seams {
class Strings;
}

namespace SheetParts {

// The property that holds a control's answer code (its tag).
inline constexpr const char* kTagProperty = "sheetTag";
// Alert icons are shown at this size.
inline constexpr int kAlertIconSize = 48;

// A label that shows its text as it stands: names, replies and prompts come
// from servers and files, and markup in them must never render.
QLabel* PlainLabel(const QString& text, QWidget* parent);

// A push button labelled with a key's text whose tag is `tag`.
QPushButton* MakeButton(const seams::Strings& strings, const char* key, int tag, QWidget* parent);
void SetTag(QWidget* control, int tag);
// The control's tag; -1 for a control without one.
int TagOf(const QWidget* control);
// The first control with the tag inside `root`.
QWidget* FindTagged(QWidget* root, int tag);

// The style's stop, note and caution icons; nothing for QuestionIcon::None.
QPixmap AlertIcon(QuestionIcon icon, const QWidget* styleFrom);

// Shows a minimized window again, raises it and makes it active.
void BringToFront(QWidget* window);

}  // namespace SheetParts
