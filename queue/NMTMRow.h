// One queued item: its state, sizes and progress, its command with its own
// copy of the item list, the answer token of a pending engine question, its
// transcript (kept in its trace file only), its progress bar and its task.
// How it looks belongs to the queue window.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "seams/AnswerToken.h"
#include "transcript/NTrace.h"
#include "queue/QueueTask.h"
#include "queue/QueueTotals.h"
#include "queue/RowBar.h"

class CFileInfoList;

enum ERowKind : int { kRowDownload = 0, kRowUpload = 1 };
// 1 the shared stop view, 2 the row's own running view.
enum ERowViewType : int { kRowSharedView = 1, kRowRunningView = 2 };

class NMTMRow {
public:
    class Delegate {
    public:
        virtual ~Delegate() = default;
        // Every stored state change, before UpdateDock.
        virtual void RowStateChanged(const NMTMRow& row, int from, int to) = 0;
        // After every state change; notify for 6 and 9.
        virtual void UpdateDock(bool notify) = 0;
        virtual void MTMRowActionHandler(int code, NMTMRow& row) = 0;
        // Something the row shows changed.
        virtual void RowChanged(const NMTMRow& row) = 0;
    };

    // One transcript line: the style byte and the text.
    struct STraceLine {
        int style = 0;
        QByteArray text;
    };

    NMTMRow(int kind, const QString& name, std::uint64_t size, bool dir, Delegate* delegate);
    ~NMTMRow();
    NMTMRow(const NMTMRow&) = delete;
    NMTMRow& operator=(const NMTMRow&) = delete;

    // With a list, the row keeps a copy and the command; without one the
    // command becomes 0.
    void SetCommand(int command, const CFileInfoList* list);
    int Command() const { return fCommand; }
    const CFileInfoList* Param() const { return fParam.get(); }

    bool SetState(int state);
    int State() const { return fState; }

    void SetSize(std::uint64_t size);
    void SetName(const QString& name, std::uint64_t size);
    void SetFrom(const QString& from, const QString& to);
    // Percent, seconds and rate of -1 are unknown.
    void SetProgress(int percent, int seconds, int rate, const QString& timeText);
    // A while after a row finished: it shows the shared view, "done".
    void SetReady();
    bool IsReady() const { return fReady; }

    void SetFtpTask(std::unique_ptr<QueueTask> task);
    QueueTask* Task() const { return fTask.get(); }
    // The answer token of the worker waiting on this row, or null.
    void SetPortComm(seams::AnswerTokenPtr token) { fPortComm = std::move(token); }
    const seams::AnswerTokenPtr& PortComm() const { return fPortComm; }

    // Row buttons: stop (refuses a pending question, stops a waiting row at
    // once), restart, and the answer buttons (values 11, 12, 74 with the
    // "apply to all" check box).
    void MTMRowStop();
    void MTMRowRefresh();
    void MTMRowAction(int value, bool applyToAll = false);

    // Command 43: item 0's name (the remote folder); command 42: the local
    // path of item 0. Empty otherwise.
    QString Destination() const;
    // Command 43: the local path of item 1 (the uploaded file).
    QString Source() const;
    // The remote folder the row's end changes, as its list names it: an
    // upload's target, or the folder a move (a download that removes its
    // sources) takes the item out of. Empty otherwise.
    QString ChangedRemoteFolder() const;

    // The transcript: a line whose first byte is its style goes to the
    // row's NTrace (its trace file), and nowhere else.
    void SetTrace(std::unique_ptr<NTrace> trace) { fTrace = std::move(trace); }
    NTrace* iTrace() const { return fTrace.get(); }
    void AppendText(const QByteArray& styledText);
    // The lines recorded so far, read back from the trace file.
    std::vector<STraceLine> Trace() const;

    // The row's bar, which a segmented download splits.
    RowBar& Bars() { return fBar; }
    const RowBar& Bars() const { return fBar; }

    SRowFigures Figures() const;

