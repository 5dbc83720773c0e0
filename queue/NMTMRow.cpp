/*
 * Keeps one queued item's state and figures, and turns button presses into action codes for its
 * delegate. A state change goes through SetState, which takes the outcome from RowStateChange,
 * stores it, tells the delegate and lets ApplyState adjust the figures. Progress arrives through
 * SetProgress, which can itself move the row to transferring. Changed is how the setters here and
 * the bar report that the row looks different.
 */
#include "queue/NMTMRow.h"

#include "core/XFileInfo.h"
#include "engine/FtpClient.h"
#include "engine/TransferLists.h"
#include "queue/RowStates.h"

namespace {

// Action codes a row hands to the queue.
constexpr int kActionRefuse = 2;
constexpr int kActionRestart = 6;
constexpr int kActionStop = 7;
// Row buttons carry the code plus this; "apply to all" widens yes and resume.
constexpr int kButtonOffset = 10;
constexpr int kButtonCheckAll = 10;
// Restart and stop come without the offset, unlike the answer buttons.
constexpr int kButtonRestart = 6;
constexpr int kButtonStop = 7;

const FileInfoClass* ItemAt(const CFileInfoList* list, int index) {
    if (!list) return nullptr;
    FileInfoClass* entry = nullptr;
    int at = index;
    return const_cast<CFileInfoList*>(list)->Get(entry, at) ? entry : nullptr;
}

// When both are set, spec wins over ref; an entry with neither gives an empty path.
QString LocalPathOf(const FileInfoClass* entry) {
    if (!entry) return {};
    if (entry->spec) return QString::fromStdString(entry->spec->path);
    if (entry->ref) return QString::fromStdString(entry->ref->path);
    return {};
}

// The bar spins while nothing can be measured.
bool BarIndeterminateIn(int state) {
    return state == kRowConnecting || HasPendingQuestion(state) || state == kRowStopped;
}

}  // namespace

// The delegate already gets RowChanged and RowStateChanged calls while this constructor runs, so
// it must cope with a row its owner does not hold yet.
NMTMRow::NMTMRow(int kind, const QString& name, std::uint64_t size, bool dir, Delegate* delegate)
    : fKind(kind), fDir(dir), fDelegate(delegate), fBar([this] { Changed(); }) {
    SetName(name, size);
    SetState(kRowWaiting);
}

// Defined here because the header only forward-declares CFileInfoList, and the unique_ptr needs
// the full type to delete it.
NMTMRow::~NMTMRow() = default;

void NMTMRow::Changed() {
    if (fDelegate) fDelegate->RowChanged(*this);
}

// Without a list the earlier copy stays in fParam, but command 0 makes Destination, Source and
// ChangedRemoteFolder return empty.
void NMTMRow::SetCommand(int command, const CFileInfoList* list) {
    if (!list) {
        fCommand = 0;
        return;
    }
    fParam = std::make_unique<CFileInfoList>(*list);
    fCommand = command;
}

// The state stored is the one RowStateChange decides on, which need not be the one asked for. If
// it reports no change, nobody is notified. The delegate hears of the change before ApplyState
// runs, so the figures it reads in those two calls are still those of the former state.
bool NMTMRow::SetState(int state) {
    const SRowStateChange change = RowStateChange(fState, state);
    if (!change.changed) return change.answer;
    const int from = fState;
    fState = change.state;
    if (fDelegate) fDelegate->RowStateChanged(*this, from, fState);
    if (fDelegate) fDelegate->UpdateDock(fState == kRowFinished || fState == kRowFailed);
    ApplyState();
    Changed();
    return change.answer;
}

// What a state means for the row's figures; the pictures are the window's.
void NMTMRow::ApplyState() {
    fBar.SetIndeterminate(BarIndeterminateIn(fState));
    switch (fState) {
        case kRowWaiting:
            // Clearing these lets a row that runs again become ready or skipped anew.
            fReady = false;
            fSkipped = false;
            fSkippedInside = false;
            break;
        case kRowConnecting:
            fCurrProgress = true;
            SetTaskType(kRowRunningView);
            break;
        case kRowQuestion: case kRowQuestion2: case kRowStopped:
            fCurrProgress = true;
            break;
        case kRowTransferring:
            fCurrProgress = true;
            fCurrentSize = 0;
            break;
        // The view type is left alone here: SetReady switches a finished row to the shared view
        // later, while aborted and failed rows switch at once.
        case kRowFinished:
            fShownName = fFileName;
            fTime = fRate = -1;
            break;
        case kRowAborted: case kRowFailed:
            SetTaskType(kRowSharedView);
            fShownName = fFileName;
            fTime = fRate = -1;
            break;
        default: break;
    }
}

void NMTMRow::SetReady() {
    if (fState != kRowFinished || fReady) return;
    fReady = true;
    SetTaskType(kRowSharedView);
    Changed();
}

void NMTMRow::SetTaskType(int type) {
    if (type == fTaskType) return;
    fTaskType = type;
    Changed();
}

// Percent and transferred size are reset; time, rate and time text survive, since -1 and a null
// string mean "keep" to SetProgress.
void NMTMRow::SetSize(std::uint64_t size) {
    fSize = size;
    SetProgress(-1, -1, -1, QString());
}

