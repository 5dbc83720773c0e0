// Server > Synchronize… on a document window: the sheet of choices for the
// server pane's folder and the local pane's folder beside it, the
// comparison, its plan's counts with a Cancel, then the run in the server
// pane (its progress there, the notice at its end).
#pragma once

#include <QObject>

class DocumentPanes;
namespace browser {
class NFileBrowser;
}

class DocumentSynchro final : public QObject {
    Q_OBJECT
public:
    DocumentSynchro(DocumentPanes& panes, QObject* parent);

    // Opens the sheet for `pane`; false when it is no server pane with an idle local folder beside it.
    bool Ask(browser::NFileBrowser* pane);

private:
    void ComparisonEnded(browser::NFileBrowser* pane, int error);

    DocumentPanes& fPanes;
    // The pane whose comparison runs; compared only, never used once it ended.
    const browser::NFileBrowser* fComparing = nullptr;
};
