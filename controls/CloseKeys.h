// The keys that close a tool window of its own (a viewer, the compare
// window): Escape and the desktop's Close key (Ctrl+W).
#pragma once

class QWidget;

void CloseWithKeys(QWidget& window);
