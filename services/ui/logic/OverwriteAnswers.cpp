/*
 * Translates between the overwrite sheet's buttons, the sheet codes and what a waiting worker
 * receives. A button's tag first goes through OverwriteAnswer, which widens it for "apply to all"
 * or turns it into a rename; WorkerAnswerForSheet then makes the code and payload for the worker.
 * The two predicates sort the same codes for the queue.
 */
#include "services/ui/logic/OverwriteAnswers.h"

#include "seams/SheetRequest.h"
#include "core/OverwritePayload.h"
#include "core/PortComm.h"

using namespace seams;

int OverwriteAnswer(int tag, bool applyToAll, bool newNameAllowed, const QString& enteredName,
                    const QString& itemName, bool* renamed) {
    if (renamed) *renamed = false;
    if (applyToAll) {
        switch (tag) {
            case kSheetOK: return kSheetYesToAll;
            case kSheetNo: return kSheetNoToAll;
            case kSheetResume: return kSheetResumeAll;
            case kSheetCancel: return kSheetCancelAllWaiting;
            default: return tag;
        }
    }
    // Reached only with "apply to all" off, so a ticked box wins over an edited name. The
    // comparison is exact: "A.txt" counts as a new name for "a.txt".
    if (tag == kSheetOK && newNameAllowed && enteredName != itemName) {
        if (renamed) *renamed = true;
        return kSheetNewName;
    }
    return tag;
}

const char* ReplaceButtonKey(const QString& enteredName, const QString& itemName) {
    return enteredName == itemName ? "BtnReplace" : "NewName";
}

OverwriteSideKeys OverwriteSideLabels(int direction) {
    switch (direction) {
        case kOWDownload: return {"RemoteStr", "LocalStr"};
        case kOWUpload: return {"LocalStr", "RemoteStr"};
        // Both on one side: the rows tell the item from the one it would replace.
        case kOWLocal:
        case kOWRemote: return {"OWSourceStr", "OWExistingStr"};
        default: return {"ZipStr", "LocalStr"};
    }
}

WorkerAnswer WorkerAnswerForSheet(int sheetCode, const QString& newName) {
    // The worker gets an ordinary cancel; that the rest is cancelled too is told to the queue by
    // CancelsAllWaiting.
    if (sheetCode == kSheetCancelAllWaiting) return {kAnswerCancel, {}};
    if (sheetCode == kSheetNewName) return {kAnswerNewName, newName.toUtf8()};
    // Codes outside the answers a worker knows cannot come from a sheet;
    // a negative one would wrap, so it cancels instead.
    if (sheetCode < 0) return {kAnswerCancel, {}};
    return {static_cast<unsigned>(sheetCode), {}};
}

QByteArray LoginAnswerPayload(const QString& user, const QString& password) {
    const QByteArray userBytes = user.toUtf8();
    const QByteArray passwordBytes = password.toUtf8();
    QByteArray joined;
    joined.reserve(userBytes.size() + 1 + passwordBytes.size());
    joined.append(userBytes).append('\n').append(passwordBytes);
    return joined;
}

bool CancelsAllWaiting(int sheetCode) { return sheetCode == kSheetCancelAllWaiting; }

// The three answers that also hold for later items; cancelling all has its own test above.
bool IsStandingOverwriteAnswer(int sheetCode) {
    return sheetCode == kSheetYesToAll || sheetCode == kSheetNoToAll || sheetCode == kSheetResumeAll;
}
