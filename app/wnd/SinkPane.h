// What the engine message sink asks of a file pane and of the window it
// sits in. The pane controller and the document window implement these;
// tests give fakes.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "seams/AnswerToken.h"
#include "platform/FileRef.h"

class CPortComm;
class CServerInfo;

// The running segmented download of a pane, as its progress needs it: the
// file, the joining share, and the parent engine's counters.
struct SegmentJobStats {
    double fileSize = 0;
    double resumeBase = 0;     // bytes of the job counted before this file
    double combineShare = 0;   // percent of the file's share kept for joining
    bool sizeCounted = false;  // the job's total was counted before it ran
    double jobBytes = 0;
    double fileBytes = 0;
    double jobTotal = 0;
    double rateStart = 0;
    double etaStart = 0;
    double lastSend = 0;
    double lastRateSend = 0;
    double lastRate = 0;
};

// The segment bars of a pane and the download behind them.
class SegmentBars {
public:
    virtual ~SegmentBars() = default;
    virtual void SetAllProgressIndicatorState(bool indeterminate) = 0;
    virtual void RemoveControls() = 0;
    virtual void ModifyProgressbar() = 0;
    // True when a bar's drawing changed.
    virtual bool UpdateProgress(int segment, double value) = 0;
    // Null when no segmented download runs.
    virtual SegmentJobStats* Stats() = 0;
    // Every segment connection's count of the job's bytes.
    virtual void SetAltBytes(double bytes) = 0;
};

// The folder sizer of a pane and its list of folders waiting to be sized.
class FolderSizer {
public:
    // The sizer's result when it could not size the folder.
    static constexpr std::uint64_t kNoResult = 0x7FFFFFFFFFFFFFFFull;

    virtual ~FolderSizer() = default;
    // Reads (and clears) the finished mark.
    virtual bool TakeFinished() = 0;
    virtual bool StopRequested() const = 0;
    virtual std::uint64_t Result() const = 0;
    virtual void CalculateSize(const plat::FSSpec& folder) = 0;

    virtual int WaitingCount() const = 0;
    // The folder of the first waiting row; none when none waits.
    virtual std::optional<plat::FSSpec> FirstWaiting() const = 0;
    // Drops the first waiting row, remembering it as the one being sized.
    virtual void RemoveFirstWaiting() = 0;
    virtual void ShowSizeOfRemoved(std::uint64_t size) = 0;
    // "-": the size cannot be told.
    virtual void ShowUnknownSizeOfRemoved() = 0;
    // Every row still waiting shows "-" and leaves the list.
    virtual void ShowUnknownSizeOfWaiting() = 0;
    // Sorts again when the pane is sorted by size.
    virtual void ReSortIfSortedBySize() = 0;
};

class SinkPane {
public:
    enum EType : int { kNone = 0, kRemote = 1, kLocal = 2 };

    virtual ~SinkPane() = default;

    virtual int Type() const = 0;
    virtual bool IsLeftSide() const = 0;
    // The running engine command, 0 when none.
    virtual int AsyncCommand() const = 0;
    // The server record of a remote pane, else null.
    virtual const CServerInfo* ConnectInfo() const = 0;
    virtual bool HasEngine() const = 0;
    virtual SinkPane* Opposite() const = 0;

    // The kind of a sender that belongs to this pane (its engine, local
    // copier or archive tool); 0 for a sender it does not know.
    virtual int SenderKind(const CPortComm* sender) const = 0;
    // The pane's own sender as a shared object, so an answer never reaches a
    // sender already gone; empty when the pane holds it otherwise.
    virtual std::weak_ptr<CPortComm> SharedSender(const CPortComm* sender) const { return {}; }

    // The icon shown for the pane's transfer, and the one remembered while
    // the hourglass stands in for it.
    virtual QString TransferIcon() const = 0;
    virtual void SetTransferIcon(const QString& imageName) = 0;  // "" clears it
    std::optional<QString> pTransImage;
    // The pane's part of the minimised window's title and its last percentage.
    std::optional<QString> pMiniTitle;
    int pProgress = 0;

    // The pane's tab shows the job's percentage (-1 clears it).
    virtual void SetTabProgress(double percent) = 0;
    // One transcript line: a style byte, then the text.
    virtual void AppendTranscript(const char* bytes, std::size_t length) = 0;
    virtual SegmentBars* SegmentManager() = 0;
    virtual FolderSizer* Sizer() = 0;
};

// The window side: its status strip, its titles, and the command layer the
// sink hands questions and ends of commands to.
class SinkWindow {
public:
    virtual ~SinkWindow() = default;

    // The status strip's fields.
    virtual void SetStatusText(const QString& text) = 0;
    virtual void SetTimeText(const QString& text) = 0;
    virtual void SetRateText(const QString& text) = 0;
    virtual void SetLeftText(const QString& text) = 0;
    // The title of the window while it is minimised.
    virtual void SetMiniTitle(const QString& title) = 0;
    // The window's ordinary title, "%@ (%d)".
    virtual QString PlainTitle() const = 0;
    virtual bool IsDroplet() const = 0;
    // The droplet window's whole progress (percent).
    virtual void SetTotalProgress(double percent) = 0;
    virtual bool WindowIsClosing() const = 0;

    // A worker's question: shown or answered through the token, which
    // answers 2 (cancel) when it is dropped unanswered.
    virtual void ShowFtpClientMessage(SinkPane* pane, int senderKind, const void* request,
                                      seams::AnswerTokenPtr answer) = 0;
    virtual void FinishAsyncCommand(SinkPane* pane) = 0;
    virtual void StopLocalCopier(SinkPane* pane) = 0;
    virtual void ZipProcessFinished(SinkPane* pane) = 0;
    // False (nothing sent) while the pane runs a command.
    virtual bool BeginAsyncCommand(int command, SinkPane* pane) = 0;
};