    int iKind() const { return fKind; }
    bool iDir() const { return fDir; }
    std::uint64_t iSizeVal() const { return fSize; }
    std::uint64_t iCurrentSize() const { return fCurrentSize; }
    bool iCurrProgress() const { return fCurrProgress; }
    void setICurrProgress(bool on) { fCurrProgress = on; }
    bool iHaveErrors() const { return fHaveErrors; }
    // Ended because an item that exists was left as it was (answered Skip).
    bool iSkipped() const { return fSkipped; }
    void SetSkipped(bool on) { fSkipped = on; }
    // A folder row of which an item was left as it was: the rest went, so the
    // row is neither done nor wholly skipped (and a move keeps its source).
    bool iSkippedInside() const { return fSkippedInside; }
    void SetSkippedInside(bool on) { fSkippedInside = on; }
    void setIHaveErrors(bool on);
    // A row that picks up an unfinished download: its existing file is
    // resumed without asking wherever Resume is offered, and, when it began
    // in segments, it goes on in them whatever the preference says.
    struct SResume {
        bool existing = false;
        bool segmented = false;
        std::string file;  // the local file it resumes
    };
    void SetResume(const SResume& resume) { fResume = resume; }
    const SResume& Resume() const { return fResume; }
    // Its download has gone in segments since it last ended well: a run that
    // stops keeps the ranges that came, and a restart goes on from them.
    void SetHoldsSegments(bool on) { fHoldsSegments = on; }
    bool HoldsSegments() const { return fHoldsSegments; }
    // Its command was handed to an engine before: it may have left a part of its own behind.
    void SetIssuedBefore() { fIssuedBefore = true; }
    bool IssuedBefore() const { return fIssuedBefore; }
    int iAllowOverwrite() const { return fAllowOverwrite; }
    void setIAllowOverwrite(int code) { fAllowOverwrite = code; }
    int iAllowErrors() const { return fAllowErrors; }
    void setIAllowErrors(int code) { fAllowErrors = code; }
    int iTime() const { return fTime; }
    void setITime(int seconds) { fTime = seconds; }
    int iRate() const { return fRate; }
    void setIRate(int rate) { fRate = rate; }
    // The file's percent of the last progress, -1 unknown.
    int Percent() const { return fPercent; }
    const QString& iTimeS() const { return fTimeS; }
    const QString& pName() const { return fShownName; }
    void setPName(const QString& name);
    const QString& pFileName() const { return fFileName; }
    const QString& pFrom() const { return fFrom; }
    const QString& pTo() const { return fTo; }
    int TaskType() const { return fTaskType; }
    void SetTaskType(int type);

    // Where the queue keeps the row, and when it came (its own bookkeeping).
    std::int64_t Serial() const { return fSerial; }
    void SetSerial(std::int64_t serial) { fSerial = serial; }
    std::int64_t Age() const { return fAge; }
    void SetAge(std::int64_t age) { fAge = age; }
    // The rows that came in together: an answer "to all" holds for them only.
    std::int64_t Batch() const { return fBatch; }
    void SetBatch(std::int64_t batch) { fBatch = batch; }

private:
    void ApplyState();
    void Changed();

    const int fKind;
    const bool fDir;
    Delegate* fDelegate;
    int fState = kWaitingOnMake;
    std::uint64_t fSize = 0;
    std::uint64_t fCurrentSize = 0;
    QString fFileName;
    QString fShownName;
    QString fFrom;
    QString fTo;
    QString fTimeS;
    bool fCurrProgress = true;
    bool fHaveErrors = false;
    bool fSkipped = false;
    bool fSkippedInside = false;
    bool fReady = false;
    int fAllowOverwrite = 0;
    SResume fResume;
    bool fHoldsSegments = false;
    bool fIssuedBefore = false;
    int fAllowErrors = 0;
    int fTime = -1;
    int fRate = -1;
    int fPercent = -1;
    int fTaskType = kRowSharedView;
    int fCommand = 0;
    std::int64_t fSerial = 0;
    std::int64_t fBatch = 0;
    std::int64_t fAge = 0;
    std::unique_ptr<CFileInfoList> fParam;
    seams::AnswerTokenPtr fPortComm;
    std::unique_ptr<NTrace> fTrace;
    RowBar fBar;
    std::unique_ptr<QueueTask> fTask;

    // A new row is first put in a state other than waiting, so that going
    // to waiting always applies the waiting state.
    static constexpr int kWaitingOnMake = 2;
};
