// The gestures of a pane's outline that move through folders and copy:
// Return (or Enter), Ctrl+Down and a double click open the row (with Alt,
// Alt+Return included, the row's other action), Alt+Up or
// Backspace opens the parent, F6 copies the selection to the other pane,
// Ctrl+L asks for a folder to go to. The actions carry the
// keys so menus can show them; the handlers decide what happens.
#pragma once

#include <QAction>
#include <QObject>

#include <functional>

namespace browser {

class NBrowserOutline;
class NFileBrowserRow;

class PaneGestures : public QObject {
    Q_OBJECT
public:
    struct Handlers {
        std::function<void(NFileBrowserRow*)> open;
        std::function<void()> up;
        std::function<void()> copyToOther;
        std::function<void()> goToFolder;
    };

    PaneGestures(NBrowserOutline* outline, Handlers handlers);

    QAction* OpenAction() const { return fOpen; }
    QAction* ParentAction() const { return fParent; }
    QAction* CopyAction() const { return fCopy; }
    QAction* GoToFolderAction() const { return fGoTo; }

private:
    void OpenCurrent();

    NBrowserOutline* fOutline;
    Handlers fHandlers;
    QAction* fOpen;
    QAction* fParent;
    QAction* fCopy;
    QAction* fGoTo;
};

}  // namespace browser
