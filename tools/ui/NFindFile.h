// The Find window of a document window: searches a folder by name pattern,
// on the local disk (a finder thread whose hits the window takes in batches;
// optionally also by a text inside the files) or on the
// server of a connected pane (the pane's search command, whose hits come
// back through the pane in the engine's batches). Hits are listed with their paths in a
// results pane (FindResults); a double click shows the hit in a pane, and the
// selected hits can be viewed, edited, opened, dragged out or inspected with
// Get Info, from the buttons or the results' context menu. The inputs are
// remembered under "FindWindow". A server's window registers with its pane
// and closes when the pane connects elsewhere or goes.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/EngineEvents.h"
#include "core/PortComm.h"
#include "browser/PaneTool.h"
#include "core/XFileInfo.h"
#include "tools/FindInputs.h"
#include "tools/ui/FindResults.h"
#include "transfer/local/LocalFileFinder.h"

class QAction;
class QBoxLayout;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QMimeData;
class QProgressBar;
class QPushButton;
namespace browser {
class NFileBrowser;
}
namespace seams {
class QtScheduler;
class Scheduler;
class SettingsStore;
class Strings;
}
namespace browser {
class ToolCommands;
}

class NFindFile final : public QWidget, public browser::PaneTool, private EngineEvents {
    Q_OBJECT
public:
    // What a server's hit is fetched for.
    enum class EHitUse { kView, kEdit, kOpen };

    struct Services {
        seams::SettingsStore& settings;
        const seams::Strings& strings;
        // Shows a hit in a pane: a local path, or a remote folder and the name to select.
        std::function<void(const std::string& localPath)> revealLocal;
        // Get Info on a hit.
        std::function<void(const FileInfoClass& hit, const QString& relative, bool remote)> getInfo;
        // Downloads a remote hit into the window's local pane; false when it did not start.
        std::function<bool(const FileInfoClass& hit, const QString& shown)> download = {};
        // View and Edit: local hits in the preview panel or the editor; a
        // server's hit fetched by the pane first, then shown or edited.
        std::function<void(const QStringList& paths)> viewLocal = {};
        std::function<bool(const QString& path)> editLocal = {};
        std::function<bool(const FileInfoClass& hit, const QString& shown, EHitUse use)> fetchHit = {};
        // A server's hit dragged out: the pasteboard that fetches it for the program it lands in.
        std::function<std::unique_ptr<QMimeData>(const FileInfoClass& hit, const QString& shown)> dragOut = {};
        // The results pane's timers (type-ahead); none: the window keeps its own.
        seams::Scheduler* scheduler = nullptr;
        // How often a local search hands its hits over.
        SFindBatching batching = {};
    };

    // A local window searching below `folder`.
    static NFindFile* ForLocal(const std::string& folder, Services services, QWidget* parent);
    // A remote window searching `pane`'s server below `folder`.
    static NFindFile* ForRemote(const QString& folder, browser::NFileBrowser& pane, browser::ToolCommands& layer,
                                Services services, QWidget* parent);
    ~NFindFile() override;

    bool IsLocalFinder() const { return fLocal; }
    bool Finding() const { return fFinding; }
    // Start, or stop a running search.
    void Start();
    // PaneTool. The pane connects elsewhere or goes: the window closes.
    void CloseGetInfo() override;
    void PaneClosed() override { CloseGetInfo(); }
    // The hits listed, as shown, in display order.
    QStringList ShownHits() const;
    // The results pane and its outline (object name "iTBrowser").
    FindResults& Results() const { return *fResults; }
    QString Status() const;
    // The hits the window holds.
    const CFileInfoList& Found() const { return fLocal ? fResults->Listed() : fFound; }
    // Double click on the hit in display row `row`.
    void DoubleClick(int row);
    // Get Info on the first selected hit.
    void GetInfo();
    // A remote window: the first selected hit goes to the local pane's folder.
    bool Download();
    // View (space) or Edit on the selected hits; false when nothing started.
    bool ViewOrEditFile(bool edit);
    // Open: local hits with their applications; a server's first chosen hit
    // fetched by the pane first. False when nothing started.
    bool OpenFile();
    // Whether View and Edit apply: hits chosen, none a folder or volume.
    bool CanViewOrEdit() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    NFindFile(bool local, Services services, QWidget* parent);
    void Build();
    void ReadDefaults();
    void StoreDefaults();
    void SetControlForFind(bool finding);
    void FindTextSwitched();
    void StartLocal();
    void StartRemote();
    // Hits in the order found, as one insertion into the results.
    using FoundHits = std::vector<std::pair<std::unique_ptr<FileInfoClass>, QString>>;
    void AddFoundFiles(FoundHits hits);
    // What the local finder holds now goes into the results.
    void TakeLocalHits();
    // The placard counts the hits.
    void ShowCount();
    void EndOfSearching(const QString& summary, bool stopped = false);
    void ReleasePort();
    void BuildResults(QBoxLayout* column);
    // Return or a double click on a result.
    void OpenHit(const FindResults::SHit& chosen);
    // The selection's date, size and path on the status line.
    void ShowSelectionStatus();
    // The chosen results' menu: the buttons' actions.
    void ShowResultsMenu(const QPoint& at);
    // The buttons' actions with the panes' keys (F3 View, F4 Edit, Ctrl+I Get Info), for the menu.
    void BuildActions();
    // The pasteboard of dragged (or copied) hits; null when they cannot go.
    std::unique_ptr<QMimeData> WriteHits(const FindResults::Hits& hits, bool drag) const;
    void ValidateViewAndEdit();
    QString Text(const char* key) const;
    QString Fill(const char* key, const QStringList& parameters) const;
    static void Receive(plat::LocalPort& port, std::int32_t id, const plat::Data* payload, void* info);
    // ---- EngineEvents: the local finder's hits waiting, and its end
    void EngineItemsReady(CPortComm* sender) override;
    void EngineEnded(CPortComm* sender) override;

    Services fServices;
    bool fLocal;
    bool fFinding = false;
    bool fStopping = false;  // a server's search was told to stop
    std::uint32_t fItemsAdded = 0;
    SFindInputs fInputs;
    CFileInfoList fFound;  // a server's hits (a local search's are the results' own)
    QString fRoot;  // the folder searched, as shown
    std::shared_ptr<CLocalFinder> fFinder;
    CPortComm::PortRef fPort;
    QPointer<browser::NFileBrowser> fBrowser;
    QPointer<browser::ToolCommands> fLayer;
    QString fFilesFoundText;
    std::unique_ptr<seams::QtScheduler> fOwnScheduler;

    QFormLayout* fForm = nullptr;
    QComboBox* fSearchFor = nullptr;
    QComboBox* fSearchIn = nullptr;
    QComboBox* fFindText = nullptr;
    QCheckBox* fInclude = nullptr;
    QCheckBox* fFind = nullptr;
    QCheckBox* fCase = nullptr;
    QCheckBox* fWhole = nullptr;
    QPushButton* fBrowse = nullptr;
    QPushButton* fStart = nullptr;
    QProgressBar* fProgress = nullptr;
    QLabel* fStatus = nullptr;
    QLabel* fPlacard = nullptr;
    FindResults* fResults = nullptr;
    QPushButton* fView = nullptr;
    QPushButton* fEdit = nullptr;
    QPushButton* fOpen = nullptr;
    QPushButton* fInfo = nullptr;
    QPushButton* fDownload = nullptr;
    // Each button with its action, in the menu's order.
    std::vector<std::pair<QPushButton*, QAction*>> fActions;
};
