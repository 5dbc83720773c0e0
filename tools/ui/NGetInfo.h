// The information panel of one item or of a selection of one pane: a local
// file, folder, link or mount point, a remote entry of a connected pane, or
// several items at once. It shows kind, sizes (a local folder counted on a
// worker, a remote folder by the server), dates, owner, group and
// permissions, and changes permissions, owner and group: locally itself,
// remotely through the pane's commands, whose ends call back here.
//
// Each panel owns itself and goes when it is closed; a remote panel
// registers with its pane, lets go of it when the pane connects elsewhere
// (then starts no more commands) and closes when the pane goes.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "browser/InfoRequester.h"
#include "browser/PaneTool.h"
#include "core/XFileInfo.h"
#include "seams/Scheduler.h"

class CLocalAttrSetter;
class CLocalCounter;
class NPermService;
class QAction;
class QCheckBox;
class QComboBox;
class NDnDView;
class QMimeData;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
namespace browser {
class NFileBrowser;
}
namespace preview {
struct SContent;
}
namespace seams {
class Strings;
}
namespace browser {
class ToolCommands;
}

class NGetInfo final : public QWidget, public InfoRequester, public browser::PaneTool {
    Q_OBJECT
public:
    struct Services {
        seams::Scheduler& scheduler;
        const seams::Strings& strings;
    };
    // The polls of the local workers and the confirmation's time on screen.
    static constexpr seams::Scheduler::Duration kPollInterval{500};
    static constexpr seams::Scheduler::Duration kSetOkTime{2000};
    static constexpr seams::Scheduler::Duration kOwnerReread{200};
    static constexpr int kIconSize = 64;
    // The tabs, by tag.
    enum ETab { kGeneralTab = 0, kOwnershipTab = 1, kPermissionsTab = 2, kPreviewTab = 3 };

    // A local item by its path.
    static NGetInfo* ForLocal(const std::string& path, Services services, QWidget* parent);
    // A remote entry of `pane`, `relative` below its current folder.
    static NGetInfo* ForRemote(const FileInfoClass& entry, const QString& relative, browser::NFileBrowser& pane,
                               browser::ToolCommands& layer, Services services, QWidget* parent);
    // The selected rows of a pane (two or more).
    static NGetInfo* ForSelection(browser::NFileBrowser& pane, browser::ToolCommands& layer, Services services,
                                  QWidget* parent);
    ~NGetInfo() override;

    // InfoRequester: the ends of the pane's commands.
    void SizeReady(const QString& text) override;
    void SizeFinished() override;
    void PermReady(bool succeeded, bool stopped) override;
    QString RSuperPath() const override;
    // PaneTool. The pane connects elsewhere: forget it; nothing more is sent.
    void CloseGetInfo() override;
    // The pane goes: the panel closes too.
    void PaneClosed() override;

    // The actions of the panel's buttons.
    void SetPerm();
    void CalcSize();
    // 0: the remote owner and group; 1, 2: the local owner or group pop-up.
    void SetOwnerGroup(int tag);
    void ShowTab(int tag);
    // The lock box of one item (tag 0), or the selection's cells: 1 locks, 2 unlocks.
    void LockUnlock(int tag);
    // The creator and type fields onto the item.
    void SetCreTyp();
    // Another local item dropped onto the panel: the same panel shows it.
    bool TakeDroppedItem(const QMimeData* data);
    static std::optional<std::string> DroppedItem(const QMimeData* data);

    // What the panel shows, for tests and the window.
    QString ShownText(const char* field) const;
    NPermService& Permissions() { return *fPerm; }
    bool Remote() const { return fRemote; }
    bool SettingPermissions() const { return fAttrSetting; }
    // The preview tab: its text (a file's first bytes, a folder's names) and
    // the size its picture shows at (empty without one); whether it has arrived.
    QString PreviewText() const;
    QSize PreviewImageSize() const;
    bool PreviewShown() const { return fPreviewShown; }
    // The selection's lock cells: locked, unlocked.
    std::pair<bool, bool> LockCells() const;
    // A local owner or group name that names no account, as the refusal said it.
    const QString& LastRefusal() const { return fLastRefusal; }
    // The privileged helper that changes items the user does not own; empty:
    // the one beside the program.
    void SetAuthToolPath(std::string path) { fAuthTool = std::move(path); }

signals:
    // A local item in `folder` was locked, unlocked or given codes: panes showing it list it again.
    void localItemsChanged(const QString& folder);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    NGetInfo(Services services, QWidget* parent);
    void Build();
    QLabel* AddField(QFormLayout* form, const char* labelKey, const char* name);
    void FillLocal(const std::string& path);
    void FillRemote(const FileInfoClass& entry, const QString& relative);
    void FillSelection();
    void StartLocalCount(std::unique_ptr<CFileInfoList> items, const std::string& single);
    void PollCounter();
    void ShowCounts(std::uint64_t bytes, std::uint32_t files, std::uint32_t folders, char kind,
                    std::optional<std::uint64_t> onDisk);
    void ReadOwnerGroup();
    void SetLocalPerm();
    void SetLocalSelectionPerm();
    void PollAttrSetter();
    void StartRemoteTask(bool& flag, bool go);
    void SetInterfaceForBackground();
    void ShowSetOk();
    void ShowError(const QString& text);
    // A link's own mode is shown but never changed: a change would land on
    // what it points at.
    void LeaveLinkAlone();
    QString Text(const char* key) const;
    // A running indicator shows while its task runs and goes away after.
    static void ShowBusy(QProgressBar* indicator, bool busy);
    // The key's text with its "%@" filled.
    QString Fill(const char* key, const QString& parameter) const;
    void Forget();
    // The panel works on `pane` and registers with it.
    void Attach(browser::NFileBrowser& pane, browser::ToolCommands& layer);
    void BuildPreview();
    // The preview tab's contents, read once, when it is first shown.
    void LoadPreview();
    void ShowPreview(const preview::SContent& content);
    void BuildLockAndCodes(QWidget* general);
    void FillLockAndCodes();
    void ReadMultiItemsLock();
    // The panel's icon, with a lock drawn over it for a locked item or an all-locked selection.
    void ShowLockIcon(bool locked);
    // Back to an empty panel, its workers and timers gone, before it is filled again.
    void Clear();
    void AcceptDroppedItems();

