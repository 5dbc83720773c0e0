// A pane on its own: the outline above the placard. The document window
// places the outline and placard into its tabs; this view is what a pane
// looks like alone (and what the screenshots show).
#pragma once

#include <QLabel>
#include <QWidget>

namespace browser {

class NFileBrowser;
class NBrowserOutline;

class BrowserPaneView : public QWidget {
    Q_OBJECT
public:
    explicit BrowserPaneView(NFileBrowser* pane, QWidget* parent = nullptr);

    NBrowserOutline* Outline() const { return fOutline; }
    QLabel* Placard() const { return fPlacard; }

private:
    NBrowserOutline* fOutline;
    QLabel* fPlacard;
};

}  // namespace browser
