// A pane on its own: the outline above its path bar and the placard. The document window
// places the outline and placard into its tabs; this view is what a pane
// looks like alone (and what the screenshots show).
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QWidget>

namespace browser {

class ITPathbar;
class NFileBrowser;
class NBrowserOutline;

class BrowserPaneView : public QWidget {
    Q_OBJECT
public:
    explicit BrowserPaneView(NFileBrowser* pane, QWidget* parent = nullptr);

    NBrowserOutline* Outline() const { return fOutline; }
    QLabel* Placard() const { return fPlacard; }
    ITPathbar* PathBar() const { return fPathBar; }
    // The pane's search field: the rows whose names hold its text, in any case, stay in the outline.
    // The window places it beside the pane's buttons.
    QLineEdit* FilterField() const { return fFilter; }

private:
    NBrowserOutline* fOutline;
    QLabel* fPlacard;
    ITPathbar* fPathBar;
    QLineEdit* fFilter;
};

}  // namespace browser