    Services fServices;
    QPointer<browser::NFileBrowser> fBrowser;
    QPointer<browser::ToolCommands> fLayer;
    bool fRemote = false;
    bool fShowPermissions = true;
    bool fLink = false;       // the one item shown is a link
    std::string fPath;        // a local item's path
    QString fRemotePath;      // a remote item's path on the server, as shown
    QString fSuperPath;       // the pane's folder the item is in
    std::unique_ptr<CFileInfoList> fItems;  // a selection's copies
    std::uint32_t fOrgPerm = 0;
    std::uint32_t fPermSet = 0xFFFF;
    std::uint32_t fPermClear = 0;
    std::string fOwner, fGroup;
    std::uint64_t fTotalSize = 0, fMTotalSize = 0;
    std::uint32_t fFiles = 0, fFolders = 0, fMFiles = 0, fMFolders = 0;
    bool fRemoteCalculating = false, fAttrSetting = false, fOGSetting = false;
    QString fLastRefusal;

    std::shared_ptr<CLocalCounter> fCounter;
    std::shared_ptr<CLocalAttrSetter> fSetter;
    seams::Scheduler::TimerId fCountTimer = seams::Scheduler::kNoTimer;
    seams::Scheduler::TimerId fAttrTimer = seams::Scheduler::kNoTimer;
    seams::Scheduler::TimerId fSetOkTimer = seams::Scheduler::kNoTimer;
    seams::Scheduler::TimerId fRereadTimer = seams::Scheduler::kNoTimer;
    std::string fAuthTool;

    QStackedWidget* fPages = nullptr;
    std::vector<QAction*> fTabs;
    QLabel* fIcon = nullptr;
    QLabel* fName = nullptr;
    QFormLayout* fGeneral = nullptr;
    QLabel* fKind = nullptr;
    QLabel* fSize1 = nullptr;
    QLabel* fSize2 = nullptr;
    QLabel* fSize3 = nullptr;
    QLabel* fPathField = nullptr;
    QLabel* fOriginal = nullptr;
    QLabel* fModified = nullptr;
    NDnDView* fDropView = nullptr;
    QCheckBox* fLocked = nullptr;
    QWidget* fMultiLock = nullptr;
    QCheckBox* fLockCell = nullptr;
    QCheckBox* fUnlockCell = nullptr;
    QLineEdit* fCreator = nullptr;
    QLineEdit* fType = nullptr;
    QPushButton* fSetAttrBtn = nullptr;
    seams::Scheduler::TimerId fLockTimer = seams::Scheduler::kNoTimer;
    QLabel* fCreated = nullptr;
    QLabel* fCapacity = nullptr;
    QLabel* fFreeSpace = nullptr;
    QPushButton* fCalcBtn = nullptr;
    QProgressBar* fCalcProg = nullptr;
    QComboBox* fOwnerPop = nullptr;
    QComboBox* fGroupPop = nullptr;
    QLineEdit* fOwnerR = nullptr;
    QLineEdit* fGroupR = nullptr;
    QPushButton* fSetBtn1 = nullptr;
    QWidget* fMatrix = nullptr;
    QLineEdit* fChmod = nullptr;
    QCheckBox* fRecurse = nullptr;
    QPushButton* fAttrBtn = nullptr;
    QProgressBar* fAttrProg = nullptr;
    QLabel* fSetOk = nullptr;
    NPermService* fPerm = nullptr;
    QStackedWidget* fPreviewPages = nullptr;
    QLabel* fImage = nullptr;
    QPlainTextEdit* fEdit = nullptr;
    bool fPreviewAsked = false;
    bool fPreviewShown = false;
};
