// The file tools a document window opens on its current pane: Get Info
// (Ctrl+I) on the pane's selection. Kept apart from the window's own menus
// so that each tool's wiring stays in one place.
#pragma once

#include <QObject>

class DocumentPanes;
class QMainWindow;
class QMenu;
namespace seams {
class Scheduler;
class Strings;
}

class DocumentTools final : public QObject {
    Q_OBJECT
public:
    DocumentTools(QMainWindow& window, DocumentPanes& panes, seams::Scheduler& scheduler,
                  const seams::Strings& strings);

    // The tools' items, added to the window's File menu.
    void AddItems(QMenu& file);
    // Opens Get Info on the current pane's selection; false when nothing is selected.
    bool GetInfo();

private:
    QMainWindow& fWindow;
    DocumentPanes& fPanes;
    seams::Scheduler& fScheduler;
    const seams::Strings& fStrings;
};
