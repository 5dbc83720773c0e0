// The Find window's results as a file pane of their own: a pane of the
// search-results kind (local disk or server) shown in a pane outline, with
// the panes' columns, icons, sorting by a column click, selection, Return
// and double click, and drags out. A row's shown name is its hit's path
// (below the folder searched, for a server). A local search's hits become
// the rows' own entries; a server's hits stay the window's, each row showing
// a copy. Each batch of hits comes in the pane's order, so that the sort at
// the end of a search merges the batches. Nothing can be dropped onto the
// results, and nothing is moved or cut out of them.
#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

#include "browser/OutlineDrops.h"
#include "browser/PaneOwner.h"

class CFileInfoList;
class FileInfoClass;
class QMimeData;
class QWidget;
namespace browser {
struct SBrowserPrefs;
class NBrowserOutline;
class NFileBrowser;
class NFileBrowserRow;
}
namespace seams {
class Scheduler;
class SettingsStore;
class Strings;
}

class FindResults final : public QObject, private browser::OutlineDrops {
    Q_OBJECT
public:
    // One chosen result: the window's hit, its shown path and its date text.
    struct SHit {
        const FileInfoClass* hit = nullptr;
        QString shown;
        QString date;
    };
    using Hits = std::vector<SHit>;

    struct Hooks {
        // The pasteboard of dragged or copied hits; null when they cannot go.
        std::function<std::unique_ptr<QMimeData>(const Hits&, bool drag)> write;
        // Return or a double click on a result.
        std::function<void(const SHit&)> open;
    };

    FindResults(bool local, seams::Scheduler& scheduler, seams::SettingsStore& settings,
                const seams::Strings& strings, Hooks hooks, QWidget* parent);
    ~FindResults() override;

    browser::NBrowserOutline* Outline() const { return fOutline; }
    browser::NFileBrowser& Pane() const { return *fPane; }
    // A hit the window keeps, and how its row shows it.
    struct SAdded {
        const FileInfoClass* kept = nullptr;
        QString shown;
    };
    // A row for each hit, as one insertion; the rows made.
    std::size_t Add(const std::vector<SAdded>& hits);
    // The same for hits the rows take over: each shows its entry's display name, else its name.
    std::size_t Adopt(std::vector<std::unique_ptr<FileInfoClass>> hits);
    // The hits shown (a local search's own, a server's copies).
    const CFileInfoList& Listed() const;
    void Clear();
    // Sorted again by the pane's sort column (the end of a search).
    void Resort();
    // The panes' preferences changed (a column switched on or off, a colour): the results follow.
    void ApplyPreferences(const browser::SBrowserPrefs& prefs);
    // The chosen results, in display order.
    Hits Selected() const;
    // The shown paths, in display order.
    QStringList Shown() const;
    // The result in display row `row`; no hit when there is none.
    SHit At(int row) const;

signals:
    void selectionChanged();

private:
    SHit HitOf(const browser::NFileBrowserRow* row) const;
    Hits HitsOf(const std::vector<browser::NFileBrowserRow*>& rows) const;

    // Drags and the clipboard: the hits go out; nothing comes in.
    std::unique_ptr<QMimeData> WriteRows(browser::NFileBrowser& pane, const std::vector<browser::NFileBrowserRow*>& rows,
                                         browser::EPasteboardUse use) override;
    browser::SDropDecision ValidateDrop(browser::NFileBrowser&, const QMimeData&, browser::NFileBrowser*,
                                        browser::NFileBrowserRow*, bool) override {
        return {};
    }
    bool AcceptDrop(browser::NFileBrowser&, const QMimeData&, browser::NFileBrowser*, browser::NFileBrowserRow*,
                    bool) override {
        return false;
    }
    void DragEnded(browser::NFileBrowser&) override {}
    bool Paste(browser::NFileBrowser&, const QMimeData&) override { return false; }
    bool CanPaste(browser::NFileBrowser&, const QMimeData&) override { return false; }

    Hooks fHooks;
    // The results run no command and list no folder.
    browser::QuietPaneOwner fOwner;
    std::unique_ptr<browser::NFileBrowser> fPane;
    browser::NBrowserOutline* fOutline = nullptr;
    // A row's entry (the pane's copy) to the window's hit; a row not here is its own hit.
    QHash<const FileInfoClass*, const FileInfoClass*> fKept;
};