void NMTMRow::SetName(const QString& name, std::uint64_t size) {
    fFileName = name;
    fShownName = name;
    SetSize(size);
}

// The name set here lasts until SetName, or until the row finishes, aborts or fails, when
// ApplyState restores the file name.
void NMTMRow::setPName(const QString& name) {
    if (name == fShownName) return;
    fShownName = name;
    Changed();
}

void NMTMRow::setIHaveErrors(bool on) {
    if (on == fHaveErrors) return;
    fHaveErrors = on;
    Changed();
}

void NMTMRow::SetFrom(const QString& from, const QString& to) {
    fFrom = from;
    fTo = to;
    Changed();
}

void NMTMRow::SetProgress(int percent, int seconds, int rate, const QString& timeText) {
    // Null keeps the old text, whereas an empty but non-null string clears it.
    if (!timeText.isNull()) fTimeS = timeText;
    // This must come before the figures are stored, because entering the transferring state sets
    // fCurrentSize to 0.
    if (percent >= 0 && fState != kRowTransferring) SetState(kRowTransferring);
    fPercent = percent;
    // Size 999 at 50 percent gives 499.5, stored as 499. Multiplying as double keeps a huge size
    // from overflowing 64 bits.
    fCurrentSize = percent < 0 ? 0 : std::uint64_t(double(fSize) * percent / 100.0);
    if (percent >= 0) fBar.SetValue(percent);
    if (seconds >= 0) fTime = seconds;
    if (rate >= 0) fRate = rate;
    Changed();
}

// A former task is destroyed here. The new one is given this row's address, which stays the same
// because a row can be neither copied nor moved.
void NMTMRow::SetFtpTask(std::unique_ptr<QueueTask> task) {
    fTask = std::move(task);
    if (fTask) fTask->SetRow(this);
}

void NMTMRow::MTMRowStop() {
    if (fState == kRowWaiting) {
        SetState(kRowAborted);
        return;
    }
    if (fDelegate) fDelegate->MTMRowActionHandler(HasPendingQuestion(fState) ? kActionRefuse : kActionStop, *this);
}

// Differs from MTMRowStop only in the code sent for a row that is neither waiting nor asking.
void NMTMRow::MTMRowRefresh() {
    if (fState == kRowWaiting) {
        SetState(kRowAborted);
        return;
    }
    if (fDelegate) fDelegate->MTMRowActionHandler(HasPendingQuestion(fState) ? kActionRefuse : kActionRestart, *this);
}

void NMTMRow::MTMRowAction(int value, bool applyToAll) {
    switch (value) {
        case kButtonRestart: MTMRowRefresh(); return;
        case kButtonStop: MTMRowStop(); return;
        case kButtonCheckAll: return;  // the check box's state is the view's
        case kButtonOffset + kAnswerYes:
        case kButtonOffset + kAnswerCancel:
        case kButtonOffset + kAnswerResume: {
            // Button 11 becomes code 1. Cancel has no "to all" form, so the check box leaves it
            // unchanged.
            int code = value - kButtonOffset;
            if (applyToAll && code == kAnswerYes) code = kAnswerYesToAll;
            if (applyToAll && code == kAnswerResume) code = kAnswerResumeAll;
            if (fDelegate) fDelegate->MTMRowActionHandler(code, *this);
            return;
        }
        default: return;
    }
}

QString NMTMRow::Destination() const {
    const FileInfoClass* header = ItemAt(fParam.get(), 0);
    if (!header) return {};
    if (fCommand == cmdPutOneItem) return QString::fromUtf8(header->name.c_str());
    if (fCommand == cmdGetOneItem) return LocalPathOf(header);
    return {};
}

QString NMTMRow::Source() const {
    if (fCommand != cmdPutOneItem) return {};
    return LocalPathOf(ItemAt(fParam.get(), 1));
}

QString NMTMRow::ChangedRemoteFolder() const {
    const FileInfoClass* header = ItemAt(fParam.get(), 0);
    if (!header) return {};
    // A download changes the remote folder only when its header item carries the move flag.
    const bool moveOut = fCommand == cmdGetOneItem && (header->attributes & transferlist::download::kHeaderMove);
    if (fCommand != cmdPutOneItem && !moveOut) return {};
    return QString::fromUtf8(header->name.c_str());
}

void NMTMRow::AppendText(const QByteArray& styledText) {
    if (styledText.isEmpty() || !fTrace) return;
    QByteArray line = styledText;
    // The engine's lines may carry their terminating zero.
    while (line.endsWith('\0')) line.chop(1);
    fTrace->AppendText(line);
}

std::vector<NMTMRow::STraceLine> NMTMRow::Trace() const {
    std::vector<STraceLine> lines;
    if (!fTrace) return lines;
    for (const tracefile::STraceRecord& record : fTrace->Records())
        lines.push_back({record.style, QByteArray::fromStdString(record.text)});
    return lines;
}

// The values are matched by position, so their order must follow SRowFigures.
SRowFigures NMTMRow::Figures() const {
    return {fState, fCurrProgress, fSize, fCurrentSize, fTime, fRate, fFileName};
}
