// One file pane of a document window as everything above the panes sees it:
// the document and its rules, the application delegate, the window's views,
// the engine message sink and the address book. The pane controller
// (browser::NFileBrowser) implements it; tests give fakes (FakeDocumentPane).
#pragma once

#include <QString>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "seams/PaneFacts.h"
#include "seams/PaneWorkers.h"

class CPortComm;
class CServerInfo;

class DocumentPane {
public:
    enum EType : int { kNone = 0, kRemote = 1, kLocal = 2 };

    virtual ~DocumentPane() = default;

    // ---- What the pane is now
    virtual int Type() const = 0;
    // The pane sits on the window's left side.
    virtual bool IsLeftSide() const = 0;
    // The running engine command, 0 when none.
    virtual int AsyncCommand() const = 0;
    virtual bool LocalCopyInProgress() const = 0;
    virtual bool LocalZipInProgress() const = 0;
    virtual bool Locked() const = 0;
    // The server record of a remote pane, else null.
    virtual const CServerInfo* Record() const = 0;
    virtual bool HasEngine() const = 0;
    // The engine's connected flag (read under the engine's lock).
    virtual bool ClientConnected() const = 0;
    // The shown remote folder, in display form.
    virtual std::string RemoteFolder() const = 0;
    // A server path in the display form of this pane's server; "" when it
    // does not convert.
    virtual std::string RemoteToDisplay(const char* path) const = 0;
    // The local folder shown, "" for none (the volume list).
    virtual std::string CurrentLocalFolder() const = 0;
    // What menu validation needs to know of the pane and its selection.
    virtual PaneFacts Facts() const = 0;
    // The pane on the other side, or none.
    virtual DocumentPane* Opposite() const = 0;

    // ---- What the document and the shell ask of it
    virtual void SetOpposite(DocumentPane* pane) = 0;
    virtual void FillPreviewInfo() = 0;
    // The column layout under prefix + "Browser2".
    virtual void SaveLayoutWithPrefix(const std::string& prefix) = 0;
    // After the next log-in: change to the folder, and select the name once it is listed.
    virtual void SetChangeDirAfterLogin(const QString& folder) = 0;
    virtual void SelectAfterLogin(const QString& name) = 0;
    // Shows a local folder, selecting `select` in it ("" for nothing), once it
    // is read (off the window's thread); false when the pane is not local. One
    // that cannot be read is named in an alert and the pane stays as it was.
    virtual bool OpenLocalFolder(const std::string& folder, const std::string& select) = 0;

    // ---- What the engine message sink tells it
    // The kind of a sender that belongs to this pane (kPortCommEngine,
    // kPortCommLocalWorker, kPortCommArchive); 0 for one it does not know.
    virtual int SenderKind(const CPortComm* sender) const = 0;
    // The pane's own sender as a shared object, so an answer never reaches a
    // sender already gone; empty when the pane holds it otherwise.
    virtual std::weak_ptr<CPortComm> SharedSender(const CPortComm* sender) const = 0;
    // The icon shown for the pane's transfer ("" for none).
    virtual QString TransferIcon() const = 0;
    virtual void SetTransferIcon(const QString& imageName) = 0;
    // The job's percentage in the pane's progress (-1: running, no figure).
    virtual void SetTabProgress(double percent) = 0;
    // The item now moving, with the label shown before its time left.
    virtual void ShowItemName(const QString& name, const QString& leftLabel) = 0;
    virtual void ShowTimeLeft(const QString& text) = 0;
    virtual void ShowRate(const QString& text) = 0;
    // One transcript line: a style byte, then the text.
    virtual void AppendTranscript(const char* bytes, std::size_t length) = 0;
    // Null when none runs or the pane has none.
    virtual SegmentBars* SegmentManager() = 0;
    virtual FolderSizer* Sizer() = 0;

    // The icon remembered while the hourglass stands in for it.
    std::optional<QString> pTransImage;
    // The pane's part of the minimised window's title and its last percentage.
    std::optional<QString> pMiniTitle;
    int pProgress = 0;
};
