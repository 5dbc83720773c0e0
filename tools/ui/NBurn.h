// The burning window: local files and folders collected in a list, their
// total against the medium's room in the level gauge, the recorders found
// (and an image file as one more target), and the burn with its progress.
// One window exists at a time; it goes when it is closed.
//
// The medium's room: a recorder's medium holds what the recorder program
// reports free on it; an image file stands for a disc of the size chosen
// beside the recorders (a CD's 700 MB at first). A list larger than the room
// shows the gauge past its critical mark, and Burn refuses it.
#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

#include "tools/BurnTotals.h"
#include "tools/DiscArguments.h"
#include "tools/DiscReport.h"

class CLocalCounter;
class DiscProgressSheet;
class DiscRun;
class NGetInfo;
class NProgress;
class QAction;
class QComboBox;
class QDialog;
class QLabel;
class QTimer;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
namespace seams {
class QtScheduler;
}

class NBurn final : public QWidget {
    Q_OBJECT
public:
    // Folder sizes are collected this often while they are counted.
    static constexpr int kSizeCounterMillis = 300;

    // Shows the window, making it when there is none.
    static NBurn* Display();
    // Adds local paths to the window when it is open.
    static void AddFiles(const QStringList& paths);
    static NBurn* Current();
    ~NBurn() override;

    // Files and folders dropped or chosen; folders are counted on a worker.
    void ItemHasBeenAdded(const QStringList& paths);
    void RemoveItem();
    // The Get Info panel of the selected row's item.
    NGetInfo* GetInfo();
    // The disc-information sheet: the disc's name and its file systems.
    QDialog* DiscInfo();
    void AddSize(std::int64_t bytes, std::int32_t files, std::int32_t folders);

    enum class EBurnStart { kStarted, kEmpty, kTooLarge, kBusy, kCounting, kNoImagePath };
    // The toolbar's Burn: refuses an empty or a too large list, else asks with the setup sheet.
    EBurnStart Burn();
    // The setup sheet's OK: checks the room again and starts the burn with its progress sheet.
    EBurnStart BurnWith(discarguments::SBurnSetup setup, const QString& imagePath);

    // The target chosen in the toolbar, the image's disc size by index, the room it leaves.
    void ChooseTarget(int index);
    void ChooseImageSize(int index);
    std::uint64_t MediumRoom() const { return fRoom; }
    const burntotals::STotals& Totals() const { return fTotals; }
    NProgress& Gauge() const { return *fGauge; }
    QTreeWidget& List() const { return *fList; }
    QString SizeText() const;
    bool Counting() const { return !fWaitingFolders.empty() || fCounter != nullptr; }
    bool Burning() const;
    // The recorder program has said which recorders there are.
    bool RecordersKnown() const { return fRecordersKnown; }
    QString VolumeName() const { return fVolumeName; }
    unsigned FileSystems() const { return fFileSystems; }
    // The last burn's closing message, or a refusal's.
    QString LastMessage() const { return fLastMessage; }
    DiscProgressSheet* ProgressSheet() const;

signals:
    void totalsChanged();
    void roomChanged();
    void burnEnded();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    NBurn();
    void Build();
    void BuildToolbar();
    void AddItem();
    void MediaInfo();
    void ScanRecorders();
    void ChangeRulerSettings();
    void ShowTotals();
    void SizeCounter();
    void StartNextCount();
    void Refuse(const QString& message);
    void Validate();

    burntotals::STotals fTotals;
    std::uint64_t fRoom = 0;
    QString fVolumeName = QStringLiteral("Disc");
    unsigned fFileSystems = discarguments::kAllFileSystems;
    QString fLastMessage;
    std::vector<discreport::SRecorder> fRecorders;
    bool fRecordersKnown = false;

    QToolBar* fToolbar = nullptr;
    QAction* fBurnAction = nullptr;
    QAction* fRemoveAction = nullptr;
    QAction* fInfoAction = nullptr;
    QComboBox* fTargets = nullptr;
    QComboBox* fImageSizes = nullptr;
    QAction* fImageSizesItem = nullptr;
    QTreeWidget* fList = nullptr;
    NProgress* fGauge = nullptr;
    QLabel* fSize = nullptr;
    QLabel* fFiles = nullptr;
    QLabel* fFolders = nullptr;

    DiscRun* fRecorderScan = nullptr;
    DiscRun* fMediumQuery = nullptr;
    DiscRun* fBurnRun = nullptr;
    QPointer<DiscProgressSheet> fProgress;

    // Folder sizes: the rows waiting, the one being counted.
    std::vector<QTreeWidgetItem*> fWaitingFolders;
    std::shared_ptr<CLocalCounter> fCounter;
    QTimer* fCountTimer = nullptr;
    // The Get Info panels' polls.
    std::unique_ptr<seams::QtScheduler> fScheduler;
};
